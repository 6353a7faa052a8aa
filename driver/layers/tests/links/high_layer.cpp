// A higher layer's library: calls down, as a higher layer may.
int LowService(int value);

int HighService(int value) {
    return LowService(value) * 2;
}

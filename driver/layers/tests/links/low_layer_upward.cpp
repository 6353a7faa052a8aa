// A lower layer's library that calls into the layer above it.
int HighService(int value);

int LowService(int value) {
    return HighService(value) + 1;
}

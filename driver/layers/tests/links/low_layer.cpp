// A lower layer's library: defines a service and calls nothing above it.
int LowService(int value) {
    return value + 1;
}

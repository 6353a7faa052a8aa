const double kScale = 1.0 / 32768;
void Other() {
    const int kLocal = 4;
    (void)kLocal;
}

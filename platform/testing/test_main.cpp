// main of every test program: GoogleTest with the kernel listener.
#include <gtest/gtest.h>

#include "kernel_listener.h"

int main(int argc, char **argv) {
    // Death tests re-run the program for the dying test: safe with the machine's threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ::testing::InitGoogleTest(&argc, argv);
    kmtest::InstallKernelListener();
    return RUN_ALL_TESTS();
}

#include <gtest/gtest.h>
#include "wingdi.h"
TEST(Dummy, Builds) { EXPECT_NE(CreateRectRgn(0,0,1,1), nullptr); }

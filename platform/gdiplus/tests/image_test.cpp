#include <gtest/gtest.h>
#include "gdiplus.h"
TEST(Dummy, Builds) { Gdiplus::Bitmap b(2, 2); EXPECT_EQ(b.GetLastStatus(), Gdiplus::GdiplusNotInitialized); }

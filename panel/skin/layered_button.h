// The layered push button of the skin, drawn from one set of default images shared by every
// instance.
#pragma once
#include <gdiplus.h>

class CLayeredButton {
public:
    // The shared default images: made once the skin root is known (start-up), deleted at exit.
    static void LoadDefaultSkin();
    static void ReleaseDefaultSkin();

    enum { IMAGE_NORMAL, IMAGE_DOWN, IMAGE_DISABLE, IMAGE_OVER, IMAGE_POWER, IMAGE_COUNT };
    // One of the default images; null before LoadDefaultSkin or when its file could not be read.
    static Gdiplus::Bitmap *DefaultImage(int nIndex);
};

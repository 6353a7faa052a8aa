#include "layered_button.h"

#include "skin_draw.h"
#include "tonvale_app.h"

namespace {
Gdiplus::Bitmap *g_default[CLayeredButton::IMAGE_COUNT] = {};
const char *const kFiles[CLayeredButton::IMAGE_COUNT] = {"Btn1_Normal.png", "Btn1_Down.png", "Btn1_Disable.png",
                                                         "Btn1_Over.png", "Btn1_Power.png"};
}  // namespace

void CLayeredButton::LoadDefaultSkin() {
    ReleaseDefaultSkin();
    for (int i = 0; i < IMAGE_COUNT; ++i)
        g_default[i] = LoadImageFile(ResolveSkinFile(theApp.m_strSkinRoot + "Common\\" + kFiles[i]));
}

void CLayeredButton::ReleaseDefaultSkin() {
    for (Gdiplus::Bitmap *&image : g_default) {
        delete image;
        image = nullptr;
    }
}

Gdiplus::Bitmap *CLayeredButton::DefaultImage(int nIndex) {
    return nIndex >= 0 && nIndex < IMAGE_COUNT ? g_default[nIndex] : nullptr;
}

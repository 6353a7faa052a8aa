#include "sld_dsp_skin.h"

#include "skin_draw.h"
#include "tonvale_app.h"

CSldDspSkin::CSldDspSkin() : m_pImages{} {}

CSldDspSkin::~CSldDspSkin() { ReleaseImages(); }

void CSldDspSkin::ReleaseImages() {
    for (Gdiplus::Bitmap *&image : m_pImages) {
        delete image;
        image = nullptr;
    }
}

void CSldDspSkin::LoadImages() {
    ReleaseImages();
    static const char *const kFiles[ICON_0] = {"sliderTrack_H.png",          "sliderTrack_H.png",
                                               "SliderThumbBtn_H_Over.png",  "SliderThumbBtn_H_Normal.png",
                                               "sliderTrack_V.png",          "sliderTrack_V.png",
                                               "SliderThumbBtn_V_Over.png",  "SliderThumbBtn_V_Normal.png"};
    const CString folder = theApp.m_strSkinRoot + "DSP\\2xFunc\\";
    for (int i = 0; i < ICON_0; ++i) m_pImages[i] = LoadImageFile(ResolveSkinFile(folder + kFiles[i]));
    for (int i = 0; i < 4; ++i) {
        CString name;
        name.Format("Icon_0%d.png", i);
        m_pImages[ICON_0 + i] = LoadImageFile(ResolveSkinFile(folder + name));
    }
}

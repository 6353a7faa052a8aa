// The slider images the effect pages' control sets share: tracks and thumbs of both directions
// and four small icons.
#pragma once
#include <gdiplus.h>

class CSldDspSkin {
public:
    enum {
        TRACK_H, TRACK_H2, THUMB_H_OVER, THUMB_H_NORMAL, TRACK_V, TRACK_V2, THUMB_V_OVER, THUMB_V_NORMAL, ICON_0,
        ICON_1, ICON_2, ICON_3, IMAGE_COUNT
    };
    CSldDspSkin();
    virtual ~CSldDspSkin();
    void LoadImages();
    void ReleaseImages();

    Gdiplus::Bitmap *m_pImages[IMAGE_COUNT];
};

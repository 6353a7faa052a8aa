// The pictures of the shifter room: its nine skin images, the listener's head (which a user may
// replace with an image of his own), the speaker icons and their base markers, and the two free
// drawing helpers of the upmix pad (the colour band slid through the mask, the width pie).
#pragma once
#include <afxwin.h>
#include <gdiplus.h>

#include "base_obj.h"

class CShifterSkin {
public:
    CShifterSkin();
    virtual ~CShifterSkin();

    // All nine from the skin root + "DSP\shifter\"; a missing file leaves its slot empty.
    void Load();
    void Release();

    Gdiplus::Bitmap *m_pBackground;
    Gdiplus::Bitmap *m_pProLogicBackground;
    Gdiplus::Bitmap *m_pNeoBackground;
    Gdiplus::Bitmap *m_pProLogicOverlay;
    Gdiplus::Bitmap *m_pNeoOverlay;
    Gdiplus::Bitmap *m_pAlphaMask;
    Gdiplus::Bitmap *m_pComposite;
    Gdiplus::Bitmap *m_pProLogicColours;
    Gdiplus::Bitmap *m_pNeoColours;
};

// The listener, object 77.
class CShifterHead : public CBaseObj {
public:
    CShifterHead();
    BOOL Init(int x, int y);
    // The custom folder's "Head_*.png" first, then the skin's; the first becomes the image.
    void LoadImageList();
    const CStringArray &GetImageList() const { return m_arrImages; }

private:
    CStringArray m_arrImages;
    int m_nShown;
};

// A speaker icon (kind 0) or its base marker (kind 1); the object id is the speaker index.
class CShifterSpeaker : public CBaseObj {
public:
    CShifterSpeaker();
    BOOL Init(int index, int kind, int x, int y);
    void LoadImages(int kind);
};

// The speaker labels of the image names, by index.
extern const char *const kShifterSpeakerLabels[8];

// Rewrites target: the alpha of mask, the colours of colours read f (clamped to [0, 1]) of a mask
// height lower; opaque black where a pixel cannot be read.
void ComposeUpmixMask(float f, Gdiplus::Bitmap *mask, Gdiplus::Bitmap *colours, Gdiplus::Bitmap *target);
// The composite centred in the inner rectangle with the pie of the width (kind 1 Pro Logic IIx,
// 2 DTS Neo) pointing up over it.
void DrawUpmixPie(Gdiplus::Graphics *graphics, RECT inner, int kind, Gdiplus::Bitmap *composite, float dimension,
                  float second);

#include "shifter_drawables.h"

#include <algorithm>

#include "skin_draw.h"
#include "tonvale_app.h"

const char *const kShifterSpeakerLabels[8] = {"L", "R", "C", "Sub", "Ls", "Rs", "Lb", "Rb"};

namespace {

Gdiplus::Bitmap *LoadShifterImage(const char *file) { return LoadImageFile(theApp.m_strSkinRoot + "DSP\\shifter\\" + file); }

// Full paths of the files of a pattern, in the order the file system lists them.
void AppendMatches(const CString &folder, const CString &pattern, CStringArray *out) {
    WIN32_FIND_DATAA found = {};
    HANDLE find = FindFirstFileA(folder + pattern, &found);
    if (find == INVALID_HANDLE_VALUE) return;
    do {
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        const CString name(found.cFileName);
        if (name == "." || name == "..") continue;
        out->Add(folder + name);
    } while (FindNextFileA(find, &found));
    FindClose(find);
}

}  // namespace

CShifterSkin::CShifterSkin()
    : m_pBackground(NULL),
      m_pProLogicBackground(NULL),
      m_pNeoBackground(NULL),
      m_pProLogicOverlay(NULL),
      m_pNeoOverlay(NULL),
      m_pAlphaMask(NULL),
      m_pComposite(NULL),
      m_pProLogicColours(NULL),
      m_pNeoColours(NULL) {}

CShifterSkin::~CShifterSkin() { Release(); }

void CShifterSkin::Load() {
    Release();
    m_pBackground = LoadShifterImage("ShifteBG.png");
    m_pProLogicBackground = LoadShifterImage("ShifteBG_blue.png");
    m_pNeoBackground = LoadShifterImage("ShifteBG_red.png");
    m_pProLogicOverlay = LoadShifterImage("ProLIIx_mask.png");
    m_pNeoOverlay = LoadShifterImage("DTS-NEO_Mask.png");
    m_pAlphaMask = LoadShifterImage("mask.png");
    m_pComposite = LoadShifterImage("mask.png");
    m_pProLogicColours = LoadShifterImage("fliter_blue.png");
    m_pNeoColours = LoadShifterImage("fliter_red.png");
}

void CShifterSkin::Release() {
    Gdiplus::Bitmap **slots[] = {&m_pBackground,  &m_pProLogicBackground, &m_pNeoBackground,
                                 &m_pProLogicOverlay, &m_pNeoOverlay,   &m_pAlphaMask,
                                 &m_pComposite,   &m_pProLogicColours,  &m_pNeoColours};
    for (Gdiplus::Bitmap **slot : slots) {
        delete *slot;
        *slot = NULL;
    }
}

CShifterHead::CShifterHead() : CBaseObj(""), m_nShown(0) {}

BOOL CShifterHead::Init(int x, int y) {
    if (!CBaseObj::Init(77, x, y)) return FALSE;
    m_nShown = 0;
    LoadImageList();
    return TRUE;
}

void CShifterHead::LoadImageList() {
    m_arrImages.RemoveAll();
    AppendMatches(theApp.m_strProgramFolder + "custom\\head\\", "Head_*.png", &m_arrImages);
    AppendMatches(theApp.m_strSkinRoot + "DSP\\Shifter\\speaker\\", "Head_*.png", &m_arrImages);
    if (m_arrImages.GetSize() > 0) CBaseObj::LoadImages(m_arrImages[m_nShown], "Null", "Null", "Null", "Null", 0, 0);
}

CShifterSpeaker::CShifterSpeaker() : CBaseObj("") {}

BOOL CShifterSpeaker::Init(int index, int kind, int x, int y) {
    if (!CBaseObj::Init(index, x, y)) return FALSE;
    LoadImages(kind);
    return TRUE;
}

void CShifterSpeaker::LoadImages(int kind) {
    if (m_nId < 0 || m_nId > 7) return;
    const CString prefix = theApp.m_strSkinRoot + "DSP\\Shifter\\speaker\\speaker_" + kShifterSpeakerLabels[m_nId];
    if (kind == 0)
        CBaseObj::LoadImages(prefix + "_normal.png", "Null", prefix + "_disable.png", "Null", "Null", 0, 0);
    else if (kind == 1)
        CBaseObj::LoadImages(prefix + "_base.png", "Null", "Null", "Null", "Null", 0, 0);
}

void ComposeUpmixMask(float f, Gdiplus::Bitmap *mask, Gdiplus::Bitmap *colours, Gdiplus::Bitmap *target) {
    if (!mask || !colours || !target) return;
    f = std::clamp(f, 0.0f, 1.0f);
    const int w = int(mask->GetWidth()), h = int(mask->GetHeight());
    const int off = int(float(h) * f);
    const int cw = int(colours->GetWidth()), ch = int(colours->GetHeight());
    for (int x = 0; x < w; ++x) {
        for (int y = 0; y < h; ++y) {
            Gdiplus::ARGB colour = 0xFF000000;
            Gdiplus::ARGB alpha = 0xFF000000;
            Gdiplus::Color c;
            if (x < cw && y + off < ch && colours->GetPixel(x, y + off, &c) == Gdiplus::Ok) colour = c.GetValue();
            if (mask->GetPixel(x, y, &c) == Gdiplus::Ok) alpha = c.GetValue();
            target->SetPixel(x, y, Gdiplus::Color((alpha & 0xFF000000) | (colour & 0x00FFFFFF)));
        }
    }
}

void DrawUpmixPie(Gdiplus::Graphics *graphics, RECT inner, int kind, Gdiplus::Bitmap *composite, float dimension,
                  float second) {
    (void)dimension;  // the composite already carries it
    if (!graphics || !composite) return;
    const int w = int(composite->GetWidth() * theApp.m_dScaleX);
    const int h = int(composite->GetHeight() * theApp.m_dScaleY);
    const int left = (inner.left + inner.right) / 2 - w / 2 - 1;
    const int top = (inner.top + inner.bottom) / 2 - h / 2;
    graphics->DrawImage(composite, left, top, w, h);
    const Gdiplus::ARGB colour = kind == 1 ? 0x96FF6464 : kind == 2 ? 0x96FF9696 : kind == 3 ? 0x96C864C8 : 0xFF000000;
    Gdiplus::SolidBrush brush{Gdiplus::Color(colour)};
    const int half = std::max(2, int(second * 45));
    graphics->FillPie(&brush, left, top, w, h, Gdiplus::REAL(270 - half), Gdiplus::REAL(2 * half));
}

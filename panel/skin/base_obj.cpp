#include "base_obj.h"

#include "skin_draw.h"
#include "tonvale_app.h"
#include "vt_log.h"

CBaseObj::CBaseObj(CString label)
    : m_nId(0),
      m_bVisible(FALSE),
      m_nState(0),
      m_pOverlay(NULL),
      m_nOverlayX(0),
      m_nOverlayY(0),
      m_strText(label),
      m_nCenterX(0),
      m_nCenterY(0),
      m_nWidth(0),
      m_nHeight(0) {
    for (int i = 0; i < 4; ++i) m_pImages[i] = NULL;
    CalcRect();
}

CBaseObj::~CBaseObj() { ReleaseImages(); }

BOOL CBaseObj::Init(int id, int x, int y) {
    m_bVisible = TRUE;
    m_nId = id;
    SetCenter(x, y);
    return TRUE;
}

BOOL CBaseObj::IsNoImage(const CString &file) { return file.IsEmpty() || file.CompareNoCase("NULL") == 0; }

BOOL CBaseObj::LoadImages(CString state0, CString state1, CString state2, CString state3, CString overlay,
                          int overlayX, int overlayY) {
    if (IsNoImage(state0)) return FALSE;
    m_strImageFiles[0] = state0;
    m_strImageFiles[1] = state1;
    m_strImageFiles[2] = state2;
    m_strImageFiles[3] = state3;
    m_strOverlayFile = overlay;
    m_nOverlayX = overlayX;
    m_nOverlayY = overlayY;
    return LoadStateImages();
}

BOOL CBaseObj::LoadStateImages() {
    ReleaseImages();
    for (int i = 0; i < 4; ++i) {
        if (IsNoImage(m_strImageFiles[i])) continue;
        CSkinWideText path(m_strImageFiles[i]);
        m_pImages[i] = new Gdiplus::Bitmap(path.Get());
    }
    if (m_pImages[0] == NULL) return FALSE;
    m_nWidth = int(theApp.m_dScaleX * m_pImages[0]->GetWidth());
    m_nHeight = int(theApp.m_dScaleY * m_pImages[0]->GetHeight());
    if (m_nCenterX < 0 || m_nCenterY < 0) {
        m_nCenterX = m_nWidth / 2;
        m_nCenterY = m_nHeight / 2;
    }
    if (!IsNoImage(m_strOverlayFile)) {
        CSkinWideText path(m_strOverlayFile);
        m_pOverlay = new Gdiplus::Bitmap(path.Get());
    }
    CalcRect();
    return TRUE;
}

void CBaseObj::ReleaseImages() {
    for (int i = 0; i < 4; ++i) {
        delete m_pImages[i];
        m_pImages[i] = NULL;
    }
    delete m_pOverlay;
    m_pOverlay = NULL;
}

void CBaseObj::SetCenter(int x, int y) {
    m_nCenterX = x;
    m_nCenterY = y;
    CalcRect();
}

void CBaseObj::SetSize(int width, int height) {
    m_nWidth = width;
    m_nHeight = height;
    CalcRect();
}

POINT CBaseObj::GetCenter() const {
    POINT center = {m_nCenterX, m_nCenterY};
    return center;
}

// Two pixels wider and taller than the size.
void CBaseObj::CalcRect() {
    m_rect.left = m_nCenterX - m_nWidth / 2;
    m_rect.top = m_nCenterY - m_nHeight / 2;
    m_rect.right = m_rect.left + m_nWidth + 2;
    m_rect.bottom = m_rect.top + m_nHeight + 2;
}

BOOL CBaseObj::HitTest(int x, int y) const {
    if (!m_bVisible || m_nState == 2) return FALSE;
    return x >= m_rect.left && x < m_rect.right && y >= m_rect.top && y < m_rect.bottom;
}

void CBaseObj::LogInvisible() const { VtLogPrintf("object invisible , id: %d", m_nId); }

Gdiplus::Bitmap *CBaseObj::CurrentImage() const {
    Gdiplus::Bitmap *pImage = m_nState >= 0 && m_nState < 4 ? m_pImages[m_nState] : NULL;
    return pImage ? pImage : m_pImages[0];
}

void CBaseObj::Draw(CDC *pDC) {
    if (!m_bVisible) {
        LogInvisible();
        return;
    }
    Gdiplus::Graphics graphics(pDC->GetSafeHdc());
    graphics.SetInterpolationMode(Gdiplus::InterpolationModeHighQualityBicubic);
    if (Gdiplus::Bitmap *pImage = CurrentImage())
        graphics.DrawImage(pImage, m_rect.left, m_rect.top, m_rect.right - m_rect.left, m_rect.bottom - m_rect.top);
    if (m_pOverlay == NULL) return;
    const int w = int(theApp.m_dScaleX * m_pOverlay->GetWidth());
    const int h = int(theApp.m_dScaleY * m_pOverlay->GetHeight());
    const int x = m_nOverlayX < 0 ? m_rect.left + (m_rect.right - w - m_rect.left) / 2 : m_rect.left + m_nOverlayX;
    const int y = m_nOverlayY < 0 ? m_rect.top + (m_rect.bottom - h - m_rect.top) / 2 : m_rect.top + m_nOverlayY;
    if (m_nState != 2) {
        graphics.DrawImage(m_pOverlay, x, y, w, h);
        return;
    }
    // Disabled: the overlay in grey, its alpha kept.
    Gdiplus::ColorMatrix grey = {{{0.299f, 0.299f, 0.299f, 0, 0},
                                  {0.587f, 0.587f, 0.587f, 0, 0},
                                  {0.114f, 0.114f, 0.114f, 0, 0},
                                  {0, 0, 0, 1, 0},
                                  {0, 0, 0, 0, 1}}};
    Gdiplus::ImageAttributes attributes;
    attributes.SetColorMatrix(&grey);
    graphics.DrawImage(m_pOverlay, Gdiplus::Rect(x, y, w, h), 0, 0, int(m_pOverlay->GetWidth()),
                       int(m_pOverlay->GetHeight()), Gdiplus::UnitPixel, &attributes);
}

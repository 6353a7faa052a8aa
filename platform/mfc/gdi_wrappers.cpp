#include <string.h>

#include <algorithm>
#include <memory>
#include <unordered_map>

#include "afxwin.h"
#include "window_maps.h"

IMPLEMENT_DYNAMIC(CGdiObject, CObject)
IMPLEMENT_DYNAMIC(CPen, CGdiObject)
IMPLEMENT_DYNAMIC(CBrush, CGdiObject)
IMPLEMENT_DYNAMIC(CFont, CGdiObject)
IMPLEMENT_DYNAMIC(CBitmap, CGdiObject)
IMPLEMENT_DYNAMIC(CRgn, CGdiObject)
IMPLEMENT_DYNAMIC(CDC, CObject)

namespace {

// Per thread, as the platform keeps them: the wrappers attached to handles, and the temporary
// wrappers made for handles that have none.
struct HandleMaps {
    std::unordered_map<void *, CGdiObject *> objects;
    std::unordered_map<void *, std::unique_ptr<CGdiObject>> temp_objects;
    std::unordered_map<void *, CDC *> dcs;
    std::unordered_map<void *, std::unique_ptr<CDC>> temp_dcs;
};

HandleMaps &Maps() {
    thread_local HandleMaps maps;
    return maps;
}

// Rounded as the platform's MulDiv: half away from zero.
int RoundedMulDiv(int number, int numerator, int denominator) {
    long long p = static_cast<long long>(number) * numerator;
    long long half = denominator / 2;
    return static_cast<int>(p >= 0 ? (p + half) / denominator : (p - half) / denominator);
}

}  // namespace

void AfxDeleteTempMaps() {
    AfxDeleteTempWindowMaps();
    AfxDeleteTempMenuMaps();
    HandleMaps &m = Maps();
    // Temporary wrappers never own their handles.
    for (auto &[h, o] : m.temp_objects) o->m_hObject = nullptr;
    m.temp_objects.clear();
    for (auto &[h, dc] : m.temp_dcs) dc->m_hDC = dc->m_hAttribDC = nullptr;
    m.temp_dcs.clear();
}

// ---- CGdiObject ---------------------------------------------------------------------------------
CGdiObject::~CGdiObject() { DeleteObject(); }

CGdiObject *CGdiObject::FromHandle(HGDIOBJ hObject) {
    if (!hObject) return nullptr;
    HandleMaps &m = Maps();
    if (auto it = m.objects.find(hObject); it != m.objects.end()) return it->second;
    auto &temp = m.temp_objects[hObject];
    if (!temp) {
        temp = std::make_unique<CGdiObject>();
        temp->m_hObject = hObject;
    }
    return temp.get();
}

BOOL CGdiObject::Attach(HGDIOBJ hObject) {
    if (!hObject || m_hObject) return FALSE;
    m_hObject = hObject;
    Maps().objects[hObject] = this;
    return TRUE;
}

HGDIOBJ CGdiObject::Detach() {
    HGDIOBJ h = m_hObject;
    if (h) {
        auto &objects = Maps().objects;
        if (auto it = objects.find(h); it != objects.end() && it->second == this) objects.erase(it);
    }
    m_hObject = nullptr;
    return h;
}

BOOL CGdiObject::DeleteObject() {
    if (!m_hObject) return FALSE;
    return ::DeleteObject(Detach());
}

// ---- CFont, CBitmap -----------------------------------------------------------------------------
BOOL CFont::CreatePointFont(int nPointSize, LPCTSTR lpszFaceName, CDC *pDC) {
    LOGFONT lf;
    memset(&lf, 0, sizeof(lf));
    lf.lfCharSet = DEFAULT_CHARSET;
    lf.lfHeight = nPointSize;
    if (lpszFaceName) strncpy(lf.lfFaceName, lpszFaceName, LF_FACESIZE - 1);
    return CreatePointFontIndirect(&lf, pDC);
}

BOOL CFont::CreatePointFontIndirect(const LOGFONT *lpLogFont, CDC *pDC) {
    HDC hdc = pDC ? (pDC->m_hAttribDC ? pDC->m_hAttribDC : pDC->m_hDC) : nullptr;
    HDC screen = hdc ? nullptr : ::CreateCompatibleDC(nullptr);
    int dpi = ::GetDeviceCaps(hdc ? hdc : screen, LOGPIXELSY);
    if (screen) ::DeleteDC(screen);
    LOGFONT lf = *lpLogFont;
    // Tenths of a point to pixels: a negative height asks for the character height.
    lf.lfHeight = -abs(RoundedMulDiv(dpi, lf.lfHeight, 720));
    return CreateFontIndirect(&lf);
}

BOOL CBitmap::CreateCompatibleBitmap(CDC *pDC, int nWidth, int nHeight) {
    return Attach(::CreateCompatibleBitmap(pDC ? pDC->m_hDC : nullptr, nWidth, nHeight));
}

// ---- CRect --------------------------------------------------------------------------------------
void CRect::NormalizeRect() {
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
}

BOOL CRect::IntersectRect(LPCRECT r1, LPCRECT r2) {
    CRect a(*r1), b(*r2);
    CRect r(std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom));
    if (a.IsRectEmpty() || b.IsRectEmpty() || r.IsRectEmpty()) {
        SetRectEmpty();
        return FALSE;
    }
    *this = r;
    return TRUE;
}

BOOL CRect::UnionRect(LPCRECT r1, LPCRECT r2) {
    CRect a(*r1), b(*r2);
    if (a.IsRectEmpty()) {
        *this = b.IsRectEmpty() ? CRect() : b;
    } else if (b.IsRectEmpty()) {
        *this = a;
    } else {
        *this = CRect(std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                      std::max(a.bottom, b.bottom));
    }
    return !IsRectEmpty();
}

// ---- CDC ----------------------------------------------------------------------------------------
CDC::~CDC() { DeleteDC(); }

CDC *CDC::FromHandle(HDC hDC) {
    if (!hDC) return nullptr;
    HandleMaps &m = Maps();
    if (auto it = m.dcs.find(hDC); it != m.dcs.end()) return it->second;
    auto &temp = m.temp_dcs[hDC];
    if (!temp) {
        temp = std::make_unique<CDC>();
        temp->m_hDC = temp->m_hAttribDC = hDC;
    }
    return temp.get();
}

BOOL CDC::Attach(HDC hDC) {
    if (!hDC || m_hDC) return FALSE;
    m_hDC = m_hAttribDC = hDC;
    Maps().dcs[hDC] = this;
    return TRUE;
}

HDC CDC::Detach() {
    HDC h = m_hDC;
    if (h) {
        auto &dcs = Maps().dcs;
        if (auto it = dcs.find(h); it != dcs.end() && it->second == this) dcs.erase(it);
    }
    m_hDC = m_hAttribDC = nullptr;
    return h;
}

BOOL CDC::CreateCompatibleDC(CDC *pDC) { return Attach(::CreateCompatibleDC(pDC ? pDC->m_hDC : nullptr)); }

BOOL CDC::DeleteDC() {
    if (!m_hDC) return FALSE;
    return ::DeleteDC(Detach());
}

CGdiObject *CDC::SelectObject(CGdiObject *pObject) {
    if (!pObject || !pObject->m_hObject) return nullptr;
    return CGdiObject::FromHandle(::SelectObject(m_hDC, pObject->m_hObject));
}
CPen *CDC::SelectObject(CPen *pPen) { return static_cast<CPen *>(SelectObject(static_cast<CGdiObject *>(pPen))); }
CBrush *CDC::SelectObject(CBrush *pBrush) {
    return static_cast<CBrush *>(SelectObject(static_cast<CGdiObject *>(pBrush)));
}
CFont *CDC::SelectObject(CFont *pFont) { return static_cast<CFont *>(SelectObject(static_cast<CGdiObject *>(pFont))); }
CBitmap *CDC::SelectObject(CBitmap *pBitmap) {
    return static_cast<CBitmap *>(SelectObject(static_cast<CGdiObject *>(pBitmap)));
}

CGdiObject *CDC::SelectStockObject(int nIndex) {
    HGDIOBJ stock = ::GetStockObject(nIndex);
    return stock ? CGdiObject::FromHandle(::SelectObject(m_hDC, stock)) : nullptr;
}

CFont *CDC::GetCurrentFont() const {
    // Selecting reads the current one; selecting it back leaves the DC as it was.
    HGDIOBJ probe = ::GetStockObject(SYSTEM_FONT);
    HGDIOBJ current = ::SelectObject(m_hDC, probe);
    ::SelectObject(m_hDC, current);
    return CFont::FromHandle(static_cast<HFONT>(current));
}

void CDC::FillSolidRect(LPCRECT lpRect, COLORREF clr) {
    ::SetBkColor(m_hDC, clr);
    CRect r(*lpRect);
    r.NormalizeRect();
    ::ExtTextOutA(m_hDC, 0, 0, ETO_OPAQUE, &r, "", 0, nullptr);
}

void CDC::FillSolidRect(int x, int y, int cx, int cy, COLORREF clr) {
    CRect r(x, y, x + cx, y + cy);
    FillSolidRect(&r, clr);
}

void CDC::Draw3dRect(LPCRECT lpRect, COLORREF clrTopLeft, COLORREF clrBottomRight) {
    Draw3dRect(lpRect->left, lpRect->top, lpRect->right - lpRect->left, lpRect->bottom - lpRect->top, clrTopLeft,
               clrBottomRight);
}

void CDC::Draw3dRect(int x, int y, int cx, int cy, COLORREF clrTopLeft, COLORREF clrBottomRight) {
    FillSolidRect(x, y, cx - 1, 1, clrTopLeft);
    FillSolidRect(x, y, 1, cy - 1, clrTopLeft);
    FillSolidRect(x + cx, y, -1, cy, clrBottomRight);
    FillSolidRect(x, y + cy, cx, -1, clrBottomRight);
}

CPoint CDC::MoveTo(int x, int y) {
    POINT old{0, 0};
    ::MoveToEx(m_hDC, x, y, &old);
    return CPoint(old);
}

CSize CDC::GetTextExtent(LPCTSTR lpszString, int nCount) const {
    SIZE size{0, 0};
    ::GetTextExtentPoint32A(m_hDC, lpszString, nCount, &size);
    return CSize(size);
}

// The framework's window and drawing classes. This part: points, sizes, rectangles and the GDI
// object and device-context wrappers.
#pragma once
#include <stdlib.h>

#include "afx.h"
#include "afxcoll.h"

// ---- CSize, CPoint, CRect -----------------------------------------------------------------------
class CSize : public tagSIZE {
public:
    CSize() : tagSIZE{0, 0} {}
    CSize(int initCX, int initCY) : tagSIZE{initCX, initCY} {}
    CSize(SIZE initSize) : tagSIZE(initSize) {}
    BOOL operator==(SIZE s) const { return cx == s.cx && cy == s.cy; }
    BOOL operator!=(SIZE s) const { return !(*this == s); }
    void operator+=(SIZE s) { cx += s.cx, cy += s.cy; }
    void operator-=(SIZE s) { cx -= s.cx, cy -= s.cy; }
    CSize operator+(SIZE s) const { return CSize(cx + s.cx, cy + s.cy); }
    CSize operator-(SIZE s) const { return CSize(cx - s.cx, cy - s.cy); }
    CSize operator-() const { return CSize(-cx, -cy); }
};

class CPoint : public tagPOINT {
public:
    CPoint() : tagPOINT{0, 0} {}
    CPoint(int initX, int initY) : tagPOINT{initX, initY} {}
    CPoint(POINT initPt) : tagPOINT(initPt) {}
    CPoint(SIZE initSize) : tagPOINT{initSize.cx, initSize.cy} {}
    // The platform's packed point of a mouse message: x in the low word, y in the high word.
    explicit CPoint(LPARAM dwPoint)
        : tagPOINT{static_cast<SHORT>(dwPoint & 0xFFFF), static_cast<SHORT>((dwPoint >> 16) & 0xFFFF)} {}
    void Offset(int xOffset, int yOffset) { x += xOffset, y += yOffset; }
    void Offset(POINT p) { Offset(p.x, p.y); }
    void SetPoint(int X, int Y) { x = X, y = Y; }
    BOOL operator==(POINT p) const { return x == p.x && y == p.y; }
    BOOL operator!=(POINT p) const { return !(*this == p); }
    void operator+=(SIZE s) { x += s.cx, y += s.cy; }
    void operator-=(SIZE s) { x -= s.cx, y -= s.cy; }
    void operator+=(POINT p) { x += p.x, y += p.y; }
    void operator-=(POINT p) { x -= p.x, y -= p.y; }
    CPoint operator+(SIZE s) const { return CPoint(x + s.cx, y + s.cy); }
    CPoint operator-(SIZE s) const { return CPoint(x - s.cx, y - s.cy); }
    CPoint operator+(POINT p) const { return CPoint(x + p.x, y + p.y); }
    CSize operator-(POINT p) const { return CSize(x - p.x, y - p.y); }
    CPoint operator-() const { return CPoint(-x, -y); }
};

// Right and bottom are exclusive; an empty rectangle has no width or no height.
class CRect : public tagRECT {
public:
    CRect() : tagRECT{0, 0, 0, 0} {}
    CRect(int l, int t, int r, int b) : tagRECT{l, t, r, b} {}
    CRect(const RECT &srcRect) : tagRECT(srcRect) {}
    CRect(LPCRECT lpSrcRect) : tagRECT(*lpSrcRect) {}
    CRect(POINT point, SIZE size) : tagRECT{point.x, point.y, point.x + size.cx, point.y + size.cy} {}
    CRect(POINT topLeft, POINT bottomRight) : tagRECT{topLeft.x, topLeft.y, bottomRight.x, bottomRight.y} {}

    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    CSize Size() const { return CSize(Width(), Height()); }
    CPoint &TopLeft() { return *reinterpret_cast<CPoint *>(this); }
    CPoint &BottomRight() { return *reinterpret_cast<CPoint *>(&right); }
    const CPoint &TopLeft() const { return *reinterpret_cast<const CPoint *>(this); }
    const CPoint &BottomRight() const { return *reinterpret_cast<const CPoint *>(&right); }
    CPoint CenterPoint() const { return CPoint((left + right) / 2, (top + bottom) / 2); }
    operator LPRECT() { return this; }
    operator LPCRECT() const { return this; }

    BOOL IsRectEmpty() const { return left >= right || top >= bottom; }
    BOOL IsRectNull() const { return left == 0 && right == 0 && top == 0 && bottom == 0; }
    BOOL PtInRect(POINT p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
    BOOL EqualRect(LPCRECT r) const {
        return left == r->left && top == r->top && right == r->right && bottom == r->bottom;
    }

    void SetRect(int x1, int y1, int x2, int y2) { left = x1, top = y1, right = x2, bottom = y2; }
    void SetRect(POINT topLeft, POINT bottomRight) { SetRect(topLeft.x, topLeft.y, bottomRight.x, bottomRight.y); }
    void SetRectEmpty() { SetRect(0, 0, 0, 0); }
    void CopyRect(LPCRECT r) { *static_cast<RECT *>(this) = *r; }
    void InflateRect(int x, int y) { left -= x, top -= y, right += x, bottom += y; }
    void InflateRect(SIZE s) { InflateRect(s.cx, s.cy); }
    void InflateRect(int l, int t, int r, int b) { left -= l, top -= t, right += r, bottom += b; }
    void InflateRect(LPCRECT r) { InflateRect(r->left, r->top, r->right, r->bottom); }
    void DeflateRect(int x, int y) { InflateRect(-x, -y); }
    void DeflateRect(SIZE s) { InflateRect(-s.cx, -s.cy); }
    void DeflateRect(int l, int t, int r, int b) { InflateRect(-l, -t, -r, -b); }
    void DeflateRect(LPCRECT r) { InflateRect(-r->left, -r->top, -r->right, -r->bottom); }
    void OffsetRect(int x, int y) { left += x, top += y, right += x, bottom += y; }
    void OffsetRect(POINT p) { OffsetRect(p.x, p.y); }
    void OffsetRect(SIZE s) { OffsetRect(s.cx, s.cy); }
    void MoveToX(int x) { right += x - left, left = x; }
    void MoveToY(int y) { bottom += y - top, top = y; }
    void MoveToXY(int x, int y) { MoveToX(x), MoveToY(y); }
    void MoveToXY(POINT p) { MoveToXY(p.x, p.y); }
    void NormalizeRect();
    // FALSE (and an empty rectangle) when they do not overlap.
    BOOL IntersectRect(LPCRECT r1, LPCRECT r2);
    // An empty rectangle takes no part.
    BOOL UnionRect(LPCRECT r1, LPCRECT r2);

    BOOL operator==(const RECT &r) const { return EqualRect(&r); }
    BOOL operator!=(const RECT &r) const { return !EqualRect(&r); }
    void operator+=(POINT p) { OffsetRect(p); }
    void operator-=(POINT p) { OffsetRect(-p.x, -p.y); }
    void operator+=(SIZE s) { OffsetRect(s); }
    void operator-=(SIZE s) { OffsetRect(-s.cx, -s.cy); }
    void operator&=(const RECT &r) { IntersectRect(this, &r); }
    void operator|=(const RECT &r) { UnionRect(this, &r); }
    CRect operator+(POINT p) const { CRect c(*this); c.OffsetRect(p); return c; }
    CRect operator-(POINT p) const { CRect c(*this); c.OffsetRect(-p.x, -p.y); return c; }
    CRect operator&(const RECT &r) const { CRect c; c.IntersectRect(this, &r); return c; }
    CRect operator|(const RECT &r) const { CRect c; c.UnionRect(this, &r); return c; }
};

// ---- GDI objects --------------------------------------------------------------------------------
// A wrapper owns its handle: DeleteObject (and the destructor) deletes it. FromHandle answers the
// wrapper attached to a handle, or a temporary one that lives until AfxDeleteTempMaps (the message
// loop calls it when idle) and never deletes the handle.
class CDC;

class CGdiObject : public CObject {
public:
    DECLARE_DYNAMIC(CGdiObject)
    CGdiObject() = default;
    ~CGdiObject() override;

    static CGdiObject *FromHandle(HGDIOBJ hObject);
    BOOL Attach(HGDIOBJ hObject);
    HGDIOBJ Detach();
    BOOL DeleteObject();
    HGDIOBJ GetSafeHandle() const { return m_hObject; }
    operator HGDIOBJ() const { return m_hObject; }
    int GetObject(int nCount, LPVOID lpObject) const { return ::GetObjectA(m_hObject, nCount, lpObject); }
    BOOL CreateStockObject(int nIndex) { return Attach(::GetStockObject(nIndex)); }

    HGDIOBJ m_hObject = nullptr;
};

class CPen : public CGdiObject {
public:
    DECLARE_DYNAMIC(CPen)
    CPen() = default;
    CPen(int nPenStyle, int nWidth, COLORREF crColor) { CreatePen(nPenStyle, nWidth, crColor); }
    static CPen *FromHandle(HPEN hPen) { return static_cast<CPen *>(CGdiObject::FromHandle(hPen)); }
    BOOL CreatePen(int nPenStyle, int nWidth, COLORREF crColor) {
        return Attach(::CreatePen(nPenStyle, nWidth, crColor));
    }
    operator HPEN() const { return static_cast<HPEN>(m_hObject); }
};

class CBrush : public CGdiObject {
public:
    DECLARE_DYNAMIC(CBrush)
    CBrush() = default;
    explicit CBrush(COLORREF crColor) { CreateSolidBrush(crColor); }
    static CBrush *FromHandle(HBRUSH hBrush) { return static_cast<CBrush *>(CGdiObject::FromHandle(hBrush)); }
    BOOL CreateSolidBrush(COLORREF crColor) { return Attach(::CreateSolidBrush(crColor)); }
    BOOL CreateSysColorBrush(int nIndex) { return Attach(::GetSysColorBrush(nIndex)); }
    operator HBRUSH() const { return static_cast<HBRUSH>(m_hObject); }
};

class CFont : public CGdiObject {
public:
    DECLARE_DYNAMIC(CFont)
    static CFont *FromHandle(HFONT hFont) { return static_cast<CFont *>(CGdiObject::FromHandle(hFont)); }
    BOOL CreateFontIndirect(const LOGFONT *lpLogFont) { return Attach(::CreateFontIndirectA(lpLogFont)); }
    // nPointSize in tenths of a point, converted at the device's (or the screen's) LOGPIXELSY.
    BOOL CreatePointFont(int nPointSize, LPCTSTR lpszFaceName, CDC *pDC = nullptr);
    BOOL CreatePointFontIndirect(const LOGFONT *lpLogFont, CDC *pDC = nullptr);
    BOOL CreateFont(int nHeight, int nWidth, int nEscapement, int nOrientation, int nWeight, BYTE bItalic,
                    BYTE bUnderline, BYTE cStrikeOut, BYTE nCharSet, BYTE nOutPrecision, BYTE nClipPrecision,
                    BYTE nQuality, BYTE nPitchAndFamily, LPCTSTR lpszFacename) {
        return Attach(::CreateFontA(nHeight, nWidth, nEscapement, nOrientation, nWeight, bItalic, bUnderline,
                                    cStrikeOut, nCharSet, nOutPrecision, nClipPrecision, nQuality, nPitchAndFamily,
                                    lpszFacename));
    }
    int GetLogFont(LOGFONT *pLogFont) const { return GetObject(sizeof(LOGFONT), pLogFont); }
    operator HFONT() const { return static_cast<HFONT>(m_hObject); }
};

class CBitmap : public CGdiObject {
public:
    DECLARE_DYNAMIC(CBitmap)
    static CBitmap *FromHandle(HBITMAP hBitmap) { return static_cast<CBitmap *>(CGdiObject::FromHandle(hBitmap)); }
    BOOL CreateCompatibleBitmap(CDC *pDC, int nWidth, int nHeight);
    int GetBitmap(BITMAP *pBitMap) const { return GetObject(sizeof(BITMAP), pBitMap); }
    operator HBITMAP() const { return static_cast<HBITMAP>(m_hObject); }
};

class CRgn : public CGdiObject {
public:
    DECLARE_DYNAMIC(CRgn)
    static CRgn *FromHandle(HRGN hRgn) { return static_cast<CRgn *>(CGdiObject::FromHandle(hRgn)); }
    BOOL CreateRectRgn(int x1, int y1, int x2, int y2) { return Attach(::CreateRectRgn(x1, y1, x2, y2)); }
    BOOL CreateRectRgnIndirect(LPCRECT lpRect) { return Attach(::CreateRectRgnIndirect(lpRect)); }
    BOOL CreateFromData(const XFORM *lpXForm, int nCount, const RGNDATA *pRgnData) {
        return Attach(::ExtCreateRegion(lpXForm, nCount, pRgnData));
    }
    // The region handles must exist (this one included for CombineRgn and CopyRgn).
    int CombineRgn(const CRgn *pRgn1, const CRgn *pRgn2, int nCombineMode) {
        return ::CombineRgn(*this, *pRgn1, pRgn2 ? static_cast<HRGN>(*pRgn2) : nullptr, nCombineMode);
    }
    int CopyRgn(const CRgn *pRgnSrc) { return ::CombineRgn(*this, *pRgnSrc, nullptr, RGN_COPY); }
    int OffsetRgn(int x, int y) { return ::OffsetRgn(*this, x, y); }
    int OffsetRgn(POINT point) { return OffsetRgn(point.x, point.y); }
    int GetRgnBox(LPRECT lpRect) const { return ::GetRgnBox(*this, lpRect); }
    BOOL PtInRegion(int x, int y) const { return ::PtInRegion(*this, x, y); }
    BOOL PtInRegion(POINT point) const { return PtInRegion(point.x, point.y); }
    BOOL EqualRgn(const CRgn *pRgn) const { return ::EqualRgn(*this, *pRgn); }
    operator HRGN() const { return static_cast<HRGN>(m_hObject); }
};

// ---- CDC ----------------------------------------------------------------------------------------
class CDC : public CObject {
public:
    DECLARE_DYNAMIC(CDC)
    CDC() = default;
    ~CDC() override;

    static CDC *FromHandle(HDC hDC);
    BOOL Attach(HDC hDC);
    HDC Detach();
    BOOL CreateCompatibleDC(CDC *pDC);
    BOOL DeleteDC();
    HDC GetSafeHdc() const { return m_hDC; }
    operator HDC() const { return m_hDC; }

    // Each returns the object selected before (a temporary wrapper unless one is attached).
    CPen *SelectObject(CPen *pPen);
    CBrush *SelectObject(CBrush *pBrush);
    CFont *SelectObject(CFont *pFont);
    CBitmap *SelectObject(CBitmap *pBitmap);
    CGdiObject *SelectObject(CGdiObject *pObject);
    int SelectObject(CRgn *pRgn) { return ::SelectClipRgn(m_hDC, pRgn ? static_cast<HRGN>(*pRgn) : nullptr); }
    CGdiObject *SelectStockObject(int nIndex);
    int SelectClipRgn(CRgn *pRgn) { return SelectObject(pRgn); }
    CFont *GetCurrentFont() const;

    int SetBkMode(int nBkMode) { return ::SetBkMode(m_hDC, nBkMode); }
    int GetBkMode() const { return ::GetBkMode(m_hDC); }
    COLORREF SetBkColor(COLORREF crColor) { return ::SetBkColor(m_hDC, crColor); }
    COLORREF GetBkColor() const { return ::GetBkColor(m_hDC); }
    COLORREF SetTextColor(COLORREF crColor) { return ::SetTextColor(m_hDC, crColor); }
    COLORREF GetTextColor() const { return ::GetTextColor(m_hDC); }
    int GetDeviceCaps(int nIndex) const { return ::GetDeviceCaps(m_hDC, nIndex); }

    BOOL BitBlt(int x, int y, int nWidth, int nHeight, CDC *pSrcDC, int xSrc, int ySrc, DWORD dwRop) {
        return ::BitBlt(m_hDC, x, y, nWidth, nHeight, pSrcDC ? pSrcDC->m_hDC : nullptr, xSrc, ySrc, dwRop);
    }
    BOOL StretchBlt(int x, int y, int nWidth, int nHeight, CDC *pSrcDC, int xSrc, int ySrc, int nSrcWidth,
                    int nSrcHeight, DWORD dwRop) {
        return ::StretchBlt(m_hDC, x, y, nWidth, nHeight, pSrcDC ? pSrcDC->m_hDC : nullptr, xSrc, ySrc, nSrcWidth,
                            nSrcHeight, dwRop);
    }
    COLORREF GetPixel(int x, int y) const { return ::GetPixel(m_hDC, x, y); }
    COLORREF GetPixel(POINT p) const { return GetPixel(p.x, p.y); }
    COLORREF SetPixel(int x, int y, COLORREF crColor) { return ::SetPixel(m_hDC, x, y, crColor); }

    // FillSolidRect leaves the background colour set to clr, as on the platform.
    void FillSolidRect(LPCRECT lpRect, COLORREF clr);
    void FillSolidRect(int x, int y, int cx, int cy, COLORREF clr);
    void FillRect(LPCRECT lpRect, CBrush *pBrush) { ::FillRect(m_hDC, lpRect, *pBrush); }
    void FrameRect(LPCRECT lpRect, CBrush *pBrush) { ::FrameRect(m_hDC, lpRect, *pBrush); }
    void Draw3dRect(LPCRECT lpRect, COLORREF clrTopLeft, COLORREF clrBottomRight);
    void Draw3dRect(int x, int y, int cx, int cy, COLORREF clrTopLeft, COLORREF clrBottomRight);
    BOOL Rectangle(int x1, int y1, int x2, int y2) { return ::Rectangle(m_hDC, x1, y1, x2, y2); }
    BOOL Rectangle(LPCRECT r) { return Rectangle(r->left, r->top, r->right, r->bottom); }
    BOOL Polygon(const POINT *lpPoints, int nCount) { return ::Polygon(m_hDC, lpPoints, nCount); }
    CPoint MoveTo(int x, int y);
    CPoint MoveTo(POINT p) { return MoveTo(p.x, p.y); }
    BOOL LineTo(int x, int y) { return ::LineTo(m_hDC, x, y); }
    BOOL LineTo(POINT p) { return LineTo(p.x, p.y); }

    BOOL TextOut(int x, int y, LPCTSTR lpszString, int nCount) { return ::TextOutA(m_hDC, x, y, lpszString, nCount); }
    BOOL TextOut(int x, int y, const CString &str) { return TextOut(x, y, str, str.GetLength()); }
    int DrawText(LPCTSTR lpszString, int nCount, LPRECT lpRect, UINT nFormat) {
        return ::DrawTextA(m_hDC, lpszString, nCount, lpRect, nFormat);
    }
    int DrawText(const CString &str, LPRECT lpRect, UINT nFormat) {
        return DrawText(str, str.GetLength(), lpRect, nFormat);
    }
    CSize GetTextExtent(LPCTSTR lpszString, int nCount) const;
    CSize GetTextExtent(const CString &str) const { return GetTextExtent(str, str.GetLength()); }
    BOOL GetTextMetrics(LPTEXTMETRIC lpMetrics) const { return ::GetTextMetricsA(m_hDC, lpMetrics); }

    HDC m_hDC = nullptr;
    HDC m_hAttribDC = nullptr;
};

// Deletes the temporary wrappers FromHandle made on this thread.
void AfxDeleteTempMaps();

// =================================================================================================
// Windows: command targets and message maps, CWnd, the application, dialogs, the standard
// controls, menus and the window device contexts.
//
// A message map is a table of entries, each with a small dispatcher that unpacks the message into
// the handler's arguments. Windows of the framework run AfxWndProc, which finds the CWnd of the
// handle (the thread's permanent map) and calls its virtual WindowProc. A window created through
// CWnd::CreateEx on a system class (a button, an edit, the dialog class, ...) keeps its class; a
// creation hook (WH_CBT) subclasses it to AfxWndProc with the class's procedure as its default, so
// the object sees WM_NCCREATE and WM_CREATE as on the platform.
// =================================================================================================
#include <commctrl.h>
#include <commdlg.h>

#include <vector>

class CCmdTarget;
class CWnd;
class CScrollBar;
class CMenu;
class CWinApp;
class CDataExchange;

#define afx_msg
#define WM_CTLCOLOR 0x0019
#ifndef WM_QUERYDRAGICON
#define WM_QUERYDRAGICON 0x0037
#endif
#define WM_REFLECT_BASE 0xBC00
#define CN_COMMAND 0
#define WF_CONTINUEMODAL 0x0020

typedef BOOL (*AFX_PMSG)(CCmdTarget *pTarget, WPARAM wParam, LPARAM lParam, LRESULT *pResult);

struct AFX_MSGMAP_ENTRY {
    UINT nMessage;  // WM_COMMAND, WM_NOTIFY, WM_REFLECT_BASE + one of them, or the message
    UINT nCode;     // the control notification code
    UINT nID;       // the first control or command id
    UINT nLastID;   // the last one of a range
    const UINT *pnRegisteredMessage;  // a registered message's variable
    AFX_PMSG pfn;   // FALSE: not handled after all (the _EX forms)
};

struct AFX_MSGMAP {
    const AFX_MSGMAP *(*pfnGetBaseMap)();
    const AFX_MSGMAP_ENTRY *lpEntries;
};

#define DECLARE_MESSAGE_MAP()                          \
protected:                                             \
    static const AFX_MSGMAP *GetThisMessageMap();      \
    const AFX_MSGMAP *GetMessageMap() const override;  \
                                                       \
public:

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                            \
    const AFX_MSGMAP *theClass::GetMessageMap() const { return GetThisMessageMap(); }     \
    const AFX_MSGMAP *theClass::GetThisMessageMap() {                                     \
        typedef theClass ThisClass;                                                       \
        typedef baseClass TheBaseClass;                                                   \
        (void)static_cast<ThisClass *>(nullptr);                                          \
        static const AFX_MSGMAP_ENTRY _messageEntries[] = {
#define END_MESSAGE_MAP()                                                                 \
    {0, 0, 0, 0, nullptr, nullptr}                                                        \
    }                                                                                     \
    ;                                                                                     \
    static const AFX_MSGMAP messageMap = {&TheBaseClass::GetThisMessageMap, _messageEntries}; \
    return &messageMap;                                                                   \
    }

// The dispatcher of an entry: pThis is the object, wParam/lParam as the entry kind defines them
// (commands: the id and the code; notifications: the id and the NMHDR; messages: as sent).
#define AFX_MSG_CALL(...)                                                                       \
    [](CCmdTarget *pTarget, WPARAM wParam, LPARAM lParam, LRESULT *pResult) -> BOOL {           \
        ThisClass *pThis = static_cast<ThisClass *>(pTarget);                                   \
        (void)pThis, (void)wParam, (void)lParam, (void)pResult;                                 \
        __VA_ARGS__                                                                             \
    }
#define AFX_MSG_ENTRY(msg, ...) {msg, 0, 0, 0, nullptr, AFX_MSG_CALL(__VA_ARGS__)},

// ---- Commands and notifications --------------------------------------------------------------
#define ON_COMMAND(id, memberFxn) \
    {WM_COMMAND, CN_COMMAND, UINT(id), UINT(id), nullptr, AFX_MSG_CALL((pThis->*(memberFxn))(); return TRUE;)},
#define ON_COMMAND_RANGE(id, idLast, memberFxn)                          \
    {WM_COMMAND, CN_COMMAND, UINT(id), UINT(idLast), nullptr,            \
     AFX_MSG_CALL((pThis->*(memberFxn))(UINT(wParam)); return TRUE;)},
#define ON_CONTROL(wNotifyCode, id, memberFxn) \
    {WM_COMMAND, UINT(wNotifyCode), UINT(id), UINT(id), nullptr, AFX_MSG_CALL((pThis->*(memberFxn))(); return TRUE;)},
#define ON_CONTROL_RANGE(wNotifyCode, id, idLast, memberFxn)             \
    {WM_COMMAND, UINT(wNotifyCode), UINT(id), UINT(idLast), nullptr,     \
     AFX_MSG_CALL((pThis->*(memberFxn))(UINT(wParam)); return TRUE;)},
#define ON_BN_CLICKED(id, memberFxn) ON_CONTROL(BN_CLICKED, id, memberFxn)
#define ON_BN_DOUBLECLICKED(id, memberFxn) ON_CONTROL(BN_DOUBLECLICKED, id, memberFxn)
#define ON_CBN_SELCHANGE(id, memberFxn) ON_CONTROL(CBN_SELCHANGE, id, memberFxn)
#define ON_CBN_SELENDOK(id, memberFxn) ON_CONTROL(CBN_SELENDOK, id, memberFxn)
#define ON_CBN_DROPDOWN(id, memberFxn) ON_CONTROL(CBN_DROPDOWN, id, memberFxn)
#define ON_CBN_CLOSEUP(id, memberFxn) ON_CONTROL(CBN_CLOSEUP, id, memberFxn)
#define ON_CBN_EDITCHANGE(id, memberFxn) ON_CONTROL(CBN_EDITCHANGE, id, memberFxn)
#define ON_EN_CHANGE(id, memberFxn) ON_CONTROL(EN_CHANGE, id, memberFxn)
#define ON_EN_KILLFOCUS(id, memberFxn) ON_CONTROL(EN_KILLFOCUS, id, memberFxn)
#define ON_STN_CLICKED(id, memberFxn) ON_CONTROL(STN_CLICKED, id, memberFxn)

#define ON_NOTIFY(wNotifyCode, id, memberFxn)                                                  \
    {WM_NOTIFY, UINT(wNotifyCode), UINT(id), UINT(id), nullptr,                                \
     AFX_MSG_CALL((pThis->*(memberFxn))(reinterpret_cast<NMHDR *>(lParam), pResult); return TRUE;)},
#define ON_NOTIFY_RANGE(wNotifyCode, id, idLast, memberFxn)                                           \
    {WM_NOTIFY, UINT(wNotifyCode), UINT(id), UINT(idLast), nullptr,                                   \
     AFX_MSG_CALL((pThis->*(memberFxn))(UINT(wParam), reinterpret_cast<NMHDR *>(lParam), pResult); return TRUE;)},
#define ON_NOTIFY_EX(wNotifyCode, id, memberFxn)                   \
    {WM_NOTIFY, UINT(wNotifyCode), UINT(id), UINT(id), nullptr,    \
     AFX_MSG_CALL(return (pThis->*(memberFxn))(UINT(wParam), reinterpret_cast<NMHDR *>(lParam), pResult);)},
#define ON_NOTIFY_EX_RANGE(wNotifyCode, id, idLast, memberFxn)         \
    {WM_NOTIFY, UINT(wNotifyCode), UINT(id), UINT(idLast), nullptr,    \
     AFX_MSG_CALL(return (pThis->*(memberFxn))(UINT(wParam), reinterpret_cast<NMHDR *>(lParam), pResult);)},

// Reflected to the control that sent them (handled there, the parent never sees them).
#define ON_CONTROL_REFLECT(wNotifyCode, memberFxn) \
    {WM_REFLECT_BASE + WM_COMMAND, UINT(wNotifyCode), 0, 0, nullptr, AFX_MSG_CALL((pThis->*(memberFxn))(); return TRUE;)},
#define ON_CONTROL_REFLECT_EX(wNotifyCode, memberFxn) \
    {WM_REFLECT_BASE + WM_COMMAND, UINT(wNotifyCode), 0, 0, nullptr, AFX_MSG_CALL(return (pThis->*(memberFxn))();)},
#define ON_NOTIFY_REFLECT(wNotifyCode, memberFxn)                                              \
    {WM_REFLECT_BASE + WM_NOTIFY, UINT(wNotifyCode), 0, 0, nullptr,                            \
     AFX_MSG_CALL((pThis->*(memberFxn))(reinterpret_cast<NMHDR *>(lParam), pResult); return TRUE;)},
#define ON_NOTIFY_REFLECT_EX(wNotifyCode, memberFxn)                   \
    {WM_REFLECT_BASE + WM_NOTIFY, UINT(wNotifyCode), 0, 0, nullptr,    \
     AFX_MSG_CALL(return (pThis->*(memberFxn))(reinterpret_cast<NMHDR *>(lParam), pResult);)},
#define ON_BN_CLICKED_REFLECT(memberFxn) ON_CONTROL_REFLECT(BN_CLICKED, memberFxn)
#define ON_WM_CTLCOLOR_REFLECT()                                                                          \
    {WM_REFLECT_BASE + WM_CTLCOLOR, 0, 0, 0, nullptr,                                                     \
     AFX_MSG_CALL(HBRUSH b = pThis->CtlColor(CDC::FromHandle(HDC(wParam)), UINT(lParam)); if (!b) return FALSE; \
                  *pResult = LRESULT(b); return TRUE;)},

// ---- Messages ---------------------------------------------------------------------------------
#define ON_MESSAGE(message, memberFxn) AFX_MSG_ENTRY(message, *pResult = (pThis->*(memberFxn))(wParam, lParam); return TRUE;)
#define ON_REGISTERED_MESSAGE(nMessageVariable, memberFxn) \
    {0xC000, 0, 0, 0, &(nMessageVariable), AFX_MSG_CALL(*pResult = (pThis->*(memberFxn))(wParam, lParam); return TRUE;)},

#define ON_WM_CREATE() AFX_MSG_ENTRY(WM_CREATE, *pResult = pThis->OnCreate(reinterpret_cast<LPCREATESTRUCT>(lParam)); return TRUE;)
#define ON_WM_DESTROY() AFX_MSG_ENTRY(WM_DESTROY, pThis->OnDestroy(); return TRUE;)
#define ON_WM_NCDESTROY() AFX_MSG_ENTRY(WM_NCDESTROY, pThis->OnNcDestroy(); return TRUE;)
#define ON_WM_CLOSE() AFX_MSG_ENTRY(WM_CLOSE, pThis->OnClose(); return TRUE;)
#define ON_WM_PAINT() AFX_MSG_ENTRY(WM_PAINT, pThis->OnPaint(); return TRUE;)
#define ON_WM_NCPAINT() AFX_MSG_ENTRY(WM_NCPAINT, pThis->OnNcPaint(); return TRUE;)
#define ON_WM_ERASEBKGND() \
    AFX_MSG_ENTRY(WM_ERASEBKGND, *pResult = pThis->OnEraseBkgnd(CDC::FromHandle(HDC(wParam))); return TRUE;)
#define ON_WM_SHOWWINDOW() AFX_MSG_ENTRY(WM_SHOWWINDOW, pThis->OnShowWindow(BOOL(wParam), UINT(lParam)); return TRUE;)
#define ON_WM_MOVE() AFX_MSG_ENTRY(WM_MOVE, pThis->OnMove(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)); return TRUE;)
#define ON_WM_MOVING() \
    AFX_MSG_ENTRY(WM_MOVING, pThis->OnMoving(UINT(wParam), reinterpret_cast<LPRECT>(lParam)); *pResult = TRUE; return TRUE;)
#define ON_WM_SIZE() AFX_MSG_ENTRY(WM_SIZE, pThis->OnSize(UINT(wParam), GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)); return TRUE;)
#define ON_WM_TIMER() AFX_MSG_ENTRY(WM_TIMER, pThis->OnTimer(UINT_PTR(wParam)); return TRUE;)
#define AFX_MOUSE_ENTRY(message, handler) \
    AFX_MSG_ENTRY(message, pThis->handler(UINT(wParam), CPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam))); return TRUE;)
#define ON_WM_LBUTTONDOWN() AFX_MOUSE_ENTRY(WM_LBUTTONDOWN, OnLButtonDown)
#define ON_WM_LBUTTONUP() AFX_MOUSE_ENTRY(WM_LBUTTONUP, OnLButtonUp)
#define ON_WM_LBUTTONDBLCLK() AFX_MOUSE_ENTRY(WM_LBUTTONDBLCLK, OnLButtonDblClk)
#define ON_WM_RBUTTONDOWN() AFX_MOUSE_ENTRY(WM_RBUTTONDOWN, OnRButtonDown)
#define ON_WM_RBUTTONUP() AFX_MOUSE_ENTRY(WM_RBUTTONUP, OnRButtonUp)
#define ON_WM_MOUSEMOVE() AFX_MOUSE_ENTRY(WM_MOUSEMOVE, OnMouseMove)
#define ON_WM_MOUSELEAVE() AFX_MSG_ENTRY(WM_MOUSELEAVE, pThis->OnMouseLeave(); return TRUE;)
#define ON_WM_NCHITTEST() \
    AFX_MSG_ENTRY(WM_NCHITTEST, *pResult = pThis->OnNcHitTest(CPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam))); return TRUE;)
#define ON_WM_NCLBUTTONDOWN() AFX_MOUSE_ENTRY(WM_NCLBUTTONDOWN, OnNcLButtonDown)
#define ON_WM_NCLBUTTONUP() AFX_MOUSE_ENTRY(WM_NCLBUTTONUP, OnNcLButtonUp)
#define ON_WM_NCLBUTTONDBLCLK() AFX_MOUSE_ENTRY(WM_NCLBUTTONDBLCLK, OnNcLButtonDblClk)
#define ON_WM_NCMOUSEMOVE() AFX_MOUSE_ENTRY(WM_NCMOUSEMOVE, OnNcMouseMove)
#define ON_WM_CTLCOLOR()                                                                                           \
    AFX_MSG_ENTRY(WM_CTLCOLOR,                                                                                     \
                  *pResult = LRESULT(pThis->OnCtlColor(CDC::FromHandle(HDC(wParam)), CWnd::FromHandle(HWND(lParam)), \
                                                       CWnd::GetCurrentMessage()->message - WM_CTLCOLORMSGBOX));   \
                  return TRUE;)
#define ON_WM_SYSCOMMAND() AFX_MSG_ENTRY(WM_SYSCOMMAND, pThis->OnSysCommand(UINT(wParam), lParam); return TRUE;)
#define ON_WM_QUERYDRAGICON() AFX_MSG_ENTRY(WM_QUERYDRAGICON, *pResult = LRESULT(pThis->OnQueryDragIcon()); return TRUE;)
#define ON_WM_ACTIVATE()                                                                                \
    AFX_MSG_ENTRY(WM_ACTIVATE, pThis->OnActivate(LOWORD(wParam), CWnd::FromHandle(HWND(lParam)), HIWORD(wParam)); \
                  return TRUE;)
#define ON_WM_ACTIVATEAPP() AFX_MSG_ENTRY(WM_ACTIVATEAPP, pThis->OnActivateApp(BOOL(wParam), DWORD(lParam)); return TRUE;)
#define ON_WM_QUERYENDSESSION() AFX_MSG_ENTRY(WM_QUERYENDSESSION, *pResult = pThis->OnQueryEndSession(); return TRUE;)
#define ON_WM_ENDSESSION() AFX_MSG_ENTRY(WM_ENDSESSION, pThis->OnEndSession(BOOL(wParam)); return TRUE;)
#define ON_WM_KILLFOCUS() AFX_MSG_ENTRY(WM_KILLFOCUS, pThis->OnKillFocus(CWnd::FromHandle(HWND(wParam))); return TRUE;)
#define ON_WM_SETFOCUS() AFX_MSG_ENTRY(WM_SETFOCUS, pThis->OnSetFocus(CWnd::FromHandle(HWND(wParam))); return TRUE;)
#define ON_WM_KEYDOWN() \
    AFX_MSG_ENTRY(WM_KEYDOWN, pThis->OnKeyDown(UINT(wParam), LOWORD(lParam), HIWORD(lParam)); return TRUE;)
#define ON_WM_KEYUP() AFX_MSG_ENTRY(WM_KEYUP, pThis->OnKeyUp(UINT(wParam), LOWORD(lParam), HIWORD(lParam)); return TRUE;)
#define ON_WM_CHAR() AFX_MSG_ENTRY(WM_CHAR, pThis->OnChar(UINT(wParam), LOWORD(lParam), HIWORD(lParam)); return TRUE;)
#define ON_WM_SYSCOLORCHANGE() AFX_MSG_ENTRY(WM_SYSCOLORCHANGE, pThis->OnSysColorChange(); return TRUE;)
#define ON_WM_SETCURSOR()                                                                                       \
    AFX_MSG_ENTRY(WM_SETCURSOR,                                                                                 \
                  *pResult = pThis->OnSetCursor(CWnd::FromHandle(HWND(wParam)), LOWORD(lParam), HIWORD(lParam)); \
                  return TRUE;)
#define ON_WM_DRAWITEM() \
    AFX_MSG_ENTRY(WM_DRAWITEM, pThis->OnDrawItem(int(wParam), reinterpret_cast<LPDRAWITEMSTRUCT>(lParam)); *pResult = TRUE; return TRUE;)
#define ON_WM_MEASUREITEM()                                                                                 \
    AFX_MSG_ENTRY(WM_MEASUREITEM, pThis->OnMeasureItem(int(wParam), reinterpret_cast<LPMEASUREITEMSTRUCT>(lParam)); \
                  *pResult = TRUE; return TRUE;)
#define ON_WM_CONTEXTMENU() \
    AFX_MSG_ENTRY(WM_CONTEXTMENU, pThis->OnContextMenu(CWnd::FromHandle(HWND(wParam)), CPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam))); return TRUE;)
#define ON_WM_DEVICECHANGE() \
    AFX_MSG_ENTRY(WM_DEVICECHANGE, *pResult = pThis->OnDeviceChange(UINT(wParam), DWORD_PTR(lParam)); return TRUE;)
#define ON_WM_COPYDATA()                                                                                          \
    AFX_MSG_ENTRY(WM_COPYDATA, *pResult = pThis->OnCopyData(CWnd::FromHandle(HWND(wParam)),                      \
                                                            reinterpret_cast<COPYDATASTRUCT *>(lParam));          \
                  return TRUE;)
#define ON_WM_CAPTURECHANGED() AFX_MSG_ENTRY(WM_CAPTURECHANGED, pThis->OnCaptureChanged(CWnd::FromHandle(HWND(lParam))); return TRUE;)
#define ON_WM_HSCROLL() \
    AFX_MSG_ENTRY(WM_HSCROLL, pThis->OnHScroll(LOWORD(wParam), HIWORD(wParam), (CScrollBar *)CWnd::FromHandle(HWND(lParam))); return TRUE;)
#define ON_WM_VSCROLL() \
    AFX_MSG_ENTRY(WM_VSCROLL, pThis->OnVScroll(LOWORD(wParam), HIWORD(wParam), (CScrollBar *)CWnd::FromHandle(HWND(lParam))); return TRUE;)
#define ON_WM_WINDOWPOSCHANGED() \
    AFX_MSG_ENTRY(WM_WINDOWPOSCHANGED, pThis->OnWindowPosChanged(reinterpret_cast<WINDOWPOS *>(lParam)); return TRUE;)
#define ON_WM_GETMINMAXINFO() \
    AFX_MSG_ENTRY(WM_GETMINMAXINFO, pThis->OnGetMinMaxInfo(reinterpret_cast<MINMAXINFO *>(lParam)); return TRUE;)
#define ON_WM_POWERBROADCAST() \
    AFX_MSG_ENTRY(WM_POWERBROADCAST, *pResult = pThis->OnPowerBroadcast(UINT(wParam), lParam); return TRUE;)

// ---- CCmdTarget -------------------------------------------------------------------------------
class CCmdTarget : public CObject {
public:
    DECLARE_DYNAMIC(CCmdTarget)
    CCmdTarget() = default;

    // Routes a command (nCode CN_COMMAND or a control notification code) to the message map.
    virtual BOOL OnCmdMsg(UINT nID, int nCode, void *pExtra, void *pHandlerInfo);

protected:
    static const AFX_MSGMAP *GetThisMessageMap();
    virtual const AFX_MSGMAP *GetMessageMap() const;
    // The first entry of the map chain (most derived first) that matches.
    const AFX_MSGMAP_ENTRY *FindEntry(UINT nMessage, UINT nCode, UINT nID) const;
    friend class CWnd;
};

// ---- CWnd ---------------------------------------------------------------------------------------
class CWnd : public CCmdTarget {
public:
    DECLARE_DYNAMIC(CWnd)
    CWnd() = default;
    ~CWnd() override;  // destroys the window of a permanent object

    HWND m_hWnd = nullptr;
    operator HWND() const { return m_hWnd; }
    HWND GetSafeHwnd() const { return m_hWnd; }
    // The handle of a window object that may be NULL.
    static HWND SafeHwnd(const CWnd *pWnd) { return pWnd ? pWnd->m_hWnd : nullptr; }
    BOOL operator==(const CWnd &wnd) const { return wnd.m_hWnd == m_hWnd; }
    BOOL operator!=(const CWnd &wnd) const { return wnd.m_hWnd != m_hWnd; }

    // The object of a handle: the permanent one, or a temporary one deleted by AfxDeleteTempMaps.
    static CWnd *FromHandle(HWND hWnd);
    static CWnd *FromHandlePermanent(HWND hWnd);
    BOOL Attach(HWND hWndNew);
    HWND Detach();
    // Routes an existing window's messages through this object.
    BOOL SubclassWindow(HWND hWnd);
    BOOL SubclassDlgItem(UINT nID, CWnd *pParent);
    HWND UnsubclassWindow();
    // The message being handled on this thread.
    static const MSG *GetCurrentMessage();

    virtual BOOL Create(LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, const RECT &rect,
                        CWnd *pParentWnd, UINT nID, void *pContext = nullptr);
    virtual BOOL CreateEx(DWORD dwExStyle, LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, int x, int y,
                          int nWidth, int nHeight, HWND hWndParent, HMENU nIDorHMenu, LPVOID lpParam = nullptr);
    virtual BOOL CreateEx(DWORD dwExStyle, LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle,
                          const RECT &rect, CWnd *pParentWnd, UINT nID, LPVOID lpParam = nullptr);
    virtual BOOL DestroyWindow();
    virtual BOOL PreCreateWindow(CREATESTRUCT &cs);

    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    virtual BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT *pResult);
    virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
    virtual BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT *pResult);
    virtual BOOL PreTranslateMessage(MSG *pMsg);
    virtual void PreSubclassWindow() {}
    virtual void PostNcDestroy() {}
    // A control's handling of a notification its parent reflected to it.
    virtual BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT *pResult);
    // The tool under a point for the framework's tool tips: its id, or -1 when none.
    virtual INT_PTR OnToolHitTest(CPoint point, TOOLINFO *pTI) const;
    // Lets the framework show tool tips for this window's children (and OnToolHitTest's tools).
    BOOL EnableToolTips(BOOL bEnable = TRUE);
    // Calls the default procedure with the current message.
    LRESULT Default();

    // Window state
    BOOL ShowWindow(int nCmdShow) { return ::ShowWindow(m_hWnd, nCmdShow); }
    BOOL IsWindowVisible() const { return ::IsWindowVisible(m_hWnd); }
    BOOL EnableWindow(BOOL bEnable = TRUE) { return ::EnableWindow(m_hWnd, bEnable); }
    BOOL IsWindowEnabled() const { return ::IsWindowEnabled(m_hWnd); }
    void SetWindowText(LPCTSTR lpszString) { ::SetWindowTextA(m_hWnd, lpszString); }
    int GetWindowText(LPTSTR lpszString, int nMaxCount) const { return ::GetWindowTextA(m_hWnd, lpszString, nMaxCount); }
    void GetWindowText(CString &rString) const;
    int GetWindowTextLength() const { return ::GetWindowTextLengthA(m_hWnd); }
    DWORD GetStyle() const { return DWORD(::GetWindowLongA(m_hWnd, GWL_STYLE)); }
    DWORD GetExStyle() const { return DWORD(::GetWindowLongA(m_hWnd, GWL_EXSTYLE)); }
    BOOL ModifyStyle(DWORD dwRemove, DWORD dwAdd, UINT nFlags = 0);
    BOOL ModifyStyleEx(DWORD dwRemove, DWORD dwAdd, UINT nFlags = 0);
    int GetDlgCtrlID() const { return ::GetDlgCtrlID(m_hWnd); }
    void SetFont(CFont *pFont, BOOL bRedraw = TRUE) {
        ::SendMessageA(m_hWnd, WM_SETFONT, WPARAM(pFont ? pFont->m_hObject : nullptr), bRedraw);
    }
    CFont *GetFont() const { return CFont::FromHandle(HFONT(::SendMessageA(m_hWnd, WM_GETFONT, 0, 0))); }
    HICON SetIcon(HICON hIcon, BOOL bBigIcon) {
        return HICON(::SendMessageA(m_hWnd, WM_SETICON, bBigIcon ? 1 : 0, LPARAM(hIcon)));
    }
    int SetWindowRgn(HRGN hRgn, BOOL bRedraw) { return ::SetWindowRgn(m_hWnd, hRgn, bRedraw); }
    CMenu *GetMenu() const;

    // Position
    void MoveWindow(int x, int y, int nWidth, int nHeight, BOOL bRepaint = TRUE) {
        ::MoveWindow(m_hWnd, x, y, nWidth, nHeight, bRepaint);
    }
    void MoveWindow(LPCRECT lpRect, BOOL bRepaint = TRUE) {
        MoveWindow(lpRect->left, lpRect->top, lpRect->right - lpRect->left, lpRect->bottom - lpRect->top, bRepaint);
    }
    BOOL SetWindowPos(const CWnd *pWndInsertAfter, int x, int y, int cx, int cy, UINT nFlags);
    void GetWindowRect(LPRECT lpRect) const { ::GetWindowRect(m_hWnd, lpRect); }
    void GetClientRect(LPRECT lpRect) const { ::GetClientRect(m_hWnd, lpRect); }
    void ClientToScreen(LPPOINT lpPoint) const { ::ClientToScreen(m_hWnd, lpPoint); }
    void ClientToScreen(LPRECT lpRect) const;
    void ScreenToClient(LPPOINT lpPoint) const { ::ScreenToClient(m_hWnd, lpPoint); }
    void ScreenToClient(LPRECT lpRect) const;
    void MapWindowPoints(CWnd *pwndTo, LPPOINT lpPoint, UINT nCount) const {
        ::MapWindowPoints(m_hWnd, SafeHwnd(pwndTo), lpPoint, nCount);
    }
    // Centres on the owner (or the given window), or on the screen without one.
    void CenterWindow(CWnd *pAlternateOwner = nullptr);
    BOOL BringWindowToTop() { return ::BringWindowToTop(m_hWnd); }
    BOOL SetForegroundWindow() { return ::SetForegroundWindow(m_hWnd); }
    CWnd *SetActiveWindow() { return FromHandle(::SetActiveWindow(m_hWnd)); }

    // Painting
    void Invalidate(BOOL bErase = TRUE) { ::InvalidateRect(m_hWnd, nullptr, bErase); }
    void InvalidateRect(LPCRECT lpRect, BOOL bErase = TRUE) { ::InvalidateRect(m_hWnd, lpRect, bErase); }
    void InvalidateRgn(CRgn *pRgn, BOOL bErase = TRUE) { ::InvalidateRgn(m_hWnd, pRgn ? HRGN(*pRgn) : nullptr, bErase); }
    void ValidateRect(LPCRECT lpRect) { ::ValidateRect(m_hWnd, lpRect); }
    void UpdateWindow() { ::UpdateWindow(m_hWnd); }
    BOOL RedrawWindow(LPCRECT lpRectUpdate = nullptr, CRgn *prgnUpdate = nullptr,
                      UINT flags = RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE) {
        return ::RedrawWindow(m_hWnd, lpRectUpdate, prgnUpdate ? HRGN(*prgnUpdate) : nullptr, flags);
    }
    CDC *GetDC() { return CDC::FromHandle(::GetDC(m_hWnd)); }
    CDC *GetWindowDC() { return CDC::FromHandle(::GetWindowDC(m_hWnd)); }
    int ReleaseDC(CDC *pDC);

    // Relatives
    CWnd *GetParent() const { return FromHandle(::GetParent(m_hWnd)); }
    CWnd *SetParent(CWnd *pWndNewParent) { return FromHandle(::SetParent(m_hWnd, SafeHwnd(pWndNewParent))); }
    CWnd *GetOwner() const { return FromHandle(::GetWindow(m_hWnd, GW_OWNER)); }
    CWnd *GetTopLevelParent() const { return FromHandle(::GetAncestor(m_hWnd, GA_ROOT)); }
    CWnd *GetWindow(UINT nCmd) const { return FromHandle(::GetWindow(m_hWnd, nCmd)); }
    CWnd *GetDlgItem(int nID) const { return FromHandle(::GetDlgItem(m_hWnd, nID)); }
    CWnd *GetNextDlgGroupItem(CWnd *pWndCtl, BOOL bPrevious = FALSE) const {
        return FromHandle(::GetNextDlgGroupItem(m_hWnd, SafeHwnd(pWndCtl), bPrevious));
    }
    static CWnd *WindowFromPoint(POINT point) { return FromHandle(::WindowFromPoint(point)); }
    static CWnd *FindWindow(LPCTSTR lpszClassName, LPCTSTR lpszWindowName) {
        return FromHandle(::FindWindowA(lpszClassName, lpszWindowName));
    }
    static CWnd *GetFocus() { return FromHandle(::GetFocus()); }
    CWnd *SetFocus() { return FromHandle(::SetFocus(m_hWnd)); }
    static CWnd *GetCapture() { return FromHandle(::GetCapture()); }
    CWnd *SetCapture() { return FromHandle(::SetCapture(m_hWnd)); }
    static CWnd *GetActiveWindow() { return FromHandle(::GetActiveWindow()); }
    static CWnd *GetForegroundWindow() { return FromHandle(::GetForegroundWindow()); }
    static CWnd *GetDesktopWindow() { return FromHandle(::GetDesktopWindow()); }

    // Dialog items
    void SetDlgItemText(int nID, LPCTSTR lpszString) { ::SetDlgItemTextA(m_hWnd, nID, lpszString); }
    int GetDlgItemText(int nID, LPTSTR lpStr, int nMaxCount) const { return int(::GetDlgItemTextA(m_hWnd, nID, lpStr, nMaxCount)); }
    int GetDlgItemText(int nID, CString &rString) const;
    LRESULT SendDlgItemMessage(int nID, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
        return ::SendDlgItemMessageA(m_hWnd, nID, message, wParam, lParam);
    }
    void CheckDlgButton(int nIDButton, UINT nCheck) { ::CheckDlgButton(m_hWnd, nIDButton, nCheck); }
    UINT IsDlgButtonChecked(int nIDButton) const { return ::IsDlgButtonChecked(m_hWnd, nIDButton); }
    void CheckRadioButton(int nIDFirst, int nIDLast, int nIDCheck) { ::CheckRadioButton(m_hWnd, nIDFirst, nIDLast, nIDCheck); }

    // Messages and timers
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const {
        return ::SendMessageA(m_hWnd, message, wParam, lParam);
    }
    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const {
        return ::PostMessageA(m_hWnd, message, wParam, lParam);
    }
    UINT_PTR SetTimer(UINT_PTR nIDEvent, UINT nElapse, TIMERPROC lpfnTimer = nullptr) {
        return ::SetTimer(m_hWnd, nIDEvent, nElapse, lpfnTimer);
    }
    BOOL KillTimer(UINT_PTR nIDEvent) { return ::KillTimer(m_hWnd, nIDEvent); }

protected:
    DECLARE_MESSAGE_MAP()

    // Default handlers: the window's default procedure with the current message.
    afx_msg int OnCreate(LPCREATESTRUCT) { return int(Default()); }
    afx_msg void OnDestroy() { Default(); }
    afx_msg void OnNcDestroy() { Default(); }
    afx_msg void OnClose() { Default(); }
    afx_msg void OnPaint() { Default(); }
    afx_msg void OnNcPaint() { Default(); }
    afx_msg BOOL OnEraseBkgnd(CDC *) { return BOOL(Default()); }
    afx_msg void OnShowWindow(BOOL, UINT) { Default(); }
    afx_msg void OnMove(int, int) { Default(); }
    afx_msg void OnMoving(UINT, LPRECT) { Default(); }
    afx_msg void OnSize(UINT, int, int) { Default(); }
    afx_msg void OnTimer(UINT_PTR) { Default(); }
    afx_msg void OnLButtonDown(UINT, CPoint) { Default(); }
    afx_msg void OnLButtonUp(UINT, CPoint) { Default(); }
    afx_msg void OnLButtonDblClk(UINT, CPoint) { Default(); }
    afx_msg void OnRButtonDown(UINT, CPoint) { Default(); }
    afx_msg void OnRButtonUp(UINT, CPoint) { Default(); }
    afx_msg void OnMouseMove(UINT, CPoint) { Default(); }
    afx_msg void OnMouseLeave() { Default(); }
    afx_msg LRESULT OnNcHitTest(CPoint) { return Default(); }
    afx_msg void OnNcLButtonDown(UINT, CPoint) { Default(); }
    afx_msg void OnNcLButtonUp(UINT, CPoint) { Default(); }
    afx_msg void OnNcLButtonDblClk(UINT, CPoint) { Default(); }
    afx_msg void OnNcMouseMove(UINT, CPoint) { Default(); }
    // Reflects the message to the control first (ON_WM_CTLCOLOR_REFLECT), else the default.
    afx_msg HBRUSH OnCtlColor(CDC *pDC, CWnd *pWnd, UINT nCtlColor);
    afx_msg void OnSysCommand(UINT, LPARAM) { Default(); }
    afx_msg HCURSOR OnQueryDragIcon() { return HCURSOR(Default()); }
    afx_msg void OnActivate(UINT, CWnd *, BOOL) { Default(); }
    afx_msg void OnActivateApp(BOOL, DWORD) { Default(); }
    afx_msg BOOL OnQueryEndSession() { return BOOL(Default()); }
    afx_msg void OnEndSession(BOOL) { Default(); }
    afx_msg void OnKillFocus(CWnd *) { Default(); }
    afx_msg void OnSetFocus(CWnd *) { Default(); }
    afx_msg void OnKeyDown(UINT, UINT, UINT) { Default(); }
    afx_msg void OnKeyUp(UINT, UINT, UINT) { Default(); }
    afx_msg void OnChar(UINT, UINT, UINT) { Default(); }
    afx_msg void OnSysColorChange() { Default(); }
    afx_msg BOOL OnSetCursor(CWnd *, UINT, UINT) { return BOOL(Default()); }
    // Reflected to the control (CButton::DrawItem and the like), else the default.
    afx_msg void OnDrawItem(int nIDCtl, LPDRAWITEMSTRUCT lpDrawItemStruct);
    afx_msg void OnMeasureItem(int nIDCtl, LPMEASUREITEMSTRUCT lpMeasureItemStruct);
    afx_msg void OnContextMenu(CWnd *, CPoint) { Default(); }
    afx_msg BOOL OnDeviceChange(UINT, DWORD_PTR) { return BOOL(Default()); }
    afx_msg BOOL OnCopyData(CWnd *, COPYDATASTRUCT *) { return BOOL(Default()); }
    afx_msg void OnCaptureChanged(CWnd *) { Default(); }
    afx_msg void OnHScroll(UINT, UINT, CScrollBar *) { Default(); }
    afx_msg void OnVScroll(UINT, UINT, CScrollBar *) { Default(); }
    afx_msg void OnWindowPosChanged(WINDOWPOS *) { Default(); }
    afx_msg void OnGetMinMaxInfo(MINMAXINFO *) { Default(); }
    afx_msg UINT OnPowerBroadcast(UINT, LPARAM) { return UINT(Default()); }

    // Finds the control's object and lets it handle the message (OnChildNotify).
    static BOOL ReflectLastMsg(HWND hWndChild, LRESULT *pResult = nullptr);
    // The reflected entries of this object's map.
    BOOL ReflectChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT *pResult);

    WNDPROC m_pfnSuper = nullptr;  // the procedure messages go to by default
    BOOL m_bToolTips = FALSE;
    UINT m_nFlags = 0;

private:
    friend LRESULT CALLBACK AfxWndProc(HWND, UINT, WPARAM, LPARAM);
    friend LRESULT CALLBACK AfxCbtFilterHook(int, WPARAM, LPARAM);
    friend class CDialog;
    CWnd(const CWnd &) = delete;
    CWnd &operator=(const CWnd &) = delete;
};

LRESULT CALLBACK AfxWndProc(HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK AfxCbtFilterHook(int code, WPARAM wParam, LPARAM lParam);
// A class name of the framework with AfxWndProc, the style and the resources given.
LPCTSTR AfxRegisterWndClass(UINT nClassStyle, HCURSOR hCursor = nullptr, HBRUSH hbrBackground = nullptr,
                            HICON hIcon = nullptr);

// ---- CWinThread, CWinApp --------------------------------------------------------------------------
class CWinThread : public CCmdTarget {
public:
    DECLARE_DYNAMIC(CWinThread)
    CWinThread() = default;

    CWnd *m_pMainWnd = nullptr;

    virtual BOOL InitInstance() { return TRUE; }
    // The exit code: the WM_QUIT message's, or -1 when the loop could never get another message.
    virtual int ExitInstance() { return int(m_msgCur.wParam); }
    // The message loop: ends with WM_QUIT (posted when the main window is destroyed) and returns
    // ExitInstance's result. Idle time runs OnIdle.
    virtual int Run();
    // Walks from the message's window up to the top-level window, then the main window.
    virtual BOOL PreTranslateMessage(MSG *pMsg);
    // Deletes the temporary objects; TRUE asks for more idle time.
    virtual BOOL OnIdle(LONG lCount);
    // Gets and dispatches one message; FALSE on WM_QUIT.
    virtual BOOL PumpMessage();
    CWnd *GetMainWnd() { return m_pMainWnd; }

    MSG m_msgCur{};
};

class CWinApp : public CWinThread {
public:
    DECLARE_DYNAMIC(CWinApp)
    // The application of the process; its name is the executable's title unless given.
    explicit CWinApp(LPCTSTR lpszAppName = nullptr);
    ~CWinApp() override;

    virtual BOOL InitApplication() { return TRUE; }
    // The message loop; it ends at once when InitInstance left no main window.
    int Run() override;
    HICON LoadStandardIcon(LPCTSTR lpszIconName) const { return ::LoadIconA(nullptr, lpszIconName); }
    HCURSOR LoadStandardCursor(LPCTSTR lpszCursorName) const { return ::LoadCursorA(nullptr, lpszCursorName); }

    LPCTSTR m_pszAppName = nullptr;
    LPCTSTR m_pszExeName = nullptr;
    HINSTANCE m_hInstance = nullptr;
    LPTSTR m_lpCmdLine = nullptr;
    int m_nCmdShow = SW_SHOWNORMAL;

private:
    CString m_strAppName;
    CString m_strExeName;
    CString m_strCmdLine;
    friend int AfxWinMain(CWinApp *, HINSTANCE, HINSTANCE, LPTSTR, int);
};

// The program's start: makes pApp the process's application, then InitInstance and Run (or
// ExitInstance at once when InitInstance fails, after destroying any main window).
int AfxWinMain(CWinApp *pApp, HINSTANCE hInstance, HINSTANCE hPrevInstance, LPTSTR lpCmdLine, int nCmdShow);
CWinApp *AfxGetApp();
CWnd *AfxGetMainWnd();
HINSTANCE AfxGetInstanceHandle();
inline HINSTANCE AfxGetResourceHandle() { return AfxGetInstanceHandle(); }
inline BOOL AfxEnableControlContainer() { return TRUE; }
// A message box owned by the active window of the application, with the application's name as
// caption.
int AfxMessageBox(LPCTSTR lpszText, UINT nType = MB_OK, UINT nIDHelp = 0);
// The prompt is the string of that id in the program's resources.
int AfxMessageBox(UINT nIDPrompt, UINT nType = MB_OK, UINT nIDHelp = UINT(-1));

// ---- Dialog templates and CDialog ---------------------------------------------------------------
// Dialog templates are defined in code and registered under their id; coordinates are pixels.
struct AfxDialogItem {
    LPCSTR lpszClass;  // "Button", "Edit", "Static", "ComboBox", WC_LISTVIEW, ...
    LPCSTR lpszText;
    DWORD dwStyle;     // WS_CHILD is added
    int x, y, cx, cy;
    UINT nID;
    DWORD dwExStyle = 0;
};
struct AfxDialogTemplate {
    LPCSTR lpszCaption;
    DWORD dwStyle;  // WS_VISIBLE shows a modeless dialog when created
    int x, y, cx, cy;
    std::vector<AfxDialogItem> items;
    DWORD dwExStyle = 0;
};
void AfxRegisterDialogTemplate(UINT nIDTemplate, const AfxDialogTemplate &dialogTemplate);

class CDataExchange {
public:
    CDataExchange(CWnd *pDlgWnd, BOOL bSaveAndValidate) : m_bSaveAndValidate(bSaveAndValidate), m_pDlgWnd(pDlgWnd) {}
    // The control's window; a missing control fails the exchange.
    HWND PrepareCtrl(int nIDC);
    HWND PrepareEditCtrl(int nIDC) { return PrepareCtrl(nIDC); }
    // Marks the exchange failed (the platform throws here).
    void Fail() { m_bFailed = TRUE; }

    BOOL m_bSaveAndValidate;
    CWnd *m_pDlgWnd;
    BOOL m_bFailed = FALSE;
};

void DDX_Text(CDataExchange *pDX, int nIDC, CString &value);
// A number that does not parse shows "Please enter an integer." and fails the exchange.
void DDX_Text(CDataExchange *pDX, int nIDC, int &value);
void DDX_Text(CDataExchange *pDX, int nIDC, UINT &value);
void DDX_Check(CDataExchange *pDX, int nIDC, int &value);
void DDX_Radio(CDataExchange *pDX, int nIDC, int &value);
void DDX_CBIndex(CDataExchange *pDX, int nIDC, int &index);
void DDX_CBString(CDataExchange *pDX, int nIDC, CString &value);
void DDX_Control(CDataExchange *pDX, int nIDC, CWnd &rControl);

class CDialog : public CWnd {
public:
    DECLARE_DYNAMIC(CDialog)
    CDialog() = default;
    explicit CDialog(UINT nIDTemplate, CWnd *pParentWnd = nullptr)
        : m_nIDHelp(nIDTemplate), m_pParentWnd(pParentWnd) {}

    // Modeless: the dialog and its controls, WM_INITDIALOG; shown when the template says visible.
    virtual BOOL Create(UINT nIDTemplate, CWnd *pParentWnd = nullptr);
    // Modal: disables the owner, runs a message loop until EndDialog, destroys the dialog and
    // returns EndDialog's result (-1 when the dialog could not be made or the loop could never
    // get another message).
    virtual INT_PTR DoModal();
    void EndDialog(int nResult);
    BOOL UpdateData(BOOL bSaveAndValidate = TRUE);

    virtual BOOL OnInitDialog();
    virtual void OnOK();
    virtual void OnCancel();
    BOOL PreTranslateMessage(MSG *pMsg) override;

    UINT m_nIDHelp = 0;  // the template id
    CWnd *m_pParentWnd = nullptr;

protected:
    DECLARE_MESSAGE_MAP()
    virtual void DoDataExchange(CDataExchange *) {}
    afx_msg LRESULT HandleInitDialog(WPARAM wParam, LPARAM lParam);
    afx_msg void OnOKCommand() { OnOK(); }
    afx_msg void OnCancelCommand() { OnCancel(); }
    BOOL CreateFromTemplate(CWnd *pParentWnd, BOOL bModal);

    INT_PTR m_nModalResult = -1;

public:
    ~CDialog() override;

private:
    HFONT m_hTemplateFont = nullptr;  // the font a resource template names, the dialog's
};

// ---- Controls -----------------------------------------------------------------------------------
class CStatic : public CWnd {
public:
    DECLARE_DYNAMIC(CStatic)
    BOOL Create(LPCTSTR lpszText, DWORD dwStyle, const RECT &rect, CWnd *pParentWnd, UINT nID = 0xffff) {
        return CWnd::Create("Static", lpszText, dwStyle, rect, pParentWnd, nID);
    }
    HICON SetIcon(HICON hIcon) { return HICON(SendMessage(STM_SETICON, WPARAM(hIcon), 0)); }
    HBITMAP SetBitmap(HBITMAP hBitmap) { return HBITMAP(SendMessage(STM_SETIMAGE, IMAGE_BITMAP, LPARAM(hBitmap))); }
};

class CButton : public CWnd {
public:
    DECLARE_DYNAMIC(CButton)
    BOOL Create(LPCTSTR lpszCaption, DWORD dwStyle, const RECT &rect, CWnd *pParentWnd, UINT nID) {
        return CWnd::Create("Button", lpszCaption, dwStyle, rect, pParentWnd, nID);
    }
    int GetCheck() const { return int(SendMessage(BM_GETCHECK)); }
    void SetCheck(int nCheck) { SendMessage(BM_SETCHECK, WPARAM(nCheck)); }
    UINT GetState() const { return UINT(SendMessage(BM_GETSTATE)); }
    void SetState(BOOL bHighlight) { SendMessage(BM_SETSTATE, WPARAM(bHighlight)); }
    UINT GetButtonStyle() const { return UINT(GetStyle() & 0xFFFF); }
    void SetButtonStyle(UINT nStyle, BOOL bRedraw = TRUE) { SendMessage(BM_SETSTYLE, nStyle, bRedraw); }
    // Owner-drawn buttons draw themselves here (the parent's WM_DRAWITEM reflected).
    virtual void DrawItem(LPDRAWITEMSTRUCT) {}
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT *pResult) override;
};

class CEdit : public CWnd {
public:
    DECLARE_DYNAMIC(CEdit)
    BOOL Create(DWORD dwStyle, const RECT &rect, CWnd *pParentWnd, UINT nID) {
        return CWnd::Create("Edit", nullptr, dwStyle, rect, pParentWnd, nID);
    }
    void SetLimitText(UINT nMax) { SendMessage(EM_LIMITTEXT, nMax); }
    void LimitText(int nChars = 0) { SendMessage(EM_LIMITTEXT, WPARAM(nChars)); }
    void SetSel(int nStartChar, int nEndChar, BOOL bNoScroll = FALSE) {
        SendMessage(EM_SETSEL, WPARAM(nStartChar), nEndChar);
        (void)bNoScroll;
    }
    void GetSel(int &nStartChar, int &nEndChar) const;
    void ReplaceSel(LPCTSTR lpszNewText, BOOL bCanUndo = FALSE) { SendMessage(EM_REPLACESEL, bCanUndo, LPARAM(lpszNewText)); }
    BOOL SetReadOnly(BOOL bReadOnly = TRUE) { return BOOL(SendMessage(EM_SETREADONLY, bReadOnly)); }
};

class CComboBox : public CWnd {
public:
    DECLARE_DYNAMIC(CComboBox)
    BOOL Create(DWORD dwStyle, const RECT &rect, CWnd *pParentWnd, UINT nID) {
        return CWnd::Create("ComboBox", nullptr, dwStyle, rect, pParentWnd, nID);
    }
    int AddString(LPCTSTR lpszString) { return int(SendMessage(CB_ADDSTRING, 0, LPARAM(lpszString))); }
    int InsertString(int nIndex, LPCTSTR lpszString) { return int(SendMessage(CB_INSERTSTRING, WPARAM(nIndex), LPARAM(lpszString))); }
    int DeleteString(UINT nIndex) { return int(SendMessage(CB_DELETESTRING, nIndex)); }
    void ResetContent() { SendMessage(CB_RESETCONTENT); }
    int GetCount() const { return int(SendMessage(CB_GETCOUNT)); }
    int GetCurSel() const { return int(SendMessage(CB_GETCURSEL)); }
    int SetCurSel(int nSelect) { return int(SendMessage(CB_SETCURSEL, WPARAM(nSelect))); }
    int GetLBText(int nIndex, LPTSTR lpszText) const { return int(SendMessage(CB_GETLBTEXT, WPARAM(nIndex), LPARAM(lpszText))); }
    void GetLBText(int nIndex, CString &rString) const;
    int GetLBTextLen(int nIndex) const { return int(SendMessage(CB_GETLBTEXTLEN, WPARAM(nIndex))); }
    DWORD_PTR GetItemData(int nIndex) const { return DWORD_PTR(SendMessage(CB_GETITEMDATA, WPARAM(nIndex))); }
    int SetItemData(int nIndex, DWORD_PTR dwItemData) { return int(SendMessage(CB_SETITEMDATA, WPARAM(nIndex), LPARAM(dwItemData))); }
    int FindString(int nStartAfter, LPCTSTR lpszString) const { return int(SendMessage(CB_FINDSTRING, WPARAM(nStartAfter), LPARAM(lpszString))); }
    int FindStringExact(int nIndexStart, LPCTSTR lpszFind) const { return int(SendMessage(CB_FINDSTRINGEXACT, WPARAM(nIndexStart), LPARAM(lpszFind))); }
    int SelectString(int nStartAfter, LPCTSTR lpszString) { return int(SendMessage(CB_SELECTSTRING, WPARAM(nStartAfter), LPARAM(lpszString))); }
    // The edit field's selection: start in the low word, end in the high word.
    DWORD GetEditSel() const { return DWORD(SendMessage(CB_GETEDITSEL)); }
    BOOL SetEditSel(int nStartChar, int nEndChar) {
        return BOOL(SendMessage(CB_SETEDITSEL, 0, MAKELONG(WORD(nStartChar), WORD(nEndChar))));
    }
    void ShowDropDown(BOOL bShowIt = TRUE) { SendMessage(CB_SHOWDROPDOWN, bShowIt); }
    BOOL GetDroppedState() const { return BOOL(SendMessage(CB_GETDROPPEDSTATE)); }
    // Owner-drawn combo boxes draw their items here (the parent's WM_DRAWITEM reflected).
    virtual void DrawItem(LPDRAWITEMSTRUCT) {}
    virtual void MeasureItem(LPMEASUREITEMSTRUCT) {}
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT *pResult) override;
};

class CListBox : public CWnd {
public:
    DECLARE_DYNAMIC(CListBox)
    BOOL Create(DWORD dwStyle, const RECT &rect, CWnd *pParentWnd, UINT nID) {
        return CWnd::Create("ListBox", nullptr, dwStyle, rect, pParentWnd, nID);
    }
    int AddString(LPCTSTR lpszItem) { return int(SendMessage(LB_ADDSTRING, 0, LPARAM(lpszItem))); }
    int InsertString(int nIndex, LPCTSTR lpszItem) { return int(SendMessage(LB_INSERTSTRING, WPARAM(nIndex), LPARAM(lpszItem))); }
    int DeleteString(UINT nIndex) { return int(SendMessage(LB_DELETESTRING, nIndex)); }
    void ResetContent() { SendMessage(LB_RESETCONTENT); }
    int GetCount() const { return int(SendMessage(LB_GETCOUNT)); }
    int GetCurSel() const { return int(SendMessage(LB_GETCURSEL)); }
    int SetCurSel(int nSelect) { return int(SendMessage(LB_SETCURSEL, WPARAM(nSelect))); }
    int GetText(int nIndex, LPTSTR lpszBuffer) const { return int(SendMessage(LB_GETTEXT, WPARAM(nIndex), LPARAM(lpszBuffer))); }
    void GetText(int nIndex, CString &rString) const;
    int GetTextLen(int nIndex) const { return int(SendMessage(LB_GETTEXTLEN, WPARAM(nIndex))); }
    DWORD_PTR GetItemData(int nIndex) const { return DWORD_PTR(SendMessage(LB_GETITEMDATA, WPARAM(nIndex))); }
    int SetItemData(int nIndex, DWORD_PTR dwItemData) { return int(SendMessage(LB_SETITEMDATA, WPARAM(nIndex), LPARAM(dwItemData))); }
    int FindString(int nStartAfter, LPCTSTR lpszItem) const { return int(SendMessage(LB_FINDSTRING, WPARAM(nStartAfter), LPARAM(lpszItem))); }
    int FindStringExact(int nIndexStart, LPCTSTR lpszFind) const { return int(SendMessage(LB_FINDSTRINGEXACT, WPARAM(nIndexStart), LPARAM(lpszFind))); }
    int SelectString(int nStartAfter, LPCTSTR lpszItem) { return int(SendMessage(LB_SELECTSTRING, WPARAM(nStartAfter), LPARAM(lpszItem))); }
    int GetTopIndex() const { return int(SendMessage(LB_GETTOPINDEX)); }
    int SetTopIndex(int nIndex) { return int(SendMessage(LB_SETTOPINDEX, WPARAM(nIndex))); }
};

class CScrollBar : public CWnd {
public:
    DECLARE_DYNAMIC(CScrollBar)
    BOOL Create(DWORD dwStyle, const RECT &rect, CWnd *pParentWnd, UINT nID) {
        return CWnd::Create("ScrollBar", nullptr, dwStyle, rect, pParentWnd, nID);
    }
    int GetScrollPos() const { return int(SendMessage(SBM_GETPOS)); }
    int SetScrollPos(int nPos, BOOL bRedraw = TRUE) { return int(SendMessage(SBM_SETPOS, WPARAM(nPos), bRedraw)); }
    void GetScrollRange(LPINT lpMinPos, LPINT lpMaxPos) const { SendMessage(SBM_GETRANGE, WPARAM(lpMinPos), LPARAM(lpMaxPos)); }
    void SetScrollRange(int nMinPos, int nMaxPos, BOOL bRedraw = TRUE) {
        SendMessage(bRedraw ? SBM_SETRANGEREDRAW : SBM_SETRANGE, WPARAM(nMinPos), nMaxPos);
    }
    BOOL SetScrollInfo(LPSCROLLINFO lpScrollInfo, BOOL bRedraw = TRUE) {
        SendMessage(SBM_SETSCROLLINFO, bRedraw, LPARAM(lpScrollInfo));
        return TRUE;
    }
    BOOL GetScrollInfo(LPSCROLLINFO lpScrollInfo, UINT nMask = SIF_ALL) {
        lpScrollInfo->cbSize = sizeof(SCROLLINFO);
        lpScrollInfo->fMask = nMask;
        return BOOL(SendMessage(SBM_GETSCROLLINFO, 0, LPARAM(lpScrollInfo)));
    }
};

// ---- CMenu --------------------------------------------------------------------------------------
class CMenu : public CObject {
public:
    DECLARE_DYNAMIC(CMenu)
    CMenu() = default;
    ~CMenu() override;  // destroys an attached menu

    HMENU m_hMenu = nullptr;
    operator HMENU() const { return m_hMenu; }
    HMENU GetSafeHmenu() const { return m_hMenu; }
    static CMenu *FromHandle(HMENU hMenu);
    BOOL Attach(HMENU hMenu);
    HMENU Detach();

    BOOL CreateMenu() { return Attach(::CreateMenu()); }
    BOOL CreatePopupMenu() { return Attach(::CreatePopupMenu()); }
    BOOL DestroyMenu();
    BOOL AppendMenu(UINT nFlags, UINT_PTR nIDNewItem = 0, LPCTSTR lpszNewItem = nullptr) {
        return ::AppendMenuA(m_hMenu, nFlags, nIDNewItem, lpszNewItem);
    }
    BOOL InsertMenu(UINT nPosition, UINT nFlags, UINT_PTR nIDNewItem = 0, LPCTSTR lpszNewItem = nullptr) {
        return ::InsertMenuA(m_hMenu, nPosition, nFlags, nIDNewItem, lpszNewItem);
    }
    BOOL ModifyMenu(UINT nPosition, UINT nFlags, UINT_PTR nIDNewItem = 0, LPCTSTR lpszNewItem = nullptr) {
        return ::ModifyMenuA(m_hMenu, nPosition, nFlags, nIDNewItem, lpszNewItem);
    }
    BOOL DeleteMenu(UINT nPosition, UINT nFlags) { return ::DeleteMenu(m_hMenu, nPosition, nFlags); }
    BOOL RemoveMenu(UINT nPosition, UINT nFlags) { return ::RemoveMenu(m_hMenu, nPosition, nFlags); }
    UINT CheckMenuItem(UINT nIDCheckItem, UINT nCheck) { return UINT(::CheckMenuItem(m_hMenu, nIDCheckItem, nCheck)); }
    UINT EnableMenuItem(UINT nIDEnableItem, UINT nEnable) { return UINT(::EnableMenuItem(m_hMenu, nIDEnableItem, nEnable)); }
    BOOL SetDefaultItem(UINT uItem, BOOL fByPos = FALSE) { return ::SetMenuDefaultItem(m_hMenu, uItem, fByPos); }
    int GetMenuItemCount() const { return ::GetMenuItemCount(m_hMenu); }
    UINT GetMenuItemID(int nPos) const { return ::GetMenuItemID(m_hMenu, nPos); }
    UINT GetMenuState(UINT nID, UINT nFlags) const { return ::GetMenuState(m_hMenu, nID, nFlags); }
    int GetMenuString(UINT nIDItem, CString &rString, UINT nFlags) const;
    CMenu *GetSubMenu(int nPos) const { return FromHandle(::GetSubMenu(m_hMenu, nPos)); }
    // With TPM_RETURNCMD the chosen command (0: none); otherwise TRUE and the command is sent to
    // the owner as WM_COMMAND.
    BOOL TrackPopupMenu(UINT nFlags, int x, int y, CWnd *pWnd, LPCRECT lpRect = nullptr) {
        return ::TrackPopupMenu(m_hMenu, nFlags, x, y, 0, CWnd::SafeHwnd(pWnd), lpRect);
    }
};

// ---- Window device contexts ---------------------------------------------------------------------
class CPaintDC : public CDC {
public:
    DECLARE_DYNAMIC(CPaintDC)
    explicit CPaintDC(CWnd *pWnd);
    ~CPaintDC() override;
    PAINTSTRUCT m_ps{};

protected:
    HWND m_hWnd;
};

class CClientDC : public CDC {
public:
    DECLARE_DYNAMIC(CClientDC)
    explicit CClientDC(CWnd *pWnd);
    ~CClientDC() override;

protected:
    HWND m_hWnd;
};

class CWindowDC : public CDC {
public:
    DECLARE_DYNAMIC(CWindowDC)
    explicit CWindowDC(CWnd *pWnd);
    ~CWindowDC() override;

protected:
    HWND m_hWnd;
};

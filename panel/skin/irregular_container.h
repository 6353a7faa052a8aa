// Clickable areas of any shape inside a skinned window, without child windows: each item is a
// region of its owner with its own looks (normal, hover, pressed, disabled), an icon or a
// caption, and a command id that a click sends to the owner as a button would. The owner hands
// its mouse messages and its painting to the container.
#pragma once
#include <afxtempl.h>
#include <afxwin.h>
#include <gdiplus.h>

class CIrregularItem {
public:
    explicit CIrregularItem(CWnd *pParent = NULL);
    virtual ~CIrregularItem();

    BOOL HitTest(int x, int y);
    void OnLButtonDown();
    void OnClick();
    void OnHover();
    int OnLeave();
    void Draw(CDC *pDC, Gdiplus::Graphics *pGraphics);
    void SetHandCursor(BOOL bOn);

    CWnd *m_pParent;
    int m_nCommandId;
    RECT m_rcItem;  // parent client coordinates
    CString m_strCaption;
    BOOL m_bHover;
    BOOL m_bPressed;
    BOOL m_bDisabled;
    // Owned.
    Gdiplus::Bitmap *m_pIcon;
    Gdiplus::Bitmap *m_pHoverIcon;
    Gdiplus::Bitmap *m_pNormalBg;
    Gdiplus::Bitmap *m_pPressedBg;
    Gdiplus::Bitmap *m_pDisabledBg;
    Gdiplus::Bitmap *m_pHoverBg;
    Gdiplus::Bitmap *m_pExtra;
    COLORREF m_crCaption;
    int m_nFontSize;  // tenths of a point
    BOOL m_bHandOn;
    HCURSOR m_hOldCursor;
    HCURSOR m_hHand;
    // The item's shape in parent client coordinates.
    CRgn m_rgn;

private:
    void InvalidateShape();
};

class CIrregularContainer {
public:
    CIrregularContainer() {}
    virtual ~CIrregularContainer();

    // Takes ownership; later items lie on top of earlier ones.
    void AddItem(CIrregularItem *pItem) { m_arrItems.Add(pItem); }
    INT_PTR GetItemCount() const { return m_arrItems.GetSize(); }

    void DrawItems(CDC *pDC, Gdiplus::Graphics *pGraphics);
    BOOL HitTest(int x, int y);
    void OnLButtonDown(UINT nFlags, int x, int y);
    void OnMouseMove(UINT nFlags, int x, int y);
    void OnLButtonUp(UINT nFlags, int x, int y);
    int OnMouseLeave();

protected:
    CTypedPtrArray<CPtrArray, CIrregularItem *> m_arrItems;
};

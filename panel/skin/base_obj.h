// A windowless picture a page draws and hit-tests itself: up to four state images (state 2 is the
// disabled look), an optional overlay and a label, placed by its centre.
#pragma once
#include <afxwin.h>
#include <gdiplus.h>

class CBaseObj {
public:
    explicit CBaseObj(CString label);
    virtual ~CBaseObj();

    // Visible at (x, y) with that id; TRUE.
    BOOL Init(int id, int x, int y);
    // FALSE, changing nothing, when the first state file is empty or "NULL"; otherwise the names
    // are kept and the images reloaded.
    BOOL LoadImages(CString state0, CString state1, CString state2, CString state3, CString overlay, int overlayX,
                    int overlayY);
    void SetCenter(int x, int y);
    void SetSize(int width, int height);
    RECT GetRect() const { return m_rect; }
    POINT GetCenter() const;
    void SetState(int state) { m_nState = state; }
    int GetState() const { return m_nState; }
    void SetVisible(BOOL bVisible) { m_bVisible = bVisible; }
    BOOL IsVisible() const { return m_bVisible; }
    void SetText(CString text) { m_strText = text; }
    CString GetText() const { return m_strText; }
    // Visible, not disabled, and the point inside (right and bottom edges excluded).
    BOOL HitTest(int x, int y) const;
    void Draw(CDC *pDC);

protected:
    static BOOL IsNoImage(const CString &file);
    BOOL LoadStateImages();
    void ReleaseImages();
    void CalcRect();
    // The log line of an invisible object asked to draw.
    void LogInvisible() const;
    // The state image, or state image 0 when that slot is empty.
    Gdiplus::Bitmap *CurrentImage() const;

    int m_nId;
    BOOL m_bVisible;
    int m_nState;
    Gdiplus::Bitmap *m_pImages[4];
    CString m_strImageFiles[4];
    Gdiplus::Bitmap *m_pOverlay;
    CString m_strOverlayFile;
    int m_nOverlayX;
    int m_nOverlayY;
    CString m_strText;
    int m_nCenterX;
    int m_nCenterY;
    int m_nWidth;
    int m_nHeight;
    RECT m_rect;
};

// The base of every page of the control panel: a child window with its place on the parent's
// background, a title, an optional background image, a back buffer for flicker-free painting, the
// pointing-hand cursor, and a listener of the device events that reloads the page when asked.
#pragma once
#include <afxwin.h>
#include <gdiplus.h>

#include "dev_event_notify.h"

class CBaseWnd : public CWnd, public CDevEventNotify {
public:
    CBaseWnd();
    ~CBaseWnd() override;

    virtual CString GetTitle();
    virtual Gdiplus::Bitmap *GetBackground();
    // Reloads everything the page shows from the driver.
    virtual void Refresh();

    void OnRefresh(int) override;

    // The page's place on the parent's background, its title, its background image (the name as
    // given; none when empty) and the rectangle of its own text.
    void SetSkin(RECT rcPage, CString title, CString backgroundFile, RECT rcText);
    // The parent's prepared background, which the page copies at its rectangle; set before the
    // window is created. Not owned.
    void SetBackgroundDC(CDC *pDC) { m_pBkDC = pDC; }
    CDC *GetBackgroundDC() const { return m_pBkDC; }

    // A memory DC with a bitmap of the client size; made again on every call.
    void CreateBackBuffer();
    void ReleaseBackBuffer();
    CDC *GetBackBuffer() const { return m_pMemDC; }

protected:
    DECLARE_MESSAGE_MAP()
    afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct);
    afx_msg void OnDestroy();

    HCURSOR m_hHandCursor;
    RECT m_rcPage;
    CString m_strTitle;
    Gdiplus::Bitmap *m_pBackground;
    RECT m_rcText;
    CDC *m_pBkDC;
    CFont m_font;
    CDC *m_pMemDC;
    // Selected in the memory DC before the back-buffer bitmap; put back before that goes.
    HGDIOBJ m_hOldBitmap;
    CBitmap *m_pBackBitmap;
};

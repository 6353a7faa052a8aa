#include "base_wnd.h"

#include "skin_draw.h"

namespace {
// The program's pointing-hand cursor resource.
const UINT kHandCursorId = 5049;
}  // namespace

BEGIN_MESSAGE_MAP(CBaseWnd, CWnd)
    ON_WM_CREATE()
    ON_WM_DESTROY()
END_MESSAGE_MAP()

CBaseWnd::CBaseWnd()
    : m_hHandCursor(NULL),
      m_pBackground(NULL),
      m_pBkDC(NULL),
      m_pMemDC(NULL),
      m_hOldBitmap(NULL),
      m_pBackBitmap(NULL) {
    m_rcPage.left = m_rcPage.top = m_rcPage.right = m_rcPage.bottom = 0;
    m_rcText = m_rcPage;
}

CBaseWnd::~CBaseWnd() {
    delete m_pBackground;
    m_pBackground = NULL;
    ReleaseBackBuffer();
}

CString CBaseWnd::GetTitle() { return m_strTitle; }

Gdiplus::Bitmap *CBaseWnd::GetBackground() { return m_pBackground; }

void CBaseWnd::Refresh() {}

void CBaseWnd::OnRefresh(int) { Refresh(); }

void CBaseWnd::SetSkin(RECT rcPage, CString title, CString backgroundFile, RECT rcText) {
    m_rcPage = rcPage;
    m_strTitle = title;
    m_rcText = rcText;
    if (backgroundFile.IsEmpty()) return;
    CSkinWideText path(backgroundFile);
    delete m_pBackground;
    m_pBackground = new Gdiplus::Bitmap(path.Get());
}

int CBaseWnd::OnCreate(LPCREATESTRUCT lpCreateStruct) {
    if (CWnd::OnCreate(lpCreateStruct) == -1) return -1;
    m_hHandCursor = HCURSOR(LoadImageA(AfxGetInstanceHandle(), MAKEINTRESOURCEA(kHandCursorId), IMAGE_CURSOR, 0, 0,
                                       LR_DEFAULTSIZE));
    return 0;
}

void CBaseWnd::OnDestroy() {
    CWnd::OnDestroy();
    m_font.DeleteObject();
    if (m_hHandCursor) DestroyCursor(m_hHandCursor);
    m_hHandCursor = NULL;
}

void CBaseWnd::CreateBackBuffer() {
    CDC *pDC = GetDC();
    CRect client;
    GetClientRect(&client);
    ReleaseBackBuffer();
    m_pMemDC = new CDC;
    m_pMemDC->CreateCompatibleDC(pDC);
    m_pBackBitmap = new CBitmap;
    m_pBackBitmap->CreateCompatibleBitmap(pDC, client.Width(), client.Height());
    m_hOldBitmap = ::SelectObject(m_pMemDC->GetSafeHdc(), m_pBackBitmap->GetSafeHandle());
    ReleaseDC(pDC);
}

void CBaseWnd::ReleaseBackBuffer() {
    // A bitmap still selected in a DC cannot be deleted: the DC gets its own one back first.
    if (m_pMemDC && m_hOldBitmap) ::SelectObject(m_pMemDC->GetSafeHdc(), m_hOldBitmap);
    m_hOldBitmap = NULL;
    if (m_pBackBitmap) {
        m_pBackBitmap->DeleteObject();
        delete m_pBackBitmap;
        m_pBackBitmap = NULL;
    }
    if (m_pMemDC) {
        m_pMemDC->DeleteDC();
        delete m_pMemDC;
        m_pMemDC = NULL;
    }
}

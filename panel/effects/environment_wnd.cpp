#include "environment_wnd.h"

#include "dev_event_instance.h"
#include "driver_instance2.h"
#include "skin_draw.h"
#include "tonvale_app.h"

const int CWndEnvironment::kButtonTypes[4] = {4, 8, 23, 27};
const int CWndEnvironment::kListTypes[21] = {1, 2, 3, 6, 7, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 24, 25, 26};

namespace {

// The look of the buttons: 0-3 a picture button, 4 "More", 5 none.
const int kLookMore = 4;
const int kLookNone = 5;
const char *const kSizeTipKeys[3] = {"IDS_TIP_EFFECT_SMALL", "IDS_TIP_EFFECT_MEDIUM", "IDS_TIP_EFFECT_LARGE"};

CString SkinFile(const CString &relative) { return ResolveSkinFile(theApp.m_strSkinRoot + relative); }

CString TypeTextKey(int type) {
    CString key;
    key.Format("IDS_GLOBAL_TITLE%d", type + 1);
    return key;
}

}  // namespace

BEGIN_MESSAGE_MAP(CWndEnvironment, CBaseWnd)
    ON_WM_CREATE()
    ON_WM_PAINT()
    ON_WM_DESTROY()
END_MESSAGE_MAP()

CWndEnvironment::CWndEnvironment()
    : m_hListFont(NULL), m_nCurrentEnvironment(-1), m_nCurrentSize(-1), m_nSavedListSelection(-1), m_pSizePictures{} {}

CWndEnvironment::~CWndEnvironment() {
    for (Gdiplus::Bitmap *&picture : m_pSizePictures) {
        delete picture;
        picture = NULL;
    }
    if (m_hListFont) ::DeleteObject(m_hListFont);
}

CxSkinButton *CWndEnvironment::GetButton(UINT id) {
    if (id >= IDC_ENV_BUTTON_FIRST && id < IDC_ENV_MORE) return &m_btnEnvironment[id - IDC_ENV_BUTTON_FIRST];
    if (id == IDC_ENV_MORE) return &m_btnMore;
    if (id >= IDC_ENV_SIZE_SMALL && id <= IDC_ENV_SIZE_LARGE) return &m_btnSize[id - IDC_ENV_SIZE_SMALL];
    return NULL;
}

int CWndEnvironment::OnCreate(LPCREATESTRUCT lpCreateStruct) {
    if (CBaseWnd::OnCreate(lpCreateStruct) == -1) return -1;
    CRect client;
    GetClientRect(&client);
    const int w = client.Width(), h = client.Height();
    const int x0 = (w - 175) / 2;

    for (int i = 0; i < 4; ++i) {
        CxSkinButton &b = m_btnEnvironment[i];
        const CRect r(x0 - 2 + 45 * i, 20, x0 + 38 + 45 * i, 44);
        b.Create("", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, r, this, IDC_ENV_BUTTON_FIRST + i);
        CString image;
        image.Format("SoundEffect\\Env%d.png", i + 1);
        b.SetImageFiles(SkinFile(image), "", "", "", "", "", 1, 0, 0);
        b.UseSharedStyle(7);
        b.SetTipText(theApp.GetResString(TypeTextKey(kButtonTypes[i])));
        b.SetChecked(FALSE);
        image.Format("SoundEffect\\Env%d_click.png", i + 1);
        b.SetIconImage(SkinFile(image));
        b.UpdateBgDC(m_pBkDC, m_rcPage.left, m_rcPage.top);
    }

    const CString more = theApp.GetResString("IDS_ENVIRONMENT_MOREOPTION");
    m_btnMore.Create(EllipsizeText(more, 10), WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, CRect(x0 - 7, 47, x0 + 31, 71), this,
                     IDC_ENV_MORE);
    m_btnMore.SetTipText(more);
    m_btnMore.UseSharedStyle(7);
    m_btnMore.SetChecked(FALSE);
    m_btnMore.UpdateBgDC(m_pBkDC, m_rcPage.left, m_rcPage.top);

    m_lstMore.Create(WS_CHILD | WS_VISIBLE | WS_VSCROLL | CBS_DROPDOWNLIST, CRect(x0 + 33, 50, x0 + 178, 230), this,
                     IDC_ENV_LIST);
    for (int type : kListTypes) {
        const int item = m_lstMore.AddString(theApp.GetResString(TypeTextKey(type)));
        m_lstMore.SetItemData(item, DWORD_PTR(type));
    }
    m_lstMore.SetCurSel(0);
    CFont listFont;
    listFont.CreatePointFont(8160 / theApp.m_nDpi, theApp.m_strFaceName);
    m_hListFont = HFONT(listFont.Detach());
    m_lstMore.SendMessage(WM_SETFONT, WPARAM(m_hListFont), TRUE);

    const char *const sizeFiles[3] = {"SoundEffect\\EnvSize_1.bmp", "SoundEffect\\EnvSize_2.bmp", "SoundEffect\\EnvSize_3.bmp"};
    for (int i = 0; i < 3; ++i) m_pSizePictures[i] = LoadImageFile(SkinFile(sizeFiles[i]));
    const int pw = m_pSizePictures[0] ? int(m_pSizePictures[0]->GetWidth()) : 0;
    const int ph = m_pSizePictures[0] ? int(m_pSizePictures[0]->GetHeight()) : 0;
    m_rcPicture.left = x0 - 2;
    m_rcPicture.right = m_rcPicture.left + pw;
    m_rcPicture.bottom = h - 5;
    m_rcPicture.top = m_rcPicture.bottom - ph;

    // Large on top, then medium and small, each 28 pixels lower.
    const UINT order[3] = {IDC_ENV_SIZE_LARGE, IDC_ENV_SIZE_MEDIUM, IDC_ENV_SIZE_SMALL};
    for (int k = 0; k < 3; ++k) {
        CxSkinButton &b = *GetButton(order[k]);
        const int top = m_rcPicture.top + 5 + 28 * k;
        b.Create("", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, CRect(m_rcPicture.right + 6, top, m_rcPicture.right + 24, top + 18),
                 this, order[k]);
        b.SetImageFiles("", SkinFile("Common\\RadioBtn_Normal.png"), "NULL", "NULL", "", "", 1, 0, 0);
        b.SetPowerImage(SkinFile("Common\\RadioBtn_Checked.png"));
    }

    m_pageFont.CreatePointFont(8640 / theApp.m_nDpi, theApp.m_strFaceName);
    Refresh();
    return 0;
}

void CWndEnvironment::OnDestroy() {
    CBaseWnd::OnDestroy();
    for (Gdiplus::Bitmap *&picture : m_pSizePictures) {
        delete picture;
        picture = NULL;
    }
    if (m_hListFont) ::DeleteObject(m_hListFont);
    m_hListFont = NULL;
    m_pageFont.DeleteObject();
}

BOOL CWndEnvironment::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam);
    const UINT code = HIWORD(wParam);
    if (code == BN_CLICKED && id >= IDC_ENV_BUTTON_FIRST && id < IDC_ENV_MORE) {
        const int button = int(id - IDC_ENV_BUTTON_FIRST);
        SelectEnvironment(button, kButtonTypes[button]);
        return TRUE;
    }
    if ((code == BN_CLICKED && id == IDC_ENV_MORE) || (code == CBN_SELCHANGE && id == IDC_ENV_LIST)) {
        OnMoreEnvironment();
        return TRUE;
    }
    if (code == BN_CLICKED && id >= IDC_ENV_SIZE_SMALL && id <= IDC_ENV_SIZE_LARGE) {
        SelectEnvironmentSize(int(id - IDC_ENV_SIZE_SMALL));
        return TRUE;
    }
    return CBaseWnd::OnCommand(wParam, lParam);
}

void CWndEnvironment::OnAppModeChanged() { m_nSavedListSelection = m_lstMore.GetSafeHwnd() ? m_lstMore.GetCurSel() : -1; }

void CWndEnvironment::OnParamsRestored() {
    if (!m_lstMore.GetSafeHwnd()) return;
    if (m_nSavedListSelection >= 0 && m_nSavedListSelection != m_lstMore.GetCurSel()) m_lstMore.SetCurSel(m_nSavedListSelection);
}

void CWndEnvironment::Broadcast() { CDevEventInstance::GetInstance()->NotifyDspSettingChanged(NULL, -1, ""); }

// ---- Driver state ------------------------------------------------------------------------------

void CWndEnvironment::Refresh() {
    CDriverInstance2 *driver = CDriverInstance2::GetInstance();
    int type = kEnvironmentOff;
    if (driver->VTSUP_W_GetEnvironmentMode(&type)) {
        int look = -1;
        for (int i = 0; i < 4; ++i)
            if (kButtonTypes[i] == type) look = i;
        if (look >= 0) {
            m_nCurrentEnvironment = type;
        } else {
            int found = -1;
            for (int item = 0; m_lstMore.GetSafeHwnd() && item < m_lstMore.GetCount(); ++item)
                if (int(m_lstMore.GetItemData(item)) == type) found = item;
            if (found >= 0) {
                m_lstMore.SetCurSel(found);
                m_nCurrentEnvironment = type;
                look = kLookMore;
            } else {
                m_nCurrentEnvironment = -1;
                look = kLookNone;
            }
        }
        ShowEnvironmentButtons(look);
    }
    // A failed read shows the small room, whatever the server left in the value.
    int size = 0;
    if (!driver->VTSUP_W_GetEnvironmentSize(&size)) size = 0;
    ShowEnvironmentSize(size);
}

BOOL CWndEnvironment::SelectEnvironment(int button, int type) {
    const BOOL same = type == m_nCurrentEnvironment;
    const int value = same ? kEnvironmentOff : type;
    if (!CDriverInstance2::GetInstance()->VTSUP_W_SetEnvironmentMode(value)) return FALSE;
    const int previous = m_nCurrentEnvironment;
    if (same) {
        m_nCurrentEnvironment = -1;
        ShowEnvironmentButtons(kLookNone);
        ShowEnvironmentSize(m_nCurrentSize);
    } else {
        m_nCurrentEnvironment = type;
        ShowEnvironmentButtons(button);
        if (previous == -1) ShowEnvironmentSize(m_nCurrentSize);
    }
    Broadcast();
    return TRUE;
}

void CWndEnvironment::OnMoreEnvironment() {
    const int sel = m_lstMore.GetCurSel();
    if (sel < 0) return;
    SelectEnvironment(kLookMore, int(m_lstMore.GetItemData(sel)));
}

BOOL CWndEnvironment::SelectEnvironmentSize(int size) {
    if (!CDriverInstance2::GetInstance()->VTSUP_W_SetEnvironmentSize(size)) return FALSE;
    Broadcast();
    ShowEnvironmentSize(size);
    return TRUE;
}

// ---- Showing -----------------------------------------------------------------------------------

void CWndEnvironment::ShowEnvironmentButtons(int look) {
    for (int i = 0; i < 4; ++i)
        if (m_btnEnvironment[i].GetSafeHwnd()) m_btnEnvironment[i].SetChecked(look == i);
    if (m_btnMore.GetSafeHwnd()) m_btnMore.SetChecked(look == kLookMore);
}

void CWndEnvironment::ShowEnvironmentSize(int size) {
    if (size != m_nCurrentSize) {
        for (int i = 0; i < 3; ++i)
            if (m_btnSize[i].GetSafeHwnd()) m_btnSize[i].SetChecked(i == size);
        m_nCurrentSize = size;
    }
    if (!GetSafeHwnd()) return;
    CClientDC dc(this);
    DrawSizePicture(&dc);
}

void CWndEnvironment::DrawSizePicture(CDC *pDC) {
    if (m_nCurrentSize < 0 || m_nCurrentSize > 2) return;
    if (Gdiplus::Bitmap *picture = m_pSizePictures[m_nCurrentSize]) {
        Gdiplus::Graphics g(pDC->GetSafeHdc());
        g.SetInterpolationMode(Gdiplus::InterpolationModeHighQualityBicubic);
        g.DrawImage(picture, m_rcPicture.left, m_rcPicture.top, m_rcPicture.Width(), m_rcPicture.Height());
    }
    CRect caption = m_rcPicture;
    caption.DeflateRect(5, 5);
    CFont *old = pDC->SelectObject(&m_pageFont);
    pDC->SetBkMode(TRANSPARENT);
    pDC->SetTextColor(RGB(80, 80, 255));
    pDC->DrawText(theApp.GetResString(kSizeTipKeys[m_nCurrentSize]), &caption, DT_RIGHT | DT_BOTTOM | DT_SINGLELINE);
    pDC->SelectObject(old);
}

CRect CWndEnvironment::GetSizeLabelRect(UINT id) {
    CxSkinButton *b = GetButton(id);
    CRect r(0, 0, 0, 0);
    if (id < IDC_ENV_SIZE_SMALL || !b || !b->GetSafeHwnd()) return r;
    b->GetWindowRect(&r);
    ScreenToClient(&r);
    const int width = r.Width();
    r.OffsetRect(width + 5, 0);
    r.right = r.left + 4 * width;
    r.InflateRect(0, 5);
    return r;
}

void CWndEnvironment::OnPaint() {
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    if (m_pBkDC) dc.BitBlt(0, 0, client.Width(), client.Height(), m_pBkDC, m_rcPage.left, m_rcPage.top, SRCCOPY);

    CRect frame = client;
    frame.DeflateRect(4, 7);
    frame.right += 3;
    CPen light(PS_SOLID, 2, RGB(60, 60, 60));
    CPen dark(PS_SOLID, 2, RGB(30, 30, 30));
    CPen *oldPen = dc.SelectObject(&light);
    dc.MoveTo(frame.left, 76);
    dc.LineTo(frame.right, 76);
    dc.MoveTo(frame.right - 2, frame.top);
    dc.LineTo(frame.right - 2, frame.bottom);
    dc.SelectObject(&dark);
    dc.MoveTo(frame.left, 78);
    dc.LineTo(frame.right - 4, 78);
    dc.MoveTo(frame.right, frame.top);
    dc.LineTo(frame.right, frame.bottom);
    dc.SelectObject(oldPen);

    CFont *oldFont = dc.SelectObject(&m_pageFont);
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(theApp.m_crText);
    const CPoint prompt = GetPromptOrigin(), sizePrompt = GetSizePromptOrigin();
    dc.TextOut(prompt.x, prompt.y, theApp.GetResString("IDS_ENVIRONMENT_PROMPT"));
    dc.TextOut(sizePrompt.x, sizePrompt.y, theApp.GetResString("IDS_ENVIRONMENT_SIZE_PROMPT"));
    for (int i = 0; i < 3; ++i) {
        if (!m_btnSize[i].GetSafeHwnd()) continue;
        CRect r = GetSizeLabelRect(IDC_ENV_SIZE_SMALL + i);
        dc.DrawText(theApp.GetResString(kSizeTipKeys[i]), &r, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    }
    dc.SelectObject(oldFont);
    DrawSizePicture(&dc);
}

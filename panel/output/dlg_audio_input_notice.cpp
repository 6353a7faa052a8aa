#include "dlg_audio_input_notice.h"

#include "board_identification.h"
#include "platform_probes.h"
#include "resource.h"
#include "skin_draw.h"
#include "tonvale_app.h"
#include "vt_log.h"

namespace {

struct LineSpec {
    const char *key;  // empty: an empty line
    int rows;
};

const LineSpec kLines[CDlgAudioInputNotice::kLineCount] = {
    {"IDS_DLG_AUDIO_INPUT_NOTICE", 2},  {"", 1},
    {"IDS_DLG_AUDIO_INPUT_NOTICE2", 1}, {"IDS_DLG_AUDIO_INPUT_NOTICE3", 1},
    {"IDS_DLG_AUDIO_INPUT_NOTICE4", 1}, {"IDS_DLG_AUDIO_INPUT_NOTICE5", 1},
    {"IDS_DLG_AUDIO_INPUT_NOTICE6", 1}, {"", 1},
    {"IDS_DLG_AUDIO_INPUT_NOTICE7", 4},
};
const char kWin7HiddenKey[] = "IDS_DLG_AUDIO_INPUT_NOTICE7";
const int kIconLine = 7;  // the icon sits below this line
const int kRowHeight = 20;
const int kTextLeft = 30;
const int kTextTop = 50;
const int kMaxTextWidth = 600;
const int kTextMargin = 60;
const int kIconGap = 80;
const int kStyledIconX = 30;
const int kStyledLastLineX = 140;
const int kStyledLastLineDrop = 20;
const UINT kFirstLineId = 2780;

}  // namespace

BEGIN_MESSAGE_MAP(CDlgAudioInputNotice, CDialog)
    ON_WM_PAINT()
    ON_WM_CTLCOLOR()
    ON_WM_NCHITTEST()
    ON_WM_DESTROY()
END_MESSAGE_MAP()

CDlgAudioInputNotice::CDlgAudioInputNotice(CWnd *pParent)
    : CDialog(IDD_AUDIO_INPUT_NOTICE, pParent), m_nLines(0), m_pIcon(NULL), m_nIconX(0), m_nIconY(0),
      m_pBackground(NULL) {
    for (RECT &r : m_rcLines) r = RECT{0, 0, 0, 0};
}

CString CDlgAudioInputNotice::SkinFile(const CString &relative) const {
    return ResolveSkinFile(theApp.m_strSkinRoot + relative);
}

BOOL CDlgAudioInputNotice::OnInitDialog() {
    CDialog::OnInitDialog();
    theApp.AddOpenDialog(this);
    SetWindowText(theApp.GetResString("IDS_INFORMATION_TITLE"));
    LayoutLines();
    CString folder;
    const BOOL styled = StyledSkinFolder(GetPCIDeviceType(), &folder);
    m_pBackground = LoadImageFile(SkinFile(styled ? folder + "Info\\InfoPanel.jpg" : CString("Info\\InfoPanel.jpg")));
    const CRect ok = styled ? CRect(200, 370, 300, 400) : CRect(200, 370, 280, 400);
    if (!styled) folder = "Common\\";
    m_btnOK.Create("OK", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, ok, this, IDOK);
    m_btnOK.SetImageFiles("", SkinFile(folder + "Btn1_Normal.png"), SkinFile(folder + "Btn1_Down.png"),
                          SkinFile(folder + "Btn1_Over.png"), "", "", 1, 0, 0);
    return TRUE;
}

void CDlgAudioInputNotice::LayoutLines() {
    CRect client;
    GetClientRect(&client);
    const int width = (client.Width() < kMaxTextWidth ? client.Width() : kMaxTextWidth) - kTextMargin;
    int y = kTextTop;
    for (int i = 0; i < kLineCount; ++i) {
        const CString key = kLines[i].key;
        if (IsWin7OrLater() && key.CompareNoCase(kWin7HiddenKey) == 0) {
            VtLogPrintf("win7, hide IDS_DLG_AUDIO_INPUT_NOTICE7\n");
            continue;
        }
        m_rcLines[i] = RECT{kTextLeft, y, width + kTextLeft, y + kLines[i].rows * kRowHeight};
        if (i == kIconLine) {
            m_nIconX = (client.Width() - kTextMargin) / 2;
            m_nIconY = m_rcLines[i].bottom;
            y = m_rcLines[i].bottom + kIconGap;
        } else {
            y = m_rcLines[i].bottom;
        }
        m_edtLines[i].Create(WS_CHILD | WS_VISIBLE | ES_READONLY | ES_MULTILINE, m_rcLines[i], this, kFirstLineId + i);
        m_strLines[i] = key.IsEmpty() ? CString() : theApp.GetResString(key);
        m_edtLines[i].SetWindowText(m_strLines[i]);
        m_edtLines[i].ShowWindow(SW_HIDE);
    }
    m_nLines = kLineCount;

    CString folder;
    if (StyledSkinFolder(GetPCIDeviceType(), &folder)) {
        m_pIcon = LoadImageFile(SkinFile(folder + "icon_Warning2.png"));
        m_nIconX = kStyledIconX;
        RECT &last = m_rcLines[kLineCount - 1];
        const int height = last.bottom - last.top;
        last.left = kStyledLastLineX;
        last.top = m_nIconY + kStyledLastLineDrop;
        last.bottom = last.top + height;
    } else {
        m_pIcon = LoadImageFile(SkinFile("DSP\\List\\Icon_info.png"));
    }
}

void CDlgAudioInputNotice::OnPaint() {
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    if (m_pBackground) {
        Gdiplus::Graphics graphics(dc.GetSafeHdc());
        graphics.DrawImage(m_pBackground, 0, 0, client.Width(), client.Height());
    }
    const int dpi = theApp.m_nDpi ? theApp.m_nDpi : 96;
    CFont title;
    title.CreatePointFont(15360 / dpi, theApp.m_strFaceName, &dc);
    CFont *pOld = dc.SelectObject(&title);
    dc.SetTextColor(RGB(255, 255, 255));
    dc.SetBkMode(TRANSPARENT);
    CString caption;
    GetWindowText(caption);
    dc.TextOut(20, 5, caption);
    CFont body;
    body.CreatePointFont(9600 / dpi, theApp.m_strFaceName, &dc);
    dc.SelectObject(&body);
    dc.SetTextColor(RGB(0, 0, 0));
    for (int i = 0; i < m_nLines; ++i) {
        if (m_strLines[i].IsEmpty()) continue;
        RECT box = m_rcLines[i];
        dc.DrawText(m_strLines[i], &box, DT_WORDBREAK);
    }
    dc.SelectObject(pOld);
    if (m_pIcon) {
        Gdiplus::Graphics graphics(dc.GetSafeHdc());
        graphics.DrawImage(m_pIcon, m_nIconX, m_nIconY, int(m_pIcon->GetWidth()), int(m_pIcon->GetHeight()));
    }
}

HBRUSH CDlgAudioInputNotice::OnCtlColor(CDC *pDC, CWnd *pWnd, UINT nCtlColor) {
    if (nCtlColor == CTLCOLOR_STATIC) {
        pDC->SetBkMode(TRANSPARENT);
        return HBRUSH(GetStockObject(NULL_BRUSH));
    }
    return CDialog::OnCtlColor(pDC, pWnd, nCtlColor);
}

LRESULT CDlgAudioInputNotice::OnNcHitTest(CPoint point) {
    const LRESULT hit = CDialog::OnNcHitTest(point);
    return hit == HTCLIENT ? HTCAPTION : hit;
}

void CDlgAudioInputNotice::OnDestroy() {
    CWnd::OnDestroy();
    delete m_pIcon;
    m_pIcon = NULL;
    delete m_pBackground;
    m_pBackground = NULL;
    theApp.RemoveOpenDialog(this);
}

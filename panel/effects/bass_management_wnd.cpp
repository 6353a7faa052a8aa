#include "bass_management_wnd.h"

#include "dev_event_instance.h"
#include "driver_instance2.h"
#include "skin_draw.h"
#include "tonvale_app.h"

namespace {

CDriverInstance2 *Driver() { return CDriverInstance2::GetInstance(); }

const CRect kScene(160, 70, 160 + 244, 70 + 117);
const CRect kSliderRect(130, 40, 374, 60);
const int kListLeft = 50, kListWidth = 70, kListHeight = 20, kDropHeight = 80;
const COLORREF kOffGrey = 0x808080;
const int kCrossoverMin = 50, kCrossoverMax = 250, kResetCrossover = 120;

// Speaker mode of the driver's speaker configuration.
int ModeOfSpeakerCode(int code) {
    switch (code) {
    case 1: return 1;
    case 3:
    case 5: return 4;
    case 6: return 6;
    case 7: return 8;
    default: return 2;
    }
}

}  // namespace

const CWndDurmondSetting::Group CWndDurmondSetting::kGroups[kLists] = {
    {IDC_DURMOND_HEADPHONES, "HP", 1, 0, 1},
    {IDC_DURMOND_FRONT, "L    R", 2, 0, 1},
    {IDC_DURMOND_SURROUND, "Ls   Rs", 4, 4, 5},
    {IDC_DURMOND_CENTER, " C", 6, 2, -1},
    {IDC_DURMOND_BACK, "Lb   Rb", 8, 6, 7},
};

CBaseWnd *NewDurmondPage() { return new CWndDurmondSetting; }

BEGIN_MESSAGE_MAP(CWndDurmondSetting, CBaseWnd)
    ON_WM_CREATE()
    ON_WM_DESTROY()
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CWndDurmondSetting::CWndDurmondSetting()
    : m_bEnabled(FALSE), m_nCrossover(kCrossoverMin), m_nSizes(), m_nSpeakerMode(0), m_pSlider(NULL), m_pLists(),
      m_pTrack(NULL), m_pFill(NULL), m_pThumb(NULL) {}

CWndDurmondSetting::~CWndDurmondSetting() {
    for (auto &image : m_images) delete image.second;
}

Gdiplus::Bitmap *CWndDurmondSetting::Image(const char *name) {
    auto found = m_images.find(name);
    if (found != m_images.end()) return found->second;
    Gdiplus::Bitmap *image = LoadImageFile(ResolveSkinFile(theApp.m_strSkinRoot + "bass\\" + name));
    m_images[name] = image;
    return image;
}

// ---- Creation -----------------------------------------------------------------------------------

int CWndDurmondSetting::OnCreate(LPCREATESTRUCT lpCreateStruct) {
    if (CBaseWnd::OnCreate(lpCreateStruct) == -1) return -1;
    m_pageFont.CreatePointFont(7680 / theApp.m_nDpi, theApp.m_strFaceName);
    static const char *const kImages[] = {"Durmond_BG.png", "SceneMask.png", "L_Small.png", "R_Small.png",
                                          "LS_Small.png", "RS_Small.png", "LB_Small.png", "RB_Small.png",
                                          "Center_Small.png", "Subwoofer.png", "L_Large.png", "R_Large.png",
                                          "LS_Large.png", "RS_Large.png", "LB_Large.png", "RB_Large.png",
                                          "Center_Large.png", "headphone.png", "Headphone_Large.png"};
    for (const char *name : kImages) Image(name);
    m_pTrack = Image("ScrollBar.png");
    m_pFill = Image("ColorBar.png");
    m_pThumb = Image("Thumb.png");

    m_pSlider = new CMySlider(this);
    m_pSlider->m_nStyle = CMySlider::STYLE_HORIZONTAL;
    if (m_pSlider->Create(NULL, NULL, WS_CHILD | WS_VISIBLE, kSliderRect, this, IDC_DURMOND_CROSSOVER)) {
        if (m_pBkDC) m_pSlider->SetSkin(m_pTrack, m_pFill, m_pThumb, m_pBkDC->GetSafeHdc(), kSliderRect);
        m_pSlider->SetRange(kCrossoverMin, kCrossoverMax, kCrossoverMin);
    }
    // 8002 first, 8001 right after it in the same place.
    const int order[kLists] = {1, 0, 2, 3, 4};
    for (int k : order) {
        const int top = k == 0 ? 76 : 76 + 30 * (k - 1);
        CCJFlatComboBox *list = new CCJFlatComboBox;
        if (!list->Create(WS_CHILD | CBS_DROPDOWNLIST | WS_VSCROLL,
                          CRect(kListLeft, top, kListLeft + kListWidth, top + kDropHeight), this, kGroups[k].id)) {
            delete list;
            continue;
        }
        list->AddString(theApp.GetResString("IDS_BASS_SMALL"));
        list->AddString(theApp.GetResString("IDS_BASS_Large"));
        list->SetFont(&m_pageFont);
        m_pLists[k] = list;
    }
    const CRect on(10, 10, 49, 30), reset(54, 10, 98, 30);
    m_btnOn.Create("ON", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, on, this, IDC_DURMOND_ON);
    m_btnOn.UseSharedStyle(7);
    m_btnReset.Create("Reset", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, reset, this, IDC_DURMOND_RESET);
    m_btnReset.UseSharedStyle(7);
    if (m_pBkDC) {
        m_btnOn.UpdateBgDC(m_pBkDC, on.left, on.top);
        m_btnReset.UpdateBgDC(m_pBkDC, reset.left, reset.top);
    }
    Refresh();
    return 0;
}

void CWndDurmondSetting::OnDestroy() {
    if (m_pSlider) {
        m_pSlider->DestroyWindow();
        delete m_pSlider;
        m_pSlider = NULL;
    }
    for (CCJFlatComboBox *&list : m_pLists) {
        if (!list) continue;
        list->DestroyWindow();
        delete list;
        list = NULL;
    }
    CBaseWnd::OnDestroy();
}

// ---- Reload -------------------------------------------------------------------------------------

void CWndDurmondSetting::Refresh() {
    if (m_hWnd) UpdateFromDriver(FALSE);
}

BOOL CWndDurmondSetting::ListShown(int k) const {
    return kGroups[k].minMode == 1 ? m_nSpeakerMode == 1 : m_nSpeakerMode >= kGroups[k].minMode;
}

void CWndDurmondSetting::UpdateFromDriver(BOOL invalidate) {
    CDriverInstance2 *driver = Driver();
    int value = 0;
    if (driver->VTSUP_W_GetDurmondEnable(&value)) m_bEnabled = value != 0;
    m_btnReset.EnableWindow(m_bEnabled);
    for (int k = 0; k < kLists; ++k)
        if (driver->VTSUP_W_GetLargeSpeakers(kGroups[k].first, &value)) m_nSizes[k] = value ? 1 : 0;
    if (driver->VTSUP_W_GetDurmondCrossover(&value)) m_nCrossover = value;
    if (m_pSlider) {
        m_pSlider->EnableDrag(m_bEnabled);
        m_pSlider->SetPos(m_nCrossover);
    }
    if (driver->VTSUP_W_GetSpkData(&value)) m_nSpeakerMode = ModeOfSpeakerCode(value);
    for (int k = 0; k < kLists; ++k) {
        CCJFlatComboBox *list = m_pLists[k];
        if (!list) continue;
        list->SetCurSel(m_nSizes[k]);
        const BOOL shown = ListShown(k);
        list->ShowWindow(shown ? SW_SHOW : SW_HIDE);
        list->EnableWindow(shown && m_bEnabled);
        list->Invalidate(FALSE);
    }
    if (m_btnOn.m_bSelected != m_bEnabled) m_btnOn.SetChecked(m_bEnabled);
    if (invalidate) Invalidate(FALSE);
    else DrawAll();
}

// ---- Commands -----------------------------------------------------------------------------------

BOOL CWndDurmondSetting::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam);
    const UINT code = HIWORD(wParam);
    if (code == CBN_SELCHANGE && id >= IDC_DURMOND_HEADPHONES && id <= IDC_DURMOND_BACK) {
        OnSpeakerSizeChanged(id);
        return TRUE;
    }
    if (code == BN_CLICKED && id == IDC_DURMOND_ON) {
        OnSwitch();
        return TRUE;
    }
    if (code == BN_CLICKED && id == IDC_DURMOND_RESET) {
        OnReset();
        return TRUE;
    }
    return CBaseWnd::OnCommand(wParam, lParam);
}

LRESULT CWndDurmondSetting::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_MYSLIDER_CHANGED && reinterpret_cast<CMySlider *>(wParam) == m_pSlider && m_pSlider) {
        OnCrossoverChanged();
        if (m_hWnd) {
            CClientDC dc(this);
            DrawCrossoverLabels(&dc);
        }
    }
    return CBaseWnd::WindowProc(message, wParam, lParam);
}

void CWndDurmondSetting::OnSpeakerSizeChanged(UINT id) {
    const int k = int(id - IDC_DURMOND_HEADPHONES);
    if (k < 0 || k >= kLists || !m_pLists[k]) return;
    const int value = m_pLists[k]->GetCurSel() == 1 ? 1 : 0;
    CDriverInstance2 *driver = Driver();
    driver->VTSUP_W_SetLargeSpeakers(kGroups[k].first, value);
    if (kGroups[k].second >= 0) driver->VTSUP_W_SetLargeSpeakers(kGroups[k].second, value);
    int read = 0;
    if (driver->VTSUP_W_GetLargeSpeakers(kGroups[k].first, &read)) m_nSizes[k] = read ? 1 : 0;
    // A refused size shows the driver's value again.
    m_pLists[k]->SetCurSel(m_nSizes[k]);
    if (m_hWnd) {
        CClientDC dc(this);
        DrawScene(&dc);
    }
}

// The crossover is kept only once the driver took it: a refused value puts the slider back.
void CWndDurmondSetting::OnCrossoverChanged() {
    const int value = m_pSlider->m_nPos;
    if (value != m_nCrossover && Driver()->VTSUP_W_SetDurmondCrossover(value)) m_nCrossover = value;
    if (m_pSlider->m_nPos != m_nCrossover) {
        m_pSlider->SetPos(m_nCrossover);
        m_pSlider->Invalidate(FALSE);
    }
}

void CWndDurmondSetting::OnSwitch() {
    CDriverInstance2 *driver = Driver();
    if (!driver->VTSUP_W_SetDurmondEnable(m_bEnabled ? 0 : 1)) return;
    int value = 0;
    if (driver->VTSUP_W_GetDurmondEnable(&value)) m_bEnabled = value != 0;
    UpdateFromDriver(TRUE);
    CDevEventInstance::GetInstance()->NotifyDspSettingChanged(NULL, -1, "");
}

void CWndDurmondSetting::OnReset() {
    CDriverInstance2 *driver = Driver();
    driver->VTSUP_W_SetDurmondCrossover(kResetCrossover);
    const int speakers[] = {0, 1, 4, 5, 6, 7, 2, 0, 1};
    for (int speaker : speakers) driver->VTSUP_W_SetLargeSpeakers(speaker, 0);
    Refresh();
}

// ---- Drawing ------------------------------------------------------------------------------------

BOOL CWndDurmondSetting::OnEraseBkgnd(CDC *pDC) {
    CRect client;
    GetClientRect(&client);
    if (m_pBkDC) pDC->BitBlt(0, 0, client.Width(), client.Height(), m_pBkDC, 0, 0, SRCCOPY);
    return TRUE;
}

void CWndDurmondSetting::OnPaint() {
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    if (m_pBkDC) dc.BitBlt(0, 0, client.Width(), client.Height(), m_pBkDC, 0, 0, SRCCOPY);
    DrawSizeLabels(&dc);
    DrawScene(&dc);
    DrawCrossoverLabels(&dc);
}

void CWndDurmondSetting::DrawAll() {
    CClientDC dc(this);
    CRect client;
    GetClientRect(&client);
    if (m_pBkDC) {
        // Only the areas the page draws itself: the controls keep their own pixels.
        const CRect areas[] = {CRect(0, 70, kListLeft + kListWidth + 2, 190), CRect(100, 8, client.right, 38),
                               CRect(90, 60, client.right, 70)};
        for (const CRect &r : areas) dc.BitBlt(r.left, r.top, r.Width(), r.Height(), m_pBkDC, r.left, r.top, SRCCOPY);
    }
    DrawSizeLabels(&dc);
    DrawScene(&dc);
    DrawCrossoverLabels(&dc);
}

void CWndDurmondSetting::DrawScene(CDC *pDC) {
    const int w = kScene.Width(), h = kScene.Height(), m = w / 2;
    CDC mem;
    mem.CreateCompatibleDC(pDC);
    CBitmap bitmap;
    bitmap.CreateCompatibleBitmap(pDC, w, h);
    HGDIOBJ old = ::SelectObject(mem.GetSafeHdc(), bitmap.GetSafeHandle());
    {
        Gdiplus::Graphics g(mem.GetSafeHdc());
        auto draw = [&](Gdiplus::Bitmap *image, int x, int y) {
            if (image) g.DrawImage(image, x, y, int(image->GetWidth()), int(image->GetHeight()));
        };
        if (Gdiplus::Bitmap *bg = Image("Durmond_BG.png")) g.DrawImage(bg, 0, 0, w, h);
        // A hidden list counts as neither small nor large.
        auto small = [&](int k) { return ListShown(k) && m_pLists[k] && m_pLists[k]->GetCurSel() <= 0; };
        auto large = [&](int k) { return ListShown(k) && !small(k); };
        struct Picture {
            int list;
            int minMode;
            const char *smallName;
            int sx, sy;
            const char *largeName;
            int lx, ly;
        } pictures[] = {
            {1, 2, "L_Small.png", 75, 20, "L_Large.png", 72, 10},
            {1, 2, "R_Small.png", 145, 20, "R_Large.png", 142, 10},
            {2, 4, "LS_Small.png", 5, 40, "LS_Large.png", 0, 40},
            {2, 4, "RS_Small.png", w - 53, 40, "RS_Large.png", w - 51, 40},
            {4, 8, "LB_Small.png", m - 60, h - 43, "LB_Large.png", m - 64, h - 53},
            {4, 8, "RB_Small.png", m + 20, h - 43, "RB_Large.png", m + 15, h - 53},
            {3, 6, "Center_Small.png", 105, 7, "Center_Large.png", 97, 4},
        };
        for (const Picture &p : pictures) {
            if (m_nSpeakerMode < p.minMode) continue;
            if (small(p.list)) draw(Image(p.smallName), p.sx, p.sy);
            else if (large(p.list)) draw(Image(p.largeName), p.lx, p.ly);
        }
        if (m_nSpeakerMode >= 6) draw(Image("Subwoofer.png"), 168, 37);
        if (m_nSpeakerMode == 1) draw(Image(large(0) ? "Headphone_Large.png" : "headphone.png"), 110, 35);
        if (!m_bEnabled)
            if (Gdiplus::Bitmap *mask = Image("SceneMask.png")) g.DrawImage(mask, 0, 0, w, h);
    }
    pDC->BitBlt(kScene.left, kScene.top, w, h, &mem, 0, 0, SRCCOPY);
    ::SelectObject(mem.GetSafeHdc(), old);
}

void CWndDurmondSetting::DrawSizeLabels(CDC *pDC) {
    CFont *oldFont = pDC->SelectObject(&m_pageFont);
    pDC->SetBkMode(TRANSPARENT);
    const COLORREF colour = m_bEnabled ? theApp.m_crText : kOffGrey;
    pDC->SetTextColor(colour);
    CBrush frame;
    frame.CreateSolidBrush(colour);
    for (int k = 0; k < kLists; ++k) {
        if (!ListShown(k) || !m_pLists[k]) continue;
        CRect list;
        m_pLists[k]->GetWindowRect(&list);
        ScreenToClient(&list);
        list.bottom = list.top + kListHeight;
        CRect label(list.left - 37, list.top, list.left, list.bottom);
        if (kGroups[k].id == IDC_DURMOND_CENTER) label.OffsetRect(18, 0);
        pDC->DrawText(kGroups[k].label, &label, DT_RIGHT | DT_VCENTER | DT_SINGLELINE);
        CRect box = list;
        box.InflateRect(1, 1);
        pDC->FrameRect(&box, &frame);
        if (kGroups[k].second >= 0 && kGroups[k].id != IDC_DURMOND_HEADPHONES) {
            const int x = (list.left + list.right) / 2;
            pDC->FillSolidRect(x, list.top, 1, list.Height(), colour);
        }
    }
    pDC->SelectObject(oldFont);
}

void CWndDurmondSetting::DrawCrossoverLabels(CDC *pDC) {
    CFont *oldFont = pDC->SelectObject(&m_pageFont);
    pDC->SetBkMode(TRANSPARENT);
    const COLORREF colour = m_bEnabled ? theApp.m_crText : kOffGrey;
    pDC->SetTextColor(colour);
    CRect lfe(110, 10, 336, 38);
    pDC->DrawText(theApp.GetResString("IDS_BASS_LFE"), &lfe, DT_LEFT | DT_SINGLELINE);
    CRect box(340, 18, 400, 35);
    pDC->FillSolidRect(&box, 0xE1E1E1);
    CString value;
    value.Format(" %d Hz", m_pSlider ? m_pSlider->m_nPos : m_nCrossover);
    pDC->SetTextColor(m_bEnabled ? theApp.m_crTextActive : RGB(0, 0, 0));
    pDC->DrawText(value, &box, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    pDC->SetTextColor(colour);
    CRect low(kSliderRect.left - 40, kSliderRect.top, kSliderRect.left, kSliderRect.bottom);
    CRect high(kSliderRect.right, kSliderRect.top, kSliderRect.right + 40, kSliderRect.bottom);
    pDC->DrawText(theApp.GetResString("IDS_KARAOKE_LOW"), &low, DT_RIGHT | DT_VCENTER | DT_SINGLELINE);
    pDC->DrawText(theApp.GetResString("IDS_KARAOKE_HIGH"), &high, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    const int y = kSliderRect.bottom;
    struct {
        const char *text;
        int x;
        UINT align;
    } marks[] = {{"50 HZ", kSliderRect.left, DT_LEFT},
                 {"150 HZ", (kSliderRect.left + kSliderRect.right) / 2, DT_CENTER},
                 {"250 HZ", kSliderRect.right, DT_RIGHT}};
    for (const auto &mark : marks) {
        pDC->FillSolidRect(mark.x - 1, y, 2, 4, colour);
        CRect r = mark.align == DT_LEFT ? CRect(mark.x, y + 3, mark.x + 50, y + 15)
                  : mark.align == DT_RIGHT ? CRect(mark.x - 50, y + 3, mark.x, y + 15)
                                          : CRect(mark.x - 25, y + 3, mark.x + 25, y + 15);
        pDC->DrawText(mark.text, &r, mark.align | DT_SINGLELINE);
    }
    pDC->SelectObject(oldFont);
}

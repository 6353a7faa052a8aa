#include "setting_container.h"

#include "board_identification.h"
#include "dsp_func_sdk.h"
#include "driver_instance2.h"
#include "platform_probes.h"
#include "setting_pages.h"
#include "skin_draw.h"
#include "tonvale_app.h"
#include "vt_log.h"

namespace {

const int kNoTab = 100;
const UINT kPageIds[kTabCount] = {10007, 10006, 10002, 10001, 10005, 10008, 10009, 11000, 10080};
// Widths of a row add up to 70, 80, 70, 80, 65 at scale 1.
const int kWidthAdjust[kTabCount] = {0, 10, -10, 10, -15, 0, 0, 0, 0};
const COLORREF kActiveTabText = RGB(0xC0, 0, 0);

struct TabEntry {
    int key;
    CString title;
};

// The tabs this card and driver offer, in strip order.
int OfferedTabs(TabEntry *tabs) {
    const int board = GetPCIDeviceType();
    CDriverInstance2 *driver = CDriverInstance2::GetInstance();
    int n = 0;
    tabs[n++] = TabEntry{kTabMain, theApp.GetResString("IDS_MENU_MAIN")};
    tabs[n++] = TabEntry{kTabMixer, theApp.GetResString("IDS_MENU_MIXER")};
    tabs[n++] = TabEntry{kTabEffect, theApp.GetResString("IDS_MENU_EFFECT")};
    int value = 0;
    if (board != kBoardPavik && driver->VTSUP_W_GetKaraokeEnable(&value))
        tabs[n++] = TabEntry{kTabKaraoke,
                             theApp.GetResString(IsVistaOrLater() ? "IDS_MENU_VISTA_KARAOKE" : "IDS_MENU_KARAOKE")};
    if (driver->VTSUP_W_GetDurmondEnable(&value)) tabs[n++] = TabEntry{kTabDurmond, "Durmond"};
    const BOOL micArray = QueryVoipMicArrayEnable(&value);
    const BOOL aec = QueryVoipAecEnable(&value);
    if (micArray || aec) tabs[n++] = TabEntry{kTabVoip, micArray && aec ? "VOIP" : (micArray ? "Array Mic" : "AEC")};
    if (board != kBoardPavik && CDSPFuncSDK::IsTarquelSupported()) tabs[n++] = TabEntry{kTabMelbrin, "Melbrin"};
    return n;
}

}  // namespace

CSettingContainer::CSettingContainer()
    : m_pParent(NULL), m_bVisible(TRUE), m_nSelectedKey(kNoTab), m_rcPage(), m_hOldBlack(NULL), m_hOldBrown(NULL),
      m_hOldGreen(NULL) {
    for (int key = 0; key < kTabCount; ++key) m_arrTabs.Add(new CTabItem(key));
}

CSettingContainer::~CSettingContainer() {
    DestroyPages();
    WriteSettingIndex(m_nSelectedKey);
    struct Surface {
        CDC *dc;
        CBitmap *bitmap;
        HGDIOBJ old;
    } surfaces[] = {{&m_dcBlack, &m_bmpBlack, m_hOldBlack}, {&m_dcBrown, &m_bmpBrown, m_hOldBrown},
                    {&m_dcGreen, &m_bmpGreen, m_hOldGreen}};
    for (Surface &s : surfaces) {
        if (s.dc->GetSafeHdc() && s.old) ::SelectObject(s.dc->GetSafeHdc(), s.old);
        s.bitmap->DeleteObject();
        if (s.dc->GetSafeHdc()) s.dc->DeleteDC();
    }
}

void CSettingContainer::DestroyPages() {
    for (INT_PTR i = 0; i < m_arrTabs.GetSize(); ++i) {
        CTabItem *tab = m_arrTabs[i];
        if (tab->m_pPage) {
            tab->m_pPage->DestroyWindow();
            delete tab->m_pPage;
        }
        if (tab->m_pButton) {
            tab->m_pButton->DestroyWindow();
            delete tab->m_pButton;
        }
        delete tab;
    }
    m_arrTabs.RemoveAll();
}

void CSettingContainer::CreatePanelSurface(CDC *pSurface, CBitmap *pBitmap, HGDIOBJ *pOld, CDC *pSource,
                                           LPCSTR image) {
    const int W = m_rcPage.right - m_rcPage.left, H = m_rcPage.bottom - m_rcPage.top;
    pSurface->CreateCompatibleDC(pSource);
    pBitmap->CreateCompatibleBitmap(pSource, W, H);
    *pOld = ::SelectObject(pSurface->GetSafeHdc(), pBitmap->GetSafeHandle());
    if (pSource) pSurface->BitBlt(0, 0, W, H, pSource, m_rcPage.left, m_rcPage.top, SRCCOPY);
    Gdiplus::Bitmap *picture = LoadImageFile(ResolveSkinFile(theApp.m_strSkinRoot + image));
    if (picture) {
        if (picture->GetLastStatus() == Gdiplus::Ok && picture->GetWidth() > 0) {
            Gdiplus::Graphics graphics(pSurface->GetSafeHdc());
            graphics.DrawImage(picture, 0, 0, int(picture->GetWidth()), int(picture->GetHeight()));
        }
        delete picture;
    }
}

void CSettingContainer::Create(CWnd *pParent, int left, int top, int right, int bottom, CDC *pButtonBackground,
                               CDC *pPanelBackground) {
    m_pParent = pParent;
    m_rcPage = RECT{left, top, right, bottom};
    CreatePanelSurface(&m_dcBlack, &m_bmpBlack, &m_hOldBlack, pPanelBackground, "subPanel_Black.png");
    CreatePanelSurface(&m_dcBrown, &m_bmpBrown, &m_hOldBrown, pPanelBackground, "subPanel_Brown.png");
    CreatePanelSurface(&m_dcGreen, &m_bmpGreen, &m_hOldGreen, pPanelBackground, "subPanel_Green.png");

    TabEntry tabs[kTabCount];
    const int n = OfferedTabs(tabs);
    VtLogPrintf("Main tab count(%d) \n", n);

    const int board = GetPCIDeviceType();
    const bool pavik = board == kBoardPavik;
    CRect client;
    pParent->GetClientRect(&client);
    const int w = int(70 * theApp.m_dScaleX), h = int(24 * theApp.m_dScaleY);
    const int x0 = client.left + 40;
    int rowTop = client.bottom - 35;
    if (n >= 6) {
        rowTop = client.bottom - (2 * h + 6);
        m_rcPage.top -= 10;
        m_rcPage.bottom -= 10;
    }
    const int width = pavik ? 90 : w, gap = pavik ? 16 : 8;
    CRect r(x0, rowTop, x0 + width, rowTop + h);
    for (int i = 0; i < n; ++i) {
        if (i == 5) {
            r.left = x0;
            r.right = x0 + width;
        }
        if (!pavik) r.right += kWidthAdjust[tabs[i].key];
        CTabItem *tab = GetTab(tabs[i].key);
        CxSkinButton *button = new CxSkinButton;
        button->Create(tabs[i].title, WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, r, pParent,
                       UINT(IDC_TAB_FIRST + tabs[i].key));
        button->SetImageFiles("", "", "", "", "", "", 1, 0, 0);
        if (board == kBoardCorvelTrusk || board == kBoardCorvelTrova || pavik) button->m_crTextActive = kActiveTabText;
        button->UpdateBgDC(pButtonBackground, 0, 0);
        tab->m_pButton = button;
        // The next button starts as wide as this one: the adjustments add up along the row.
        r.OffsetRect(r.Width() + gap, 0);
        if (i == 4) r.OffsetRect(0, h + 2);
    }

    char value[260] = {0};
    ::GetPrivateProfileStringA("CUSTOMER", "SETTING_INDEX", "", value, sizeof value, theApp.m_strSettingsFile);
    const int start = value[0] ? atoi(value) : 0;
    CreatePage(kTabMixer);
    CreatePage(kTabEffect);
    SelectTab(start);
}

void CSettingContainer::CreatePage(int key) {
    CTabItem *tab = GetTab(key);
    if (!tab || tab->m_pPage) return;
    CBaseWnd *page = NewSettingPage(key);
    if (!page) return;
    DWORD style = WS_CHILD;
    if (key == kTabMixer) {
        SetMixerPageSurfaces(page, &m_dcGreen, &m_dcBrown);
        style |= WS_VISIBLE;
    } else {
        page->SetBackgroundDC(&m_dcBlack);
    }
    if (!page->Create(NULL, NULL, style, m_rcPage, m_pParent, kPageIds[key], NULL)) {
        delete page;
        return;
    }
    if (key == kTabMixer) page->ShowWindow(SW_HIDE);
    tab->m_pPage = page;
}

void CSettingContainer::SelectTab(int key) {
    if (key == m_nSelectedKey) return;
    CTabItem *tab = GetTab(key);
    if (!tab) return;
    if (!tab->m_pButton) {
        SelectTab(kTabMain);
        return;
    }
    if (!tab->m_pButton->m_bSelected) {
        tab->m_pButton->m_bSelected = TRUE;
        tab->m_pButton->Invalidate(FALSE);
    }
    if (!tab->m_pPage) CreatePage(key);
    if (tab->m_pPage && tab->m_bEnabled) {
        tab->m_pPage->Refresh();
        tab->m_pPage->ShowWindow(SW_SHOW);
    }
    if (m_nSelectedKey < kNoTab) {
        if (CTabItem *previous = GetTab(m_nSelectedKey)) {
            if (previous->m_pButton && previous->m_pButton->m_bSelected) {
                previous->m_pButton->m_bSelected = FALSE;
                previous->m_pButton->Invalidate(FALSE);
            }
            if (previous->m_pPage) previous->m_pPage->ShowWindow(SW_HIDE);
        }
    }
    m_nSelectedKey = key;
}

BOOL CSettingContainer::OnCommand(UINT nID) {
    VtLogPrintf("CSettingContainer::OnCommand nID=%d\n", int(nID));
    const int key = nID >= IDC_TAB_FIRST && nID <= IDC_TAB_LAST ? int(nID - IDC_TAB_FIRST) : -1;
    SelectTab(key);
    return WriteSettingIndex(key);
}

BOOL CSettingContainer::WriteSettingIndex(int key) {
    CString text;
    text.Format("%d", key);
    return ::WritePrivateProfileStringA("CUSTOMER", "SETTING_INDEX", text, theApp.m_strSettingsFile);
}

void CSettingContainer::Show(BOOL bShow) {
    if (bShow == m_bVisible) return;
    m_bVisible = bShow;
    const int how = bShow ? SW_SHOW : SW_HIDE;
    for (INT_PTR i = 0; i < m_arrTabs.GetSize(); ++i)
        if (m_arrTabs[i]->m_pButton) m_arrTabs[i]->m_pButton->ShowWindow(how);
    if (CTabItem *tab = GetTab(m_nSelectedKey))
        if (tab->m_pPage) tab->m_pPage->ShowWindow(how);
}

void CSettingContainer::EnableTabs(BOOL bEnable) {
    for (INT_PTR i = 0; i < m_arrTabs.GetSize() && i < kTabCount; ++i) {
        CTabItem *tab = m_arrTabs[i];
        if (tab->m_bEnabled && tab->m_pButton) tab->m_pButton->EnableWindow(bEnable);
    }
}

void CSettingContainer::RefreshCurrentPage() {
    CTabItem *tab = GetTab(m_nSelectedKey);
    if (tab && tab->m_nKey != kTabMixer && tab->m_pPage) tab->m_pPage->Refresh();
}

void CSettingContainer::RefreshMixerPage() {
    if (!IsVistaOrLater() || m_nSelectedKey != kTabMixer) return;
    CTabItem *tab = GetTab(kTabMixer);
    if (tab && tab->m_pPage) RefreshMixerPageDevices(tab->m_pPage);
}

CBaseWnd *CSettingContainer::GetPage(int key) {
    CTabItem *tab = GetTab(key);
    return tab ? tab->m_pPage : NULL;
}

int CSettingContainer::FindTab(int key) {
    for (INT_PTR i = 0; i < m_arrTabs.GetSize(); ++i)
        if (m_arrTabs[i]->m_nKey == key) return int(i);
    return -1;
}

CTabItem *CSettingContainer::GetTab(int key) {
    const int i = FindTab(key);
    return i < 0 ? NULL : m_arrTabs[i];
}

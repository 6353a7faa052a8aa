// The tabbed lower part of the main window: a strip of tab buttons (main settings, mixer, effects
// and, where card and driver support them, karaoke, bass management, voice chat and vocal
// effects) and the page of the selected tab above it. Pages are made when first chosen and kept;
// the last tab is remembered in the settings file.
#pragma once
#include <afxtempl.h>
#include <afxwin.h>

#include "base_wnd.h"
#include "x_skin_button.h"

// The tab commands: key 0 to 8 is command 1010 to 1018.
#define IDC_TAB_FIRST 1010
#define IDC_TAB_LAST 1018

class CTabItem : public CObject {
public:
    explicit CTabItem(int key) : m_nKey(key), m_bEnabled(TRUE), m_pButton(NULL), m_pPage(NULL), m_pExtra(NULL) {}

    int m_nKey;
    BOOL m_bEnabled;
    CxSkinButton *m_pButton;  // owned; NULL when the tab is not offered
    CBaseWnd *m_pPage;        // owned; NULL until made
    CWnd *m_pExtra;
};

class CSettingContainer {
public:
    CSettingContainer();
    virtual void SelectTab(int key);
    virtual ~CSettingContainer();

    // The tab strip and the first pages in the parent, the pages in the rectangle given; the
    // buttons take their backgrounds from the first surface, the panel surfaces from the second.
    void Create(CWnd *pParent, int left, int top, int right, int bottom, CDC *pButtonBackground,
                CDC *pPanelBackground);
    // A tab command of the parent; the result of remembering the tab.
    BOOL OnCommand(UINT nID);
    void Show(BOOL bShow);
    void EnableTabs(BOOL bEnable);
    void RefreshCurrentPage();
    void RefreshMixerPage();
    CBaseWnd *GetPage(int key);
    CBaseWnd *GetMainPage() { return GetPage(0); }
    CBaseWnd *GetEffectPage() { return GetPage(2); }
    int FindTab(int key);
    CTabItem *GetTab(int key);
    void CreatePage(int key);
    int GetSelectedKey() const { return m_nSelectedKey; }
    RECT GetPageRect() const { return m_rcPage; }

protected:
    void DestroyPages();
    void CreatePanelSurface(CDC *pSurface, CBitmap *pBitmap, HGDIOBJ *pOld, CDC *pSource, LPCSTR image);
    BOOL WriteSettingIndex(int key);

    CWnd *m_pParent;
    BOOL m_bVisible;
    CTypedPtrArray<CPtrArray, CTabItem *> m_arrTabs;
    int m_nSelectedKey;
    RECT m_rcPage;
    CDC m_dcBlack;
    CDC m_dcBrown;
    CDC m_dcGreen;

private:
    CBitmap m_bmpBlack, m_bmpBrown, m_bmpGreen;
    HGDIOBJ m_hOldBlack, m_hOldBrown, m_hOldGreen;
};

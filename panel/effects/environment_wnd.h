// The environment page, the left half of the effect tab: switches the driver's room environment
// (reverb) between off and one of its types, chosen from four picture buttons or a "More" list,
// and chooses the room size small, medium or large. A second click on the lit choice switches the
// environment off.
#pragma once
#include <afxwin.h>
#include <gdiplus.h>

#include "base_wnd.h"
#include "flat_combo_box.h"
#include "x_skin_button.h"

enum {
    IDC_ENV_BUTTON_FIRST = 7000,  // 7000-7003 the four environment buttons
    IDC_ENV_MORE = 7004,
    IDC_ENV_LIST = 7005,
    IDC_ENV_SIZE_SMALL = 7006,
    IDC_ENV_SIZE_MEDIUM = 7007,
    IDC_ENV_SIZE_LARGE = 7008,
};

// The driver's environment type that switches the environment off.
const int kEnvironmentOff = 28;

class CWndEnvironment : public CBaseWnd {
public:
    // The types of the four buttons and of the "More" list's items, in order.
    static const int kButtonTypes[4];
    static const int kListTypes[21];

    CWndEnvironment();
    ~CWndEnvironment() override;

    void Refresh() override;
    void OnAppModeChanged() override;
    void OnParamsRestored() override;

    // button 0-3, or 4 for the "More" list.
    BOOL SelectEnvironment(int button, int type);
    void OnMoreEnvironment();
    BOOL SelectEnvironmentSize(int size);

    int GetCurrentEnvironment() const { return m_nCurrentEnvironment; }
    int GetCurrentSize() const { return m_nCurrentSize; }
    CxSkinButton *GetButton(UINT id);
    CComboBox *GetList() { return &m_lstMore; }
    CRect GetPictureRect() const { return m_rcPicture; }
    // Where the page's texts go, in client coordinates, and the font they are drawn in.
    CPoint GetPromptOrigin() const { return CPoint(10, 4); }
    CPoint GetSizePromptOrigin() const { return CPoint(10, 77); }
    // The label beside a size radio button (7006-7008).
    CRect GetSizeLabelRect(UINT id);
    CFont *GetPageFont() { return &m_pageFont; }

protected:
    DECLARE_MESSAGE_MAP()
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct);
    afx_msg void OnPaint();
    afx_msg void OnDestroy();

private:
    void ShowEnvironmentButtons(int look);
    void ShowEnvironmentSize(int size);
    void DrawSizePicture(CDC *pDC);
    void Broadcast();

    CxSkinButton m_btnEnvironment[4];
    CxSkinButton m_btnMore;
    CCJFlatComboBox m_lstMore;
    HFONT m_hListFont;
    CxSkinButton m_btnSize[3];  // small, medium, large
    CFont m_pageFont;
    int m_nCurrentEnvironment;
    int m_nCurrentSize;
    int m_nSavedListSelection;
    Gdiplus::Bitmap *m_pSizePictures[3];
    CRect m_rcPicture;
};

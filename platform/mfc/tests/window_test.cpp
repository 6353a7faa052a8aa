// The window half of the framework: message maps with commands, reflected notifications and
// timers; dialogs from code templates with data exchange and a modal loop; the application's
// message loop; message boxes and file dialogs answered by the user's script.
#include <afxcmn.h>
#include <afxdlgs.h>
#include <afxwin.h>

#include <vector>

#include "user_fixture.h"

namespace {

using MfcWindowTest = UserTest;

constexpr UINT IDD_OPTIONS = 3100;
constexpr int IDC_LOUDNESS = 3101;
constexpr int IDC_DELAY = 3102;

uint64_t NowMs() { return machine::Scheduler::Current().Now() / machine::kMillisecond; }

// ---- Dialog with a check box --------------------------------------------------------------------
const AfxDialogTemplate &OptionsTemplate() {
    static AfxDialogTemplate t = [] {
        AfxDialogTemplate d{"Options", WS_POPUP | WS_CAPTION, 100, 100, 240, 140, {}};
        d.items.push_back({"Button", "Loudness", WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, 10, 10, 120, 20, IDC_LOUDNESS});
        d.items.push_back({"Edit", "", WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL, 10, 40, 80, 22, IDC_DELAY});
        d.items.push_back({"Button", "OK", WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 40, 100, 70, 24, IDOK});
        d.items.push_back({"Button", "Cancel", WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 130, 100, 70, 24, IDCANCEL});
        return d;
    }();
    return t;
}

// The user's part runs from a timer inside the modal loop: it looks at the controls the exchange
// filled, clicks the check box, types a delay and presses a button.
class COptionsDlg : public CDialog {
public:
    COptionsDlg() : CDialog(IDD_OPTIONS) { AfxRegisterDialogTemplate(IDD_OPTIONS, OptionsTemplate()); }

    int m_nLoudness = 0;
    int m_nDelay = 0;
    bool clickBox = true;
    const char *typed = nullptr;
    int press = IDOK;
    int thenPress = 0;  // a second press while the dialog is still running
    bool openAfterFirstPress = false;
    LRESULT shownCheck = -1;
    CString shownDelay;
    int initCount = 0;

protected:
    void DoDataExchange(CDataExchange *pDX) override {
        DDX_Check(pDX, IDC_LOUDNESS, m_nLoudness);
        DDX_Text(pDX, IDC_DELAY, m_nDelay);
    }
    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        ++initCount;
        SetTimer(1, 50);
        return TRUE;
    }
    afx_msg void OnTimer(UINT_PTR) {
        KillTimer(1);
        shownCheck = SendDlgItemMessage(IDC_LOUDNESS, BM_GETCHECK);
        GetDlgItemText(IDC_DELAY, shownDelay);
        if (clickBox) user::Click(::GetDlgItem(m_hWnd, IDC_LOUDNESS), 5, 5);
        if (typed) SetDlgItemText(IDC_DELAY, typed);
        user::Click(::GetDlgItem(m_hWnd, press), 10, 10);
        openAfterFirstPress = (m_nFlags & WF_CONTINUEMODAL) != 0 && ::IsWindowVisible(m_hWnd);
        if (thenPress && openAfterFirstPress) user::Click(::GetDlgItem(m_hWnd, thenPress), 10, 10);
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(COptionsDlg, CDialog)
    ON_WM_TIMER()
END_MESSAGE_MAP()

TEST_F(MfcWindowTest, DialogCheckBoxRoundTripsThroughDataExchangeAndDoModalReturnsThePressedButton) {
    struct Case {
        int loudness;
        bool click;
        int press;
        INT_PTR result;
        int loudnessAfter;
        int delayAfter;
    };
    const Case cases[] = {
        {BST_CHECKED, true, IDOK, IDOK, BST_UNCHECKED, 25},
        {BST_UNCHECKED, true, IDOK, IDOK, BST_CHECKED, 25},
        {BST_CHECKED, false, IDOK, IDOK, BST_CHECKED, 25},
        {BST_UNCHECKED, true, IDCANCEL, IDCANCEL, BST_UNCHECKED, 7},  // cancel keeps the old values
    };
    for (const Case &c : cases) {
        COptionsDlg dlg;
        dlg.m_nLoudness = c.loudness;
        dlg.m_nDelay = 7;
        dlg.clickBox = c.click;
        dlg.typed = "25";
        dlg.press = c.press;
        uint64_t start = NowMs();
        EXPECT_EQ(c.result, dlg.DoModal());
        EXPECT_GE(NowMs() - start, 50u);
        EXPECT_EQ(1, dlg.initCount);
        EXPECT_EQ(LRESULT(c.loudness), dlg.shownCheck);  // BM_SETCHECK from the exchange
        EXPECT_STREQ("7", dlg.shownDelay);
        EXPECT_EQ(c.loudnessAfter, dlg.m_nLoudness);  // BM_GETCHECK back into the member
        EXPECT_EQ(c.delayAfter, dlg.m_nDelay);
        EXPECT_EQ(nullptr, dlg.m_hWnd);  // DoModal destroyed the dialog
    }
}

TEST_F(MfcWindowTest, ExchangeFailureKeepsTheDialogOpenWithAMessage) {
    // "4x" is no number: OK shows the message and the dialog goes on until Cancel.
    COptionsDlg dlg;
    dlg.m_nDelay = 3;
    dlg.clickBox = false;
    dlg.typed = "4x";
    dlg.press = IDOK;
    dlg.thenPress = IDCANCEL;
    EXPECT_EQ(IDCANCEL, dlg.DoModal());
    EXPECT_TRUE(dlg.openAfterFirstPress);
    EXPECT_EQ(3, dlg.m_nDelay);
    auto boxes = user::MessageBoxes();
    ASSERT_EQ(1u, boxes.size());
    EXPECT_EQ("Please enter an integer.", boxes[0].text);
}

// ---- Message maps -------------------------------------------------------------------------------
constexpr int IDC_REFLECT = 201;
constexpr int IDC_PLAIN = 202;
constexpr int IDC_LIST = 203;
constexpr UINT ID_MENU_RESET = 300;
constexpr UINT WM_APP_PING = WM_APP + 5;
UINT g_nPanelMessage = 0;

std::vector<std::string> &Calls() {
    static std::vector<std::string> calls;
    return calls;
}

// Handles its own click and its own double click: the parent never hears of them.
class CReflectButton : public CButton {
protected:
    afx_msg void OnReflectedClick() { Calls().push_back("button:reflected click"); }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CReflectButton, CButton)
    ON_CONTROL_REFLECT(BN_CLICKED, &CReflectButton::OnReflectedClick)
END_MESSAGE_MAP()

class CReflectList : public CListCtrl {
protected:
    afx_msg void OnDblClk(NMHDR *, LRESULT *pResult) {
        Calls().push_back("list:reflected dblclk");
        *pResult = 0;
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CReflectList, CListCtrl)
    ON_NOTIFY_REFLECT(NM_DBLCLK, &CReflectList::OnDblClk)
END_MESSAGE_MAP()

class CPanelWnd : public CWnd {
public:
    CReflectButton m_reflect;
    CReflectList m_list;
    std::vector<std::pair<UINT_PTR, uint64_t>> ticks;
    int destroyAfterTicks = 0;
    int destroyed = 0;

    BOOL CreatePanel() {
        return CreateEx(0, AfxRegisterWndClass(CS_DBLCLKS), "Panel", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300, nullptr,
                        nullptr);
    }

protected:
    afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct) {
        if (CWnd::OnCreate(lpCreateStruct) == -1) return -1;
        Calls().push_back("panel:create");
        m_reflect.Create("Reflect", WS_VISIBLE | BS_PUSHBUTTON, CRect(10, 10, 110, 40), this, IDC_REFLECT);
        ::CreateWindowExA(0, "Button", "Plain", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 120, 10, 100, 30, m_hWnd,
                          HMENU(IDC_PLAIN), nullptr, nullptr);
        m_list.Create(WS_VISIBLE | LVS_REPORT | LVS_SINGLESEL, CRect(10, 60, 300, 200), this, IDC_LIST);
        m_list.InsertColumn(0, "Program", LVCFMT_LEFT, 200);
        m_list.InsertItem(0, "Player.exe");
        return 0;
    }
    afx_msg void OnTimer(UINT_PTR nIDEvent) {
        ticks.push_back({nIDEvent, NowMs()});
        if (destroyAfterTicks && int(ticks.size()) == destroyAfterTicks) DestroyWindow();
    }
    afx_msg void OnDestroy() {
        ++destroyed;
        CWnd::OnDestroy();
    }
    afx_msg void OnParentSawReflected() { Calls().push_back("panel:click 201"); }
    afx_msg void OnPlain() { Calls().push_back("panel:click 202"); }
    afx_msg void OnParentSawDblClk(NMHDR *, LRESULT *) { Calls().push_back("panel:dblclk 203"); }
    afx_msg void OnReset() { Calls().push_back("panel:menu reset"); }
    afx_msg LRESULT OnPing(WPARAM wParam, LPARAM lParam) { return LRESULT(wParam + lParam); }
    afx_msg LRESULT OnPanelMessage(WPARAM wParam, LPARAM) { return LRESULT(wParam * 2); }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CPanelWnd, CWnd)
    ON_WM_CREATE()
    ON_WM_TIMER()
    ON_WM_DESTROY()
    ON_BN_CLICKED(IDC_REFLECT, &CPanelWnd::OnParentSawReflected)
    ON_BN_CLICKED(IDC_PLAIN, &CPanelWnd::OnPlain)
    ON_NOTIFY(NM_DBLCLK, IDC_LIST, &CPanelWnd::OnParentSawDblClk)
    ON_COMMAND(ID_MENU_RESET, &CPanelWnd::OnReset)
    ON_MESSAGE(WM_APP_PING, &CPanelWnd::OnPing)
    ON_REGISTERED_MESSAGE(g_nPanelMessage, &CPanelWnd::OnPanelMessage)
END_MESSAGE_MAP()

TEST_F(MfcWindowTest, MessageMapRoutesCommandsReflectedNotificationsTimersAndMessages) {
    Calls().clear();
    g_nPanelMessage = RegisterWindowMessageA("MFC test panel message");
    CPanelWnd panel;
    ASSERT_TRUE(panel.CreatePanel());
    EXPECT_EQ(CWnd::FromHandlePermanent(panel.m_hWnd), &panel);
    EXPECT_EQ(CWnd::FromHandlePermanent(panel.m_reflect.m_hWnd), &panel.m_reflect);
    user::RunUntilIdle();

    user::Click(panel.m_reflect.m_hWnd, 5, 5);
    user::Click(::GetDlgItem(panel.m_hWnd, IDC_PLAIN), 5, 5);
    CRect item(0, 0, 0, 0);  // left: the bounds of the whole item
    panel.m_list.SendMessage(LVM_GETITEMRECT, 0, LPARAM(&item));
    user::DoubleClick(panel.m_list.m_hWnd, item.left + 5, item.top + 3);
    CMenu menu;
    ASSERT_TRUE(menu.CreatePopupMenu());
    menu.AppendMenu(MF_STRING, ID_MENU_RESET, "Reset");
    menu.AppendMenu(MF_STRING, ID_MENU_RESET + 1, "Other");
    user::ScriptMenuChoices({ID_MENU_RESET});
    menu.TrackPopupMenu(TPM_LEFTALIGN, 20, 20, &panel);
    user::RunUntilIdle();

    const std::vector<std::string> expected{"panel:create", "button:reflected click", "panel:click 202",
                                            "list:reflected dblclk", "panel:menu reset"};
    EXPECT_EQ(expected, Calls());

    EXPECT_EQ(12, panel.SendMessage(WM_APP_PING, 5, 7));
    EXPECT_EQ(42, panel.SendMessage(g_nPanelMessage, 21));

    uint64_t start = NowMs();
    panel.SetTimer(7, 100);
    user::RunFor(350 * machine::kMillisecond);
    panel.KillTimer(7);
    ASSERT_EQ(3u, panel.ticks.size());
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(7u, panel.ticks[i].first);
        EXPECT_EQ(start + 100 * (i + 1), panel.ticks[i].second);
    }

    // A window of another object: a temporary object until idle time, never destroying it.
    HWND plain = ::GetDlgItem(panel.m_hWnd, IDC_PLAIN);
    CWnd *temp = CWnd::FromHandle(plain);
    EXPECT_EQ(nullptr, CWnd::FromHandlePermanent(plain));
    EXPECT_EQ(IDC_PLAIN, temp->GetDlgCtrlID());
    AfxDeleteTempMaps();
    EXPECT_TRUE(::IsWindow(plain));

    HWND h = panel.m_hWnd;
    EXPECT_TRUE(panel.DestroyWindow());
    EXPECT_EQ(1, panel.destroyed);
    EXPECT_FALSE(::IsWindow(h));
    EXPECT_EQ(nullptr, panel.m_hWnd);
    EXPECT_EQ(nullptr, panel.m_reflect.m_hWnd);  // children let go of their windows too
}

TEST_F(MfcWindowTest, SubclassedControlGetsItsMessagesThroughTheObject) {
    HWND parent = TopWindow(0, 0, 200, 100);
    HWND button = ::CreateWindowExA(0, "Button", "Go", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 10, 10, 80, 30, parent,
                                    HMENU(IDC_REFLECT), nullptr, nullptr);
    Calls().clear();
    {
        CReflectButton wrapped;
        CWnd parentObject;
        ASSERT_TRUE(parentObject.SubclassWindow(parent));
        ASSERT_TRUE(wrapped.SubclassDlgItem(IDC_REFLECT, &parentObject));
        user::Click(button, 5, 5);
        EXPECT_EQ(std::vector<std::string>{"button:reflected click"}, Calls());
        EXPECT_TRUE(Messages(parent, WM_COMMAND).empty());  // reflected: the parent's procedure never saw it
        wrapped.UnsubclassWindow();
        parentObject.UnsubclassWindow();
    }
    EXPECT_TRUE(::IsWindow(button));
    user::Click(button, 5, 5);
    EXPECT_EQ(1u, Calls().size());
    EXPECT_EQ(1u, Messages(parent, WM_COMMAND).size());  // back to the plain procedure
}

// ---- The application ----------------------------------------------------------------------------
class CTestApp : public CWinApp {
public:
    bool initResult = true;
    int exitCalls = 0;
    CPanelWnd *panel = nullptr;

    BOOL InitInstance() override {
        panel = new CPanelWnd;
        panel->destroyAfterTicks = 3;
        if (!panel->CreatePanel()) return FALSE;
        m_pMainWnd = panel;
        panel->SetTimer(9, 40);
        return initResult;
    }
    int ExitInstance() override {
        ++exitCalls;
        return CWinApp::ExitInstance();
    }
};

TEST_F(MfcWindowTest, ApplicationLoopEndsWhenTheMainWindowIsDestroyed) {
    CTestApp app;
    uint64_t start = NowMs();
    EXPECT_EQ(0, AfxWinMain(&app, nullptr, nullptr, const_cast<LPSTR>(""), SW_SHOW));
    EXPECT_EQ(&app, AfxGetApp());
    EXPECT_STREQ("Tonvale", app.m_pszAppName);
    ASSERT_EQ(3u, app.panel->ticks.size());
    EXPECT_EQ(start + 120, NowMs());  // the loop ended at the third tick
    EXPECT_EQ(1, app.panel->destroyed);
    EXPECT_EQ(nullptr, AfxGetMainWnd());
    EXPECT_EQ(1, app.exitCalls);
    delete app.panel;
}

TEST_F(MfcWindowTest, FailedInitInstanceDestroysTheMainWindowAndRunsExitInstance) {
    CTestApp app;
    app.initResult = false;
    EXPECT_EQ(0, AfxWinMain(&app, nullptr, nullptr, const_cast<LPSTR>(""), SW_SHOW));
    EXPECT_EQ(1, app.exitCalls);
    EXPECT_EQ(1, app.panel->destroyed);
    EXPECT_TRUE(app.panel->ticks.empty());  // no loop ran
    delete app.panel;
}

// ---- Message boxes and file dialogs -------------------------------------------------------------
TEST_F(MfcWindowTest, MessageBoxAndFileDialogAnsweredByTheScript) {
    CWinApp app("Brenta Kesso Center");
    user::ScriptMessageBoxAnswers({IDNO, IDYES});
    EXPECT_EQ(IDNO, AfxMessageBox("Delete the preset?", MB_YESNO));
    EXPECT_EQ(IDYES, AfxMessageBox("Really?", MB_YESNO | MB_ICONQUESTION));
    EXPECT_EQ(IDOK, AfxMessageBox("Done."));  // unscripted: its default button
    auto boxes = user::MessageBoxes();
    ASSERT_EQ(3u, boxes.size());
    EXPECT_EQ("Delete the preset?", boxes[0].text);
    EXPECT_EQ("Brenta Kesso Center", boxes[0].caption);
    EXPECT_EQ(UINT(MB_YESNO), boxes[0].type & 0xF);

    user::ScriptOpenFileNames({std::string("C:\\Data\\Game2CH.dat"), std::nullopt});
    CFileDialog open(TRUE, "dat", nullptr, OFN_HIDEREADONLY, "Settings (*.dat)|*.dat|All files|*.*||");
    ASSERT_EQ(IDOK, open.DoModal());
    EXPECT_STREQ("C:\\Data\\Game2CH.dat", open.GetPathName());
    EXPECT_STREQ("Game2CH.dat", open.GetFileName());
    EXPECT_STREQ("dat", open.GetFileExt());
    EXPECT_STREQ("Game2CH", open.GetFileTitle());
    CFileDialog again(TRUE, "dat", nullptr, 0, "Settings (*.dat)|*.dat||");
    EXPECT_EQ(IDCANCEL, again.DoModal());
    auto dialogs = user::FileDialogs();
    ASSERT_EQ(2u, dialogs.size());
    EXPECT_EQ("Settings (*.dat)|*.dat|All files|*.*", dialogs[0].filter);
    EXPECT_EQ("dat", dialogs[0].default_ext);
}

}  // namespace

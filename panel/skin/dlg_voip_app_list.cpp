#include "dlg_voip_app_list.h"

#include <commctrl.h>
#include <commdlg.h>
#include <afxdlgs.h>

#include "global_tables.h"
#include "skin_draw.h"
#include "tarquel_app_list.h"
#include "tonvale_app.h"
#include "vt_log.h"

namespace {

const DWORD kListStyle =
    WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_NOCOLUMNHEADER;
const COLORREF kLabelText = 0x606060;
const int kLabelCharWidth = 8;
const int kButtonGap = 55;

// The program the user picked, or an empty text when the dialog ended without one.
CString ChooseProgram() {
    CFileDialog dialog(TRUE, "exe", NULL, OFN_EXPLORER | OFN_FILEMUSTEXIST, "Application Files (*.exe)|*.exe||", NULL);
    if (dialog.DoModal() != IDOK) return CString();
    return dialog.GetPathName();
}

}  // namespace

BEGIN_MESSAGE_MAP(CDlgVoipAppList, CMessageDlg)
    ON_COMMAND(IDC_VOIP_ADD, &CDlgVoipAppList::OnAdd)
    ON_COMMAND(IDC_VOIP_REMOVE, &CDlgVoipAppList::OnRemove)
    ON_COMMAND_RANGE(IDC_VOIP_LABEL_FIRST, IDC_VOIP_LABEL_LAST, &CDlgVoipAppList::OnKnownAppLabel)
    ON_NOTIFY(NM_DBLCLK, IDC_VOIP_LIST, &CDlgVoipAppList::OnListDblClk)
    ON_WM_DESTROY()
END_MESSAGE_MAP()

CDlgVoipAppList::CDlgVoipAppList(CWnd *pParent)
    : CMessageDlg(pParent), m_nControlCount(0), m_nLabelWidth(), m_bAdded(FALSE) {
    m_strWindowTitle = "VOIP";
    SetCaption("VOIP Application List");
    SetContent("");
    // Set directly, so that the styled skins keep their layout and mask.
    if (m_nSkinStyle == kMessageSkinPlain)
        SetBackground(theApp.m_strSkinRoot + "Common\\Dialog3.jpg");
    else
        m_strBackground = theApp.m_strSkinRoot + StyleFolder() + "Dialog2.jpg";
}

void CDlgVoipAppList::InitKnownApps() {
    m_arrKnownNames.RemoveAll();
    m_arrKnownNames.Add("Skype");
    m_arrKnownNames.Add("MSN Messenger");
    for (INT_PTR i = 0; i < m_arrKnownNames.GetSize() && i < kMaxLabels; ++i)
        m_nLabelWidth[i] = kLabelCharWidth * m_arrKnownNames[i].GetLength();
}

BOOL CDlgVoipAppList::OnInitDialog() {
    CMessageDlg::OnInitDialog();
    InitKnownApps();
    CRect client;
    GetClientRect(&client);
    const int W = client.Width();
    const bool styled = m_nSkinStyle == kMessageSkinSorva || m_nSkinStyle == kMessageSkinTrusk;

    const int labels = int(m_arrKnownNames.GetSize() < kMaxLabels ? m_arrKnownNames.GetSize() : kMaxLabels);
    for (int i = 0; i < labels; ++i) {
        CxSkinButton *label = new CxSkinButton;
        const CRect rect(26, 50 + 18 * i, 26 + m_nLabelWidth[i], 65 + 18 * i);
        label->Create(m_arrKnownNames[i], WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, rect, this, IDC_VOIP_LABEL_FIRST + i);
        label->SetImageFiles("", "NULL", "NULL", "NULL", "", "", 0, 0, 0);
        label->UpdateBgDC(GetSkinDC(), 0, 0);
        label->m_crText = kLabelText;
        label->m_nTextAlign = DT_LEFT;
    }

    const int top = 50 + 18 * labels;
    const CRect listRect = styled ? CRect(23, top, W - 23, 183) : CRect(25, top, W - 25, 155);
    m_list.Create(kListStyle, listRect, this, IDC_VOIP_LIST);
    m_list.InsertColumn(0, "", LVCFMT_LEFT, listRect.Width() / 2);

    CRect buttonRect = styled ? CRect(20, 190, 70, 206) : CRect(36, 175, 86, 191);
    const UINT ids[2] = {IDC_VOIP_ADD, IDC_VOIP_REMOVE};
    for (int i = 0; i < 2; ++i) {
        CxSkinButton *button = new CxSkinButton;
        button->Create(VoipListButtonTexts[i], WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, buttonRect, this, ids[i]);
        button->SetImageFiles("", ResolveSkinFile(theApp.m_strSkinRoot + "Melbrin\\btn1.png"),
                              ResolveSkinFile(theApp.m_strSkinRoot + "Melbrin\\btn2.png"), "NULL", "", "", 0, 0, 0);
        button->SetPowerImage(ResolveSkinFile(theApp.m_strSkinRoot + "Melbrin\\btn2.png"));
        button->UpdateBgDC(GetSkinDC(), 0, 0);
        button->m_crText = RGB(255, 255, 255);
        buttonRect.OffsetRect(kButtonGap, 0);
    }
    m_nControlCount = 2;

    FillList();
    return TRUE;
}

void CDlgVoipAppList::FillList() {
    m_arrPaths.RemoveAll();
    GetTarquelAppList(&m_arrPaths);
    for (INT_PTR i = 0; i < m_arrPaths.GetSize(); ++i) {
        CString shortName;
        if (!ParseShortName(m_arrPaths[i], &shortName)) {
            VtLogPrintf("ParseShortName fail, not add\n");
            break;
        }
        m_list.InsertItem(int(i), shortName);
    }
}

BOOL CDlgVoipAppList::IsInList(const CString &shortName) {
    const int count = m_list.GetItemCount();
    for (int i = 0; i < count; ++i)
        if (m_list.GetItemText(i, 0).CompareNoCase(shortName) == 0) return TRUE;
    return FALSE;
}

int CDlgVoipAppList::FindPathIndex(const CString &shortName) {
    for (INT_PTR i = 0; i < m_arrPaths.GetSize(); ++i) {
        CString name;
        if (ParseShortName(m_arrPaths[i], &name) && name.CompareNoCase(shortName) == 0) return int(i);
    }
    return -1;
}

void CDlgVoipAppList::OnAdd() {
    const int n = m_list.GetItemCount();
    const CString path = ChooseProgram();
    if (path.IsEmpty()) return;
    CString shortName;
    if (!ParseShortName(path, &shortName)) {
        VtLogPrintf("ParseShortName fail, not add\n");
        return;
    }
    if (IsInList(shortName)) {
        VtLogPrintf("match old application name , not add\n");
        return;
    }
    // A stored entry the list does not show (after one that is not a program file) keeps its
    // number: the new program takes the first free one.
    const int position = GetFreeTarquelAppPosition();
    if (position <= 0) return;
    m_arrPaths.Add(path);
    m_list.InsertItem(n, shortName);
    AddTarquelApp(path, position);
    m_bAdded = TRUE;
}

int CDlgVoipAppList::SelectedItem() const {
    // The mark outlives a click on the empty part of the list, which clears the selection.
    const int item = m_list.GetSelectionMark();
    if (item < 0 || item >= m_list.GetItemCount()) return -1;
    return (m_list.GetItemState(item, LVIS_SELECTED) & LVIS_SELECTED) ? item : -1;
}

void CDlgVoipAppList::OnRemove() {
    const int item = SelectedItem();
    if (item < 0) return;
    const CString text = m_list.GetItemText(item, 0);
    m_list.DeleteItem(item);
    const int index = FindPathIndex(text);
    if (index >= 0) m_arrPaths.RemoveAt(index);
    SaveTarquelAppList(&m_arrPaths);
}

void CDlgVoipAppList::OnKnownAppLabel(UINT) {}

void CDlgVoipAppList::OnListDblClk(NMHDR *, LRESULT *pResult) {
    *pResult = 0;
    const int item = SelectedItem();
    if (item < 0) return;
    const int index = FindPathIndex(m_list.GetItemText(item, 0));
    if (index < 0) return;
    const CString path = m_arrPaths[index];
    CString question;
    question.Format("Run %s?", (LPCSTR)path);
    if (::MessageBoxA(m_hWnd, question, theApp.GetProductTitle(), MB_YESNO) != IDYES) return;
    // The path is the program itself, never a command line to be split at its spaces.
    STARTUPINFOA startup;
    memset(&startup, 0, sizeof startup);
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_SHOW;
    PROCESS_INFORMATION info;
    memset(&info, 0, sizeof info);
    if (!CreateProcessA(path, NULL, NULL, NULL, FALSE, 0, NULL, NULL, &startup, &info)) return;
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
}

void CDlgVoipAppList::OnDestroy() {
    CMessageDlg::OnDestroy();
    const int ids[] = {IDC_VOIP_ADD, IDC_VOIP_REMOVE};
    for (int id : ids) {
        if (CWnd *control = CWnd::FromHandlePermanent(::GetDlgItem(m_hWnd, id))) {
            control->DestroyWindow();
            delete control;
        }
    }
    for (INT_PTR i = 0; i < m_arrKnownNames.GetSize() && i < kMaxLabels; ++i) {
        if (CWnd *label = CWnd::FromHandlePermanent(::GetDlgItem(m_hWnd, IDC_VOIP_LABEL_FIRST + int(i)))) {
            label->DestroyWindow();
            delete label;
        }
    }
}

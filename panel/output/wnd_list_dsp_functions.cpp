#include "wnd_list_dsp_functions.h"

#include <gdiplus.h>

#include "board_identification.h"
#include "dev_event_instance.h"
#include "dsp_func_sdk.h"
#include "platform_probes.h"
#include "vt_log.h"
#include "x_skin_button.h"

namespace {

const int kRowHeight = 16;
const int kListWidth = 200;
const int kListHeight = 64;
const int kListLeft = 20;
const Gdiplus::ARGB kRowAreaColour = 0xFF0F0F0F;

// The switchable functions, in the order the rows are offered.
const int kSwitchable[] = {kDspFuncShifter, kDspFuncProLogicIIx, kDspFuncDtsNeo, kDspFuncDolbyHeadphone,
                           kDspFuncDolbyVirtualSpeaker};
const int kSwitchableCount = int(sizeof kSwitchable / sizeof kSwitchable[0]);

int FacadeNumber(int id) {
    switch (id) {
    case kDspFuncShifter: return kFacadeShifter;
    case kDspFuncProLogicIIx: return kFacadeProLogicIIx;
    case kDspFuncDtsNeo: return kFacadeDtsNeo;
    case kDspFuncDolbyHeadphone: return kFacadeDolbyHeadphone;
    case kDspFuncDolbyVirtualSpeaker: return kFacadeDolbyVirtualSpeaker;
    default: return 0;
    }
}

// The facade's plain switch of a function, without interlocks.
typedef BOOL (*SwitchAccessor)(BOOL, int *);
SwitchAccessor SwitchOf(int id) {
    switch (id) {
    case kDspFuncShifter: return &CDSPFuncSDK::SetShifterState;
    case kDspFuncProLogicIIx: return &CDSPFuncSDK::SetPrologicIIxState;
    case kDspFuncDtsNeo: return &CDSPFuncSDK::SetDTSNeoState;
    case kDspFuncDolbyHeadphone: return &CDSPFuncSDK::SetDolbyHeadphoneState;
    case kDspFuncDolbyVirtualSpeaker: return &CDSPFuncSDK::SetDolbyVirtualSpeakerState;
    default: return NULL;
    }
}

BOOL IsBoardWithoutStereoDsp() {
    const int board = GetPCIDeviceType();
    return board == kBoardM3 || board == kBoardM3R;
}

// Switches a function off when it reads on.
BOOL SwitchOffWhenOn(SwitchAccessor access) {
    int on = 0;
    if (!access(FALSE, &on) || !on) return FALSE;
    int off = 0;
    access(TRUE, &off);
    return TRUE;
}

}  // namespace

BEGIN_MESSAGE_MAP(CWndListDspFunctions, CBaseWnd)
    ON_WM_CREATE()
    ON_WM_DESTROY()
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONUP()
END_MESSAGE_MAP()

CWndListDspFunctions::CWndListDspFunctions()
    : m_nCountRow(0),
      m_nCurFuncId(-1),
      m_pBtnSpeakerTest(NULL),
      m_pStatusLists(NULL),
      m_nStatusListCount(0),
      m_pCurStatusList(NULL),
      m_nSelectChannel(-1),
      m_nAnalogOut(-1),
      m_bFrontPanel(FALSE),
      m_nFirstFpEntry(-1),
      m_bAdvanceIsFrontPanel(FALSE),
      m_nSpdifStatus(0),
      m_nFirstSpdifStatus(0),
      m_nSampleRate(0),
      m_nInputIndex(-1),
      m_bHdmiSupported(FALSE),
      m_bHdmiOn(0),
      m_bNo8Ch(FALSE),
      m_nFirstFpEntry2ch(-1),
      m_rcCreate(),
      m_pSubPanel(NULL),
      m_lfLabel(),
      m_hOldMemBitmap(NULL),
      m_nLabelOffset(0),
      m_yLines{-1, 0, 0, 0} {
    m_rcList.left = kListLeft;
    m_rcList.top = 0;
    m_rcList.right = kListLeft + kListWidth;
    m_rcList.bottom = kListHeight;
}

CWndListDspFunctions::~CWndListDspFunctions() {
    DeleteRows();
    delete m_pBtnSpeakerTest;
    m_pBtnSpeakerTest = NULL;
    delete m_pSubPanel;
    m_pSubPanel = NULL;
    delete[] m_pStatusLists;
    m_pStatusLists = NULL;
    m_pCurStatusList = NULL;
}


// ---- Choosing and building the rows ------------------------------------------------------------

void CWndListDspFunctions::RebuildRows() {
    if (IsVistaOrLater())
        BuildRowsFromUsability();
    else
        RefreshFuncUsableReferToOutput();
}

void CWndListDspFunctions::RebuildRowsAndNotify() {
    RebuildRows();
    CDevEventInstance::GetInstance()->NotifyDspSettingChanged(NULL, -1, CString());
}

void CWndListDspFunctions::BuildRowsFromUsability() {
    int ids[kSwitchableCount + 1];
    int count = 0;
    const BOOL stereoWithoutDsp = IsBoardWithoutStereoDsp() && !CDSPFuncSDK::IsSpdifEncodeOn();
    for (int i = 0; i < kSwitchableCount; ++i) {
        const int id = kSwitchable[i];
        BOOL usable = CDspFuncSupport::CheckFunctionUsable(FacadeNumber(id));
        if (stereoWithoutDsp) {
            const int index = CDspFuncSupport::getAnalogOutputIndex();
            if (index == 0 || index == 1) usable = FALSE;
        }
        if (usable && CanReadDspFunction(id)) ids[count++] = id;
    }
    ids[count++] = kDspFuncSpeakerTest;
    BuildRows(ids, count);
    CDevEventInstance::GetInstance()->NotifyChangeDspFunction();
}

void CWndListDspFunctions::RefreshFuncUsableReferToOutput() {
    int index = CDspFuncSupport::getAnalogOutputIndex();
    VtLogPrintf("CWndListDspFunctions::RefreshFuncUsableReferToOutput, channel current(%d)\n", index);
    if (CDSPFuncSDK::IsSpdifEncodeOn()) {
        VtLogPrintf("because spdif DDL or DTS on, analog out suppose to 6ch\n");
        index = 3;
    }
    static const int kHeadphone[] = {kDspFuncShifter, kDspFuncProLogicIIx, kDspFuncDtsNeo, kDspFuncDolbyHeadphone,
                                     kDspFuncSpeakerTest};
    static const int kTwoSpeakers[] = {kDspFuncShifter, kDspFuncDolbyVirtualSpeaker, kDspFuncSpeakerTest};
    static const int kMultichannel[] = {kDspFuncShifter, kDspFuncProLogicIIx, kDspFuncDtsNeo, kDspFuncSpeakerTest};
    static const int kSpeakerTestOnly[] = {kDspFuncSpeakerTest};
    const int *candidates = kSpeakerTestOnly;
    int candidateCount = 1;
    if (index == 0 && !IsBoardWithoutStereoDsp()) {
        candidates = kHeadphone;
        candidateCount = int(sizeof kHeadphone / sizeof kHeadphone[0]);
    } else if (index == 1 && !IsBoardWithoutStereoDsp()) {
        candidates = kTwoSpeakers;
        candidateCount = int(sizeof kTwoSpeakers / sizeof kTwoSpeakers[0]);
    } else if (index >= 2 && index <= 4) {
        candidates = kMultichannel;
        candidateCount = int(sizeof kMultichannel / sizeof kMultichannel[0]);
    }
    int ids[kSwitchableCount + 1];
    int count = 0;
    for (int i = 0; i < candidateCount; ++i)
        if (CanReadDspFunction(candidates[i])) ids[count++] = candidates[i];
    SwitchOffMissingFunctions(ids, count);
    BuildRows(ids, count);
}

void CWndListDspFunctions::SwitchOffMissingFunctions(const int *ids, int count) {
    for (int i = 0; i < kSwitchableCount; ++i) {
        BOOL listed = FALSE;
        for (int j = 0; j < count && !listed; ++j) listed = ids[j] == kSwitchable[i];
        if (listed) continue;
        int off = 0;
        SwitchOf(kSwitchable[i])(TRUE, &off);
    }
    CDevEventInstance::GetInstance()->NotifyChangeDspFunction();
}

void CWndListDspFunctions::BuildRows(const int *ids, int count) {
    DeleteRows();
    if (count == 0) {
        if (GetSafeHwnd()) Invalidate(TRUE);
        return;
    }
    m_nCountRow = count;
    for (int i = 0; i < count; ++i) {
        CRowDspFunc *row = new CRowDspFunc;
        const int top = int(m_rcList.top) + kRowHeight * i;
        const BOOL speakerTest = ids[i] == kDspFuncSpeakerTest;
        row->Init(this, m_rcList.left, top, m_rcList.right, top + kRowHeight, ids[i],
                  speakerTest ? kDspRowPlain : kDspRowCheckBox);
        m_pList_RowDspFunc.Add(row);
    }
    for (int i = 0; i < count; ++i) {
        CRowDspFunc *row = m_pList_RowDspFunc[i];
        int value = 0;
        const BOOL usable = AccessDspFunction(row->GetFuncId(), FALSE, &value);
        row->SetUsable(usable);
        if (!usable) row->SetSelected(FALSE);
        row->SetChecked(value);
        row->SetEnableState(row->GetFuncId() == kDspFuncSpeakerTest ? 0 : kDspRowEnabled);
    }
    const int current = FindRow(m_nCurFuncId);
    CRowDspFunc *selected = NULL;
    if (current >= 0 && m_pList_RowDspFunc[current]->IsUsable()) {
        selected = m_pList_RowDspFunc[current];
    } else {
        PostDspRefresh(kDspRefreshSelection, m_nCurFuncId);
        selected = m_pList_RowDspFunc[0];
    }
    selected->SetSelected(TRUE);
    m_nCurFuncId = selected->GetFuncId();
    InvalidateRows(FALSE);
}

void CWndListDspFunctions::DeleteRows() {
    for (INT_PTR i = 0; i < m_pList_RowDspFunc.GetSize(); ++i) delete m_pList_RowDspFunc[i];
    m_pList_RowDspFunc.RemoveAll();
    m_nCountRow = 0;
}

void CWndListDspFunctions::RefreshRows() {
    for (INT_PTR i = 0; i < m_pList_RowDspFunc.GetSize(); ++i) {
        CRowDspFunc *row = m_pList_RowDspFunc[i];
        int value = 0;
        const BOOL usable = AccessDspFunction(row->GetFuncId(), FALSE, &value);
        row->SetUsable(usable);
        row->SetChecked(value);
        if (row->GetFuncId() == kDspFuncShifter && !usable) PostDspRefresh(kDspRefreshFunctionState, kDspFuncShifter);
        if (row->IsSelected()) m_nCurFuncId = row->GetFuncId();
    }
    InvalidateRows(FALSE);
}

void CWndListDspFunctions::RefreshRowsAndNotify() {
    RefreshRows();
    PostDspRefresh(kDspRefreshFunctionState, m_nCurFuncId);
}

void CWndListDspFunctions::InvalidateRows(BOOL bErase) {
    VtLogPrintf("CWndListDspFunctions::InvalidateRows  :  m_pList_RowDspFunc.GetSize(%d), m_nCountRow(%d)\n",
                int(m_pList_RowDspFunc.GetSize()), m_nCountRow);
    if (!GetSafeHwnd()) return;
    InvalidateRect(&m_rcList, bErase);
    if (m_pList_RowDspFunc.GetSize() > 0) {
        const RECT last = m_pList_RowDspFunc[m_pList_RowDspFunc.GetSize() - 1]->GetRowRect();
        InvalidateRect(&last, bErase);
    }
}

int CWndListDspFunctions::FindRow(int id) const {
    for (INT_PTR i = 0; i < m_pList_RowDspFunc.GetSize(); ++i)
        if (m_pList_RowDspFunc[i]->GetFuncId() == id) return int(i);
    return -1;
}

CRowDspFunc *CWndListDspFunctions::GetRow(int index) const {
    return index >= 0 && index < m_pList_RowDspFunc.GetSize() ? m_pList_RowDspFunc[index] : NULL;
}

void CWndListDspFunctions::SelectFirstRow() {
    if (m_pList_RowDspFunc.GetSize() == 0) return;
    CRowDspFunc *first = m_pList_RowDspFunc[0];
    first->SetSelected(TRUE);
    m_nCurFuncId = first->GetFuncId();
    InvalidateRows(FALSE);
}

BOOL CWndListDspFunctions::IsSpeakerTestSelected() const {
    const int index = FindRow(kDspFuncSpeakerTest);
    return index >= 0 && m_pList_RowDspFunc[index]->IsSelected();
}

void CWndListDspFunctions::PostDspRefresh(WPARAM kind, LPARAM id) {
    CWnd *parent = GetSafeHwnd() ? GetParent() : NULL;
    if (parent) parent->PostMessage(UsrMsg_DspRefresh, kind, id);
}

// ---- Interlocks --------------------------------------------------------------------------------

BOOL CWndListDspFunctions::CanReadDspFunction(int id) {
    if (id == kDspFuncSpeakerTest) return TRUE;
    SwitchAccessor access = SwitchOf(id);
    int value = 0;
    return access && access(FALSE, &value);
}

BOOL CWndListDspFunctions::AccessDspFunction(int id, BOOL bSet, int *value) {
    BOOL result = FALSE;
    const BOOL switchingOn = bSet && *value != 0;
    switch (id) {
    case kDspFuncDolbyHeadphone:
        result = CDSPFuncSDK::SetDolbyHeadphoneState(bSet, value);
        if (result && switchingOn) {
            int pl2 = 0, neo = 0;
            CDSPFuncSDK::SetPrologicIIxState(FALSE, &pl2);
            CDSPFuncSDK::SetDTSNeoState(FALSE, &neo);
            if (pl2 && neo) {
                int off = 0;
                CDSPFuncSDK::SetDTSNeoState(TRUE, &off);
            }
        }
        break;
    case kDspFuncDolbyVirtualSpeaker:
        result = CDSPFuncSDK::SetDolbyVirtualSpeakerState(bSet, value);
        // On two speakers the virtual speaker carries Pro Logic IIx with it, a plain read included.
        if (result && getCurrentOutputType() == kOutputTwoSpeakers) {
            int channels = 0;
            const BOOL stereoEndpoint =
                !IsVistaOrLater() || (CDSPFuncSDK::s_VistaSetSpeakerChannel(FALSE, &channels) && channels == 2);
            if (stereoEndpoint) {
                int pl2 = *value;
                CDSPFuncSDK::SetPrologicIIxState(TRUE, &pl2);
            }
        }
        break;
    case kDspFuncShifter:
        if (CDspFuncSupport::IsVirtualSurroundOn()) {
            result = CDSPFuncSDK::SetShifterState(bSet, value);
        } else if (SwitchOffWhenOn(&CDSPFuncSDK::SetShifterState)) {
            *value = 0;
        }
        break;
    case kDspFuncProLogicIIx:
        if (!CDspFuncSupport::IsVirtualSurroundOrShifterOn()) {
            if (SwitchOffWhenOn(&CDSPFuncSDK::SetPrologicIIxState)) *value = 0;
            break;
        }
        result = CDSPFuncSDK::SetPrologicIIxState(bSet, value);
        if (result && switchingOn) SwitchOffWhenOn(&CDSPFuncSDK::SetDTSNeoState);
        break;
    case kDspFuncDtsNeo:
        if (!CDspFuncSupport::IsVirtualSurroundOrShifterOn()) {
            *value = 0;
            int off = 0;
            CDSPFuncSDK::SetDTSNeoState(TRUE, &off);
            break;
        }
        result = CDSPFuncSDK::SetDTSNeoState(bSet, value);
        if (result && switchingOn) SwitchOffWhenOn(&CDSPFuncSDK::SetPrologicIIxState);
        break;
    case kDspFuncSpeakerTest:
        *value = 0;
        result = TRUE;
        break;
    default:
        *value = 0;
        break;
    }
    return result;
}

// ---- Clicks ------------------------------------------------------------------------------------

BOOL CWndListDspFunctions::CheckUpmixRows() {
    if (CDspFuncSupport::IsVirtualSurroundOrShifterOn()) return FALSE;
    if (m_nCurFuncId != kDspFuncProLogicIIx && m_nCurFuncId != kDspFuncDtsNeo) return FALSE;
    const int index = FindRow(m_nCurFuncId);
    if (index < 0 || !m_pList_RowDspFunc[index]->IsSelected()) return FALSE;
    m_pList_RowDspFunc[index]->SetSelected(FALSE);
    InvalidateRows(FALSE);
    SelectFirstRow();
    return TRUE;
}

void CWndListDspFunctions::OnRowClicked(int id, LPARAM lParam) {
    const int index = FindRow(id);
    if (index < 0) return;
    CRowDspFunc *row = m_pList_RowDspFunc[index];
    const int old = m_nCurFuncId;
    BOOL changed = FALSE;
    BOOL selectionMoved = FALSE;

    if (lParam == 1 || (lParam == 0 && !row->IsChecked())) {
        if (id != old) {
            const int oldIndex = FindRow(old);
            if (oldIndex >= 0) m_pList_RowDspFunc[oldIndex]->SetSelected(FALSE);
            row->SetSelected(TRUE);
            m_nCurFuncId = id;
            InvalidateRows(FALSE);
            selectionMoved = TRUE;
            changed = TRUE;
        }
    }

    if (id != kDspFuncSpeakerTest && (lParam == 0 || !selectionMoved)) {
        int value = !row->IsChecked();
        if (AccessDspFunction(id, TRUE, &value)) {
            row->SetChecked(value);
            CDevEventInstance::GetInstance()->NotifyDspSettingChanged(NULL, -1, CString());
            RefreshRows();
            changed = TRUE;
        }
    }

    if (CheckUpmixRows()) {
        selectionMoved = TRUE;
        changed = TRUE;
    }
    if (changed) PostDspRefresh(selectionMoved ? kDspRefreshSelection : kDspRefreshFunctionState, id);
    CDevEventInstance::GetInstance()->NotifyChangeDspFunction();
}

void CWndListDspFunctions::UpdateSpeakerTestButton() {
    if (m_pBtnSpeakerTest && m_pBtnSpeakerTest->GetSafeHwnd()) m_pBtnSpeakerTest->SetChecked(IsSpeakerTestSelected());
}

void CWndListDspFunctions::OnSpeakerTestButton() {
    const BOOL testSelected = IsSpeakerTestSelected();
    if (m_pBtnSpeakerTest && m_pBtnSpeakerTest->GetSafeHwnd()) m_pBtnSpeakerTest->SetChecked(!testSelected);
    if (testSelected) {
        if (m_pList_RowDspFunc.GetSize() > 0) OnRowClicked(m_pList_RowDspFunc[0]->GetFuncId(), 1);
    } else {
        OnRowClicked(kDspFuncSpeakerTest, 1);
    }
}

LRESULT CWndListDspFunctions::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == UsrMsg_RowClick) {
        switch (int(wParam)) {
        case kDspFuncDolbyHeadphone:
        case kDspFuncDolbyVirtualSpeaker:
        case kDspFuncShifter:
        case kDspFuncProLogicIIx:
        case kDspFuncDtsNeo:
        case kDspFuncSpeakerTest:
            OnRowClicked(int(wParam), lParam != 0);
            UpdateSpeakerTestButton();
            break;
        default: break;
        }
    }
    return CBaseWnd::WindowProc(message, wParam, lParam);
}

void CWndListDspFunctions::OnLButtonDown(UINT nFlags, CPoint point) {
    for (INT_PTR i = 0; i < m_pList_RowDspFunc.GetSize(); ++i) {
        if (m_pList_RowDspFunc[i]->OnLButtonDown(nFlags, point.x, point.y)) {
            SetCapture();
            break;
        }
    }
    CBaseWnd::OnLButtonDown(nFlags, point);
}

void CWndListDspFunctions::OnLButtonUp(UINT nFlags, CPoint point) {
    if (GetCapture() == this) ReleaseCapture();
    CBaseWnd::OnLButtonUp(nFlags, point);
}

// ---- Painting ----------------------------------------------------------------------------------

void CWndListDspFunctions::DrawRows(CDC *pDC) {
    // The last row is the invisible speaker-test row: the dark area ends above it.
    RECT area = m_rcList;
    if (m_pList_RowDspFunc.GetSize() > 1) area.bottom = m_pList_RowDspFunc[m_pList_RowDspFunc.GetSize() - 2]->GetRowRect().bottom;
    {
        Gdiplus::Graphics graphics(pDC->GetSafeHdc());
        Gdiplus::SolidBrush brush{Gdiplus::Color(kRowAreaColour)};
        graphics.FillRectangle(&brush, int(area.left), int(area.top), int(area.right - area.left),
                               int(area.bottom - area.top));
    }
    for (INT_PTR i = 0; i < m_pList_RowDspFunc.GetSize(); ++i) m_pList_RowDspFunc[i]->Draw(pDC);
}

// ---- Remembered switches -----------------------------------------------------------------------

int CWndListDspFunctions::getCurrentOutputType() {
    int type = kOutputIllegal;
    switch (CDSPFuncSDK::GetSpdifStatus()) {
    case 16: type = kOutputSpdifDdl; break;
    case 32: type = kOutputSpdifDts; break;
    default: type = OutputTypeFromAnalogIndex(CDspFuncSupport::getAnalogOutputIndex()); break;
    }
    VtLogPrintf("getCurrentOutputType() --  current output is (%4x), 0x100-HP ~ 0x104-8ch, 0x200-DDL,0x201-DTS,0x20-Ileagal \n",
                type);
    return type;
}

void CWndListDspFunctions::CreateStatusLists() {
    if (m_pStatusLists) return;
    static const int kTypes[] = {kOutputHeadphone,     kOutputTwoSpeakers, kOutputFourSpeakers, kOutputSixSpeakers,
                                 kOutputEightSpeakers, kOutputSpdifDdl,    kOutputSpdifDts};
    m_nStatusListCount = IsVistaOrLater() ? CDSPFuncSDK::GetSpeakerChannelTableSize() : 1;
    m_pStatusLists = new COutputDspStatusList[m_nStatusListCount];
    for (int list = 0; list < m_nStatusListCount; ++list) {
        for (int type : kTypes) {
            COutputDspStatus *status = new COutputDspStatus(type);
            status->readStatusFromDriver();
            if (!m_pStatusLists[list].AddOrReplace(status)) delete status;
        }
    }
}

COutputDspStatusList *CWndListDspFunctions::GetStatusList() {
    if (!m_pStatusLists) CreateStatusLists();
    int index = 0;
    if (IsVistaOrLater()) {
        index = CDSPFuncSDK::GetSpeakerChannelIndex();
        // A channel count outside the table keeps the list in use, or the first one before any.
        if (index < 0 || index >= m_nStatusListCount) {
            if (!m_pCurStatusList) m_pCurStatusList = &m_pStatusLists[0];
            return m_pCurStatusList;
        }
    }
    m_pCurStatusList = &m_pStatusLists[index];
    return m_pCurStatusList;
}

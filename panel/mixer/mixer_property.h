// The advanced-settings dialogs of a recording column: the further on/off switches of a Windows
// mixer line (before Vista) or of a capture endpoint (Vista and later), one check box each, or a
// pair of radio buttons choosing the front or the rear microphone on the boards that have both.
// Every click writes its switch at once.
#pragma once
#include <afxwin.h>

#include <mmsystem.h>

#include "dev_event_notify.h"
#include "message_dlg.h"

// Ids of the switch controls: base + switch index. The "Microphone" radio of a front-microphone
// pair is base + 8 for switch 0; a pair on a later switch takes kMicRadioBase + index, outside
// the switch ids.
const UINT kMixerPropertyIdBase = 2620;
const UINT kVistaUnitIdBase = 3000;
const UINT kMicRadioOffset = 8;
const UINT kMixerPropertyMicRadioBase = 2700;
const UINT kVistaUnitMicRadioBase = 3100;

class CMixerProperty : public CMessageDlg {
public:
    CMixerProperty();
    ~CMixerProperty() override;

    DWORD m_dwDestinationType;
    DWORD m_dwLineId;
    DWORD m_dwComponentType;
    char m_szMixerName[260];
    DWORD m_dwControl;
    CFont m_font;

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    afx_msg void OnDestroy();
    afx_msg HBRUSH OnCtlColor(CDC *pDC, CWnd *pWnd, UINT nCtlColor);
    DECLARE_MESSAGE_MAP()

private:
    void CreateAdvanceControl(HMIXER mixer);
    // Gets or sets control n of the line (one channel, 4 bytes), opening and closing the mixer.
    BOOL AccessControl(BOOL set, DWORD n, LONG *value);
    static BOOL ReadLineControls(HMIXER mixer, DWORD destinationType, DWORD lineId, MIXERLINEA *line,
                                 MIXERCONTROLA *controls, DWORD max);
    static BOOL ControlValue(HMIXER mixer, const MIXERCONTROLA &control, BOOL set, LONG *value);
    UINT MicRadioId(DWORD n) const;
    // The switch whose "Microphone" radio has that id; -1 for none.
    int SwitchOfMicRadio(UINT id) const;

    CPtrArray m_arrControls;
    int m_nRadioSwitch[16];
    int m_nRadioCount;
};

class CMixerPropertyVistaUnit : public CMessageDlg, public CDevEventNotify {
public:
    static constexpr int kMaxUnits = 10;

    CMixerPropertyVistaUnit();
    ~CMixerPropertyVistaUnit() override;

    int OnCallbackVistaMixer(int message, int word1, int word2, int word3, int word4) override;

    DWORD m_dwControl;
    DWORD m_hEndpoint;
    UINT m_nControlIds[kMaxUnits];
    CFont m_font;

protected:
    BOOL OnInitDialog() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    afx_msg void OnDestroy();
    afx_msg HBRUSH OnCtlColor(CDC *pDC, CWnd *pWnd, UINT nCtlColor);
    DECLARE_MESSAGE_MAP()

private:
    void RefreshUnitStates();
    UINT MicRadioId(DWORD n) const;
    int SwitchOfMicRadio(UINT id) const;

    CPtrArray m_arrControls;
    BOOL m_bFrontMic[kMaxUnits];
};

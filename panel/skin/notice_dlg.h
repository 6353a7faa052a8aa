// Message boxes that tell the user about a side effect of a setting and offer "do not remind me
// again", kept in the settings file: the fixed notices, and the choice of karaoke recording
// source (microphone or stereo mix), which is remembered too.
#pragma once
#include <afxwin.h>

#include "message_dlg.h"

// The notices (NoticeKind).
enum {
    kNoticeAec = 0,
    kNoticeMicArray = 1,
    kNoticeKaraokeMic = 2,
    kNoticeLocalTarquel = 3,
    kNoticeAppListWarn = 4,
    kNoticeHdmiAttached = 5,
    kNoticeHdmiStreamingToSoundCard = 6,
    kNoticeHdmiStreaming = 7,
};
// The karaoke recording sources (KaraokeSourceId).
enum { kKaraokeSourceMic = 2001, kKaraokeSourceStereoMix = 2002 };
#define IDC_NOTICE_REMIND 1000
#define IDC_CHOOSE_REMIND 2000

// A decimal value of the settings file; FALSE, and *pValue untouched, when it reads empty.
BOOL ReadNoticeSetting(LPCSTR section, LPCSTR key, LPCSTR defaultText, LPCSTR file, int *pValue);
BOOL WriteNoticeSetting(LPCSTR section, LPCSTR key, LPCSTR file, int value);

class CNoticeDlg : public CMessageDlg {
public:
    CNoticeDlg(int kind, CWnd *pParent = NULL);

    // Whether a page shows the notice: non-zero unless the user asked not to be reminded.
    static int GetShowAecNotice();
    static int GetShowMicArrayNotice();
    static int GetShowMicNotice();
    static int GetShowLocalTarquelNotice();
    static int GetShowAppListWarnNotice();
    static int GetShowHdmiAttachedNotice();
    static CString GetHdmiWarningTitle();

    void SaveShowFlag(int value);

    int m_nKind;
    int m_nControlCount;
    CFont m_fontCheck;

protected:
    BOOL OnInitDialog() override;
    void OnCancel() override;
    DECLARE_MESSAGE_MAP()
    afx_msg void OnRemindClicked();
    afx_msg void OnDestroy();
};

class CNoticeDlgChooseMicStereo : public CMessageDlg {
public:
    explicit CNoticeDlgChooseMicStereo(CWnd *pParent = NULL);

    static int GetShowNotice();
    static void SaveShowNotice(int value);
    // The remembered source: the microphone unless the stereo mix was chosen.
    static int GetChosenSource();
    static void SaveChosenSource(int source);

    int m_nControlCount;
    int m_nChosenSource;

protected:
    BOOL OnInitDialog() override;
    void OnCancel() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    DECLARE_MESSAGE_MAP()
    afx_msg void OnRemindClicked();
    afx_msg void OnDestroy();

private:
    void CheckSource(int source);
};

// The headphone-room and virtual-speaker control set: with headphones the three headphone rooms,
// with two speakers the two virtual-speaker modes, a picture of the chosen one (grey while the
// feature is off) and a title under it. Not a window: its buttons are children of the main
// settings page, which hands their commands back here and broadcasts the change.
#pragma once
#include <afxwin.h>
#include <gdiplus.h>

#include "x_skin_button.h"

enum {
    IDC_DH_ROOM_1 = 2481,
    IDC_DH_ROOM_2 = 2482,
    IDC_DH_ROOM_3 = 2483,
    IDC_DVS_MODE_1 = 2486,
    IDC_DVS_MODE_2 = 2487,
};

// What the set offers for each kind: 0 headphone rooms, 1 virtual-speaker modes.
struct HeadphoneRoomTables {
    int count;
    const UINT *commands;
    const int *values;
    const char *const *keys;
    const char *const *pictures;
    static const HeadphoneRoomTables &Of(int kind);
};

class CCtrlSetDolbyRoom {
public:
    CCtrlSetDolbyRoom();
    virtual ~CCtrlSetDolbyRoom();

    void Create(RECT rect, CWnd *pPage, CDC *pBackBuffer);
    void Show(BOOL bVisible);
    void Refresh();
    BOOL OnCommand(UINT id);
    void Draw(CDC *pDC);

    BOOL IsShown() const { return m_bShown; }
    int GetKind() const { return m_nKind; }
    RECT GetRect() const { return m_rcSet; }
    CString GetTitle() const { return m_strTitle; }

private:
    // 0 headphones, 1 two speakers, 2 neither (or unreadable).
    int ReadSpeakerKind();
    // The kind's switch; FALSE when off or unreadable.
    BOOL ReadSwitch();
    // The current value's index in the kind's table, -1 when the read fails.
    int AccessValue();
    BOOL WriteValue(int value);
    CxSkinButton *Button(int kind, int index);
    Gdiplus::Bitmap *GetRoomImage(int index);
    void DrawTitle(Gdiplus::Graphics *pGraphics, HDC hdc, BOOL bOn, int index);
    void InvalidateSet();

    CWnd *m_pPage;
    CDC *m_pBackBuffer;
    BOOL m_bShown;
    RECT m_rcSet;
    CString m_strTitle;
    CxSkinButton m_btnRoom[3];
    CxSkinButton m_btnMode[2];
    Gdiplus::Bitmap *m_pRoomImage[3];
    Gdiplus::Bitmap *m_pModeImage[2];
    int m_nKind;
    // The value's place in the kind's table as last read; -1 when the read failed.
    int m_nIndex;
};

// The top view of the listening room on the main settings page. In shifter mode the user drags
// the eight virtual speakers and the listener's head, turns the layout, resets it and steps every
// speaker closer or farther; each position goes to the driver at once as normalised coordinates
// (x to the right, z to the front, listener at the origin). In the upmix-pad modes the room only
// shows the Pro Logic IIx or DTS Neo pad.
#pragma once
#include <afxwin.h>
#include <gdiplus.h>

#include "dsp_function_id.h"
#include "shifter_drawables.h"

class CShifterRoom {
public:
    enum { MODE_SHIFTER = 1, MODE_PROLOGIC = 2, MODE_NEO = 3 };
    enum { HEAD_INDEX = 77, ALL_SPEAKERS = 8 };

    CShifterRoom();
    virtual ~CShifterRoom();

    BOOL Init(CWnd *page, RECT rect);
    void Show(BOOL visible, int mode);
    void Paint(CDC *dc);
    void Repaint();
    void Reload(BOOL withPositions);
    void RepaintMask();
    void Reset();
    void StepLevel(BOOL closer);
    // 0 left (counter-clockwise), 1 right.
    void Rotate(int direction);
    BOOL OnLButtonDown(POINT point);
    BOOL OnMouseMove(POINT point);
    BOOL OnLButtonUp(POINT point);
    // UsrMsg_DspRefresh (kDspRefreshLevels, index; 8 for all) to the page, and with broadcast a DSP
    // setting change to every listener.
    void NotifyMoved(int index, BOOL broadcast);

    // The page's switches.
    void SetCircleMode(BOOL on) { m_bCircleMode = on; }
    BOOL IsCircleMode() const { return m_bCircleMode; }
    void SetRotating(BOOL on) { m_bRotating = on; }
    BOOL IsRotating() const { return m_bRotating; }
    BOOL IsVisible() const { return m_bVisible; }
    int GetMode() const { return m_nMode; }
    RECT GetRect() const { return m_rcRoom; }
    RECT GetInnerRect() const { return m_rcInner; }
    RECT GetRingRect() const { return m_rcRing; }
    // Where an object is drawn, in page coordinates (index 0-7 or 77; base markers with base).
    POINT GetObjectCenter(int index, BOOL base = FALSE) const;
    int GetObjectState(int index) const;
    const CShifterHead *GetHead() const { return m_pHead; }

    POINT RoomToScreen(float x, float z) const;
    void ScreenToRoom(int px, int py, float *x, float *z) const;
    static int MapIndex(int index) { return index; }
    // Default (x, z) of speaker i on the ring.
    static void DefaultPosition(int index, float *x, float *z);

    static const float kRingRadius;

protected:
    void ApplyDefaults(BOOL writeDriver, BOOL placeBases);
    void LoadPositions();
    void UpdateStates();
    void UpdateMask();
    void CreateObjects();
    void UpdateRingRect();
    void Render();
    void DrawRing(Gdiplus::Graphics *graphics);
    void DrawTitle(Gdiplus::Graphics *graphics);
    BOOL moveSpeaker(int index, int px, int py);
    void RotateBy(float angle);
    BOOL DoStepSpeakerVolume(BOOL closer);
    CBaseObj *ObjectOf(int index) const;
    void ReleaseObjects();

    CDC m_dc;
    CBitmap m_bitmap;
    HGDIOBJ m_hOldBitmap;
    CString m_strModeTitle;
    CWnd *m_pPage;
    int m_nMode;
    CShifterSkin m_skin;
    BOOL m_bVisible;
    RECT m_rcRoom;
    RECT m_rcInner;
    RECT m_rcRing;
    CShifterHead *m_pHead;
    CShifterSpeaker *m_pBases[8];
    CShifterSpeaker *m_pSpeakers[8];
    CBaseObj *m_pDragged;
    BOOL m_bCircleMode;
    int m_nDraggedIndex;
    BOOL m_bRotating;
    float m_fRingRadius;
    int m_nInnerWidth;
};

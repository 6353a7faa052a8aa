#include "shifter_room.h"

#include <algorithm>
#include <cmath>

#include "dev_event_instance.h"
#include "dsp_func_sdk.h"
#include "tonvale_app.h"
#include "vt_log.h"

const float CShifterRoom::kRingRadius = 0.4286f;

namespace {

const float kFiveDegrees = 0.08726646f;
const float kCloserFactor = 0.9440642f;  // -0.5 dB
const float kFartherFactor = 1.05925f;   // +0.5 dB
const float kMinSquareRadius = 0.066f;
const double kMaxLevel = 6.5;  // dB: a speaker this loud moves no closer

// Unit direction of each default speaker on the ring, x then z.
const float kDefaultDirections[8][2] = {{-0.707f, 0.707f},  {0.707f, 0.707f},   {0.0f, 1.0f},
                                        {1.0f, 0.0f},       {-0.707f, -0.707f}, {0.707f, -0.707f},
                                        {-0.259f, -0.966f}, {0.259f, -0.966f}};

float ClampUnit(float v) { return std::clamp(v, -1.0f, 1.0f); }

}  // namespace

CShifterRoom::CShifterRoom()
    : m_hOldBitmap(NULL),
      m_pPage(NULL),
      m_nMode(MODE_SHIFTER),
      m_bVisible(FALSE),
      m_rcRoom(),
      m_rcInner(),
      m_rcRing(),
      m_pHead(NULL),
      m_pDragged(NULL),
      m_bCircleMode(FALSE),
      m_nDraggedIndex(0),
      m_bRotating(FALSE),
      m_fRingRadius(kRingRadius),
      m_nInnerWidth(0) {
    for (int i = 0; i < 8; ++i) m_pBases[i] = m_pSpeakers[i] = NULL;
}

CShifterRoom::~CShifterRoom() {
    ReleaseObjects();
    m_skin.Release();
    if (m_dc.GetSafeHdc()) {
        ::SelectObject(m_dc.GetSafeHdc(), m_hOldBitmap);
        m_dc.DeleteDC();
    }
    m_bitmap.DeleteObject();
}

void CShifterRoom::ReleaseObjects() {
    delete m_pHead;
    m_pHead = NULL;
    for (int i = 0; i < 8; ++i) {
        delete m_pBases[i];
        delete m_pSpeakers[i];
        m_pBases[i] = m_pSpeakers[i] = NULL;
    }
    m_pDragged = NULL;
}

void CShifterRoom::DefaultPosition(int index, float *x, float *z) {
    *x = kDefaultDirections[index][0] * kRingRadius;
    *z = kDefaultDirections[index][1] * kRingRadius;
}

BOOL CShifterRoom::Init(CWnd *page, RECT rect) {
    m_pPage = page;
    m_rcRoom.left = rect.left;
    m_rcRoom.top = rect.top;
    m_skin.Load();
    const int w = m_skin.m_pBackground ? int(m_skin.m_pBackground->GetWidth() * theApp.m_dScaleX) : 0;
    const int h = m_skin.m_pBackground ? int(m_skin.m_pBackground->GetHeight() * theApp.m_dScaleY) : 0;
    m_rcRoom.right = m_rcRoom.left + w;
    m_rcRoom.bottom = m_rcRoom.top + h;
    m_rcInner = {16, 16, w - 16, h - 16};
    m_nInnerWidth = m_rcInner.right - m_rcInner.left;

    // The room's own image starts as a copy of the page.
    CRect client(0, 0, 0, 0);
    if (page && page->GetSafeHwnd()) page->GetClientRect(&client);
    const int cw = std::max(client.Width(), int(m_rcRoom.right)), ch = std::max(client.Height(), int(m_rcRoom.bottom));
    HWND hwnd = page ? page->GetSafeHwnd() : NULL;
    HDC windowDc = ::GetDC(hwnd);
    m_dc.CreateCompatibleDC(CDC::FromHandle(windowDc));
    m_bitmap.CreateCompatibleBitmap(CDC::FromHandle(windowDc), cw, ch);
    m_hOldBitmap = ::SelectObject(m_dc.GetSafeHdc(), m_bitmap.GetSafeHandle());
    ::BitBlt(m_dc.GetSafeHdc(), 0, 0, cw, ch, windowDc, 0, 0, SRCCOPY);
    ::ReleaseDC(hwnd, windowDc);

    UpdateRingRect();
    CreateObjects();
    ApplyDefaults(FALSE, TRUE);
    return TRUE;
}

void CShifterRoom::CreateObjects() {
    ReleaseObjects();
    m_pHead = new CShifterHead;
    m_pHead->Init(-1, -1);
    for (int i = 0; i < 8; ++i) {
        m_pSpeakers[i] = new CShifterSpeaker;
        m_pSpeakers[i]->Init(i, 0, -1, -1);
        m_pBases[i] = new CShifterSpeaker;
        m_pBases[i]->Init(i, 1, -1, -1);
    }
}

POINT CShifterRoom::RoomToScreen(float x, float z) const {
    const int ccx = (m_rcInner.left + m_rcInner.right) / 2, ccy = (m_rcInner.top + m_rcInner.bottom) / 2;
    const double r = std::sqrt(double(x) * x + double(z) * z);
    double e = 2.0 - std::sqrt(r);
    if (e < 1.0) e = 1.0;
    const double R = m_nInnerWidth;
    POINT p;
    p.x = int(x * e * R / 2 + ccx + 0.5);
    p.y = int(-z * e * R / 2 + ccy + 0.5);
    return p;
}

void CShifterRoom::ScreenToRoom(int px, int py, float *x, float *z) const {
    const int cx = (m_rcInner.left + m_rcInner.right) / 2, cy = (m_rcInner.top + m_rcInner.bottom) / 2;
    const double R = m_nInnerWidth > 0 ? m_nInnerWidth : 1;
    const double p = (px - cx) * 2.0 / R, q = (py - cy) * 2.0 / R;
    double e = 2.0 - std::pow(p * p + q * q, 0.25);
    if (e < 1.0) e = 1.0;
    *x = float(p / e);
    *z = float(-q / e);
}

void CShifterRoom::ApplyDefaults(BOOL writeDriver, BOOL placeBases) {
    if (writeDriver) {
        float x = 0, y = 0, z = 0;
        if (CDSPFuncSDK::SetXHeadPosition(TRUE, &x, &y, &z) && m_pHead)
            m_pHead->SetCenter((m_rcInner.left + m_rcInner.right) / 2, (m_rcInner.top + m_rcInner.bottom) / 2);
        for (int i = 0; i < 8; ++i) {
            DefaultPosition(i, &x, &z);
            if (CDSPFuncSDK::SetXSpeakerPosition(TRUE, MapIndex(i), &x, &y, &z) && m_pSpeakers[i]) {
                const POINT p = RoomToScreen(x, z);
                m_pSpeakers[i]->SetCenter(p.x, p.y);
            }
        }
    }
    if (placeBases) {
        for (int i = 0; i < 8; ++i) {
            float x, z;
            DefaultPosition(i, &x, &z);
            const POINT p = RoomToScreen(x, z);
            if (m_pBases[i]) m_pBases[i]->SetCenter(p.x, p.y);
        }
    }
}

void CShifterRoom::LoadPositions() {
    for (int i = 0; i < 8; ++i) {
        float x = 0, y = 0, z = 0;
        if (CDSPFuncSDK::SetXSpeakerPosition(FALSE, MapIndex(i), &x, &y, &z) && m_pSpeakers[i]) {
            const POINT p = RoomToScreen(x, z);
            m_pSpeakers[i]->SetCenter(p.x, p.y);
        }
    }
    float x = 0, y = 0, z = 0;
    if (!CDSPFuncSDK::SetXHeadPosition(FALSE, &x, &y, &z)) x = z = 0;
    const POINT p = RoomToScreen(x, z);
    if (m_pHead) m_pHead->SetCenter(p.x, p.y);
}

void CShifterRoom::UpdateStates() {
    int on = 0;
    if (!CDSPFuncSDK::SetShifterState(FALSE, &on)) return;
    const int state = on ? 0 : 2;
    if (m_pHead) m_pHead->SetState(state);
    for (int i = 0; i < 8; ++i)
        if (m_pSpeakers[i]) m_pSpeakers[i]->SetState(state);
}

void CShifterRoom::Show(BOOL visible, int mode) {
    if (visible != m_bVisible) {
        m_bVisible = visible;
        if (m_pPage && m_pPage->GetSafeHwnd()) m_pPage->InvalidateRect(&m_rcRoom, FALSE);
    }
    if (m_bVisible && mode != 0) m_nMode = mode;
}

void CShifterRoom::Paint(CDC *dc) {
    if (!m_bVisible || !dc) return;
    Render();
    dc->BitBlt(m_rcRoom.left, m_rcRoom.top, m_rcRoom.right - m_rcRoom.left, m_rcRoom.bottom - m_rcRoom.top, &m_dc, 0,
               0, SRCCOPY);
}

void CShifterRoom::Repaint() {
    if (!m_bVisible || !m_pPage || !m_pPage->GetSafeHwnd()) return;
    CClientDC dc(m_pPage);
    Paint(&dc);
}

void CShifterRoom::Reload(BOOL withPositions) {
    UpdateMask();
    UpdateStates();
    if (withPositions) LoadPositions();
    Repaint();
}

void CShifterRoom::RepaintMask() {
    UpdateMask();
    Repaint();
}

void CShifterRoom::Reset() {
    ApplyDefaults(TRUE, FALSE);
    Repaint();
    NotifyMoved(ALL_SPEAKERS, TRUE);
}

void CShifterRoom::StepLevel(BOOL closer) {
    DoStepSpeakerVolume(closer);
    Repaint();
}

void CShifterRoom::Rotate(int direction) {
    if (direction == 0)
        RotateBy(kFiveDegrees);
    else if (direction == 1)
        RotateBy(-kFiveDegrees);
}

void CShifterRoom::NotifyMoved(int index, BOOL broadcast) {
    if (m_pPage && m_pPage->GetSafeHwnd()) m_pPage->PostMessage(UsrMsg_DspRefresh, kDspRefreshLevels, index);
    if (broadcast) CDevEventInstance::GetInstance()->NotifyDspSettingChanged(NULL, -1, "");
}

CBaseObj *CShifterRoom::ObjectOf(int index) const {
    if (index == HEAD_INDEX) return m_pHead;
    return index >= 0 && index < 8 ? m_pSpeakers[index] : NULL;
}

POINT CShifterRoom::GetObjectCenter(int index, BOOL base) const {
    const CBaseObj *obj = base ? (index >= 0 && index < 8 ? m_pBases[index] : NULL) : ObjectOf(index);
    POINT p = {-1, -1};
    if (!obj) return p;
    p = obj->GetCenter();
    p.x += m_rcRoom.left;
    p.y += m_rcRoom.top;
    return p;
}

int CShifterRoom::GetObjectState(int index) const {
    const CBaseObj *obj = ObjectOf(index);
    return obj ? obj->GetState() : -1;
}

// The pad modes draw no speakers, so none may be picked up there: a drag of an unseen icon would
// move the shifter's speakers behind the user's back.
BOOL CShifterRoom::OnLButtonDown(POINT point) {
    if (!m_bVisible || m_bRotating || m_nMode != MODE_SHIFTER) return FALSE;
    if (!::PtInRect(&m_rcRoom, point)) return FALSE;
    const int x = point.x - m_rcRoom.left, y = point.y - m_rcRoom.top;
    CBaseObj *hit = NULL;
    int index = 0;
    for (int i = 0; i < 8 && !hit; ++i)
        if (m_pSpeakers[i] && m_pSpeakers[i]->HitTest(x, y)) hit = m_pSpeakers[i], index = i;
    if (!hit && m_pHead && m_pHead->HitTest(x, y)) hit = m_pHead, index = HEAD_INDEX;
    if (hit) {
        m_pDragged = hit;
        m_nDraggedIndex = index;
        if (m_pPage) m_pPage->SetCapture();
        CDevEventInstance::GetInstance()->NotifyDspSettingChanged(NULL, -1, "");
    }
    return TRUE;
}

BOOL CShifterRoom::OnMouseMove(POINT point) {
    if (!m_bVisible || m_bRotating || m_nMode != MODE_SHIFTER) return FALSE;
    const BOOL inside = ::PtInRect(&m_rcRoom, point);
    if (!m_pDragged) return inside;
    int x = point.x - m_rcRoom.left, y = point.y - m_rcRoom.top;
    if (!m_bCircleMode) {
        x = std::clamp(x, int(m_rcInner.left), int(m_rcInner.right));
        y = std::clamp(y, int(m_rcInner.top), int(m_rcInner.bottom));
        moveSpeaker(m_nDraggedIndex, x, y);
    } else if (m_nDraggedIndex != HEAD_INDEX && m_nDraggedIndex != 3) {
        const double mx = (m_rcInner.left + m_rcInner.right) / 2, my = (m_rcInner.top + m_rcInner.bottom) / 2;
        const POINT o = m_pDragged->GetCenter();
        const double angle = std::atan2(o.y - my, o.x - mx) - std::atan2(y - my, x - mx);
        RotateBy(float(angle));
    }
    return inside;
}

BOOL CShifterRoom::OnLButtonUp(POINT point) {
    if (!m_bVisible) return FALSE;
    if (m_pDragged) ::ReleaseCapture();
    m_pDragged = NULL;
    return ::PtInRect(&m_rcRoom, point);
}

BOOL CShifterRoom::moveSpeaker(int index, int px, int py) {
    CBaseObj *obj = ObjectOf(index);
    if (!obj) return FALSE;
    const int cx = (m_rcInner.left + m_rcInner.right) / 2, cy = (m_rcInner.top + m_rcInner.bottom) / 2;
    if (index == 3) {
        // The subwoofer stays on the listener's horizontal axis, to his right.
        px = std::max(px, cx + 10);
        py = cy;
    }
    VtLogPrintf("CShifterRoom::moveSpeaker\n");
    const POINT o = obj->GetCenter();
    if (px - o.x >= -2 && px - o.x <= 2 && py - o.y >= -2 && py - o.y <= 2) {
        VtLogPrintf("move offset is too small \n");
        return FALSE;
    }
    obj->SetCenter(px, py);
    float x = 0, y = 0, z = 0;
    ScreenToRoom(px, py, &x, &z);
    BOOL ok;
    if (index == HEAD_INDEX) {
        ok = CDSPFuncSDK::SetXHeadPosition(TRUE, &x, &y, &z);
    } else {
        y = 0.05f;
        ok = CDSPFuncSDK::SetXSpeakerPosition(TRUE, MapIndex(index), &x, &y, &z);
    }
    if (ok) NotifyMoved(index, FALSE);
    Repaint();
    return ok;
}

void CShifterRoom::RotateBy(float angle) {
    for (int i = 0; i < 8; ++i) {
        if (i == 3) continue;  // the subwoofer keeps its place
        float x = 0, y = 0, z = 0;
        if (!CDSPFuncSDK::SetXSpeakerPosition(FALSE, MapIndex(i), &x, &y, &z) && m_pSpeakers[i]) {
            const POINT c = m_pSpeakers[i]->GetCenter();
            ScreenToRoom(c.x, c.y, &x, &z);
        }
        const double r = std::sqrt(double(x) * x + double(z) * z);
        const double theta = std::atan2(double(z), double(x)) + angle;
        float nx = ClampUnit(float(std::cos(theta) * r));
        float nz = ClampUnit(float(std::sin(theta) * r));
        if (m_pSpeakers[i]) {
            const POINT p = RoomToScreen(nx, nz);
            m_pSpeakers[i]->SetCenter(p.x, p.y);
        }
        for (int attempt = 1; attempt <= 3; ++attempt) {
            float wx = nx, wy = 0.05f, wz = nz;
            if (CDSPFuncSDK::SetXSpeakerPosition(TRUE, MapIndex(i), &wx, &wy, &wz)) break;
            VtLogPrintf("CDSPFuncSDK::SetXSpeakerPosition(TRUE, %d, %f, %f, %f) fail, try %d time. \n", i, double(nx),
                        double(wy), double(nz), attempt);
        }
    }
    Repaint();
    NotifyMoved(ALL_SPEAKERS, FALSE);
}

BOOL CShifterRoom::DoStepSpeakerVolume(BOOL closer) {
    const float factor = closer ? kCloserFactor : kFartherFactor;
    float nx[8], nz[8];
    for (int i = 0; i < 8; ++i) {
        float x = 0, y = 0, z = 0;
        int level = 0;
        CDSPFuncSDK::SetXSpeakerPosition(FALSE, MapIndex(i), &x, &y, &z);
        CDSPFuncSDK::GetXSpeakerVolume(FALSE, MapIndex(i), &level);
        if (closer && level > kMaxLevel) return FALSE;
        nx[i] = factor * x;
        nz[i] = factor * z;
        if (nx[i] < -1 || nx[i] > 1 || nz[i] < -1 || nz[i] > 1) {
            VtLogPrintf("CShifterFunc::DoStepSpeakerVolume -- overide i:%d, fNX:%f,fNZ:%f\n", i, double(nx[i]),
                        double(nz[i]));
            return FALSE;
        }
        const float square = nx[i] * nx[i] + nz[i] * nz[i];
        if (closer && square < kMinSquareRadius) {
            VtLogPrintf("CShifterFunc::DoStepSpeakerVolume -- overide i:%d, fNX:%f,fNZ:%f, sqr:%f   (too close to center, "
                        "volume is too high)\n",
                        i, double(nx[i]), double(nz[i]), double(square));
            return FALSE;
        }
    }
    for (int i = 0; i < 8; ++i) {
        float y = 0.05f;
        if (CDSPFuncSDK::SetXSpeakerPosition(TRUE, MapIndex(i), &nx[i], &y, &nz[i]) && m_pSpeakers[i]) {
            const POINT p = RoomToScreen(nx[i], nz[i]);
            m_pSpeakers[i]->SetCenter(p.x, p.y);
        }
    }
    NotifyMoved(ALL_SPEAKERS, TRUE);
    return TRUE;
}

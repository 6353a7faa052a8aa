// CWndSpkTest.
#include "wnd_spk_test.h"

#include "driver_instance2.h"
#include "platform_probes.h"
#include "skin_draw.h"
#include "stream_messages.h"
#include "tonvale_app.h"
#include "wave_player_dx.h"
#include "wave_player_quor.h"

namespace {

struct SpeakerLook {
    const char *normal;
    const char *click;
    RECT hotSpot;
    int slot;
};

const SpeakerLook kSpeakers[kSpkTestSpeakers] = {
    {"L_Normal.png", "L_Click.png", {53, 41, 67, 60}, 0},
    {"R_Normal.png", "R_Click.png", {104, 41, 117, 60}, 1},
    {"Ls_Normal.png", "Ls_Click.png", {3, 61, 35, 99}, 6},
    {"Rs_Normal.png", "Rs_Click.png", {135, 56, 167, 94}, 7},
    {"Lb_Normal.png", "Lb_Click.png", {38, 75, 66, 123}, 4},
    {"Rb_Normal.png", "Rb_Click.png", {102, 75, 130, 123}, 5},
    {"Center_Normal.png", "Center_Click.png", {74, 29, 96, 39}, 2},
    {"Sub_Normal.png", "Sub_Click.png", {115, 55, 136, 73}, 3},
    {"HP_Left_Normal.png", "HP_Left_Click.png", {64, 65, 73, 80}, 0},
    {"HP_Right_Normal.png", "HP_Right_Click.png", {99, 65, 108, 80}, 1},
};

enum { kFrontLeft, kFrontRight, kSurroundLeft, kSurroundRight, kBackLeft, kBackRight, kCentre, kSubwoofer,
       kHeadphoneLeft, kHeadphoneRight };

// Around the room: front left, centre, front right, subwoofer, surround right, back right, back
// left, surround left, then the headphone sides.
const int kTestOrder[kSpkTestSpeakers] = {kFrontLeft,   kCentre,   kFrontRight,   kSubwoofer,     kSurroundRight,
                                          kBackRight,   kBackLeft, kSurroundLeft, kHeadphoneLeft, kHeadphoneRight};

const POINT kHeadphoneTopAt = {68, 49};
const RECT kStartButton = {90, 127, 126, 145};
const RECT kStopButton = {130, 127, 166, 145};
const COLORREF kPageBack = RGB(26, 28, 34);

}  // namespace

BEGIN_MESSAGE_MAP(CWndSpkTest, CBaseWnd)
    ON_WM_CREATE()
    ON_WM_DESTROY()
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_SETCURSOR()
    ON_WM_LBUTTONDOWN()
    ON_COMMAND(IDC_SPKTEST_START, &CWndSpkTest::OnStart)
    ON_COMMAND(IDC_SPKTEST_STOP, &CWndSpkTest::OnStop)
    ON_MESSAGE(UsrMsg_StreamEnd, &CWndSpkTest::OnStreamEnd)
END_MESSAGE_MAP()

CWndSpkTest::CWndSpkTest()
    : m_pScene(NULL),
      m_pHeadphoneScene(NULL),
      m_pHeadphoneTop(NULL),
      m_ptScene{0, 0},
      m_nMode(2),
      m_nCurrentSpeaker(-1),
      m_bAutoTest(FALSE),
      m_bDmaPlayer(FALSE),
      m_pPlayerQuor(NULL),
      m_pPlayerDx(NULL) {
    for (int i = 0; i < kSpkTestSpeakers; ++i) {
        m_pNormal[i] = m_pClick[i] = NULL;
        m_bPresent[i] = FALSE;
    }
}

CWndSpkTest::~CWndSpkTest() {
    StopPlayer();
    delete m_pPlayerQuor;
    delete m_pPlayerDx;
    FreeImages();
}

RECT CWndSpkTest::HotSpot(int index) { return kSpeakers[index].hotSpot; }

CString CWndSpkTest::ImagePath(const char *name) const {
    return theApp.m_strSkinRoot + "Dsp\\SpeakerTest\\" + name;
}

int CWndSpkTest::OnCreate(LPCREATESTRUCT lpCreateStruct) {
    if (CBaseWnd::OnCreate(lpCreateStruct) == -1) return -1;
    if (IsVistaOrLater()) {
        m_pPlayerQuor = new CWavePlayerQUOR;
        m_bDmaPlayer = TRUE;
    } else {
        m_pPlayerDx = new CWavePlayerDx;
    }
    LoadImages();
    CreateButtons();
    Refresh();
    return 0;
}

void CWndSpkTest::OnDestroy() {
    StopPlayer();
    delete m_pPlayerQuor;
    delete m_pPlayerDx;
    m_pPlayerQuor = NULL;
    m_pPlayerDx = NULL;
    FreeImages();
    if (m_btnStart.GetSafeHwnd()) m_btnStart.DestroyWindow();
    if (m_btnStop.GetSafeHwnd()) m_btnStop.DestroyWindow();
    CBaseWnd::OnDestroy();
}

void CWndSpkTest::LoadImages() {
    FreeImages();
    m_pScene = LoadImageFile(ImagePath("SpeakerTest_scene.png"));
    m_pHeadphoneScene = LoadImageFile(ImagePath("SPKTest_HP.png"));
    m_pHeadphoneTop = LoadImageFile(ImagePath("HP_top_Normal.png"));
    for (int i = 0; i < kSpkTestSpeakers; ++i) {
        m_pNormal[i] = LoadImageFile(ImagePath(kSpeakers[i].normal));
        m_pClick[i] = LoadImageFile(ImagePath(kSpeakers[i].click));
    }
}

void CWndSpkTest::FreeImages() {
    delete m_pScene;
    delete m_pHeadphoneScene;
    delete m_pHeadphoneTop;
    m_pScene = m_pHeadphoneScene = m_pHeadphoneTop = NULL;
    for (int i = 0; i < kSpkTestSpeakers; ++i) {
        delete m_pNormal[i];
        delete m_pClick[i];
        m_pNormal[i] = m_pClick[i] = NULL;
    }
}

void CWndSpkTest::CreateButtons() {
    struct Button {
        CxSkinButton *button;
        UINT id;
        RECT rect;
        const char *image;
        const char *icon;
    };
    const Button buttons[] = {
        {&m_btnStart, IDC_SPKTEST_START, kStartButton, "Icon_2_normal.png", "Icon_2_checked.png"},
        {&m_btnStop, IDC_SPKTEST_STOP, kStopButton, "Icon_3_normal.png", "Icon_3_checked.png"},
    };
    for (const Button &b : buttons) {
        b.button->Create("", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, CRect(b.rect), this, b.id);
        b.button->UseSharedStyle(7);
        b.button->SetImageFiles(ImagePath(b.image), "", "", "", "", "", 1, 0, 0);
        b.button->SetIconImage(ImagePath(b.icon));
    }
}

void CWndSpkTest::Refresh() {
    OnStop();
    CDriverInstance2 *driver = CDriverInstance2::GetInstance();
    int spdif = 0;
    const BOOL encoding = driver->VTSUP_W_GetSpdifStatus(&spdif) && (spdif == 16 || spdif == 32);
    int code = 0;
    if (!driver->VTSUP_W_GetSpkData(&code)) return;
    if (encoding)
        m_nMode = 6;
    else if (code == 1)
        m_nMode = 1;
    else if (code == 3 || code == 5)
        m_nMode = 4;
    else if (code == 6)
        m_nMode = 6;
    else if (code == 7)
        m_nMode = 8;
    else
        m_nMode = 2;
    for (int i = 0; i < kSpkTestSpeakers; ++i) m_bPresent[i] = FALSE;
    if (m_nMode == 1) {
        m_bPresent[kHeadphoneLeft] = m_bPresent[kHeadphoneRight] = TRUE;
    } else {
        m_bPresent[kFrontLeft] = m_bPresent[kFrontRight] = TRUE;
        if (m_nMode > 3) m_bPresent[kSurroundLeft] = m_bPresent[kSurroundRight] = TRUE;
        if (m_nMode > 5) m_bPresent[kCentre] = m_bPresent[kSubwoofer] = TRUE;
        if (m_nMode > 7) m_bPresent[kBackLeft] = m_bPresent[kBackRight] = TRUE;
    }
    if (GetSafeHwnd()) Invalidate(FALSE);
}

BOOL CWndSpkTest::OnEraseBkgnd(CDC *) { return TRUE; }

void CWndSpkTest::OnPaint() {
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    CDC mem;
    mem.CreateCompatibleDC(&dc);
    CBitmap bitmap;
    bitmap.CreateCompatibleBitmap(&dc, client.Width(), client.Height());
    HGDIOBJ old = ::SelectObject(mem.GetSafeHdc(), bitmap.GetSafeHandle());
    if (m_pBkDC != NULL)
        mem.BitBlt(0, 0, client.Width(), client.Height(), m_pBkDC, m_rcPage.left, m_rcPage.top, SRCCOPY);
    else
        mem.FillSolidRect(&client, kPageBack);
    DrawScene(&mem);
    dc.BitBlt(0, 0, client.Width(), client.Height(), &mem, 0, 0, SRCCOPY);
    ::SelectObject(mem.GetSafeHdc(), old);
}

void CWndSpkTest::DrawScene(CDC *pDC) {
    Gdiplus::Graphics g(pDC->GetSafeHdc());
    g.SetInterpolationMode(Gdiplus::InterpolationModeHighQualityBicubic);
    Gdiplus::Bitmap *scene = m_nMode == 1 ? m_pHeadphoneScene : m_pScene;
    if (scene != NULL)
        g.DrawImage(scene, int(m_ptScene.x), int(m_ptScene.y), int(scene->GetWidth()), int(scene->GetHeight()));
    if (m_nMode == 1 && m_pHeadphoneTop != NULL)
        g.DrawImage(m_pHeadphoneTop, int(kHeadphoneTopAt.x), int(kHeadphoneTopAt.y), int(m_pHeadphoneTop->GetWidth()),
                    int(m_pHeadphoneTop->GetHeight()));
    for (int i = 0; i < kSpkTestSpeakers; ++i) {
        Gdiplus::Bitmap *image = i == m_nCurrentSpeaker ? m_pClick[i] : m_bPresent[i] ? m_pNormal[i] : NULL;
        if (image == NULL) continue;
        const RECT &r = kSpeakers[i].hotSpot;
        g.DrawImage(image, int(m_ptScene.x + r.left), int(m_ptScene.y + r.top), int(image->GetWidth()),
                    int(image->GetHeight()));
    }
}

int CWndSpkTest::SpeakerAt(CPoint point) const {
    for (int i = 0; i < kSpkTestSpeakers; ++i) {
        if (!m_bPresent[i]) continue;
        const RECT &r = kSpeakers[i].hotSpot;
        if (point.x >= r.left && point.x < r.right && point.y >= r.top && point.y < r.bottom) return i;
    }
    return -1;
}

BOOL CWndSpkTest::OnSetCursor(CWnd *pWnd, UINT nHitTest, UINT message) {
    CPoint point;
    GetCursorPos(&point);
    ScreenToClient(&point);
    if (SpeakerAt(point) >= 0 && m_hHandCursor != NULL) {
        ::SetCursor(m_hHandCursor);
        return TRUE;
    }
    return CBaseWnd::OnSetCursor(pWnd, nHitTest, message);
}

void CWndSpkTest::OnLButtonDown(UINT nFlags, CPoint point) {
    if (!m_bAutoTest) {
        const int index = SpeakerAt(point);
        if (index >= 0) PlaySpeakerAt(index);
    }
    CBaseWnd::OnLButtonDown(nFlags, point);
}

void CWndSpkTest::PlaySpeakerAt(int index) {
    m_nCurrentSpeaker = index;
    Invalidate(FALSE);
    const int channels = (m_nMode == 4 || m_nMode == 6 || m_nMode == 8) ? m_nMode : 2;
    if (m_pPlayerQuor != NULL) m_pPlayerQuor->PlayChannel(kSpeakers[index].slot, channels, m_hWnd);
    if (m_pPlayerDx != NULL) m_pPlayerDx->PlayChannel(kSpeakers[index].slot, channels, m_hWnd);
}

void CWndSpkTest::OnStart() {
    if (m_bAutoTest) return;
    m_bAutoTest = TRUE;
    PlaySpeakerAt(m_nMode == 1 ? kHeadphoneLeft : kFrontLeft);
}

void CWndSpkTest::StopPlayer() {
    if (m_pPlayerQuor != NULL) m_pPlayerQuor->Stop();
    if (m_pPlayerDx != NULL) m_pPlayerDx->Stop();
}

void CWndSpkTest::OnStop() {
    m_bAutoTest = FALSE;
    StopPlayer();
    m_nCurrentSpeaker = -1;
    if (GetSafeHwnd()) Invalidate(FALSE);
}

int CWndSpkTest::NextSpeaker(int index) const {
    int place = 0;
    for (int i = 0; i < kSpkTestSpeakers; ++i)
        if (kTestOrder[i] == index) place = i;
    for (int step = 1; step <= kSpkTestSpeakers; ++step) {
        const int candidate = kTestOrder[(place + step) % kSpkTestSpeakers];
        if (m_bPresent[candidate]) return candidate;
    }
    return -1;
}

LRESULT CWndSpkTest::OnStreamEnd(WPARAM, LPARAM) {
    StopPlayer();
    BOOL ended = TRUE;
    if (m_bAutoTest) {
        const int next = NextSpeaker(m_nCurrentSpeaker);
        const int first = m_nMode == 1 ? kHeadphoneLeft : kFrontLeft;
        if (next >= 0 && next != first) {
            PlaySpeakerAt(next);
            ended = FALSE;
        } else {
            m_bAutoTest = FALSE;
        }
    }
    if (ended) m_nCurrentSpeaker = -1;
    Invalidate(FALSE);
    return 0;
}

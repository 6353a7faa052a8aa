#include "mixer_skin.h"

#include "skin_draw.h"
#include "tonvale_app.h"

CMixerSkin::CMixerSkin()
    : m_pPanel(NULL),
      m_pLedBlack(NULL),
      m_pLedGreen(NULL),
      m_pLedRed(NULL),
      m_pTrackH(NULL),
      m_pThumbH(NULL),
      m_pThumbHGray(NULL),
      m_pTrackVBlack(NULL),
      m_pTrackVGreen(NULL),
      m_pThumbVGreen(NULL),
      m_pTrackVBlackRecord(NULL),
      m_pTrackVRed(NULL),
      m_pThumbVRed(NULL),
      m_pThumbVGray(NULL),
      m_pUnMute(NULL) {}

CMixerSkin::~CMixerSkin() { ReleaseImages(); }

void CMixerSkin::Load() {
    const CString mixer = theApp.m_strSkinRoot + "Mixer\\";
    m_strMute = mixer + "Mute.png";
    m_strUnMute = mixer + "UnMute.png";
    m_strRecOff = mixer + "BtnRec_Off.png";
    m_strRecOn = mixer + "BtnRec_On.png";
    m_strMonitorOff = mixer + "Monitor_off.png";
    m_strMonitorOn = mixer + "Monitor_on.png";
    m_strAdvanceNormal = mixer + "Advance_Normal.png";
    m_strAdvanceClick = mixer + "Advance_Click.png";

    ReleaseImages();
    const CString slider = mixer + "Slider\\";
    struct Entry {
        Gdiplus::Bitmap **slot;
        const char *file;
    };
    const Entry entries[] = {
        {&m_pPanel, "SliderPanel.png"},
        {&m_pLedBlack, "SliderLED_Black.png"},
        {&m_pLedGreen, "SliderLED_Green.png"},
        {&m_pLedRed, "SliderLED_Red.png"},
        {&m_pTrackH, "SliderTrack_H_Normal.png"},
        {&m_pThumbH, "ThumbBtn_H.png"},
        {&m_pThumbHGray, "ThumbBtn_H_gray.png"},
        {&m_pTrackVBlack, "SliderTrack_V_Black.png"},
        {&m_pTrackVGreen, "SliderTrack_V_Green.png"},
        {&m_pThumbVGreen, "ThumbBtn_V_Green.png"},
        {&m_pTrackVBlackRecord, "SliderTrack_V_Black.png"},
        {&m_pTrackVRed, "SliderTrack_V_Red.png"},
        {&m_pThumbVRed, "ThumbBtn_V_Red.png"},
        {&m_pThumbVGray, "ThumbBtn_V_Gray.png"},
    };
    for (const Entry &e : entries) *e.slot = LoadImageFile(ResolveSkinFile(slider + e.file));
    m_pUnMute = LoadImageFile(ResolveSkinFile(m_strUnMute));
}

int CMixerSkin::Slots(Gdiplus::Bitmap **slots[kImageCount]) {
    Gdiplus::Bitmap **all[kImageCount] = {&m_pPanel,       &m_pLedBlack,          &m_pLedGreen,    &m_pLedRed,
                                          &m_pTrackH,      &m_pThumbH,            &m_pThumbHGray,  &m_pTrackVBlack,
                                          &m_pTrackVGreen, &m_pThumbVGreen,       &m_pTrackVBlackRecord,
                                          &m_pTrackVRed,   &m_pThumbVRed,         &m_pThumbVGray,  &m_pUnMute};
    for (int i = 0; i < kImageCount; ++i) slots[i] = all[i];
    return kImageCount;
}

void CMixerSkin::ReleaseImages() {
    Gdiplus::Bitmap **slots[kImageCount];
    for (int i = Slots(slots) - 1; i >= 0; --i) {
        delete *slots[i];
        *slots[i] = NULL;
    }
}

int CMixerSkin::LoadedImageCount() {
    Gdiplus::Bitmap **slots[kImageCount];
    int loaded = 0;
    for (int i = Slots(slots) - 1; i >= 0; --i)
        if (*slots[i]) ++loaded;
    return loaded;
}

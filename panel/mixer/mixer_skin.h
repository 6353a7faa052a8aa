// The images of one mixer page: the file paths of its button faces and the slider, panel and
// indicator bitmaps it draws, loaded once when the page is made and released with it.
#pragma once
#include <afx.h>
#include <gdiplus.h>

class CMixerSkin {
public:
    CMixerSkin();
    virtual ~CMixerSkin();

    // The eight paths, then the bitmaps; a missing file gives a bitmap that draws nothing.
    void Load();
    // Deletes every loaded bitmap and clears its pointer.
    void ReleaseImages();
    // Bitmaps the skin holds now (a test's count of what Load made and ReleaseImages left).
    int LoadedImageCount();

    static constexpr int kImageCount = 15;

    // Button faces: "Mixer\" + file name under the skin root.
    CString m_strMute;
    CString m_strUnMute;
    CString m_strRecOff;
    CString m_strRecOn;
    CString m_strMonitorOff;
    CString m_strMonitorOn;
    CString m_strAdvanceNormal;
    CString m_strAdvanceClick;

    // From "Mixer\Slider\" unless said.
    Gdiplus::Bitmap *m_pPanel;
    Gdiplus::Bitmap *m_pLedBlack;
    Gdiplus::Bitmap *m_pLedGreen;
    Gdiplus::Bitmap *m_pLedRed;
    Gdiplus::Bitmap *m_pTrackH;
    Gdiplus::Bitmap *m_pThumbH;
    Gdiplus::Bitmap *m_pThumbHGray;
    Gdiplus::Bitmap *m_pTrackVBlack;
    Gdiplus::Bitmap *m_pTrackVGreen;
    Gdiplus::Bitmap *m_pThumbVGreen;
    Gdiplus::Bitmap *m_pTrackVBlackRecord;
    Gdiplus::Bitmap *m_pTrackVRed;
    Gdiplus::Bitmap *m_pThumbVRed;
    Gdiplus::Bitmap *m_pThumbVGray;
    // "Mixer\UnMute.png": the grey mark of the speaker columns.
    Gdiplus::Bitmap *m_pUnMute;

private:
    int Slots(Gdiplus::Bitmap **slots[kImageCount]);
};

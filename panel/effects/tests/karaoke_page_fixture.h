// The effect pages as the program shows them: the main window on the machine with the started
// card, a page's tab chosen by a click on its button, and what the tests of these pages share:
// the recording input chosen as another program chooses it, the driver's values read through the
// device server, and the pitch of the tone the card played.
#pragma once
#include <gtest/gtest.h>

#include "base_wnd.h"
#include "machine/card/capture.h"
#include "mixer_page_fixture.h"
#include "vista_karaoake_func.h"

namespace effecttest {

class EffectPageTest : public mixertest::MixerPageTest {
protected:
    void TearDown() override;
    HWND Page() const override { return opened_ ? opened_->GetSafeHwnd() : nullptr; }

    // Builds the main window (unless the test did), clicks the tab of that key and returns the page
    // shown in its place (null when the tab is not offered).
    CBaseWnd *OpenTab(int key);
    // Builds the main window and creates the page where the settings container puts its pages, as
    // the container does, for the tabs that it does not offer itself; the page's children are
    // found with Child.
    CBaseWnd *PlacePage(CBaseWnd *page, UINT id);
    HWND Child(int id) const { return placed_ ? ::GetDlgItem(placed_->GetSafeHwnd(), id) : nullptr; }
    bool ChildEnabled(int id) const { return ::IsWindowEnabled(Child(id)) != FALSE; }
    CxSkinButton *ChildButton(int id) const {
        return dynamic_cast<CxSkinButton *>(CWnd::FromHandlePermanent(Child(id)));
    }
    // A click at the centre of a child of the placed page.
    void ClickChild(int id);
    // Makes the default recording device one that is neither the microphone nor the stereo mix;
    // false when the card has none.
    bool SelectOtherRecordingInput();
    static bool MicRecords();
    static bool StereoMixRecords();
    // Reads a driver value as any program of the machine would through the device server.
    static int DriverValue(BOOL (CDriverInstance2::*get)(int *));

private:
    CBaseWnd *opened_ = nullptr;
    CBaseWnd *placed_ = nullptr;
    CDC placedDc_;
    CBitmap placedBitmap_;
    HGDIOBJ placedOld_ = nullptr;
};

// The frequency with the most energy between lo and hi Hz in the card's front-left output, over
// the stretch the tone listener measures.
double LoudestFrequency(const machine::card::PcmCapture &capture, double lo, double hi);

}  // namespace effecttest

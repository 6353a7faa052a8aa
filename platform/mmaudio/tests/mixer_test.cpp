// The waveform mixer over the card's topology: lines and controls as the filter's pins and nodes
// give them, values reaching the nodes as KS requests, and change messages to every client.
#include "mmsystem.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "audio_service.h"
#include "program_fixture.h"

namespace cardtopology {
namespace {

class MixerTest : public ProgramTest {
protected:
    MixerTest() { mmaudio::SetMixerName(u"AA_Topology", "Vantrel Audio"); }
    ~MixerTest() override { mmaudio::ResetMixer(); }

    MIXERLINEA Source(HMIXER mixer, DWORD dest, DWORD source) {
        MIXERLINEA line{};
        line.cbStruct = sizeof line;
        line.dwDestination = dest;
        line.dwSource = source;
        EXPECT_EQ(mixerGetLineInfoA(HMIXEROBJ(mixer), &line, MIXER_OBJECTF_HMIXER | MIXER_GETLINEINFOF_SOURCE),
                  MMSYSERR_NOERROR);
        return line;
    }
    MIXERCONTROLA ControlOf(HMIXER mixer, DWORD lineId, DWORD type) {
        MIXERCONTROLA control{};
        MIXERLINECONTROLSA controls{};
        controls.cbStruct = sizeof controls;
        controls.dwLineID = lineId;
        controls.dwControlType = type;
        controls.cControls = 1;
        controls.cbmxctrl = sizeof control;
        controls.pamxctrl = &control;
        EXPECT_EQ(mixerGetLineControlsA(HMIXEROBJ(mixer), &controls,
                                        MIXER_OBJECTF_HMIXER | MIXER_GETLINECONTROLSF_ONEBYTYPE),
                  MMSYSERR_NOERROR);
        return control;
    }
    MMRESULT SetValues(HMIXER mixer, DWORD control, DWORD channels, const DWORD *values) {
        MIXERCONTROLDETAILS details{};
        details.cbStruct = sizeof details;
        details.dwControlID = control;
        details.cChannels = channels;
        details.cbDetails = sizeof(DWORD);
        details.paDetails = const_cast<DWORD *>(values);
        return mixerSetControlDetails(HMIXEROBJ(mixer), &details, MIXER_OBJECTF_HMIXER | MIXER_SETCONTROLDETAILSF_VALUE);
    }
    MMRESULT GetValues(HMIXER mixer, DWORD control, DWORD channels, DWORD *values) {
        MIXERCONTROLDETAILS details{};
        details.cbStruct = sizeof details;
        details.dwControlID = control;
        details.cChannels = channels;
        details.cbDetails = sizeof(DWORD);
        details.paDetails = values;
        return mixerGetControlDetailsA(HMIXEROBJ(mixer), &details,
                                       MIXER_OBJECTF_HMIXER | MIXER_GETCONTROLDETAILSF_VALUE);
    }
};

TEST_F(MixerTest, LinesAndControlsFollowTheTopologysPinsAndNodes) {
    ASSERT_EQ(mixerGetNumDevs(), 1u);
    MIXERCAPSA caps{};
    ASSERT_EQ(mixerGetDevCapsA(0, &caps, sizeof caps), MMSYSERR_NOERROR);
    EXPECT_STREQ(caps.szPname, "Vantrel Audio");
    EXPECT_EQ(caps.cDestinations, 2u) << "speakers and recording";
    EXPECT_EQ(mixerGetDevCapsA(1, &caps, sizeof caps), UINT(MMSYSERR_BADDEVICEID));

    HMIXER mixer = nullptr;
    ASSERT_EQ(mixerOpen(&mixer, 0, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    MIXERLINEA speakers{};
    speakers.cbStruct = sizeof speakers;
    ASSERT_EQ(mixerGetLineInfoA(HMIXEROBJ(mixer), &speakers, MIXER_OBJECTF_HMIXER | MIXER_GETLINEINFOF_DESTINATION),
              MMSYSERR_NOERROR);
    EXPECT_EQ(speakers.dwComponentType, DWORD(MIXERLINE_COMPONENTTYPE_DST_SPEAKERS));
    EXPECT_EQ(speakers.cConnections, 2u);
    EXPECT_EQ(speakers.cControls, 2u) << "master volume and mute, after the sum";

    MIXERLINEA wave = Source(mixer, 0, 0), cd = Source(mixer, 0, 1);
    EXPECT_EQ(wave.dwComponentType, DWORD(MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT));
    EXPECT_STREQ(wave.szName, "Wave");
    EXPECT_EQ(wave.cControls, 2u);
    EXPECT_EQ(cd.dwComponentType, DWORD(MIXERLINE_COMPONENTTYPE_SRC_COMPACTDISC));
    EXPECT_EQ(cd.cControls, 1u) << "the CD line has a volume and no mute";

    // The component type finds the same line; a type the card lacks finds none.
    MIXERLINEA byType{};
    byType.cbStruct = sizeof byType;
    byType.dwComponentType = MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT;
    ASSERT_EQ(mixerGetLineInfoA(HMIXEROBJ(mixer), &byType, MIXER_OBJECTF_HMIXER | MIXER_GETLINEINFOF_COMPONENTTYPE),
              MMSYSERR_NOERROR);
    EXPECT_EQ(byType.dwLineID, wave.dwLineID);
    byType.dwComponentType = MIXERLINE_COMPONENTTYPE_SRC_LINE;
    EXPECT_EQ(mixerGetLineInfoA(HMIXEROBJ(mixer), &byType, MIXER_OBJECTF_HMIXER | MIXER_GETLINEINFOF_COMPONENTTYPE),
              UINT(MIXERR_INVALLINE));

    // All controls of the Wave line, in path order.
    MIXERCONTROLA all[2] = {};
    MIXERLINECONTROLSA controls{};
    controls.cbStruct = sizeof controls;
    controls.dwLineID = wave.dwLineID;
    controls.cControls = 2;
    controls.cbmxctrl = sizeof all[0];
    controls.pamxctrl = all;
    ASSERT_EQ(mixerGetLineControlsA(HMIXEROBJ(mixer), &controls, MIXER_OBJECTF_HMIXER | MIXER_GETLINECONTROLSF_ALL),
              MMSYSERR_NOERROR);
    EXPECT_EQ(all[0].dwControlType, DWORD(MIXERCONTROL_CONTROLTYPE_VOLUME));
    EXPECT_EQ(all[1].dwControlType, DWORD(MIXERCONTROL_CONTROLTYPE_MUTE));
    EXPECT_EQ(all[0].Bounds.dwMaximum, 0xFFFFu);
    EXPECT_EQ(mixerClose(mixer), MMSYSERR_NOERROR);
    EXPECT_EQ(mixerClose(mixer), UINT(MMSYSERR_INVALHANDLE));
}

TEST_F(MixerTest, WaveVolumeReachesItsNodeAndEveryClientHearsOfIt) {
    HWND first = Window(), second = Window();
    HMIXER a = nullptr, b = nullptr, quiet = nullptr;
    ASSERT_EQ(mixerOpen(&a, 0, DWORD_PTR(first), 0, CALLBACK_WINDOW), MMSYSERR_NOERROR);
    ASSERT_EQ(mixerOpen(&b, 0, DWORD_PTR(second), 0, CALLBACK_WINDOW), MMSYSERR_NOERROR);
    ASSERT_EQ(mixerOpen(&quiet, 0, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    DWORD waveLine = Source(a, 0, 0).dwLineID;
    MIXERCONTROLA volume = ControlOf(a, waveLine, MIXERCONTROL_CONTROLTYPE_VOLUME);

    // Full scale is 0 dB, the bottom -96 dB, linear in decibels between.
    struct Case {
        DWORD left, right;
        LONG leftLevel, rightLevel;
    } cases[] = {
        {0xFFFF, 0xFFFF, 0, 0},
        {0, 0xFFFF, -96 * 65536, 0},
        {0x8000, 0xC000, -48 * 65536, -24 * 65536},  // half way and three quarters
    };
    for (const Case &c : cases) {
        DWORD values[2] = {c.left, c.right};
        ASSERT_EQ(SetValues(a, volume.dwControlID, 2, values), MMSYSERR_NOERROR);
        EXPECT_NEAR(Level(kWaveVolume, 0), c.leftLevel, 0x60) << c.left;
        EXPECT_NEAR(Level(kWaveVolume, 1), c.rightLevel, 0x60) << c.right;
        DWORD read[2] = {};
        ASSERT_EQ(GetValues(b, volume.dwControlID, 2, read), MMSYSERR_NOERROR);
        EXPECT_EQ(read[0], c.left) << "the value reads back through the other client";
        EXPECT_EQ(read[1], c.right);
    }
    EXPECT_EQ(Level(kMasterVolume, 0), 0) << "only the Wave line's node moved";

    auto seenFirst = Take(first, MM_MIXM_CONTROL_CHANGE), seenSecond = Take(second, MM_MIXM_CONTROL_CHANGE);
    ASSERT_EQ(seenSecond.size(), 3u);
    EXPECT_EQ(seenSecond[0].wParam, WPARAM(b)) << "each window hears through its own handle";
    EXPECT_EQ(DWORD(seenSecond[0].lParam), volume.dwControlID);
    ASSERT_EQ(seenFirst.size(), 3u);
    EXPECT_EQ(seenFirst[0].wParam, WPARAM(a));

    // A closed client hears nothing more; one value sets both channels.
    ASSERT_EQ(mixerClose(b), MMSYSERR_NOERROR);
    DWORD one = 0xFFFF;
    ASSERT_EQ(SetValues(quiet, volume.dwControlID, 1, &one), MMSYSERR_NOERROR);
    EXPECT_EQ(Level(kWaveVolume, 1), 0);
    EXPECT_EQ(Take(second, MM_MIXM_CONTROL_CHANGE).size(), 0u);
    EXPECT_EQ(Take(first, MM_MIXM_CONTROL_CHANGE).size(), 1u);
    mixerClose(a);
    mixerClose(quiet);
}

TEST_F(MixerTest, MuteIsOneSwitchForBothChannelsAndBadRequestsAreRefused) {
    HMIXER mixer = nullptr;
    ASSERT_EQ(mixerOpen(&mixer, 0, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    MIXERCONTROLA mute = ControlOf(mixer, Source(mixer, 0, 0).dwLineID, MIXERCONTROL_CONTROLTYPE_MUTE);
    EXPECT_TRUE(mute.fdwControl & MIXERCONTROL_CONTROLF_UNIFORM);
    DWORD on = 1;
    ASSERT_EQ(SetValues(mixer, mute.dwControlID, 1, &on), MMSYSERR_NOERROR);
    EXPECT_EQ(Level(kWaveMute, 0), 1);
    EXPECT_EQ(Level(kWaveMute, 1), 1);
    DWORD read = 0;
    ASSERT_EQ(GetValues(mixer, mute.dwControlID, 1, &read), MMSYSERR_NOERROR);
    EXPECT_EQ(read, 1u);

    EXPECT_EQ(SetValues(mixer, 0xBEEF, 1, &on), UINT(MIXERR_INVALCONTROL));
    EXPECT_EQ(SetValues(mixer, mute.dwControlID, 3, &on), UINT(MMSYSERR_INVALPARAM));
    EXPECT_EQ(SetValues(HMIXER(uintptr_t(0x1234)), mute.dwControlID, 1, &on), UINT(MMSYSERR_INVALHANDLE));
    HMIXER none = nullptr;
    EXPECT_EQ(mixerOpen(&none, 3, 0, 0, CALLBACK_NULL), UINT(MMSYSERR_BADDEVICEID));
    mixerClose(mixer);
}

TEST_F(MixerTest, RecordingSourceIsTheMultiplexersChoiceAmongItsLines) {
    HWND window = Window();
    HMIXER mixer = nullptr;
    ASSERT_EQ(mixerOpen(&mixer, 0, DWORD_PTR(window), 0, CALLBACK_WINDOW), MMSYSERR_NOERROR);
    MIXERLINEA recording{};
    recording.cbStruct = sizeof recording;
    recording.dwDestination = 1;
    ASSERT_EQ(mixerGetLineInfoA(HMIXEROBJ(mixer), &recording, MIXER_OBJECTF_HMIXER | MIXER_GETLINEINFOF_DESTINATION),
              MMSYSERR_NOERROR);
    EXPECT_EQ(recording.dwComponentType, DWORD(MIXERLINE_COMPONENTTYPE_DST_WAVEIN));
    EXPECT_EQ(recording.cConnections, 2u) << "CD and microphone; Wave does not reach the capture pin";
    EXPECT_EQ(recording.cControls, 2u) << "the multiplexer and the recording volume";
    MIXERLINEA cd = Source(mixer, 1, 0), mic = Source(mixer, 1, 1);
    EXPECT_EQ(cd.dwComponentType, DWORD(MIXERLINE_COMPONENTTYPE_SRC_COMPACTDISC));
    EXPECT_EQ(cd.cControls, 0u) << "the CD's playback volume is not on its recording path";
    EXPECT_EQ(mic.dwComponentType, DWORD(MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE));
    EXPECT_EQ(mic.cControls, 1u);

    MIXERCONTROLA mux = ControlOf(mixer, recording.dwLineID, MIXERCONTROL_CONTROLTYPE_MUX);
    ASSERT_EQ(mux.cMultipleItems, 2u);
    MIXERCONTROLDETAILS_LISTTEXTA texts[2] = {};
    MIXERCONTROLDETAILS details{};
    details.cbStruct = sizeof details;
    details.dwControlID = mux.dwControlID;
    details.cChannels = 1;
    details.cMultipleItems = 2;
    details.cbDetails = sizeof texts[0];
    details.paDetails = texts;
    ASSERT_EQ(mixerGetControlDetailsA(HMIXEROBJ(mixer), &details,
                                      MIXER_OBJECTF_HMIXER | MIXER_GETCONTROLDETAILSF_LISTTEXT),
              MMSYSERR_NOERROR);
    // In the order of the multiplexer's inputs: the microphone on 1, the CD on 2.
    EXPECT_EQ(texts[0].dwParam1, mic.dwLineID);
    EXPECT_STREQ(texts[0].szName, "Microphone");
    EXPECT_EQ(texts[1].dwParam1, cd.dwLineID);

    DWORD items[2] = {};
    details.cbDetails = sizeof(DWORD);
    details.paDetails = items;
    ASSERT_EQ(mixerGetControlDetailsA(HMIXEROBJ(mixer), &details, MIXER_OBJECTF_HMIXER), MMSYSERR_NOERROR);
    EXPECT_EQ(items[0], 1u);
    EXPECT_EQ(items[1], 0u);
    items[0] = 0, items[1] = 1;
    ASSERT_EQ(mixerSetControlDetails(HMIXEROBJ(mixer), &details, MIXER_OBJECTF_HMIXER), MMSYSERR_NOERROR);
    EXPECT_EQ(Driver().recordSource, ULONG(kMuxCd));
    auto seen = Take(window, MM_MIXM_CONTROL_CHANGE);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(DWORD(seen[0].lParam), mux.dwControlID);
    // Both or neither chosen is refused and leaves the choice.
    items[0] = 1;
    EXPECT_EQ(mixerSetControlDetails(HMIXEROBJ(mixer), &details, MIXER_OBJECTF_HMIXER), UINT(MMSYSERR_INVALPARAM));
    items[0] = items[1] = 0;
    EXPECT_EQ(mixerSetControlDetails(HMIXEROBJ(mixer), &details, MIXER_OBJECTF_HMIXER), UINT(MMSYSERR_INVALPARAM));
    EXPECT_EQ(Driver().recordSource, ULONG(kMuxCd));
    mixerClose(mixer);
}

// Another program with a window on the mixer: what its window heard.
struct Heard {
    UINT message;
    WPARAM handle;
    LPARAM id;
};
std::mutex g_heard_lock;
std::vector<Heard> g_heard;
std::atomic<HWND> g_listener{nullptr};
std::atomic<HMIXER> g_listener_mixer{nullptr};

LRESULT CALLBACK ListenerProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    case MM_MIXM_CONTROL_CHANGE:
    case MM_MIXM_LINE_CHANGE: {
        std::lock_guard<std::mutex> g(g_heard_lock);
        g_heard.push_back({message, wparam, lparam});
        return 0;
    }
    case WM_DESTROY: PostQuitMessage(0); return 0;
    default: return DefWindowProcA(hwnd, message, wparam, lparam);
    }
}

int MixerListener(HINSTANCE, LPSTR, int) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = ListenerProc;
    wc.lpszClassName = "MixerListener";
    RegisterClassA(&wc);
    HWND window = CreateWindowExA(0, "MixerListener", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    HMIXER mixer = nullptr;
    if (mixerOpen(&mixer, 0, DWORD_PTR(window), 0, CALLBACK_WINDOW) != MMSYSERR_NOERROR) return 1;
    g_listener_mixer = mixer;
    g_listener = window;
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) DispatchMessageA(&msg);
    mixerClose(mixer);
    return 0;
}

class MixerEventTest : public MixerTest {
protected:
    MixerEventTest() {
        g_heard.clear();
        g_listener = nullptr;
        win32::RegisterProgram("C:\\Program Files\\Probe\\MixerListener.exe", MixerListener);
        STARTUPINFOA si{};
        si.cb = sizeof si;
        char line[] = "MixerListener.exe";
        EXPECT_TRUE(CreateProcessA(NULL, line, NULL, NULL, FALSE, 0, NULL, NULL, &si, &listener_));
        user::RunUntilIdle();
        EXPECT_NE(g_listener.load(), nullptr);
    }
    ~MixerEventTest() override {
        PostMessageA(g_listener, WM_CLOSE, 0, 0);
        EXPECT_EQ(WaitForSingleObject(listener_.hProcess, 5000), WAIT_OBJECT_0);
        CloseHandle(listener_.hProcess);
        CloseHandle(listener_.hThread);
    }
    // What the other program's window heard by now (this program's queue left alone).
    std::vector<Heard> TakeHeard() {
        win32::Settle();
        std::lock_guard<std::mutex> g(g_heard_lock);
        std::vector<Heard> taken;
        taken.swap(g_heard);
        return taken;
    }

    PROCESS_INFORMATION listener_{};
};

// The card's own change of a level (no client asked) reaches every window that opened the mixer,
// in this program and in another one, as the control on that node.
TEST_F(MixerEventTest, LevelTheDriverSignalsReachesWindowsOfEveryProgram) {
    HWND window = Window();
    HMIXER mixer = nullptr;
    ASSERT_EQ(mixerOpen(&mixer, 0, DWORD_PTR(window), 0, CALLBACK_WINDOW), MMSYSERR_NOERROR);
    MIXERLINEA speakers{};
    speakers.cbStruct = sizeof speakers;
    speakers.dwComponentType = MIXERLINE_COMPONENTTYPE_DST_SPEAKERS;
    ASSERT_EQ(mixerGetLineInfoA(HMIXEROBJ(mixer), &speakers, MIXER_OBJECTF_HMIXER | MIXER_GETLINEINFOF_COMPONENTTYPE),
              MMSYSERR_NOERROR);
    MIXERCONTROLA master = ControlOf(mixer, speakers.dwLineID, MIXERCONTROL_CONTROLTYPE_VOLUME);
    MIXERCONTROLA wave = ControlOf(mixer, Source(mixer, 0, 0).dwLineID, MIXERCONTROL_CONTROLTYPE_VOLUME);

    DriverChangesLevel(kMasterVolume, 0, -12 * 65536);
    auto heard = TakeHeard();
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].message, UINT(MM_MIXM_CONTROL_CHANGE));
    EXPECT_EQ(heard[0].handle, WPARAM(g_listener_mixer.load()));
    EXPECT_EQ(DWORD(heard[0].id), master.dwControlID);
    auto mine = Take(window, MM_MIXM_CONTROL_CHANGE);
    ASSERT_EQ(mine.size(), 1u);
    EXPECT_EQ(mine[0].wParam, WPARAM(mixer));
    EXPECT_EQ(DWORD(mine[0].lParam), master.dwControlID);
    // The new value is what the mixer reads.
    DWORD values[2] = {};
    ASSERT_EQ(GetValues(mixer, master.dwControlID, 2, values), MMSYSERR_NOERROR);
    EXPECT_EQ(values[0], 0xFFFFu * 84 / 96);

    DriverChangesLevel(kWaveVolume, 1, 0);
    heard = TakeHeard();
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(DWORD(heard[0].id), wave.dwControlID);
    mine = Take(window, MM_MIXM_CONTROL_CHANGE);
    ASSERT_EQ(mine.size(), 1u);
    EXPECT_EQ(DWORD(mine[0].lParam), wave.dwControlID);

    // A node that declares no control-change event has none to tell.
    DriverChangesLevel(kWaveMute, 0, 1);
    EXPECT_TRUE(TakeHeard().empty());
    EXPECT_TRUE(Take(window, MM_MIXM_CONTROL_CHANGE).empty());

    // A closed handle hears no more.
    mixerClose(mixer);
    DriverChangesLevel(kWaveVolume, 0, 0);
    EXPECT_EQ(TakeHeard().size(), 1u);
    EXPECT_TRUE(Take(window, MM_MIXM_CONTROL_CHANGE).empty());
}

// A change on a pin (a jack) is a change of the line the pin is, to every window; a pin that
// declares no event tells nothing.
TEST_F(MixerEventTest, PinTheDriverSignalsIsALineChangeOfItsLine) {
    HWND window = Window();
    HMIXER mixer = nullptr;
    ASSERT_EQ(mixerOpen(&mixer, 0, DWORD_PTR(window), 0, CALLBACK_WINDOW), MMSYSERR_NOERROR);
    MIXERLINEA mic{};
    mic.cbStruct = sizeof mic;
    mic.dwComponentType = MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE;
    ASSERT_EQ(mixerGetLineInfoA(HMIXEROBJ(mixer), &mic, MIXER_OBJECTF_HMIXER | MIXER_GETLINEINFOF_COMPONENTTYPE),
              MMSYSERR_NOERROR);

    DriverSignalsPin(kPinMic);
    auto heard = TakeHeard();
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].message, UINT(MM_MIXM_LINE_CHANGE));
    EXPECT_EQ(heard[0].handle, WPARAM(g_listener_mixer.load()));
    EXPECT_EQ(DWORD(heard[0].id), mic.dwLineID);
    auto mine = Take(window, MM_MIXM_LINE_CHANGE);
    ASSERT_EQ(mine.size(), 1u);
    EXPECT_EQ(mine[0].wParam, WPARAM(mixer));
    EXPECT_EQ(DWORD(mine[0].lParam), mic.dwLineID);
    EXPECT_TRUE(Take(window, MM_MIXM_CONTROL_CHANGE).empty());

    DriverSignalsPin(kPinWave);
    EXPECT_TRUE(TakeHeard().empty());
    EXPECT_TRUE(Take(window, MM_MIXM_LINE_CHANGE).empty());
    mixerClose(mixer);
}

// A change made through the mixer that the driver signals as well is told once.
TEST_F(MixerEventTest, SetThroughTheMixerIsToldOnceWhenTheDriverSignalsItToo) {
    Driver().signalOnSet = true;
    HMIXER mixer = nullptr;
    ASSERT_EQ(mixerOpen(&mixer, 0, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    MIXERCONTROLA wave = ControlOf(mixer, Source(mixer, 0, 0).dwLineID, MIXERCONTROL_CONTROLTYPE_VOLUME);
    DWORD values[2] = {0x8000, 0x8000};
    ASSERT_EQ(SetValues(mixer, wave.dwControlID, 2, values), MMSYSERR_NOERROR);
    auto heard = TakeHeard();
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(DWORD(heard[0].id), wave.dwControlID);
    mixerClose(mixer);
}

}  // namespace
}  // namespace cardtopology

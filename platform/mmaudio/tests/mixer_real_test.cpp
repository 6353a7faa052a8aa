// The waveform mixer over the analog topology the klevra driver builds on the simulated card.
#include "mmsystem.h"

#include <string>

#include "audio_service.h"
#include "program_fixture.h"

namespace cardtopology {
namespace {

class MixerOnDriver : public RealProgramTest {
protected:
    MixerOnDriver() { mmaudio::SetMixerName(u"AA_Topology", "Vantrel Audio"); }
    ~MixerOnDriver() override { mmaudio::ResetMixer(); }

    MIXERLINEA Line(HMIXER mixer, DWORD dest, DWORD source, DWORD flags) {
        MIXERLINEA line{};
        line.cbStruct = sizeof line;
        line.dwDestination = dest;
        line.dwSource = source;
        EXPECT_EQ(mixerGetLineInfoA(HMIXEROBJ(mixer), &line, MIXER_OBJECTF_HMIXER | flags), MMSYSERR_NOERROR);
        return line;
    }
    std::vector<MIXERCONTROLA> Controls(HMIXER mixer, const MIXERLINEA &line) {
        std::vector<MIXERCONTROLA> all(line.cControls);
        if (all.empty()) return all;
        MIXERLINECONTROLSA controls{};
        controls.cbStruct = sizeof controls;
        controls.dwLineID = line.dwLineID;
        controls.cControls = line.cControls;
        controls.cbmxctrl = sizeof all[0];
        controls.pamxctrl = all.data();
        EXPECT_EQ(mixerGetLineControlsA(HMIXEROBJ(mixer), &controls, MIXER_OBJECTF_HMIXER | MIXER_GETLINECONTROLSF_ALL),
                  MMSYSERR_NOERROR);
        return all;
    }
};

TEST_F(MixerOnDriver, LinesFollowTheDriversTopology) {
    ASSERT_EQ(mixerGetNumDevs(), 1u) << "the analog topology; the digital device is not started";
    HMIXER mixer = nullptr;
    ASSERT_EQ(mixerOpen(&mixer, 0, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    MIXERCAPSA caps{};
    ASSERT_EQ(mixerGetDevCapsA(0, &caps, sizeof caps), MMSYSERR_NOERROR);
    ASSERT_EQ(caps.cDestinations, 3u) << "line out, capture bridge, S/PDIF out";

    // The speakers are the line out with the master volume and mute; the wave-out bridge feeds the
    // sum directly, so the Wave line has no control of its own on this side.
    MIXERLINEA speakers = Line(mixer, 0, 0, MIXER_GETLINEINFOF_DESTINATION);
    EXPECT_EQ(speakers.dwComponentType, DWORD(MIXERLINE_COMPONENTTYPE_DST_SPEAKERS));
    auto master = Controls(mixer, speakers);
    ASSERT_EQ(master.size(), 2u);
    EXPECT_EQ(master[0].dwControlType, DWORD(MIXERCONTROL_CONTROLTYPE_VOLUME));
    EXPECT_EQ(master[1].dwControlType, DWORD(MIXERCONTROL_CONTROLTYPE_MUTE));
    ASSERT_EQ(speakers.cConnections, 1u);
    MIXERLINEA wave = Line(mixer, 0, 0, MIXER_GETLINEINFOF_SOURCE);
    EXPECT_EQ(wave.dwComponentType, DWORD(MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT));
    EXPECT_EQ(wave.cControls, 0u);

    // The recording side: the multiplexer's choices, the microphone among them.
    MIXERLINEA recording = Line(mixer, 1, 0, MIXER_GETLINEINFOF_DESTINATION);
    EXPECT_EQ(recording.dwComponentType, DWORD(MIXERLINE_COMPONENTTYPE_DST_WAVEIN));
    auto source = Controls(mixer, recording);
    ASSERT_EQ(source.size(), 1u);
    EXPECT_EQ(source[0].dwControlType, DWORD(MIXERCONTROL_CONTROLTYPE_MUX));
    EXPECT_EQ(source[0].cMultipleItems, recording.cConnections);
    MIXERLINEA mic{};
    mic.cbStruct = sizeof mic;
    mic.dwComponentType = MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE;
    ASSERT_EQ(mixerGetLineInfoA(HMIXEROBJ(mixer), &mic, MIXER_OBJECTF_HMIXER | MIXER_GETLINEINFOF_COMPONENTTYPE),
              MMSYSERR_NOERROR);
    EXPECT_EQ(mic.dwDestination, 1u);

    // The S/PDIF out is a digital destination, not a second set of speakers.
    MIXERLINEA spdif = Line(mixer, 2, 0, MIXER_GETLINEINFOF_DESTINATION);
    EXPECT_EQ(spdif.dwComponentType, DWORD(MIXERLINE_COMPONENTTYPE_DST_DIGITAL));
    MIXERLINEA bySpeakers{};
    bySpeakers.cbStruct = sizeof bySpeakers;
    bySpeakers.dwComponentType = MIXERLINE_COMPONENTTYPE_DST_SPEAKERS;
    ASSERT_EQ(mixerGetLineInfoA(HMIXEROBJ(mixer), &bySpeakers, MIXER_OBJECTF_HMIXER | MIXER_GETLINEINFOF_COMPONENTTYPE),
              MMSYSERR_NOERROR);
    EXPECT_EQ(bySpeakers.dwLineID, speakers.dwLineID);
    mixerClose(mixer);
}

// Waits for a Wave line with a volume: the driver's nodes now answer volume and mute requests,
// but its topology places the wave-out volume and mute (nodes 0 and 1) on no pin-to-pin path (the
// wave-out bridge feeds the sum directly), so a mixer that builds lines from connections finds no
// volume control on the Wave line (MIXERR_CONTROLNOTFOUND).
TEST_F(MixerOnDriver, DISABLED_WaveVolumeReachesTheDriversNodeAndASecondClientHearsOfIt) {
    HWND first = Window(), second = Window();
    HMIXER a = nullptr, b = nullptr;
    ASSERT_EQ(mixerOpen(&a, 0, DWORD_PTR(first), 0, CALLBACK_WINDOW), MMSYSERR_NOERROR);
    ASSERT_EQ(mixerOpen(&b, 0, DWORD_PTR(second), 0, CALLBACK_WINDOW), MMSYSERR_NOERROR);
    MIXERLINEA wave{};
    wave.cbStruct = sizeof wave;
    wave.dwComponentType = MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT;
    ASSERT_EQ(mixerGetLineInfoA(HMIXEROBJ(a), &wave, MIXER_OBJECTF_HMIXER | MIXER_GETLINEINFOF_COMPONENTTYPE),
              MMSYSERR_NOERROR);
    MIXERCONTROLA volume{};
    MIXERLINECONTROLSA controls{};
    controls.cbStruct = sizeof controls;
    controls.dwLineID = wave.dwLineID;
    controls.dwControlType = MIXERCONTROL_CONTROLTYPE_VOLUME;
    controls.cControls = 1;
    controls.cbmxctrl = sizeof volume;
    controls.pamxctrl = &volume;
    ASSERT_EQ(mixerGetLineControlsA(HMIXEROBJ(a), &controls, MIXER_OBJECTF_HMIXER | MIXER_GETLINECONTROLSF_ONEBYTYPE),
              MMSYSERR_NOERROR);
    DWORD values[2] = {0x8000, 0xC000};
    MIXERCONTROLDETAILS details{};
    details.cbStruct = sizeof details;
    details.dwControlID = volume.dwControlID;
    details.cChannels = 2;
    details.cbDetails = sizeof(DWORD);
    details.paDetails = values;
    ASSERT_EQ(mixerSetControlDetails(HMIXEROBJ(a), &details, MIXER_OBJECTF_HMIXER), MMSYSERR_NOERROR);
    auto value = Setting(u"WaveOutVol");
    EXPECT_TRUE(value.has_value()) << "the node persists its value";
    EXPECT_EQ(Take(second, MM_MIXM_CONTROL_CHANGE).size(), 1u);
    mixerClose(a);
    mixerClose(b);
}

}  // namespace
}  // namespace cardtopology

// The waveform mixer over the analog topology the klevra driver builds on the simulated card.
#include "mmsystem.h"

#include <string>

#include <ks.h>
#include <ksmedia.h>

#include "audio_service.h"
#include "machine/os_config.h"
#include "portcls/audio_stack.h"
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
    ASSERT_EQ(mixerGetNumDevs(), 2u) << "the analog topology, then the digital device's";
    MIXERCAPSA digital{};
    ASSERT_EQ(mixerGetDevCapsA(1, &digital, sizeof digital), MMSYSERR_NOERROR);
    EXPECT_STREQ(digital.szPname, "AB_Topology");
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

// Windows XP, where the driver's wave filter carries the full render chain: the Wave line's
// volume is the wave filter's node on the render path, which the mixer reaches through the
// physical connection from the wave filter's bridge into the topology.
struct OnXp {
    machine::ScopedOs os{machine::OsVersion::kXp};
};
class MixerOnXpDriver : public OnXp, public MixerOnDriver {};

TEST_F(MixerOnXpDriver, WaveVolumeReachesTheDriversNodeAndASecondClientHearsOfIt) {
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
    EXPECT_EQ(Take(second, MM_MIXM_CONTROL_CHANGE).size(), 1u);

    // The wave filter's stream-volume node holds the levels in whole decibels: -48 and -24 dB.
    std::unique_ptr<pcsim::KsFilter> waveFilter;
    ASSERT_EQ(pcsim::KsFilter::Open(session_->Fdo(), u"AA_Wave", &waveFilter), STATUS_SUCCESS);
    const PCFILTER_DESCRIPTOR *d = waveFilter->Descriptor();
    ULONG node = 0;
    while (node < d->NodeCount && !IsEqualGUID(*d->Nodes[node].Type, KSNODETYPE_VOLUME)) ++node;
    ASSERT_LT(node, d->NodeCount);
    for (LONG channel = 0; channel < 2; ++channel) {
        LONG level = 0;
        ULONG size = sizeof(level);
        ASSERT_EQ(waveFilter->NodeProperty(KSPROPSETID_Audio, KSPROPERTY_AUDIO_VOLUMELEVEL, KSPROPERTY_TYPE_GET, node,
                                           &channel, sizeof(channel), &level, &size),
                  STATUS_SUCCESS);
        EXPECT_EQ(level, channel == 0 ? -48 * 65536 : -24 * 65536);
    }
    // The second client reads back what the first one set.
    DWORD read[2] = {};
    details.paDetails = read;
    ASSERT_EQ(mixerGetControlDetailsA(HMIXEROBJ(b), &details, MIXER_OBJECTF_HMIXER | MIXER_GETCONTROLDETAILSF_VALUE),
              MMSYSERR_NOERROR);
    EXPECT_NEAR(double(read[0]), double(values[0]), 1.0);
    EXPECT_NEAR(double(read[1]), double(values[1]), 1.0);
    mixerClose(a);
    mixerClose(b);
}

}  // namespace
}  // namespace cardtopology

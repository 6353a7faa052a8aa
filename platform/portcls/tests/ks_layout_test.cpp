// The KS and PortCls records travel between the driver, the port and clients as bytes: their x64
// layouts and the identifiers they carry are fixed.
#include <portcls.h>
#include <dmusicks.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

// Field offsets that clients and the driver's tables rely on.
static_assert(offsetof(PCPIN_DESCRIPTOR, AutomationTable) == 16);
static_assert(offsetof(PCPIN_DESCRIPTOR, KsPinDescriptor) == 24);
static_assert(offsetof(KSPIN_DESCRIPTOR, DataRanges) == 40);
static_assert(offsetof(KSPIN_DESCRIPTOR, DataFlow) == 48);
static_assert(offsetof(KSPIN_DESCRIPTOR, Category) == 56);
static_assert(offsetof(KSPIN_DESCRIPTOR, Name) == 64);
static_assert(offsetof(PCFILTER_DESCRIPTOR, Pins) == 24);
static_assert(offsetof(PCFILTER_DESCRIPTOR, Nodes) == 40);
static_assert(offsetof(PCFILTER_DESCRIPTOR, Connections) == 56);
static_assert(offsetof(PCFILTER_DESCRIPTOR, Categories) == 72);
static_assert(offsetof(PCAUTOMATION_TABLE, Events) == 40);
static_assert(offsetof(PCPROPERTY_REQUEST, Node) == 16);
static_assert(offsetof(PCPROPERTY_REQUEST, PropertyItem) == 24);
static_assert(offsetof(PCPROPERTY_REQUEST, Verb) == 32);
static_assert(offsetof(PCPROPERTY_REQUEST, Instance) == 40);
static_assert(offsetof(PCPROPERTY_REQUEST, ValueSize) == 48);
static_assert(offsetof(PCPROPERTY_REQUEST, Irp) == 64);
static_assert(offsetof(KSDATAFORMAT, MajorFormat) == 16);
static_assert(offsetof(KSDATAFORMAT, Specifier) == 48);
static_assert(offsetof(KSDATARANGE_AUDIO, MaximumChannels) == 64);
static_assert(offsetof(KSDATARANGE_AUDIO, MaximumSampleFrequency) == 80);
static_assert(offsetof(KSDATAFORMAT_WAVEFORMATEX, WaveFormatEx) == 64);
static_assert(offsetof(KSDATAFORMAT_DSOUND, BufferDesc) == 64);
static_assert(offsetof(KSDATAFORMAT_DSOUND, BufferDesc.WaveFormatEx) == 72);
static_assert(offsetof(KSP_PIN, PinId) == 24);
static_assert(offsetof(KSNODEPROPERTY, NodeId) == 24);
static_assert(offsetof(KSNODEPROPERTY_AUDIO_CHANNEL, Channel) == 32);
static_assert(offsetof(KSPROPERTY_DESCRIPTION, PropTypeSet) == 8);
static_assert(offsetof(KSPROPERTY_DESCRIPTION, MembersListCount) == 32);
static_assert(offsetof(KSPROPERTY_STEPPING_LONG, Bounds) == 8);
static_assert(offsetof(WAVEFORMATEX, cbSize) == 16);
static_assert(offsetof(WAVEFORMATEXTENSIBLE, dwChannelMask) == 20);
static_assert(offsetof(CM_PARTIAL_RESOURCE_DESCRIPTOR, u.Port.Start) == 4);
static_assert(offsetof(CM_PARTIAL_RESOURCE_DESCRIPTOR, u.Port.Length) == 12);

TEST(KsLayout, AudioSubformatsCarryTheirWaveFormatTag) {
    struct Case {
        const GUID *subformat;
        USHORT tag;
    } cases[] = {
        {&KSDATAFORMAT_SUBTYPE_PCM, WAVE_FORMAT_PCM},
        {&KSDATAFORMAT_SUBTYPE_DOLBY_AC3_SPDIF, WAVE_FORMAT_DOLBY_AC3_SPDIF},
        {&KSDATAFORMAT_SUBTYPE_IEC61937_DOLBY_DIGITAL, WAVE_FORMAT_DOLBY_AC3_SPDIF},
        {&KSDATAFORMAT_SUBTYPE_WMA_SPDIF, WAVE_FORMAT_WMASPDIF},
    };
    for (const Case &c : cases) {
        EXPECT_TRUE(IS_VALID_WAVEFORMATEX_GUID(c.subformat));
        EXPECT_EQ(EXTRACT_WAVEFORMATEX_ID(c.subformat), c.tag);
    }
    // Neither the analog pseudo-format nor the wildcard belongs to the tag family.
    EXPECT_FALSE(IS_VALID_WAVEFORMATEX_GUID(&KSDATAFORMAT_SUBTYPE_ANALOG));
    EXPECT_FALSE(IS_VALID_WAVEFORMATEX_GUID(&KSDATAFORMAT_SUBTYPE_WILDCARD));
}

TEST(KsLayout, PublishedIdentifiersKeepTheirValues) {
    // The driver, its installation and its user-mode clients name these by value.
    EXPECT_EQ(IID_IPortWaveCyclic.Data1, 0xB4C90A26u);
    EXPECT_EQ(CLSID_PortDMus.Data1, 0xB7902FE9u);
    EXPECT_EQ(CLSID_MiniportDriverDMusUART.Data4[7], 0xC1);
    EXPECT_EQ(IID_IDmaChannel.Data2, 0x851B);
    EXPECT_EQ(KSPROPSETID_Audio.Data1 + 1, KSPROPSETID_TopologyNode.Data1);
    EXPECT_EQ(PINNAME_CAPTURE.Data3, 0x11D1);
}

TEST(KsLayout, NoTwoIdentifiersCollide) {
    // One entry per identifier that must stand for one thing only (the AC-3 S/PDIF sub-format is
    // deliberately named twice, the wildcards are all zero).
    std::vector<const GUID *> ids = {
        &KSPROPSETID_Pin, &KSPROPSETID_Connection, &KSCATEGORY_AUDIO, &KSCATEGORY_TOPOLOGY,
        &KSPROPTYPESETID_General, &KSDATAFORMAT_TYPE_AUDIO, &KSDATAFORMAT_SUBTYPE_PCM,
        &KSDATAFORMAT_SUBTYPE_DOLBY_AC3_SPDIF, &KSDATAFORMAT_SUBTYPE_WMA_SPDIF, &KSDATAFORMAT_SUBTYPE_ANALOG,
        &KSDATAFORMAT_SPECIFIER_WAVEFORMATEX, &KSDATAFORMAT_SPECIFIER_DSOUND, &KSDATAFORMAT_SPECIFIER_NONE,
        &KSPROPSETID_Audio, &KSPROPSETID_TopologyNode, &KSEVENTSETID_AudioControlChange,
        &KSPROPSETID_DirectSound3DBuffer, &KSPROPSETID_DirectSound3DListener, &PINNAME_CAPTURE,
        &KSNODETYPE_VOLUME, &KSNODETYPE_MUTE, &KSNODETYPE_SUM, &KSNODETYPE_MUX, &KSNODETYPE_AGC,
        &KSNODETYPE_LOUDNESS, &KSNODETYPE_ADC, &KSNODETYPE_DAC, &KSNODETYPE_SRC, &KSNODETYPE_SUPERMIX,
        &KSNODETYPE_3D_EFFECTS, &KSNODETYPE_SPDIF_INTERFACE, &KSNODETYPE_SPEAKER, &KSNODETYPE_LINE_CONNECTOR,
        &KSNODETYPE_ANALOG_CONNECTOR, &KSNODETYPE_CD_PLAYER, &KSNODETYPE_TV_TUNER_AUDIO, &KSNODETYPE_MICROPHONE,
        &KSNODETYPE_PHONE_LINE, &KSAUDFNAME_LINE_IN, &KSAUDFNAME_VOLUME_CONTROL, &KSAUDFNAME_WAVE_VOLUME,
        &KSAUDFNAME_WAVE_MUTE, &KSAUDFNAME_LINE_IN_VOLUME, &KSAUDFNAME_LINE_MUTE, &KSAUDFNAME_AUX_VOLUME,
        &KSAUDFNAME_AUX_MUTE, &KSAUDFNAME_CD_VOLUME, &KSAUDFNAME_CD_MUTE, &KSAUDFNAME_MIC_VOLUME,
        &KSAUDFNAME_MIC_MUTE, &KSAUDFNAME_MICROPHONE_BOOST, &KSAUDFNAME_PC_SPEAKER_VOLUME,
        &KSAUDFNAME_PC_SPEAKER_MUTE, &KSAUDFNAME_VIDEO_VOLUME, &KSAUDFNAME_VIDEO_MUTE,
        &KSAUDFNAME_STEREO_MIX_VOLUME, &KSAUDFNAME_MONO_MIX, &KSAUDFNAME_MONO_MIX_VOLUME,
        &KSAUDFNAME_RECORDING_SOURCE, &KSAUDFNAME_MASTER_VOLUME, &KSAUDFNAME_MASTER_MUTE,
        &KSAUDFNAME_RECORDING_CONTROL, &KSAUDFNAME_WAVE_IN_VOLUME, &CLSID_PortTopology, &CLSID_PortWaveCyclic,
        &CLSID_PortMidi, &CLSID_MiniportDriverUart, &CLSID_PortDMus, &CLSID_MiniportDriverDMusUART,
        &IID_IUnknown, &IID_IMiniport, &IID_IPortWaveCyclic, &IID_IMiniportWaveCyclic,
        &IID_IMiniportWaveCyclicStream, &IID_IMiniportTopology, &IID_IDmaChannel, &IID_IPowerNotify,
        &IID_IAdapterPowerManagement, &IID_IPortEvents, &IID_IPort, &IID_IPortTopology, &IID_IPortMidi,
        &IID_IMiniportMidi, &IID_IMiniportMidiStream, &IID_IServiceSink, &IID_IServiceGroup,
        &IID_IResourceList, &IID_IRegistryKey, &IID_IInterruptSync, &IID_IPortClsVersion, &IID_IPortDMus,
    };
    for (size_t i = 0; i < ids.size(); ++i)
        for (size_t j = i + 1; j < ids.size(); ++j)
            EXPECT_FALSE(IsEqualGUID(*ids[i], *ids[j])) << "entries " << i << " and " << j;
}

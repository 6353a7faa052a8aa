// The analog wave filter, built at the wave port's Init: its pins, nodes and connections follow the
// operating-system level, whether the card records, "ControlFlags" and the compressed-output flag.
// The render pin with 129 instances and the 3-D node behind it is what DirectSound sees as
// hardware acceleration.
#include "analog_miniport.h"
#include "analog_wave_properties.h"
#include "klevra_ids.h"
#include "settings_store.h"

namespace {

#define AUDIO_RANGE(channels, bits, rate)                                                                \
    {                                                                                                    \
        {sizeof(KSDATARANGE_AUDIO),          0, 0, 0, KSDATAFORMAT_TYPE_AUDIO, KSDATAFORMAT_SUBTYPE_PCM, \
         KSDATAFORMAT_SPECIFIER_WAVEFORMATEX},                                                           \
            channels, bits, bits, rate, rate                                                             \
    }
#define FOUR_RATES(channels, bits)                                                                              \
    AUDIO_RANGE(channels, bits, 44100), AUDIO_RANGE(channels, bits, 48000), AUDIO_RANGE(channels, bits, 96000), \
        AUDIO_RANGE(channels, bits, 192000)

const KSDATARANGE_AUDIO kStereoRanges[] = {FOUR_RATES(2, 16), FOUR_RATES(2, 24)};
const KSDATARANGE_AUDIO kMultichannelRanges[] = {FOUR_RATES(8, 16), FOUR_RATES(8, 24)};
// The S/PDIF set: the first four of the stereo set.
const ULONG kSpdifRangeCount = 4;

#define RANGE_POINTERS(ranges)                                                                                     \
    {                                                                                                              \
        PKSDATARANGE(&ranges[0]), PKSDATARANGE(&ranges[1]), PKSDATARANGE(&ranges[2]), PKSDATARANGE(&ranges[3]),    \
            PKSDATARANGE(&ranges[4]), PKSDATARANGE(&ranges[5]), PKSDATARANGE(&ranges[6]), PKSDATARANGE(&ranges[7]) \
    }
const PKSDATARANGE kStereoSet[] = RANGE_POINTERS(kStereoRanges);
const PKSDATARANGE kMultichannelSet[] = RANGE_POINTERS(kMultichannelRanges);

// {185FEDFA-9905-11D1-95A9-00C04FB925D3}
const GUID kCaptureName = {0x185FEDFA, 0x9905, 0x11D1, {0x95, 0xA9, 0x00, 0xC0, 0x4F, 0xB9, 0x25, 0xD3}};

const ULONG kControlFlagNo3D = 0x1;
const ULONG kControlFlagDirectToDac = 0x2;
const ULONG kControlFlagNoSpeakerPosition = 0x4;
const ULONG kRenderInstancesDirectSound = 129;

}  // namespace

NTSTATUS CAnalogMiniport::BuildWaveDescriptor() {
    PAGED_CODE();
    ULONG controlFlags = 0;
    ULONG eax = 0;
    AccessSettingsBinary(m_DeviceObject, kSettingsRead, &controlFlags, sizeof(controlFlags), L"ControlFlags");
    m_No3D = (controlFlags & kControlFlagNo3D) != 0;
    m_DirectToDac = (controlFlags & kControlFlagDirectToDac) != 0;
    m_NoSpeakerPosition = (controlFlags & kControlFlagNoSpeakerPosition) != 0;

    AccessSettingsBinary(m_DeviceObject, kSettingsRead, &m_DisableWexalSpk, sizeof(m_DisableWexalSpk),
                         L"DisableWexalSpk");
    AccessSettingsBinary(m_DeviceObject, kSettingsRead, &m_DisableCommSpk, sizeof(m_DisableCommSpk), L"DisableCommSpk");
    // Two speakers through the virtual-speaker path.
    if ((m_DisableWexalSpk & 0x02) != 0 && (m_DisableWexalSpk & 0x10) == 0) m_SpeakerSettings.SpeakerConfig = 20;

    AccessSettingsBinary(m_DeviceObject, kSettingsRead, &eax, sizeof(eax), L"EnableEaxSupport");
    m_EaxSupport = UCHAR(eax);

    CFilterBuilder builder(&m_Filters.Wave, kWavePoolTag, kWaveFilter);
    builder.Begin(NULL);
    NTSTATUS ntStatus = builder.Finish();
    if (NT_SUCCESS(ntStatus)) ntStatus = BuildWavePins();
    if (NT_SUCCESS(ntStatus)) ntStatus = BuildWaveNodes();
    if (NT_SUCCESS(ntStatus)) ntStatus = BuildWaveConnections();
    if (!NT_SUCCESS(ntStatus)) FreeFilterBlocks(&m_Filters.Wave);
    return ntStatus;
}

NTSTATUS CAnalogMiniport::BuildWavePins() {
    PAGED_CODE();
    CFilterBuilder builder(&m_Filters.Wave, kWavePoolTag, kWaveFilter);
    const bool records = (m_CardCaps.Field[kCardCapDeviceMask] & kCardDeviceRecording) != 0;
    builder.BeginPins(NULL);
    if (records) {
        builder.AddPin(Pin(kWavePinCapture, &PINNAME_CAPTURE, &kCaptureName, KSPIN_DATAFLOW_OUT, 8, kStereoSet,
                           KSPIN_COMMUNICATION_SINK, 1));
        builder.AddPin(Pin(kWavePinCaptureBridge, &KSCATEGORY_AUDIO, NULL, KSPIN_DATAFLOW_IN, 1, kBridgeSet,
                           KSPIN_COMMUNICATION_NONE, 0));
    }
    // Vista's audio engine opens one multichannel instance; older systems' DirectSound opens one
    // instance per hardware buffer.
    if (m_OsLevel == 6 || m_DirectToDac) {
        builder.AddPin(Pin(kWavePinRender, &KSCATEGORY_AUDIO, NULL, KSPIN_DATAFLOW_IN, 8, kStereoSet,
                           KSPIN_COMMUNICATION_SINK, kRenderInstancesDirectSound));
    } else if (m_OsLevel == 1) {
        builder.AddPin(Pin(kWavePinRender, &KSCATEGORY_AUDIO, NULL, KSPIN_DATAFLOW_IN, 8, kMultichannelSet,
                           KSPIN_COMMUNICATION_SINK, 1));
    } else {
        builder.AddPin(Pin(kWavePinRender, &KSCATEGORY_AUDIO, NULL, KSPIN_DATAFLOW_IN, 8, kMultichannelSet,
                           KSPIN_COMMUNICATION_SINK, kRenderInstancesDirectSound));
    }
    builder.AddPin(Pin(kWavePinRenderBridge, &KSCATEGORY_AUDIO, NULL, KSPIN_DATAFLOW_OUT, 1, kBridgeSet,
                       KSPIN_COMMUNICATION_NONE, 0));
    if (!m_CompressedOutputDisabled) {
        builder.AddPin(Pin(kWavePinSpdifRender, &KSCATEGORY_AUDIO, NULL, KSPIN_DATAFLOW_IN, kSpdifRangeCount,
                           kStereoSet, KSPIN_COMMUNICATION_SINK, 1));
        builder.AddPin(Pin(kWavePinSpdifBridge, &KSCATEGORY_AUDIO, NULL, KSPIN_DATAFLOW_OUT, 1, kBridgeSet,
                           KSPIN_COMMUNICATION_NONE, 0));
    }
    builder.EndPins();
    return builder.Finish();
}

NTSTATUS CAnalogMiniport::BuildWaveNodes() {
    PAGED_CODE();
    CFilterBuilder builder(&m_Filters.Wave, kWavePoolTag, kWaveFilter);
    const bool records = (m_CardCaps.Field[kCardCapDeviceMask] & kCardDeviceRecording) != 0;
    const bool fullChain = m_OsLevel != 6 && m_OsLevel != 1 && !m_DirectToDac;
    builder.BeginNodes(NULL, 0);
    if (records) builder.AddNode({kWaveNodeAdc, &KSNODETYPE_ADC, NULL, NULL, 0}, NULL);
    if (fullChain) {
        builder.AddNode({kWaveNodeStreamVolume, &KSNODETYPE_VOLUME, NULL, &WaveVolumeAutomation, 0}, NULL);
        if (!m_No3D) builder.AddNode({kWaveNode3D, &KSNODETYPE_3D_EFFECTS, NULL, &Wave3dAutomation, 0}, NULL);
        builder.AddNode({kWaveNodeSupermix, &KSNODETYPE_SUPERMIX, NULL, NULL, 0}, NULL);
        builder.AddNode({kWaveNodeMixVolume, &KSNODETYPE_VOLUME, NULL, &WaveVolumeAutomation, 0}, NULL);
        builder.AddNode({kWaveNodeSrc, &KSNODETYPE_SRC, NULL, &WaveSrcAutomation, 0}, NULL);
        builder.AddNode({kWaveNodeSum, &KSNODETYPE_SUM, &kSumNodeName, NULL, 0}, NULL);
    }
    builder.AddNode({kWaveNodeDac, &KSNODETYPE_DAC, NULL, &WaveDacAutomation, 0}, NULL);
    if (!m_CompressedOutputDisabled)
        builder.AddNode({kWaveNodeSpdif, &KSNODETYPE_SPDIF_INTERFACE, NULL, NULL, 0}, NULL);
    builder.EndNodes();
    return builder.Finish();
}

NTSTATUS CAnalogMiniport::BuildWaveConnections() {
    PAGED_CODE();
    CFilterBuilder builder(&m_Filters.Wave, kWavePoolTag, kWaveFilter);
    const bool records = (m_CardCaps.Field[kCardCapDeviceMask] & kCardDeviceRecording) != 0;
    const bool fullChain = m_OsLevel != 6 && m_OsLevel != 1 && !m_DirectToDac;
    builder.BeginConnections();
    if (records) {
        builder.Connect({FilterPin(kWavePinCaptureBridge), NodeIn(kWaveNodeAdc)});
        builder.Connect({NodeOut(kWaveNodeAdc), FilterPin(kWavePinCapture)});
    }
    if (fullChain) {
        // render pin -> stream volume [-> 3-D] -> supermix -> mix volume -> SRC -> sum -> DAC -> bridge
        builder.Connect({FilterPin(kWavePinRender), NodeIn(kWaveNodeStreamVolume)});
        if (!m_No3D) {
            builder.Connect({NodeOut(kWaveNodeStreamVolume), NodeIn(kWaveNode3D)});
            builder.Connect({NodeOut(kWaveNode3D), NodeIn(kWaveNodeSupermix)});
        } else {
            builder.Connect({NodeOut(kWaveNodeStreamVolume), NodeIn(kWaveNodeSupermix)});
        }
        builder.Connect({NodeOut(kWaveNodeSupermix), NodeIn(kWaveNodeMixVolume)});
        builder.Connect({NodeOut(kWaveNodeMixVolume), NodeIn(kWaveNodeSrc)});
        builder.Connect({NodeOut(kWaveNodeSrc), NodeIn(kWaveNodeSum)});
        builder.Connect({NodeOut(kWaveNodeSum), NodeIn(kWaveNodeDac)});
    } else {
        builder.Connect({FilterPin(kWavePinRender), NodeIn(kWaveNodeDac)});
    }
    builder.Connect({NodeOut(kWaveNodeDac), FilterPin(kWavePinRenderBridge)});
    if (!m_CompressedOutputDisabled) {
        builder.Connect({FilterPin(kWavePinSpdifRender), NodeIn(kWaveNodeSpdif)});
        builder.Connect({NodeOut(kWaveNodeSpdif), FilterPin(kWavePinSpdifBridge)});
    }
    builder.EndConnections();
    return builder.Finish();
}

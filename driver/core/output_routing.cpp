// The routing of the analog outputs that follows the front/rear jack choice and the output mode:
// relays, DAC attenuation and the serial codec's gain, written over the codec links.
#include "output_routing.h"
#include "chip_addresses.h"

#include "adapter_common.h"
#include "card_registers.h"

namespace {

const UCHAR kRelayBits = 0x82;
const UCHAR kDacAttenuationLeft = 16;
const UCHAR kDacAttenuationRight = 17;

const LONG kOutputHeadphones = 1;
const LONG kOutputFrontTrim = 4;
const LONG kParameterOutputAntiPop = 22;
const LONG kParameterSpeakerAntiPop = 41;

}  // namespace

UCHAR HeadphoneAttenuation(ULONG ImpedanceMode) {
    switch (ImpedanceMode) {
        case 0:
            return 0xDB;
        case 1:
            return 0xF3;
        case 3:
            return 0xE7;
        default:
            return 0xFF;
    }
}

LONG HeadphoneGain(ULONG ImpedanceMode) {
    switch (ImpedanceMode) {
        case 0:
            return -32;
        case 1:
            return -14;
        default:
            return 0;
    }
}

// Only on the 1796Hp and 1796x4362 boards. The anti-pop callbacks set the wanted relay bits and
// the anti-pop bits again once their delays have passed.
void CAdapterCommon::CheckOutputRelays() {
    USHORT gpio = 0;
    ReadRegisterWord(kRegGpioData, &gpio);
    const USHORT relays = gpio & kRelayBits;
    const bool headphones = m_SpeakerConfig == kOutputHeadphones;
    USHORT wanted;
    if (m_JackSelect == 0)
        wanted = headphones ? (m_Board.Variant1796Hp ? 0x82 : 0x02) : (m_Board.Variant1796Hp ? 0x00 : 0x80);
    else
        wanted = m_Board.Variant1796Hp ? 0x80 : 0x00;
    if (relays == wanted) return;
    if (m_GpioAntiPopMask != 0) WriteRegisterWord(kRegGpioData, 0, m_GpioAntiPopMask);
    AccessParameter(kParameterSpeakerAntiPop, NULL, NULL);
    AccessParameter(kParameterOutputAntiPop, NULL, NULL);
}

// After the output mode (adapter parameter 10) or the jack (14) changed; the board decides.
void CAdapterCommon::ApplyJackRouting() {
    const bool headphones = m_SpeakerConfig == kOutputHeadphones;
    const bool front = m_JackSelect == 1;
    const ULONG impedanceMode = front ? m_HpImpedanceModeFront : m_HpImpedanceModeRear;
    const BoardDescription &b = m_Board;

    if (b.Has(kBoardCapOutputRelays)) {
        CheckOutputRelays();
        UCHAR attenuation;
        if (headphones)
            attenuation = HeadphoneAttenuation(impedanceMode);
        else if (front && m_SpeakerConfig == kOutputFrontTrim)
            attenuation = 0xE9;
        else
            attenuation = b.Variant1796Hp ? 0xFF : 0xFE;
        WriteTwoWireByte(kDacAttenuationLeft, attenuation, kChipAddress1796);
        WriteTwoWireByte(kDacAttenuationRight, attenuation, kChipAddress1796);
    } else if (b.VariantGpioRelay) {
        WriteSerialWord(front ? 0x1A00 : 0x1A08, kSerialControlFrontEnd);
        WriteRegisterWord(kRegGpioData, front ? 0 : 0x80, 0x80);
    } else if (b.Variant4245) {
        if (m_SpeakerChangeMute != 0) {
            if (m_GpioAntiPopMask != 0) WriteRegisterWord(kRegGpioData, 0, m_GpioAntiPopMask);
            AccessParameter(kParameterOutputAntiPop, NULL, NULL);
        }
        LONG gain = 0;
        if (headphones)
            gain = HeadphoneGain(impedanceMode);
        else if (front && m_SpeakerConfig == kOutputFrontTrim)
            gain = -11;
        if (m_OutputCodecs[0] != NULL) m_OutputCodecs[0]->SetGain(gain);
        WriteRegisterByte(kRegGpioData, (headphones && !front) ? 0x80 : 0, 0x80);
        if (m_SerialCodecPath != 0)
            WriteSerialFrameBytes(kChipAddress4245, 0x06, front ? 0x21 : 0x01, kSerialControl4245);
    } else if (b.VariantHdmiIcp) {
        WriteRegisterByte(kRegGpioData, headphones ? 1 : 0, 0x01);
    } else if (b.Variant4396x4362) {
        // Nothing switches on this board.
    } else {
        WriteRegisterByte(kRegGpioData, front ? 0x02 : 0, 0x02);
    }
}

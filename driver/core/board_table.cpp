#include "board_table.h"

namespace {

const USHORT kMaker = KLEVRA_BOARD_MAKER_VENDOR_ID;
const LONG K = kKeep;

}  // namespace

// Capabilities by board variant, indexed by BoardVariant.
const ULONG kVariantCapabilities[] = {
    // kBoardVariantNone: the plain card.
    kBoardCapCdInput | kBoardCapSpdifInput | kBoardCapEchoCancel | kBoardCapBoardControlAtStart,
    // kBoardVariant4398
    kBoardCapJackSenseOnGpioInputs | kBoardCapRecordRelay | kBoardCapReducedFeatures | kBoardCapSecondMicInput |
        kBoardCapEchoCancel | kBoardCapSecondDacPowerDown | kBoardCapRecordEngine2Default |
        kBoardCapAdcSpeedOnGpioHigh | kBoardCapRevision14Is5161 | kBoardCapMicSelectOnBoard,
    // kBoardVariant1796Spi
    kBoardCapCdInput | kBoardCapSpdifInput | kBoardCapEchoCancel | kBoardCapRecordEngine2Default |
        kBoardCapAdcSpeedOnGpioHigh | kBoardCapDacFormatBit3Clear | kBoardCapBoardControlAtStart,
    // kBoardVariant1796Hdmi
    kBoardCapJackSenseOnGpioInputs | kBoardCapRecordRelay | kBoardCapSpdifInput | kBoardCapSecondMicInput |
        kBoardCapEchoCancel | kBoardCapBoardController | kBoardCapRecordEngine2Default | kBoardCapAdcSpeedOnGpioHigh |
        kBoardCapDacFormatBit3Clear | kBoardCapMicSelectOnBoard,
    // kBoardVariantHdmiIcp
    kBoardCapInputFrontEnd | kBoardCapRecordAtMost96k | kBoardCapBoardController | kBoardCapDacFormatBit3Clear,
    // kBoardVariant1796Hp
    kBoardCapJackSenseOnGpioInputs | kBoardCapRecordRelay | kBoardCapOutputRelays | kBoardCapHeadphoneLevelOnDac |
        kBoardCapClockGenerator | kBoardCapHeadphoneImpedance | kBoardCapReducedFeatures | kBoardCapSecondMicInput |
        kBoardCapRecordEngine2Default | kBoardCapAdcSpeedOnGpioHigh | kBoardCapRevision14Is5161 |
        kBoardCapDacFormatBit3Clear | kBoardCapMicSelectOnBoard,
    // kBoardVariantGpioRelay
    kBoardCapInputFrontEnd | kBoardCapRecordAtMost96k | kBoardCapSecondMicInput | kBoardCapRevision14Is5161 |
        kBoardCapDacFormatBit3Clear | kBoardCapMicSelectOnBoard | kBoardCapInputSelectRelays |
        kBoardCapJackStateInterrupt | kBoardCapBoardControlAtStart,
    // kBoardVariant1796x4362
    kBoardCapJackSenseOnGpioInputs | kBoardCapRecordRelay | kBoardCapOutputRelays | kBoardCapHeadphoneLevelOnDac |
        kBoardCapClockGenerator | kBoardCapHeadphoneImpedance | kBoardCapReducedFeatures | kBoardCapSecondDacPowerDown |
        kBoardCapRecordEngine2Default | kBoardCapAdcSpeedOnGpioHigh | kBoardCapRevision14Is5161 |
        kBoardCapDacFormatBit3Clear | kBoardCapMicSelectOnBoard,
    // kBoardVariant4245
    kBoardCapHeadphoneImpedance | kBoardCapCdInput | kBoardCapSpdifInput | kBoardCapSecondMicInput |
        kBoardCapEchoCancel | kBoardCapMicSelectOnBoard | kBoardCapInputSelectRelays | kBoardCapJackStateInterrupt,
    // kBoardVariant4396x4362
    kBoardCapCdInput | kBoardCapSpdifInput | kBoardCapEchoCancel | kBoardCapRecordEngine2Default |
        kBoardCapAdcSpeedOnGpioHigh,
    // kBoardVariant5385
    kBoardCapSpdifInput | kBoardCapEchoCancel | kBoardCapBoardControlAtStart,
};
static_assert(sizeof(kVariantCapabilities) / sizeof(kVariantCapabilities[0]) == kBoardVariant5385 + 1,
              "one capability row per variant");

// Columns: vendor, device, variant, codec set, output codecs, HDMI, jack sense, jack state,
// controller link, front jack switch, record silence delay, output anti-pop delay, GPIO anti-pop
// mask, speaker anti-pop delay, max analog channels, receive state cleared, back jacks cleared,
// flash programming.
const BoardTableRow BoardTable[] = {
    {kMaker, kBoardA, kBoardVariant1796Spi, 2, K, K, K, K, K, K, K, K, 0x0100, K, K, K, K, K},
    {kMaker, kBoardB, kBoardVariant4398, 1, 2, K, 1, K, K, 1, 600, 800, 0x0001, K, K, K, K, K},
    {kMaker, kBoardC, kBoardVariant1796Spi, 3, K, K, 1, K, K, K, K, K, 0x0100, K, K, K, K, K},
    {kMaker, kBoardD, kBoardVariant1796Hdmi, 5, 1, 1, 1, K, 1, 1, 600, 100, 0x0001, K, K, 1, K, K},
    {kMaker, kBoardE, kBoardVariant4398, 4, 2, 1, 1, K, K, 1, 600, 800, 0x0001, K, K, K, K, K},
    {kMaker, kBoardF, kBoardVariant4398, 1, 2, K, K, K, K, 1, 600, 800, 0x0001, K, K, K, K, K},
    {kMaker, kBoardG, kBoardVariant1796Hp, K, 1, 0, 1, K, 0, 1, 600, 800, 0x0001, K, K, K, 1, K},
    {kMaker, kBoardH, kBoardVariant1796Hp, K, 1, 0, 1, K, 0, 1, 600, 100, 0x0001, K, K, K, 1, K},
    {kMaker, kBoardI, kBoardVariantHdmiIcp, K, 1, 1, K, K, 1, 1, K, K, 0x0002, K, 0, 1, K, 1},
    {kMaker, kBoardJ, kBoardVariantGpioRelay, K, 2, K, K, 1, K, 1, 600, 300, 0x0180, K, 8, K, K, K},
    {kMaker, kBoardK, kBoardVariant1796x4362, 6, 2, 0, 1, K, 0, 1, 600, 600, 0x0031, 100, K, K, K, K},
    {kMaker, kBoardL, kBoardVariant4245, K, 2, 0, K, 1, 0, 1, 600, 2500, 0x0100, K, K, K, K, K},
    {0x7284, 0x9761, kBoardVariantNone, K, K, K, K, K, K, K, K, K, 0x0100, K, K, K, K, K},
    {0x7284, 0x9781, kBoardVariantNone, K, K, K, K, K, K, K, K, K, 0x0100, K, K, K, K, K},
    {0x7284, 0x9783, kBoardVariant4396x4362, K, 2, K, K, K, K, K, K, K, 0x0003, K, K, K, K, K},
    {0x5431, 0x017A, kBoardVariant5385, K, K, K, K, K, K, K, K, K, 0x0000, K, K, K, K, K},
};
const ULONG kBoardTableRowCount = sizeof(BoardTable) / sizeof(BoardTable[0]);

void InitBoardDescription(BoardDescription *Board) {
    RtlZeroMemory(Board, sizeof(*Board));
    Board->CodecSetCode = -1;
    Board->OutputCodecCount = 4;
    Board->OutputAntiPopDelayMs = 300;
    Board->Capabilities = kVariantCapabilities[kBoardVariantNone];
}

const BoardTableRow *FindBoardRow(USHORT SubsystemVendor, USHORT SubsystemDevice) {
    // The board maker's rows come first, then the other vendors'.
    for (ULONG i = 0; i < kBoardTableRowCount; ++i) {
        const BoardTableRow &row = BoardTable[i];
        if (row.SubsystemVendor == SubsystemVendor && row.SubsystemDevice == SubsystemDevice) return &row;
    }
    return NULL;
}

namespace {

template <typename T>
void Take(LONG value, T *field) {
    if (value != kKeep) *field = T(value);
}

}  // namespace

void ApplyBoardTable(USHORT SubsystemVendor, USHORT SubsystemDevice, BoardDescription *Board) {
    const BoardTableRow *row = FindBoardRow(SubsystemVendor, SubsystemDevice);
    Board->Row = row;
    if (row == NULL) return;
    switch (row->Variant) {
        case kBoardVariant4398:
            Board->Variant4398 = 1;
            break;
        case kBoardVariant1796Spi:
            Board->Variant1796Spi = 1;
            break;
        case kBoardVariant1796Hdmi:
            Board->Variant1796Hdmi = 1;
            break;
        case kBoardVariantHdmiIcp:
            Board->VariantHdmiIcp = 1;
            break;
        case kBoardVariant1796Hp:
            Board->Variant1796Hp = 1;
            break;
        case kBoardVariantGpioRelay:
            Board->VariantGpioRelay = 1;
            break;
        case kBoardVariant1796x4362:
            Board->Variant1796x4362 = 1;
            break;
        case kBoardVariant4245:
            Board->Variant4245 = 1;
            break;
        case kBoardVariant4396x4362:
            Board->Variant4396x4362 = 1;
            break;
        case kBoardVariant5385:
            Board->Variant5385 = 1;
            break;
        case kBoardVariantNone:
            break;
    }
    Board->Capabilities = kVariantCapabilities[row->Variant];
    Take(row->CodecSetCode, &Board->CodecSetCode);
    Take(row->OutputCodecCount, &Board->OutputCodecCount);
    Take(row->Hdmi, &Board->HdmiSupport);
    Take(row->JackSense, &Board->JackSense);
    Take(row->JackState, &Board->JackState);
    Take(row->ControllerLink, &Board->ControllerLink);
    Take(row->FrontJackSwitch, &Board->FrontJackSwitch);
    if (row->RecordSilenceDelayMs != kKeep) {
        Board->RecordSilence = 1;
        Board->RecordDelayMs = ULONG(row->RecordSilenceDelayMs);
    }
    Take(row->OutputAntiPopDelayMs, &Board->OutputAntiPopDelayMs);
    Take(row->GpioAntiPopMask, &Board->GpioAntiPopMask);
    Take(row->SpeakerAntiPopDelayMs, &Board->SpeakerAntiPopDelayMs);
    Take(row->MaxAnalogChannels, &Board->MaxAnalogChannels);
    Take(row->ClearReceiveState, &Board->ClearReceiveState);
    Take(row->ClearBackJacks, &Board->ClearBackJacks);
    Take(row->FlashProgramming, &Board->FlashProgramming);
}

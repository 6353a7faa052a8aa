#include "board_table.h"

namespace {

const USHORT kMaker = KLEVRA_BOARD_MAKER_VENDOR_ID;
const LONG K = kKeep;

}  // namespace

// Capabilities by board variant, indexed by BoardVariant.
const ULONG kVariantCapabilities[] = {
    // BoardVariantNone: the plain card.
    BoardCapCdInput | BoardCapSpdifInput | BoardCapEchoCancel | BoardCapBoardControlAtStart,
    // BoardVariant4398
    BoardCapJackSenseOnGpioInputs | BoardCapRecordRelay | BoardCapReducedFeatures | BoardCapSecondMicInput |
        BoardCapEchoCancel | BoardCapSecondDacPowerDown | BoardCapRecordEngine2Default | BoardCapAdcSpeedOnGpioHigh |
        BoardCapRevision14Is5161 | BoardCapMicSelectOnBoard,
    // BoardVariant1796Spi
    BoardCapCdInput | BoardCapSpdifInput | BoardCapEchoCancel | BoardCapRecordEngine2Default |
        BoardCapAdcSpeedOnGpioHigh | BoardCapDacFormatBit3Clear | BoardCapBoardControlAtStart,
    // BoardVariant1796Hdmi
    BoardCapJackSenseOnGpioInputs | BoardCapRecordRelay | BoardCapSpdifInput | BoardCapSecondMicInput |
        BoardCapEchoCancel | BoardCapBoardController | BoardCapRecordEngine2Default | BoardCapAdcSpeedOnGpioHigh |
        BoardCapDacFormatBit3Clear | BoardCapMicSelectOnBoard,
    // BoardVariantHdmiIcp
    BoardCapInputFrontEnd | BoardCapRecordAtMost96k | BoardCapBoardController | BoardCapDacFormatBit3Clear,
    // BoardVariant1796Hp
    BoardCapJackSenseOnGpioInputs | BoardCapRecordRelay | BoardCapOutputRelays | BoardCapHeadphoneLevelOnDac |
        BoardCapClockGenerator | BoardCapHeadphoneImpedance | BoardCapReducedFeatures | BoardCapSecondMicInput |
        BoardCapRecordEngine2Default | BoardCapAdcSpeedOnGpioHigh | BoardCapRevision14Is5161 |
        BoardCapDacFormatBit3Clear | BoardCapMicSelectOnBoard,
    // BoardVariantGpioRelay
    BoardCapInputFrontEnd | BoardCapRecordAtMost96k | BoardCapSecondMicInput | BoardCapRevision14Is5161 |
        BoardCapDacFormatBit3Clear | BoardCapMicSelectOnBoard | BoardCapInputSelectRelays | BoardCapJackStateInterrupt |
        BoardCapBoardControlAtStart,
    // BoardVariant1796x4362
    BoardCapJackSenseOnGpioInputs | BoardCapRecordRelay | BoardCapOutputRelays | BoardCapHeadphoneLevelOnDac |
        BoardCapClockGenerator | BoardCapHeadphoneImpedance | BoardCapReducedFeatures | BoardCapSecondDacPowerDown |
        BoardCapRecordEngine2Default | BoardCapAdcSpeedOnGpioHigh | BoardCapRevision14Is5161 |
        BoardCapDacFormatBit3Clear | BoardCapMicSelectOnBoard,
    // BoardVariant4245
    BoardCapHeadphoneImpedance | BoardCapCdInput | BoardCapSpdifInput | BoardCapSecondMicInput | BoardCapEchoCancel |
        BoardCapMicSelectOnBoard | BoardCapInputSelectRelays | BoardCapJackStateInterrupt,
    // BoardVariant4396x4362
    BoardCapCdInput | BoardCapSpdifInput | BoardCapEchoCancel | BoardCapRecordEngine2Default |
        BoardCapAdcSpeedOnGpioHigh,
    // BoardVariant5385
    BoardCapSpdifInput | BoardCapEchoCancel | BoardCapBoardControlAtStart,
};
static_assert(sizeof(kVariantCapabilities) / sizeof(kVariantCapabilities[0]) == BoardVariant5385 + 1,
              "one capability row per variant");

// Columns: vendor, device, variant, codec set, output codecs, HDMI, jack sense, jack state,
// controller link, front jack switch, record silence delay, output anti-pop delay, GPIO anti-pop
// mask, speaker anti-pop delay, max analog channels, receive state cleared, back jacks cleared,
// flash programming.
const BoardTableRow BoardTable[] = {
    {kMaker, BoardA, BoardVariant1796Spi, 2, K, K, K, K, K, K, K, K, 0x0100, K, K, K, K, K},
    {kMaker, BoardB, BoardVariant4398, 1, 2, K, 1, K, K, 1, 600, 800, 0x0001, K, K, K, K, K},
    {kMaker, BoardC, BoardVariant1796Spi, 3, K, K, 1, K, K, K, K, K, 0x0100, K, K, K, K, K},
    {kMaker, BoardD, BoardVariant1796Hdmi, 5, 1, 1, 1, K, 1, 1, 600, 100, 0x0001, K, K, 1, K, K},
    {kMaker, BoardE, BoardVariant4398, 4, 2, 1, 1, K, K, 1, 600, 800, 0x0001, K, K, K, K, K},
    {kMaker, BoardF, BoardVariant4398, 1, 2, K, K, K, K, 1, 600, 800, 0x0001, K, K, K, K, K},
    {kMaker, BoardG, BoardVariant1796Hp, K, 1, 0, 1, K, 0, 1, 600, 800, 0x0001, K, K, K, 1, K},
    {kMaker, BoardH, BoardVariant1796Hp, K, 1, 0, 1, K, 0, 1, 600, 100, 0x0001, K, K, K, 1, K},
    {kMaker, BoardI, BoardVariantHdmiIcp, K, 1, 1, K, K, 1, 1, K, K, 0x0002, K, 0, 1, K, 1},
    {kMaker, BoardJ, BoardVariantGpioRelay, K, 2, K, K, 1, K, 1, 600, 300, 0x0180, K, 8, K, K, K},
    {kMaker, BoardK, BoardVariant1796x4362, 6, 2, 0, 1, K, 0, 1, 600, 600, 0x0031, 100, K, K, K, K},
    {kMaker, BoardL, BoardVariant4245, K, 2, 0, K, 1, 0, 1, 600, 2500, 0x0100, K, K, K, K, K},
    {0x7284, 0x9761, BoardVariantNone, K, K, K, K, K, K, K, K, K, 0x0100, K, K, K, K, K},
    {0x7284, 0x9781, BoardVariantNone, K, K, K, K, K, K, K, K, K, 0x0100, K, K, K, K, K},
    {0x7284, 0x9783, BoardVariant4396x4362, K, 2, K, K, K, K, K, K, K, 0x0003, K, K, K, K, K},
    {0x5431, 0x017A, BoardVariant5385, K, K, K, K, K, K, K, K, K, 0x0000, K, K, K, K, K},
};
const ULONG BoardTableRowCount = sizeof(BoardTable) / sizeof(BoardTable[0]);

void InitBoardDescription(BoardDescription *Board) {
    RtlZeroMemory(Board, sizeof(*Board));
    Board->codecSetCode = -1;
    Board->outputCodecCount = 4;
    Board->outputAntiPopDelayMs = 300;
    Board->capabilities = kVariantCapabilities[BoardVariantNone];
}

const BoardTableRow *FindBoardRow(USHORT SubsystemVendor, USHORT SubsystemDevice) {
    // The board maker's rows come first, then the other vendors'.
    for (ULONG i = 0; i < BoardTableRowCount; ++i) {
        const BoardTableRow &row = BoardTable[i];
        if (row.subsystemVendor == SubsystemVendor && row.subsystemDevice == SubsystemDevice) return &row;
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
    Board->row = row;
    if (row == NULL) return;
    switch (row->variant) {
        case BoardVariant4398:
            Board->Variant4398 = 1;
            break;
        case BoardVariant1796Spi:
            Board->Variant1796Spi = 1;
            break;
        case BoardVariant1796Hdmi:
            Board->Variant1796Hdmi = 1;
            break;
        case BoardVariantHdmiIcp:
            Board->VariantHdmiIcp = 1;
            break;
        case BoardVariant1796Hp:
            Board->Variant1796Hp = 1;
            break;
        case BoardVariantGpioRelay:
            Board->VariantGpioRelay = 1;
            break;
        case BoardVariant1796x4362:
            Board->Variant1796x4362 = 1;
            break;
        case BoardVariant4245:
            Board->Variant4245 = 1;
            break;
        case BoardVariant4396x4362:
            Board->Variant4396x4362 = 1;
            break;
        case BoardVariant5385:
            Board->Variant5385 = 1;
            break;
        case BoardVariantNone:
            break;
    }
    Board->capabilities = kVariantCapabilities[row->variant];
    Take(row->codecSetCode, &Board->codecSetCode);
    Take(row->outputCodecCount, &Board->outputCodecCount);
    Take(row->hdmi, &Board->hdmiSupport);
    Take(row->jackSense, &Board->jackSense);
    Take(row->jackState, &Board->jackState);
    Take(row->controllerLink, &Board->controllerLink);
    Take(row->frontJackSwitch, &Board->frontJackSwitch);
    if (row->recordSilenceDelayMs != kKeep) {
        Board->recordSilence = 1;
        Board->recordDelayMs = ULONG(row->recordSilenceDelayMs);
    }
    Take(row->outputAntiPopDelayMs, &Board->outputAntiPopDelayMs);
    Take(row->gpioAntiPopMask, &Board->gpioAntiPopMask);
    Take(row->speakerAntiPopDelayMs, &Board->speakerAntiPopDelayMs);
    Take(row->maxAnalogChannels, &Board->maxAnalogChannels);
    Take(row->clearReceiveState, &Board->clearReceiveState);
    Take(row->clearBackJacks, &Board->clearBackJacks);
    Take(row->flashProgramming, &Board->flashProgramming);
}

#include "chip_fixture.h"

#include <cstdio>

#include "interrupt_service.h"

namespace adaptertest {

ChipMachine::ChipMachine() {
    AdapterPieces &c = g_adapterPieces;
    c.CreateCodec1796 = kDriverAdapterPieces.CreateCodec1796;
    c.CreateCodec4398 = kDriverAdapterPieces.CreateCodec4398;
    c.CreateCodec4362 = kDriverAdapterPieces.CreateCodec4362;
    c.CreateCodec4396Spi = kDriverAdapterPieces.CreateCodec4396Spi;
    c.CreateCodec4396 = kDriverAdapterPieces.CreateCodec4396;
    c.CreateCodec4245 = kDriverAdapterPieces.CreateCodec4245;
    c.CreateCodecPinControlled = kDriverAdapterPieces.CreateCodecPinControlled;
    c.CreateCodec8785 = kDriverAdapterPieces.CreateCodec8785;
    c.AccessParameter = kDriverAdapterPieces.AccessParameter;
    c.RegisterAntiPopCallback = kDriverAdapterPieces.RegisterAntiPopCallback;
    c.UnregisterTimerCallback = kDriverAdapterPieces.UnregisterTimerCallback;
    // The stand-in mixer's binding log names stand-in codecs only.
    c.BindControlNode = [](PUNKNOWN, ULONG, ICodecChip *) {};
    c.SendRawControllerCommand = [](CAdapterCommon *, const UCHAR *record) {
        std::string line = "raw " + std::to_string(record[0]);
        for (unsigned i = 1; i <= record[0]; ++i) {
            char hex[4];
            std::snprintf(hex, sizeof hex, " %02X", record[i]);
            line += hex;
        }
        g_log.push_back(line);
        return STATUS_SUCCESS;
    };
}

void ChipMachine::Boot(const char *board) {
    Plug(board);
    ASSERT_EQ(Start(), STATUS_SUCCESS);
}

std::vector<std::pair<unsigned, unsigned>> ChipMachine::ChipWrites(machine::card::chips::ConverterChip *chip) {
    std::vector<std::pair<unsigned, unsigned>> out;
    if (chip == nullptr) return out;
    for (const auto &w : chip->Writes()) out.push_back({w.reg, w.value});
    return out;
}

ULONG ChipMachine::StoredSetting(PCWSTR name, ULONG preset) {
    ULONG value = preset;
    Adapter()->ReadSetting(name, &value);
    return value;
}

}  // namespace adaptertest

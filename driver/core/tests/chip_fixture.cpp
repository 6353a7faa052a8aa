#include "chip_fixture.h"

#include <cstdio>

#include "interrupt_service.h"

namespace adaptertest {

ChipMachine::ChipMachine() {
    AdapterComponents &c = g_AdapterComponents;
    c.CreateCodec1796 = CreateCodec1796;
    c.CreateCodec4398 = CreateCodec4398;
    c.CreateCodec4362 = CreateCodec4362;
    c.CreateCodec4396Spi = CreateCodec4396Spi;
    c.CreateCodec4396 = CreateCodec4396;
    c.CreateCodec4245 = CreateCodec4245;
    c.CreateCodecPinControlled = CreateCodecPinControlled;
    c.CreateCodec8785 = CreateCodec8785;
    c.AccessParameter = AccessAdapterParameter;
    c.RegisterAntiPopCallback = RegisterAntiPopCallback;
    c.UnregisterTimerCallback = UnregisterAntiPopCallback;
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

// The adapter machine with the driver's own codec objects and adapter parameters in place of the
// logging stand-ins, so operations land in the simulated chips' register files. The anti-pop
// timer registration and the raw controller command stay stand-ins that log ("antipop 0",
// "raw 3 74 01 00").
#pragma once
#include "adapter_fixture.h"
#include "adapter_parameters.h"
#include "codec_chips.h"

namespace adaptertest {

class ChipMachine : public AdapterMachine {
protected:
    ChipMachine();
    // Plugs the board in and starts it; settings preset before.
    void Boot(const char *board);
    // Register writes a simulated chip received, as (register, value) pairs, since its log was cleared.
    static std::vector<std::pair<unsigned, unsigned>> ChipWrites(machine::card::chips::ConverterChip *chip);
    machine::card::chips::ConverterChip *TwoWire(uint8_t address) { return Card().links().TwoWireChip(address); }
    machine::card::chips::ConverterChip *Serial(uint8_t control) { return Card().links().SerialChip(control); }
    NTSTATUS Parameter(LONG index, PVOID data = nullptr) { return Adapter()->AccessParameter(index, data, nullptr); }
    ULONG StoredSetting(PCWSTR name, ULONG preset = 0xDEAD);
    uint16_t Gpio() { return Card().links().GpioData(); }
};

}  // namespace adaptertest

// The "Settings" values the driver reads when it starts and plays through the analog device, as
// klevra-setting-probe saw it read them (on every board, with its optional devices off and on),
// and what each one means.
#pragma once
#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "machine/card/boards.h"

namespace klevra::play {

struct DriverSetting {
    const char *name;
    // What the driver reads: 4 bytes for a number; fewer: only those low bytes count; more: a
    // record, whose first 4 bytes a 32-bit value replaces.
    unsigned bytes;
    bool text;        // read as text (REG_SZ)
    uint32_t boards;  // bit n: the driver reads it on machine::card::Boards()[n]
};

const std::vector<DriverSetting> &DriverSettings();
// The setting of that name (registry names ignore case); nullptr when the driver reads none.
const DriverSetting *FindDriverSetting(const std::string &name);
// What the setting does and in which unit; empty when nothing is said of it.
std::string SettingMeaning(const std::string &name);
// Why a value of that name would not reach the driver on that board (nullptr: unknown board);
// empty when it does.
std::string SettingWarning(const std::string &name, const machine::card::BoardDescription *board);
// Every setting with its size, the boards that read it, and its meaning and unit.
void PrintDriverSettings(std::ostream &out);

}  // namespace klevra::play

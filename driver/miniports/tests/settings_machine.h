// A machine with the card and a bare adapter driver started on it: enough for the device's
// "Settings" key, which the control nodes persist into, and nothing of the real driver's start.
#pragma once
#include <gtest/gtest.h>

#include <wdm.h>

#include <map>
#include <vector>
#include <memory>
#include <optional>
#include <string>

#include "card_machine.h"

namespace miniportstest {

class SettingsMachine : public ::testing::Test, protected testnodes::CardMachine {
protected:
    SettingsMachine();
    ~SettingsMachine() override;

    PDEVICE_OBJECT Fdo();
    // Removes the device now (PortCls lets its miniports go); otherwise the destructor does.
    void Remove();
    // 4-byte binary values of the "Settings" key.
    void Preset(const std::u16string &name, ULONG value);
    // Every value of the key: name -> 32-bit value (the low bytes of a longer one).
    std::map<std::u16string, ULONG> Settings();
    // One value's bytes as stored; empty when absent.
    std::vector<UCHAR> SettingBytes(const std::u16string &name);
    void PresetBytes(const std::u16string &name, const void *data, size_t size);
    void ClearSettings();

private:
    bool removed_ = false;
    machine::RegistryHive::KeyPtr SettingsKey();
};

}  // namespace miniportstest

// A machine root of its own for each test, made current, and the user-mode state reset after it.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include <windows.h>

#include "machine/fault_log.h"
#include "machine/machine_root.h"
#include "win32/user_mode.h"

class UserModeTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = std::make_unique<machine::MachineRoot>(dir_.Path());
        scope_ = std::make_unique<machine::ScopedMachineRoot>(*root_);
        machine::FaultLog::Current().Clear();
    }
    void TearDown() override {
        win32::ResetUserMode();
        machine::ProcessTable::Current().Reset();
        EXPECT_EQ(machine::FaultLog::Current().Take(), std::vector<std::string>{});
        scope_.reset();
        root_.reset();
    }

    // The host file behind a Windows name.
    std::filesystem::path Host(const std::string &windows_name) {
        std::u16string name(windows_name.begin(), windows_name.end());
        return *root_->HostPath(name);
    }
    std::string ReadHost(const std::string &windows_name) {
        std::ifstream in(Host(windows_name), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    void WriteHost(const std::string &windows_name, const std::string &text) {
        auto path = Host(windows_name);
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }

    machine::TemporaryDirectory dir_;
    std::unique_ptr<machine::MachineRoot> root_;
    std::unique_ptr<machine::ScopedMachineRoot> scope_;
};

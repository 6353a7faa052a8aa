// A machine (the card's topology, or the real driver) with the test thread running as a program
// that owns windows, and the messages posted to them.
#pragma once
#include <windows.h>

#include <memory>
#include <vector>

#include "card_topology.h"
#include "real_card.h"
#include "user/host.h"
#include "win32/user_mode.h"

namespace cardtopology {

template <class Machine>
class ProgramOn : public Machine {
protected:
    ProgramOn() {
        context_ = std::make_unique<win32::ProcessContext>("C:\\Program Files\\Vantrel\\Tonvale.exe");
        WNDCLASSA wc{};
        wc.lpfnWndProc = DefWindowProcA;
        wc.lpszClassName = "Listener";
        RegisterClassA(&wc);
    }
    ~ProgramOn() override {
        context_.reset();
        win32::ResetUserMode();
        user::ResetWindowing();
    }

    HWND Window() {
        return CreateWindowExA(0, "Listener", "Listener", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    }
    // The posted messages of one kind waiting for a window, taken from its queue.
    std::vector<MSG> Take(HWND window, UINT message) {
        win32::Settle();
        std::vector<MSG> taken;
        MSG msg;
        while (PeekMessageA(&msg, window, message, message, PM_REMOVE)) taken.push_back(msg);
        return taken;
    }

    std::unique_ptr<win32::ProcessContext> context_;
};

using ProgramTest = ProgramOn<CardTopologyTest>;
using RealProgramTest = ProgramOn<realcard::RealCardTest>;

}  // namespace cardtopology

// The table of CDriverInstance2's wrappers: for each, the card it runs on, the device-server method
// it calls, how the driver is set before it, the call with its arguments, what it answered and
// what the driver holds after it, and the log lines it writes. The rows live in one file per
// group of wrappers; wrapper_table_test.cpp runs them all.
#pragma once
#include <windows.h>
#include <vtdevice.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "driver_control.h"
#include "driver_instance2.h"
#include "klevra_control.h"
#include "outside.h"

namespace wrappertest {

// What a row's steps work with: the connected client, the driver reached directly, the driver's
// "Settings", and the variables the wrappers write into.
struct Bench {
    CDriverInstance2 *client = nullptr;
    paneltest::DriverControl *driver = nullptr;
    std::function<std::optional<std::vector<uint8_t>>(const std::u16string &name)> setting;
    HWND window = nullptr;  // a top-level window of the test's program
    std::string hardwareId;  // "PCI\\VEN_..&DEV_..&SUBSYS_.."
    // Sets a control of the speakers line of the card's winmm mixer (volume: left and right).
    std::function<void(DWORD type, DWORD left, DWORD right)> setMixerControl;
    // Plugs or pulls the card's jack and lets the driver's event reach the window.
    std::function<void(bool plugged)> setJack;
    // The wParams of the messages of one kind the window received since the last call.
    std::function<std::vector<WPARAM>(UINT message)> take;

    int a = 0, b = 0, c = 0;
    float x = 0, y = 0, z = 0;
    char text[260] = {};
    CString string;
    int values[10] = {};
    VT_DEVICE_PATH_RECORD path = {};
    VT_FRONT_PANEL_MODE panel = {};
    VT_JACK_CHANGE jack = {};

    // Every variable set to one value, texts emptied.
    void Preset(int value);
    // The first 32-bit word of a value of "Settings"; INT32_MIN when it is not there.
    int32_t Word(const std::u16string &name) const;
    std::vector<int32_t> Words(const std::u16string &name) const;
    // The first byte; -1 when it is not there.
    int Byte(const std::u16string &name) const;
    // A version text of the driver's item 48.
    std::string VersionText(ULONG selector) const;
};

struct WrapperRow {
    const char *wrapper = nullptr;
    const char *board = nullptr;
    const GUID *iid = nullptr;
    int slot = 0;  // the first method called
    bool feature = false;  // asked for on every call, so that its absence makes the wrapper FALSE
    void (*arrange)(Bench &) = nullptr;  // may be null
    BOOL (*call)(Bench &) = nullptr;
    void (*verify)(Bench &) = nullptr;  // what it answered and what the driver holds after it
    // Log lines after a successful call, '\n' between them; '*' stands for any integer. Null when
    // the wrapper logs nothing.
    const char *log = nullptr;
    // After a failed call, the variables preset to kFailurePreset (kKeptPreset where `kept`).
    const char *failedLog = nullptr;
    // Getters that keep the caller's variable on failure: the variable.
    int *(*kept)(Bench &) = nullptr;
    // ...or its three floats x, y and z.
    bool keptFloats = false;
    // When nothing is connected, if that differs from failedLog ("" for no line at all).
    const char *unconnectedLog = nullptr;
};

// What a failed call's variables are preset to: the value a failing server marks them with, so
// that a getter's log line reads the same whether the server wrote it or nobody did...
const int kFailurePreset = outside::kVtFailureMark;
// ...and, for a getter that must keep its variable, a value the server would have changed.
const int kKeptPreset = -7;

std::vector<WrapperRow> KeptInterfaceRows();
std::vector<WrapperRow> OutputRows();
std::vector<WrapperRow> EffectRows();
std::vector<WrapperRow> RecordingRows();

// The records of the driver's items that the shared header leaves to their objects.
struct NeoRecord {
    ULONG Switch;
    ULONG Mode;
    float CentreGain;
    ULONG Dimension;
};
struct BassRecord {
    LONG Item;
    ULONG Group;
    ULONG Value;
    ULONG SecondValue;
};
#pragma pack(push, 1)
struct HdmiRecord {
    ULONG Mode;
    USHORT Attached;
    USHORT Busy;
    ULONG MaxAnalogChannels;
};
#pragma pack(pop)

}  // namespace wrappertest

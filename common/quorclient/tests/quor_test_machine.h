// The driver-client library's tests: the card with the driver started, the test thread a program
// of the machine; the path of the card's device as SetupAPI lists it; and a gate on the program's
// DeviceIoControl calls (a detour, as an interception library would attach one) that counts the
// requests, can hold them, and can change what the driver answered.
#pragma once
#include <gtest/gtest.h>
#include <windows.h>
#include <detours.h>
#include <ks.h>
#include <ksmedia.h>
#include <setupapi.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>

#include "card_machine.h"
#include "klevra_ioctl.h"
#include "machine/process.h"
#include "quor_client.h"

namespace quortest {

// A function's address as the detour functions take it.
template <class F>
PVOID CodeAddress(F function) {
    static_assert(sizeof(PVOID) == sizeof(F), "a plain function pointer");
    PVOID address;
    std::memcpy(&address, &function, sizeof address);
    return address;
}

// The card's interface of a category whose reference string is `name` (any case); empty when
// there is none.
inline std::string CardInterfacePath(const GUID &category, const std::string &name) {
    std::string path;
    HDEVINFO set = SetupDiGetClassDevsA(&category, NULL, NULL, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    if (set == INVALID_HANDLE_VALUE) return path;
    std::string ending = "\\" + name;
    for (char &c : ending) c = char(std::tolower(static_cast<unsigned char>(c)));
    SP_DEVICE_INTERFACE_DATA data{};
    data.cbSize = sizeof data;
    for (DWORD i = 0; path.empty() && SetupDiEnumDeviceInterfaces(set, NULL, &category, i, &data); ++i) {
        char memory[1024];
        auto *detail = reinterpret_cast<PSP_DEVICE_INTERFACE_DETAIL_DATA_A>(memory);
        detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A);
        if (!SetupDiGetDeviceInterfaceDetailA(set, &data, detail, sizeof memory, NULL, NULL)) continue;
        std::string lower = detail->DevicePath;
        for (char &c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
        if (lower.size() > ending.size() && lower.compare(lower.size() - ending.size(), ending.size(), ending) == 0)
            path = detail->DevicePath;
    }
    SetupDiDestroyDeviceInfoList(set);
    return path;
}

// The card's analog topology interface: the path the device server hands the control panel.
inline std::string CardDevicePath() { return CardInterfacePath(KSCATEGORY_TOPOLOGY, "AA_Topology"); }

inline QuorDevicePathRecord PathRecord(const std::string &path, DWORD size = kQuorDevicePathRecordSize) {
    QuorDevicePathRecord record{};
    record.size = size;
    std::memcpy(record.path, path.data(), std::min(path.size(), sizeof record.path - 1));
    return record;
}

// The program's requests on the private channel, seen on their way to the driver.
class IoControlGate {
public:
    // Changes the reply after the driver answered (the buffer and its size).
    using ReplyEdit = std::function<void(BYTE *buffer, DWORD size)>;

    IoControlGate() {
        Current() = this;
        real_ = &DeviceIoControl;
        Change(false);
    }
    ~IoControlGate() {
        Open();
        Change(true);
        Current() = nullptr;
    }
    IoControlGate(const IoControlGate &) = delete;
    IoControlGate &operator=(const IoControlGate &) = delete;

    // Requests that reached the gate.
    int Requests() const { return requests_.load(); }
    // Requests that are held at the gate now.
    int Held() const { return held_.load(); }
    // The commands of the requests, in order.
    std::vector<ULONG> Commands() {
        std::lock_guard<std::mutex> guard(lock_);
        return commands_;
    }
    void Hold() {
        std::lock_guard<std::mutex> guard(lock_);
        holding_ = true;
    }
    void Open() {
        {
            std::lock_guard<std::mutex> guard(lock_);
            holding_ = false;
        }
        changed_.notify_all();
    }
    // Until n requests are held; false when they were not within a generous real-time bound.
    bool WaitHeld(int n) {
        std::unique_lock<std::mutex> guard(lock_);
        return changed_.wait_for(guard, std::chrono::seconds(30), [&] { return held_.load() >= n; });
    }
    void EditReplies(ReplyEdit edit) {
        std::lock_guard<std::mutex> guard(lock_);
        edit_ = std::move(edit);
    }

private:
    static IoControlGate *&Current() {
        static IoControlGate *gate = nullptr;
        return gate;
    }
    void Change(bool detach) {
        ASSERT_EQ(DetourTransactionBegin(), NO_ERROR);
        ASSERT_EQ(DetourUpdateThread(GetCurrentThread()), NO_ERROR);
        PVOID *slot = reinterpret_cast<PVOID *>(&real_);
        PVOID detour = CodeAddress(&Gate);
        ASSERT_EQ(detach ? DetourDetach(slot, detour) : DetourAttach(slot, detour), NO_ERROR);
        ASSERT_EQ(DetourTransactionCommit(), NO_ERROR);
    }
    static BOOL WINAPI Gate(HANDLE device, DWORD code, LPVOID in, DWORD inSize, LPVOID out, DWORD outSize,
                            LPDWORD returned, LPOVERLAPPED overlapped) {
        IoControlGate *self = Current();
        ReplyEdit edit;
        if (code == IOCTL_CONTROL_REQUEST) {
            ++self->requests_;
            std::unique_lock<std::mutex> guard(self->lock_);
            if (in != nullptr && inSize >= sizeof(RequestPacketHeader))
                self->commands_.push_back(static_cast<const RequestPacketHeader *>(in)->Command);
            ++self->held_;
            self->changed_.notify_all();
            self->changed_.wait(guard, [self] { return !self->holding_; });
            --self->held_;
            edit = self->edit_;
        }
        BOOL result = self->real_(device, code, in, inSize, out, outSize, returned, overlapped);
        if (result && edit && out != nullptr) edit(static_cast<BYTE *>(out), outSize);
        return result;
    }

    decltype(&DeviceIoControl) real_;
    std::atomic<int> requests_{0};
    std::atomic<int> held_{0};
    std::mutex lock_;
    std::condition_variable changed_;
    bool holding_ = false;
    std::vector<ULONG> commands_;
    ReplyEdit edit_;
};

class QuorMachineTest : public paneltest::CardMachineTest {
protected:
    void SetUp() override {
        paneltest::CardMachineTest::SetUp();
        if (HasFatalFailure()) return;
        path_ = CardDevicePath();
        ASSERT_FALSE(path_.empty());
        live_ = QuorLiveObjectCount();
    }
    void TearDown() override {
        EXPECT_EQ(QuorLiveObjectCount(), live_) << "every library object was released";
        paneltest::CardMachineTest::TearDown();
    }

    std::string path_;
    LONG live_ = 0;
};

}  // namespace quortest

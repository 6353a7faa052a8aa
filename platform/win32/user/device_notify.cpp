// Device-change notification. Windows registered for an interface class hear of its interfaces'
// arrival and removal; windows registered for a device handle hear of that device's removal,
// asked before the driver sees it and told after. The kernel's device list reports the changes as
// drivers make them; tests may inject events of their own.
#include <algorithm>
#include <cstddef>
#include <cstring>

#include <dbt.h>

#include "km/io/user_client.h"
#include "machine/device_interfaces.h"
#include "user/host.h"
#include "user/wm.h"

namespace user {
namespace {

struct Registration {
    HWND hwnd;
    DWORD type;
    GUID guid;
    HANDLE handle;
    void *device;  // what the handle had open when registered; cleared once the device is gone
    bool all_classes;
};
std::mutex g_lock;
std::vector<std::unique_ptr<Registration>> g_registrations;

// A window that does not answer a removal in this time (virtual) is passed over.
constexpr DWORD kRemovalAnswerMs = 30000;

// Registrations of windows that are gone (their program ended without unregistering) go too.
void DropGone() {
    std::vector<HWND> windows;
    {
        std::lock_guard<std::mutex> g(g_lock);
        for (auto &r : g_registrations) windows.push_back(r->hwnd);
    }
    std::vector<HWND> gone;
    for (HWND h : windows)
        if (!IsWindow(h)) gone.push_back(h);
    if (gone.empty()) return;
    std::lock_guard<std::mutex> g(g_lock);
    g_registrations.erase(std::remove_if(g_registrations.begin(), g_registrations.end(),
                                         [&](auto &r) { return std::find(gone.begin(), gone.end(), r->hwnd) != gone.end(); }),
                          g_registrations.end());
}

std::vector<unsigned char> InterfaceBlock(const GUID &interface_class, const std::string &name) {
    std::vector<unsigned char> block(offsetof(DEV_BROADCAST_DEVICEINTERFACE_A, dbcc_name) + name.size() + 1);
    auto *header = reinterpret_cast<DEV_BROADCAST_DEVICEINTERFACE_A *>(block.data());
    header->dbcc_size = DWORD(block.size());
    header->dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    header->dbcc_classguid = interface_class;
    std::memcpy(header->dbcc_name, name.c_str(), name.size() + 1);
    return block;
}

// Arrival and removal of an interface: queued to each registered window, so that a driver enabling
// or disabling an interface never waits for a program; each window gets its own copy.
void TellInterface(WPARAM event, const GUID &interface_class, const std::string &name) {
    std::vector<HWND> targets;
    {
        std::lock_guard<std::mutex> g(g_lock);
        for (auto &r : g_registrations)
            if (r->type == DBT_DEVTYP_DEVICEINTERFACE && (r->all_classes || IsEqualGUID(r->guid, interface_class)))
                targets.push_back(r->hwnd);
    }
    for (HWND h : targets) Notify(h, WM_DEVICECHANGE, event, InterfaceBlock(interface_class, name));
}

// A device's removal, to the windows registered for handles on it: sent, the removal going on
// once each answered. After the removal is complete their registrations name no device.
void TellHandles(WPARAM event, void *device) {
    struct Target {
        HWND hwnd;
        HANDLE handle;
        HDEVNOTIFY note;
    };
    std::vector<Target> targets;
    {
        std::lock_guard<std::mutex> g(g_lock);
        for (auto &r : g_registrations) {
            if (r->type != DBT_DEVTYP_HANDLE || !device || r->device != device) continue;
            targets.push_back({r->hwnd, r->handle, HDEVNOTIFY(r.get())});
            if (event == DBT_DEVICEREMOVECOMPLETE) r->device = nullptr;
        }
    }
    for (const Target &t : targets) {
        DEV_BROADCAST_HANDLE b{};
        b.dbch_size = sizeof b;
        b.dbch_devicetype = DBT_DEVTYP_HANDLE;
        b.dbch_handle = t.handle;
        b.dbch_hdevnotify = t.note;
        b.dbch_nameoffset = -1;
        bool ok;
        SendTimeout(t.hwnd, WM_DEVICECHANGE, event, LPARAM(&b), SMTO_NORMAL, kRemovalAnswerMs, &ok);
    }
}

void OnKernelChange(const machine::DeviceChange &c) {
    using Kind = machine::DeviceChange::Kind;
    DropGone();
    switch (c.kind) {
    case Kind::kArrival:
    case Kind::kRemoval: {
        GUID guid;
        std::memcpy(&guid, c.interface_class.data(), sizeof guid);
        TellInterface(c.kind == Kind::kArrival ? DBT_DEVICEARRIVAL : DBT_DEVICEREMOVECOMPLETE, guid,
                      win32::WideToAnsi(c.path));
        break;
    }
    case Kind::kQueryRemove: TellHandles(DBT_DEVICEQUERYREMOVE, c.device); break;
    case Kind::kRemoveComplete: TellHandles(DBT_DEVICEREMOVECOMPLETE, c.device); break;
    }
}

struct KernelListener {
    KernelListener() { machine::DeviceInterfaceList::Current().SetListener(OnKernelChange); }
    ~KernelListener() { machine::DeviceInterfaceList::Current().SetListener({}); }
};
const KernelListener g_listener;

}  // namespace

void DeviceInterfaceEvent(WPARAM event, const GUID &interface_class, const std::string &name) {
    TellInterface(event, interface_class, name);
    RunUntilIdle();
}

std::vector<LRESULT> DeviceHandleEvent(WPARAM event, HANDLE device) {
    std::vector<std::pair<HWND, HDEVNOTIFY>> targets;
    {
        std::lock_guard<std::mutex> g(g_lock);
        for (auto &r : g_registrations)
            if (r->type == DBT_DEVTYP_HANDLE && r->handle == device) targets.push_back({r->hwnd, HDEVNOTIFY(r.get())});
    }
    std::vector<LRESULT> answers;
    for (auto &[hwnd, note] : targets) {
        DEV_BROADCAST_HANDLE b{};
        b.dbch_size = sizeof b;
        b.dbch_devicetype = DBT_DEVTYP_HANDLE;
        b.dbch_handle = device;
        b.dbch_hdevnotify = note;
        b.dbch_nameoffset = -1;
        answers.push_back(Send(hwnd, WM_DEVICECHANGE, event, LPARAM(&b)));
    }
    RunUntilIdle();
    return answers;
}

void ResetDevices() {
    std::lock_guard<std::mutex> g(g_lock);
    g_registrations.clear();
}

}  // namespace user

using namespace user;

HDEVNOTIFY RegisterDeviceNotificationA(HANDLE recipient, LPVOID filter, DWORD flags) {
    auto *header = static_cast<const DEV_BROADCAST_HDR *>(filter);
    if (!header || !IsWindow(HWND(recipient)) || (flags & 3) != DEVICE_NOTIFY_WINDOW_HANDLE) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto r = std::make_unique<Registration>();
    r->hwnd = HWND(recipient);
    r->type = header->dbch_devicetype;
    r->all_classes = (flags & DEVICE_NOTIFY_ALL_INTERFACE_CLASSES) != 0;
    r->guid = GUID{};
    r->handle = nullptr;
    r->device = nullptr;
    if (r->type == DBT_DEVTYP_DEVICEINTERFACE && header->dbch_size >= offsetof(DEV_BROADCAST_DEVICEINTERFACE_A, dbcc_name)) {
        r->guid = static_cast<const DEV_BROADCAST_DEVICEINTERFACE_A *>(filter)->dbcc_classguid;
    } else if (r->type == DBT_DEVTYP_HANDLE && header->dbch_size >= offsetof(DEV_BROADCAST_HANDLE, dbch_hdevnotify)) {
        r->handle = static_cast<const DEV_BROADCAST_HANDLE *>(filter)->dbch_handle;
        r->device = km::io::UserHandleDevice(machine::CurrentProcess(), r->handle);
    } else {
        SetLastError(ERROR_INVALID_DATA);
        return nullptr;
    }
    std::lock_guard<std::mutex> g(g_lock);
    HDEVNOTIFY h = r.get();
    g_registrations.push_back(std::move(r));
    return h;
}

BOOL UnregisterDeviceNotification(HDEVNOTIFY handle) {
    std::lock_guard<std::mutex> g(g_lock);
    auto it = std::find_if(g_registrations.begin(), g_registrations.end(),
                           [&](auto &r) { return HDEVNOTIFY(r.get()) == handle; });
    if (it == g_registrations.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    g_registrations.erase(it);
    return TRUE;
}

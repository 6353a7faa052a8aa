// QuorNotifier: tells devices opened with a notification callback that the system asks to remove,
// or has removed, the device their handle is open on. It exists only once a program installs it;
// until then no device registers.
#pragma once
#include <windows.h>

class QuorDevice;

class QuorNotifier {
public:
    explicit QuorNotifier(HINSTANCE instance);
    ~QuorNotifier();
    QuorNotifier(const QuorNotifier &) = delete;
    QuorNotifier &operator=(const QuorNotifier &) = delete;

    // The process's notifier; null for none.
    static QuorNotifier *Current();
    static void SetCurrent(QuorNotifier *notifier);

    // On the process's notifier, when there is one: S_OK without it. E_FAIL when the window or the
    // system's registration cannot be had.
    static HRESULT Register(QuorDevice *device, HANDLE handle);
    static void Unregister(QuorDevice *device);

    HWND Window() const { return m_window; }

private:
    struct Registration {
        QuorDevice *device;
        void (*callback)(QuorDevice *device);
        HANDLE handle;
        HDEVNOTIFY notification;
        Registration *next;
    };

    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    HRESULT Add(QuorDevice *device, HANDLE handle);
    void Remove(QuorDevice *device);
    BOOL CreateNotifierWindow();
    void OnDeviceChange(HWND window, WPARAM event, LPARAM data);

    HINSTANCE m_instance;
    HWND m_window;
    Registration *m_registrations;
    CRITICAL_SECTION m_lock;
};

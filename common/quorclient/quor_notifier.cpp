// QuorNotifier.
#include "quor_notifier.h"

#include <dbt.h>
#include <new>

#include "quor_device.h"

namespace {

QuorNotifier *g_notifier = NULL;
const char kWindowClass[] = "QuorWndClass";
const int kSmallIconResource = 5;

}  // namespace

QuorNotifier::QuorNotifier(HINSTANCE instance) : m_instance(instance), m_window(NULL), m_registrations(NULL) {
    InitializeCriticalSection(&m_lock);
}

QuorNotifier::~QuorNotifier() {
    while (m_registrations != NULL) {
        Registration *registration = m_registrations;
        m_registrations = registration->next;
        UnregisterDeviceNotification(registration->notification);
        delete registration;
    }
    if (m_window != NULL) DestroyWindow(m_window);
    DeleteCriticalSection(&m_lock);
}

QuorNotifier *QuorNotifier::Current() { return g_notifier; }

void QuorNotifier::SetCurrent(QuorNotifier *notifier) { g_notifier = notifier; }

HRESULT QuorNotifier::Register(QuorDevice *device, HANDLE handle) {
    if (g_notifier == NULL) return S_OK;
    return g_notifier->Add(device, handle);
}

void QuorNotifier::Unregister(QuorDevice *device) {
    if (g_notifier != NULL) g_notifier->Remove(device);
}

BOOL QuorNotifier::CreateNotifierWindow() {
    WNDCLASSEXA windowClass = {};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = WindowProc;
    windowClass.hInstance = m_instance;
    windowClass.hIcon = LoadIconA(NULL, IDI_APPLICATION);
    windowClass.hCursor = LoadCursorA(NULL, IDC_ARROW);
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    windowClass.lpszMenuName = "MainMenu";
    windowClass.lpszClassName = kWindowClass;
    windowClass.hIconSm = LoadIconA(m_instance, MAKEINTRESOURCEA(kSmallIconResource));
    RegisterClassExA(&windowClass);
    m_window = CreateWindowA(kWindowClass, "QuorWindow", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                             CW_USEDEFAULT, CW_USEDEFAULT, NULL, NULL, m_instance, NULL);
    if (m_window == NULL) return FALSE;
    SetWindowLongPtrA(m_window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    ShowWindow(m_window, SW_HIDE);
    return TRUE;
}

HRESULT QuorNotifier::Add(QuorDevice *device, HANDLE handle) {
    if (device == NULL || handle == INVALID_HANDLE_VALUE || handle == NULL) return E_FAIL;
    Registration *registration = new (std::nothrow) Registration();
    if (registration == NULL) return E_FAIL;
    registration->device = device;
    registration->callback = QuorDevice::OnDeviceChange;
    registration->handle = handle;
    HRESULT hr = E_FAIL;
    EnterCriticalSection(&m_lock);
    if (m_window != NULL || CreateNotifierWindow()) {
        DEV_BROADCAST_HANDLE filter = {};
        filter.dbch_size = sizeof(filter);
        filter.dbch_devicetype = DBT_DEVTYP_HANDLE;
        filter.dbch_handle = handle;
        registration->notification = RegisterDeviceNotificationA(m_window, &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
        if (registration->notification != NULL) {
            Registration **tail = &m_registrations;
            while (*tail != NULL) tail = &(*tail)->next;
            *tail = registration;
            registration = NULL;
            hr = S_OK;
        }
    }
    LeaveCriticalSection(&m_lock);
    delete registration;
    return hr;
}

void QuorNotifier::Remove(QuorDevice *device) {
    EnterCriticalSection(&m_lock);
    for (Registration **link = &m_registrations; *link != NULL; link = &(*link)->next) {
        if ((*link)->device != device) continue;
        Registration *registration = *link;
        *link = registration->next;
        UnregisterDeviceNotification(registration->notification);
        delete registration;
        break;
    }
    LeaveCriticalSection(&m_lock);
}

void QuorNotifier::OnDeviceChange(HWND window, WPARAM event, LPARAM data) {
    if (event != DBT_DEVICEQUERYREMOVE && event != DBT_DEVICEREMOVECOMPLETE) return;
    const DEV_BROADCAST_HDR *header = reinterpret_cast<const DEV_BROADCAST_HDR *>(data);
    if (header == NULL || header->dbch_devicetype != DBT_DEVTYP_HANDLE) return;
    HANDLE handle = reinterpret_cast<const DEV_BROADCAST_HANDLE *>(data)->dbch_handle;
    QuorDevice *device = NULL;
    void (*callback)(QuorDevice *) = NULL;
    EnterCriticalSection(&m_lock);
    if (window == m_window) {
        for (Registration *r = m_registrations; r != NULL; r = r->next) {
            if (r->handle != handle) continue;
            device = r->device;
            callback = r->callback;
            break;
        }
    }
    LeaveCriticalSection(&m_lock);
    if (callback != NULL) callback(device);
}

LRESULT CALLBACK QuorNotifier::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_DEVICECHANGE) {
        QuorNotifier *notifier = reinterpret_cast<QuorNotifier *>(GetWindowLongPtrA(window, GWLP_USERDATA));
        if (notifier != NULL) notifier->OnDeviceChange(window, wParam, lParam);
    }
    if (message == WM_DESTROY) return 0;
    return DefWindowProcA(window, message, wParam, lParam);
}

// Handles, the wait dispatcher on the virtual clock, events, mutexes, semaphores, critical
// sections, sleeps and the clocks.
#include <atomic>
#include <chrono>
#include <list>
#include <map>

#include <wdm.h>

#include "km/control.h"
#include "intercept/interceptable.h"
#include "km/io/user_client.h"
#include "machine/fault_log.h"
#include "machine/scheduler.h"
#include "machine/wall_clock.h"
#include "win32/internal.h"

namespace win32 {
namespace {

// ---- Handles -----------------------------------------------------------------------------------

void DeleteBody(void *body) { static_cast<std::shared_ptr<Object> *>(body)->~shared_ptr(); }
const machine::ObjectType kUserObjectType = {"Win32", nullptr, DeleteBody};

// ---- Dispatcher state --------------------------------------------------------------------------

std::mutex g_dispatcher;
std::condition_variable g_wake;
std::condition_variable g_settled;
int g_running = 0;  // program threads neither waiting nor ended

struct Waiter {
    const std::vector<std::shared_ptr<Object>> *objects;
    bool all;
    uint64_t me;
    ThreadRecord *thread;  // nullptr for threads that are not the programs'
    bool woken = false;
    bool deadline_passed = false;
};
std::list<std::shared_ptr<Waiter>> g_waiters;

thread_local DWORD t_thread_id = 0;
std::atomic<DWORD> g_next_thread_id{0x104};

// With the lock held: the index a wait can take, or -1. commit also takes it.
int TrySatisfy(const std::vector<std::shared_ptr<Object>> &objects, bool all, uint64_t me, bool commit) {
    if (objects.empty()) return -1;
    if (!all) {
        for (size_t i = 0; i < objects.size(); ++i) {
            if (commit ? objects[i]->TryTake(me) : objects[i]->Signalled(me)) return int(i);
        }
        return -1;
    }
    for (const auto &o : objects)
        if (!o->Signalled(me)) return -1;
    if (commit)
        for (const auto &o : objects) o->Satisfy(me);
    return 0;
}

bool Pumps() {
    return machine::Scheduler::Current().OnSchedulerThread() || km::IsMachineThread();
}

constexpr uint64_t kForever = UINT64_MAX;

uint64_t DeadlineAfter(DWORD milliseconds) {
    if (milliseconds == INFINITE) return kForever;
    return machine::Scheduler::Current().Now() + uint64_t(milliseconds) * machine::kMillisecond;
}

// How long a program thread may run without waiting before the machine calls it stuck. Only a
// thread that never waits reaches it; on a loaded host (many machines at once) a busy thread can
// take several times its usual time.
constexpr auto kSettleLimit = std::chrono::seconds(60);

bool SettleLocked(std::unique_lock<std::mutex> &lock) {
    return g_settled.wait_for(lock, kSettleLimit, [] { return g_running == 0; });
}

// The thread that drives the machine: runs the machine's events (and moves the clock) while the
// program threads wait, until the objects are signalled or the deadline passes.
DWORD PumpWait(const std::vector<std::shared_ptr<Object>> &objects, bool all, DWORD milliseconds) {
    machine::Scheduler &sched = machine::Scheduler::Current();
    const uint64_t deadline = DeadlineAfter(milliseconds);
    const uint64_t me = CurrentThreadKey();
    for (;;) {
        {
            std::unique_lock<std::mutex> l(g_dispatcher);
            SignalLocked();  // what the machine's events did to kernel objects
            if (!SettleLocked(l)) machine::FaultLog::Current().Record("program threads did not settle within 60 s");
            int index = TrySatisfy(objects, all, me, true);
            if (index >= 0) return WAIT_OBJECT_0 + DWORD(index);
            if (milliseconds == 0 || sched.Now() >= deadline) return WAIT_TIMEOUT;
        }
        if (sched.RunNext(deadline)) continue;
        if (deadline != kForever) {
            sched.AdvanceTo(deadline);
            continue;
        }
        std::unique_lock<std::mutex> l(g_dispatcher);
        SettleLocked(l);
        int index = TrySatisfy(objects, all, me, true);
        if (index >= 0) return WAIT_OBJECT_0 + DWORD(index);
        if (sched.PendingCount() != 0) continue;
        machine::FaultLog::Current().Record(
            "a wait without a time-out can never end: every program thread waits and no machine event is pending");
        SetError(ERROR_INVALID_HANDLE);
        return WAIT_FAILED;
    }
}

// Any other thread (a program's, or a helper of the machine): blocks until signalled or until the
// clock passes the deadline.
DWORD BlockingWait(const std::vector<std::shared_ptr<Object>> &objects, bool all, DWORD milliseconds) {
    machine::Scheduler &sched = machine::Scheduler::Current();
    const uint64_t deadline = DeadlineAfter(milliseconds);
    const uint64_t me = CurrentThreadKey();
    ThreadRecord *thread = CurrentThreadRecord();
    auto waiter = std::make_shared<Waiter>(Waiter{&objects, all, me, thread});
    machine::Scheduler::EventId wake = 0;
    DWORD result;
    std::unique_lock<std::mutex> l(g_dispatcher);
    bool registered = false;
    for (;;) {
        if (thread && thread->terminated) {
            result = WAIT_FAILED;
            break;
        }
        int index = TrySatisfy(objects, all, me, true);
        if (index >= 0) {
            result = WAIT_OBJECT_0 + DWORD(index);
            break;
        }
        if (milliseconds == 0 || waiter->deadline_passed || sched.Now() >= deadline) {
            result = WAIT_TIMEOUT;
            break;
        }
        if (!registered) {
            registered = true;
            g_waiters.push_back(waiter);
            if (deadline != kForever) {
                std::weak_ptr<Waiter> weak = waiter;
                wake = sched.At(deadline, [weak] {
                    std::lock_guard<std::mutex> g(g_dispatcher);
                    if (auto w = weak.lock()) w->deadline_passed = true;
                    SignalLocked();
                });
            }
        }
        if (thread) {
            --g_running;
            g_settled.notify_all();
        }
        g_wake.wait(l, [&] { return waiter->woken; });
        waiter->woken = false;  // the waker counted this thread as running again
    }
    if (registered) g_waiters.remove(waiter);
    bool unwind = thread && thread->terminated;
    l.unlock();
    if (wake) sched.Cancel(wake);
    if (unwind) throw ThreadExit{thread->exit_code};
    return result;
}

// ---- Waitable kinds ------------------------------------------------------------------------------

class MutexObject : public Object {
public:
    const char *Kind() const override { return "Mutex"; }
    bool Waitable() const override { return true; }
    bool Signalled(uint64_t me) const override { return count == 0 || owner == me; }
    void Satisfy(uint64_t me) override {
        owner = me;
        ++count;
    }
    uint64_t owner = 0;
    int count = 0;
};

class SemaphoreObject : public Object {
public:
    SemaphoreObject(LONG initial, LONG maximum) : count(initial), maximum(maximum) {}
    const char *Kind() const override { return "Semaphore"; }
    bool Waitable() const override { return true; }
    bool Signalled(uint64_t) const override { return count > 0; }
    void Satisfy(uint64_t) override { --count; }
    LONG count;
    LONG maximum;
};

// An event of the kernel (a KEVENT in the process's handle table, which drivers reference by
// handle) as the dispatcher waits on it.
class KernelEventObject : public Object {
public:
    explicit KernelEventObject(PKEVENT event) : event_(event) {}  // takes over a reference
    ~KernelEventObject() override { ObDereferenceObject(event_); }
    const char *Kind() const override { return "Event"; }
    bool Waitable() const override { return true; }
    bool Signalled(uint64_t) const override { return KeReadStateEvent(event_) > 0; }
    void Satisfy(uint64_t) override {
        if (Synchronization()) KeResetEvent(event_);
    }
    bool TryTake(uint64_t me) override {
        if (!Synchronization()) return Signalled(me);
        // Taken under the kernel's own lock, so that a driver waiting on it too cannot also have it.
        LARGE_INTEGER zero;
        zero.QuadPart = 0;
        return KeWaitForSingleObject(event_, Executive, UserMode, FALSE, &zero) == STATUS_SUCCESS;
    }

private:
    bool Synchronization() const { return event_->Header.Type == SynchronizationEvent; }
    PKEVENT event_;
};

// The kernel event behind a handle of the calling process, referenced; nullptr when it is none.
PKEVENT ReferenceEvent(HANDLE handle) {
    PVOID body = nullptr;
    if (!NT_SUCCESS(ObReferenceObjectByHandle(handle, EVENT_ALL_ACCESS, *ExEventObjectType, UserMode, &body, nullptr)))
        return nullptr;
    return static_cast<PKEVENT>(body);
}

// ---- Named objects -----------------------------------------------------------------------------

std::mutex g_names_lock;
std::map<std::string, std::weak_ptr<Object>> g_names;
// Named kernel events, each held by one reference; a name lives while a handle is open.
std::map<std::string, PKEVENT> g_named_events;

// With g_names_lock held: the live named event, forgetting one whose handles all closed.
PKEVENT NamedEventLocked(const std::string &name) {
    auto it = g_named_events.find(name);
    if (it == g_named_events.end()) return nullptr;
    if (machine::KernelObject::FromBody(it->second)->HandleCount() > 0) return it->second;
    ObDereferenceObject(it->second);
    g_named_events.erase(it);
    return nullptr;
}

HANDLE InsertEventHandle(PKEVENT event) {
    return reinterpret_cast<HANDLE>(
        machine::CurrentProcess().Handles().Insert(machine::KernelObject::FromBody(event)));
}

// The handle of a new or existing named object; ERROR_ALREADY_EXISTS for an existing one.
template <typename T, typename Make>
HANDLE CreateNamed(LPCSTR name, Make make) {
    if (!name || !*name) {
        HANDLE h = InsertHandle(make());
        SetError(ERROR_SUCCESS);
        return h;
    }
    std::lock_guard<std::mutex> g(g_names_lock);
    std::string key(name);
    if (NamedEventLocked(key)) {
        SetError(ERROR_INVALID_HANDLE);  // the name belongs to an event
        return NULL;
    }
    auto it = g_names.find(key);
    if (it != g_names.end()) {
        if (auto existing = it->second.lock()) {
            if (!std::dynamic_pointer_cast<T>(existing)) {
                SetError(ERROR_INVALID_HANDLE);
                return NULL;
            }
            HANDLE h = InsertHandle(existing);
            SetError(ERROR_ALREADY_EXISTS);
            return h;
        }
    }
    std::shared_ptr<Object> object = make();
    object->name = key;
    g_names[key] = object;
    HANDLE h = InsertHandle(object);
    SetError(ERROR_SUCCESS);
    return h;
}

template <typename T>
HANDLE OpenNamed(LPCSTR name) {
    std::lock_guard<std::mutex> g(g_names_lock);
    auto it = name ? g_names.find(name) : g_names.end();
    std::shared_ptr<Object> existing = it != g_names.end() ? it->second.lock() : nullptr;
    if (!existing || !std::dynamic_pointer_cast<T>(existing)) {
        SetError(ERROR_FILE_NOT_FOUND);
        return NULL;
    }
    return InsertHandle(existing);
}

uint64_t FileTimeNow() { return machine::kSystemTimeAtBoot + machine::Scheduler::Current().Now() / 100; }

// Days since 1970-01-01 of a civil date, and back.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + int64_t(doe) - 719468;
}

void CivilFromDays(int64_t z, int64_t *y, unsigned *m, unsigned *d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    *d = doy - (153 * mp + 2) / 5 + 1;
    *m = mp < 10 ? mp + 3 : mp - 9;
    *y = int64_t(yoe) + era * 400 + (*m <= 2);
}

constexpr int64_t kDays1601To1970 = 134774;

}  // namespace

// ---- Internal interface ----------------------------------------------------------------------------

std::mutex &DispatcherLock() { return g_dispatcher; }

void SignalLocked() {
    for (auto &w : g_waiters) {
        if (w->woken) continue;
        bool go = w->deadline_passed || (w->thread && w->thread->terminated) ||
                  TrySatisfy(*w->objects, w->all, w->me, false) >= 0;
        if (go) {
            w->woken = true;
            if (w->thread) ++g_running;
        }
    }
    g_wake.notify_all();
}

uint64_t CurrentThreadKey() {
    if (!t_thread_id) t_thread_id = g_next_thread_id.fetch_add(4);
    return t_thread_id;
}

void SetCurrentThreadId(DWORD id) { t_thread_id = id; }
DWORD NewThreadId() { return g_next_thread_id.fetch_add(4); }

// A program thread starts or ends running (not waiting).
void ThreadRunning(bool running) {
    std::lock_guard<std::mutex> g(g_dispatcher);
    g_running += running ? 1 : -1;
    g_settled.notify_all();
}

DWORD WaitObjects(const std::vector<std::shared_ptr<Object>> &objects, bool all, DWORD milliseconds) {
    if (!CurrentThreadRecord() && Pumps()) return PumpWait(objects, all, milliseconds);
    return BlockingWait(objects, all, milliseconds);
}

HANDLE InsertHandle(std::shared_ptr<Object> object) {
    machine::KernelObject *k = machine::KernelObject::Create(&kUserObjectType, sizeof(std::shared_ptr<Object>));
    new (k->Body()) std::shared_ptr<Object>(std::move(object));
    uintptr_t handle = machine::CurrentProcess().Handles().Insert(k);
    k->Dereference();  // the handle holds the object
    return reinterpret_cast<HANDLE>(handle);
}

std::shared_ptr<Object> ProcessObjectOf(const std::shared_ptr<ProcessRecord> &record, DWORD access);
std::shared_ptr<Object> ThreadObjectOf(ThreadRecord *record);

std::shared_ptr<Object> LookupHandle(HANDLE handle) {
    if (handle == GetCurrentProcess()) {
        auto record = CurrentProcessRecord();
        return record ? ProcessObjectOf(record, PROCESS_ALL_ACCESS) : nullptr;
    }
    if (handle == GetCurrentThread()) return ThreadObjectOf(CurrentThreadRecord());
    machine::KernelObject *k = machine::CurrentProcess().Handles().Reference(reinterpret_cast<uintptr_t>(handle));
    if (!k) return nullptr;
    std::shared_ptr<Object> object;
    if (k->Type() == &kUserObjectType) object = *static_cast<std::shared_ptr<Object> *>(k->Body());
    k->Dereference();
    if (object) return object;
    if (PKEVENT event = ReferenceEvent(handle)) return std::make_shared<KernelEventObject>(event);
    return nullptr;
}

void KernelStateChanged() {
    std::lock_guard<std::mutex> g(g_dispatcher);
    SignalLocked();
}

bool Settle() {
    std::unique_lock<std::mutex> l(g_dispatcher);
    SignalLocked();
    return SettleLocked(l);
}

namespace {
std::atomic<bool> g_events_exhausted{false};
}  // namespace

void SetEventsExhausted(bool exhausted) { g_events_exhausted = exhausted; }

void ResetNamedObjects() {
    g_events_exhausted = false;
    std::lock_guard<std::mutex> g(g_names_lock);
    g_names.clear();
    for (auto &[name, event] : g_named_events) ObDereferenceObject(event);
    g_named_events.clear();
}

void SetError(DWORD error) { SetLastError(error); }

}  // namespace win32

using win32::Lookup;
using win32::Object;
using win32::SetError;

namespace {
thread_local DWORD t_last_error = 0;
}

DWORD GetLastError(void) { return t_last_error; }
void SetLastError(DWORD dwErrCode) { t_last_error = dwErrCode; }

BOOL CloseHandle(HANDLE hObject) {
    if (hObject == GetCurrentProcess() || hObject == GetCurrentThread()) return TRUE;
    if (!machine::CurrentProcess().Handles().Close(reinterpret_cast<uintptr_t>(hObject))) {
        SetError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Closing a device's last handle sent it cleanup and close requests.
    win32::KernelStateChanged();
    return TRUE;
}

BOOL DuplicateHandle(HANDLE hSourceProcessHandle, HANDLE hSourceHandle, HANDLE hTargetProcessHandle,
                     LPHANDLE lpTargetHandle, DWORD, BOOL, DWORD) {
    // Within the calling process only: that is all the programs do.
    if (hSourceProcessHandle != GetCurrentProcess() || hTargetProcessHandle != GetCurrentProcess() ||
        !lpTargetHandle) {
        SetError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    auto &table = machine::CurrentProcess().Handles();
    machine::KernelObject *object = table.Reference(reinterpret_cast<uintptr_t>(hSourceHandle));
    if (!object) {
        SetError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    *lpTargetHandle = reinterpret_cast<HANDLE>(table.Insert(object));
    object->Dereference();
    return TRUE;
}

DWORD WaitForMultipleObjects(DWORD nCount, const HANDLE *lpHandles, BOOL bWaitAll, DWORD dwMilliseconds) {
    if (nCount == 0 || nCount > MAXIMUM_WAIT_OBJECTS || !lpHandles) {
        SetError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    std::vector<std::shared_ptr<Object>> objects;
    for (DWORD i = 0; i < nCount; ++i) {
        auto o = win32::LookupHandle(lpHandles[i]);
        if (!o || !o->Waitable()) {
            SetError(ERROR_INVALID_HANDLE);
            return WAIT_FAILED;
        }
        if (!o->MaySynchronize()) {
            SetError(ERROR_ACCESS_DENIED);
            return WAIT_FAILED;
        }
        objects.push_back(std::move(o));
    }
    return win32::WaitObjects(objects, bWaitAll != FALSE, dwMilliseconds);
}

DWORD WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds) {
    return WaitForMultipleObjects(1, &hHandle, FALSE, dwMilliseconds);
}

void Sleep(DWORD dwMilliseconds) {
    static const std::vector<std::shared_ptr<Object>> none;
    if (dwMilliseconds == 0) {
        std::this_thread::yield();
        return;
    }
    win32::WaitObjects(none, false, dwMilliseconds);
}

DWORD SleepEx(DWORD dwMilliseconds, BOOL) {
    Sleep(dwMilliseconds);
    return 0;
}

// ---- Events --------------------------------------------------------------------------------------

// Events are the kernel's: a driver given the handle references the same object.
HANDLE CreateEventA(LPSECURITY_ATTRIBUTES, BOOL bManualReset, BOOL bInitialState, LPCSTR lpName) {
    machine::Process &process = machine::CurrentProcess();
    if (win32::g_events_exhausted) {
        SetError(ERROR_NO_SYSTEM_RESOURCES);
        return NULL;
    }
    if (!lpName || !*lpName) {
        SetError(ERROR_SUCCESS);
        return km::io::CreateUserEvent(process, bManualReset != FALSE, bInitialState != FALSE);
    }
    std::lock_guard<std::mutex> g(win32::g_names_lock);
    std::string key(lpName);
    if (PKEVENT existing = win32::NamedEventLocked(key)) {
        SetError(ERROR_ALREADY_EXISTS);
        return win32::InsertEventHandle(existing);
    }
    auto other = win32::g_names.find(key);
    if (other != win32::g_names.end() && !other->second.expired()) {
        SetError(ERROR_INVALID_HANDLE);
        return NULL;
    }
    HANDLE h = km::io::CreateUserEvent(process, bManualReset != FALSE, bInitialState != FALSE);
    win32::g_named_events[key] = win32::ReferenceEvent(h);
    SetError(ERROR_SUCCESS);
    return h;
}

HANDLE OpenEventA(DWORD, BOOL, LPCSTR lpName) {
    std::lock_guard<std::mutex> g(win32::g_names_lock);
    PKEVENT existing = lpName ? win32::NamedEventLocked(lpName) : nullptr;
    if (!existing) {
        SetError(ERROR_FILE_NOT_FOUND);
        return NULL;
    }
    return win32::InsertEventHandle(existing);
}

static BOOL ChangeEvent(HANDLE hEvent, int how) {
    PKEVENT event = win32::ReferenceEvent(hEvent);
    if (!event) {
        SetError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (how != 0) {
        KeSetEvent(event, IO_NO_INCREMENT, FALSE);
    } else {
        KeResetEvent(event);
    }
    {
        std::lock_guard<std::mutex> g(win32::DispatcherLock());
        win32::SignalLocked();
        if (how == 2) KeResetEvent(event);  // a pulse frees only who waits now
    }
    ObDereferenceObject(event);
    return TRUE;
}

BOOL SetEvent(HANDLE hEvent) { return ChangeEvent(hEvent, 1); }
BOOL ResetEvent(HANDLE hEvent) { return ChangeEvent(hEvent, 0); }
BOOL PulseEvent(HANDLE hEvent) { return ChangeEvent(hEvent, 2); }

// ---- Mutexes and semaphores ------------------------------------------------------------------------

HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES, BOOL bInitialOwner, LPCSTR lpName) {
    bool created = false;
    HANDLE h = win32::CreateNamed<win32::MutexObject>(lpName, [&] {
        created = true;
        return std::make_shared<win32::MutexObject>();
    });
    if (h && created && bInitialOwner) {
        auto mutex = Lookup<win32::MutexObject>(h);
        std::lock_guard<std::mutex> g(win32::DispatcherLock());
        mutex->Satisfy(win32::CurrentThreadKey());
    }
    return h;
}

HANDLE OpenMutexA(DWORD, BOOL, LPCSTR lpName) { return win32::OpenNamed<win32::MutexObject>(lpName); }

BOOL ReleaseMutex(HANDLE hMutex) {
    auto mutex = Lookup<win32::MutexObject>(hMutex);
    if (!mutex) {
        SetError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    std::lock_guard<std::mutex> g(win32::DispatcherLock());
    if (mutex->count == 0 || mutex->owner != win32::CurrentThreadKey()) {
        SetError(ERROR_NOT_OWNER);
        return FALSE;
    }
    if (--mutex->count == 0) mutex->owner = 0;
    win32::SignalLocked();
    return TRUE;
}

HANDLE CreateSemaphoreA(LPSECURITY_ATTRIBUTES, LONG lInitialCount, LONG lMaximumCount, LPCSTR lpName) {
    if (lMaximumCount <= 0 || lInitialCount < 0 || lInitialCount > lMaximumCount) {
        SetError(ERROR_INVALID_PARAMETER);
        return NULL;
    }
    return win32::CreateNamed<win32::SemaphoreObject>(
        lpName, [&] { return std::make_shared<win32::SemaphoreObject>(lInitialCount, lMaximumCount); });
}

BOOL ReleaseSemaphore(HANDLE hSemaphore, LONG lReleaseCount, LPLONG lpPreviousCount) {
    auto semaphore = Lookup<win32::SemaphoreObject>(hSemaphore);
    if (!semaphore) {
        SetError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    std::lock_guard<std::mutex> g(win32::DispatcherLock());
    if (lReleaseCount <= 0 || semaphore->count + lReleaseCount > semaphore->maximum) {
        SetError(ERROR_TOO_MANY_POSTS);
        return FALSE;
    }
    if (lpPreviousCount) *lpPreviousCount = semaphore->count;
    semaphore->count += lReleaseCount;
    win32::SignalLocked();
    return TRUE;
}

// ---- Critical sections: a mutex of the dispatcher, so a program thread blocked on one counts as
// waiting when the machine settles. ----

static std::shared_ptr<Object> &SectionOf(LPCRITICAL_SECTION cs) {
    return *static_cast<std::shared_ptr<Object> *>(cs->LockSemaphore);
}

void InitializeCriticalSection(LPCRITICAL_SECTION lpCriticalSection) {
    *lpCriticalSection = {};
    lpCriticalSection->LockCount = -1;
    lpCriticalSection->LockSemaphore = new std::shared_ptr<Object>(std::make_shared<win32::MutexObject>());
}

BOOL InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION lpCriticalSection, DWORD dwSpinCount) {
    InitializeCriticalSection(lpCriticalSection);
    lpCriticalSection->SpinCount = dwSpinCount;
    return TRUE;
}

void EnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection) {
    std::vector<std::shared_ptr<Object>> objects{SectionOf(lpCriticalSection)};
    win32::WaitObjects(objects, false, INFINITE);
    lpCriticalSection->RecursionCount++;
    lpCriticalSection->OwningThread = reinterpret_cast<HANDLE>(uintptr_t(win32::CurrentThreadKey()));
}

BOOL TryEnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection) {
    std::vector<std::shared_ptr<Object>> objects{SectionOf(lpCriticalSection)};
    std::lock_guard<std::mutex> g(win32::DispatcherLock());
    uint64_t me = win32::CurrentThreadKey();
    if (!objects[0]->Signalled(me)) return FALSE;
    objects[0]->Satisfy(me);
    lpCriticalSection->RecursionCount++;
    lpCriticalSection->OwningThread = reinterpret_cast<HANDLE>(uintptr_t(me));
    return TRUE;
}

void LeaveCriticalSection(LPCRITICAL_SECTION lpCriticalSection) {
    auto mutex = std::static_pointer_cast<win32::MutexObject>(SectionOf(lpCriticalSection));
    std::lock_guard<std::mutex> g(win32::DispatcherLock());
    if (mutex->count == 0 || mutex->owner != win32::CurrentThreadKey()) {
        machine::FaultLog::Current().Record("LeaveCriticalSection by a thread that does not own it");
        return;
    }
    lpCriticalSection->RecursionCount--;
    if (--mutex->count == 0) {
        mutex->owner = 0;
        lpCriticalSection->OwningThread = NULL;
    }
    win32::SignalLocked();
}

void DeleteCriticalSection(LPCRITICAL_SECTION lpCriticalSection) {
    delete static_cast<std::shared_ptr<Object> *>(lpCriticalSection->LockSemaphore);
    lpCriticalSection->LockSemaphore = NULL;
}

// ---- Clocks ----------------------------------------------------------------------------------------

DWORD GetTickCount(void) { return DWORD(GetTickCount64()); }
ULONGLONG GetTickCount64(void) { return machine::Scheduler::Current().Now() / machine::kMillisecond; }
DWORD timeGetTime(void) { return GetTickCount(); }
MMRESULT timeBeginPeriod(UINT uPeriod) { return uPeriod >= 1 && uPeriod <= 1000 ? TIMERR_NOERROR : TIMERR_NOCANDO; }
MMRESULT timeEndPeriod(UINT uPeriod) { return timeBeginPeriod(uPeriod); }

void GetSystemTimeAsFileTime(LPFILETIME lpSystemTimeAsFileTime) {
    uint64_t t = win32::FileTimeNow();
    lpSystemTimeAsFileTime->dwLowDateTime = DWORD(t);
    lpSystemTimeAsFileTime->dwHighDateTime = DWORD(t >> 32);
}

BOOL FileTimeToSystemTime(const FILETIME *lpFileTime, LPSYSTEMTIME lpSystemTime) {
    uint64_t t = (uint64_t(lpFileTime->dwHighDateTime) << 32) | lpFileTime->dwLowDateTime;
    if (t >> 63) {
        SetError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    uint64_t ms = t / 10000;
    int64_t days = int64_t(ms / 86400000) - win32::kDays1601To1970;
    uint64_t in_day = ms % 86400000;
    int64_t y;
    unsigned m, d;
    win32::CivilFromDays(days, &y, &m, &d);
    lpSystemTime->wYear = WORD(y);
    lpSystemTime->wMonth = WORD(m);
    lpSystemTime->wDay = WORD(d);
    lpSystemTime->wDayOfWeek = WORD(((days % 7) + 11) % 7);  // 1970-01-01 was a Thursday
    lpSystemTime->wHour = WORD(in_day / 3600000);
    lpSystemTime->wMinute = WORD(in_day / 60000 % 60);
    lpSystemTime->wSecond = WORD(in_day / 1000 % 60);
    lpSystemTime->wMilliseconds = WORD(in_day % 1000);
    return TRUE;
}

BOOL SystemTimeToFileTime(const SYSTEMTIME *st, LPFILETIME lpFileTime) {
    static const unsigned kDaysIn[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (st->wYear < 1601 || st->wYear > 30827 || st->wMonth < 1 || st->wMonth > 12 || st->wDay < 1 ||
        st->wDay > kDaysIn[st->wMonth - 1] || st->wHour > 23 || st->wMinute > 59 || st->wSecond > 59 ||
        st->wMilliseconds > 999) {
        SetError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    int64_t days = win32::DaysFromCivil(st->wYear, st->wMonth, st->wDay) + win32::kDays1601To1970;
    uint64_t ms = uint64_t(days) * 86400000 + st->wHour * 3600000ull + st->wMinute * 60000ull + st->wSecond * 1000ull +
                  st->wMilliseconds;
    uint64_t t = ms * 10000;
    lpFileTime->dwLowDateTime = DWORD(t);
    lpFileTime->dwHighDateTime = DWORD(t >> 32);
    return TRUE;
}

void GetSystemTime(LPSYSTEMTIME lpSystemTime) {
    INTERCEPTABLE_ENTRY(GetSystemTime, lpSystemTime);
    FILETIME ft;
    GetSystemTimeAsFileTime(&ft);
    FileTimeToSystemTime(&ft, lpSystemTime);
}

// The machine's time zone is UTC.
void GetLocalTime(LPSYSTEMTIME lpSystemTime) { GetSystemTime(lpSystemTime); }

BOOL QueryPerformanceFrequency(LARGE_INTEGER *lpFrequency) {
    lpFrequency->QuadPart = 10000000;
    return TRUE;
}

BOOL QueryPerformanceCounter(LARGE_INTEGER *lpPerformanceCount) {
    lpPerformanceCount->QuadPart = LONGLONG(machine::Scheduler::Current().Now() / 100);
    return TRUE;
}

static const bool g_interceptable = intercept::RegisterTargets<&GetSystemTime>();

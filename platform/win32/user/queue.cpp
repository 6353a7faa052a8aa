// Per-thread message queues: posting and sending (across threads and processes), retrieval with
// filters, timers on the virtual clock, registered messages, broadcasts, and the test pump.
#include <algorithm>
#include <cstring>

#include "machine/fault_log.h"
#include "user/host.h"
#include "user/wm.h"

namespace user {
namespace {

std::map<DWORD, std::shared_ptr<Queue>> g_queues;  // under the dispatcher lock
// Programs register their messages while their globals are built, which in a test host may come
// before this file's own globals: the table is made on first use.
struct RegisteredMessages {
    std::mutex lock;
    std::map<std::string, UINT> ids;  // lower-cased name -> id
    UINT next = 0xC000;
};
RegisteredMessages &Registered() {
    static RegisteredMessages registered;
    return registered;
}

struct Recipient {
    HWND hwnd;
    DWORD thread_id;
};

// The thread record of a program thread, for noticing that a thread we wait on has ended.
std::shared_ptr<win32::EventObject> ThreadDone(DWORD process_id, DWORD thread_id) {
    auto record = win32::FindProcessRecord(process_id);
    if (!record) return nullptr;
    std::lock_guard<std::mutex> g(win32::DispatcherLock());
    for (auto &t : record->threads)
        if (t->id == thread_id) return t->done;
    return nullptr;
}

bool InRange(UINT message, UINT low, UINT high) {
    if (low == 0 && high == 0) return true;
    return message >= low && message <= high;
}

bool ForWindow(HWND msg_hwnd, HWND filter) {
    if (!filter) return true;
    if (filter == HWND(-1)) return msg_hwnd == nullptr;
    return msg_hwnd == filter || IsChild(filter, msg_hwnd);
}

// Handles every sent message waiting for this thread.
void HandleSent(Queue &q) {
    for (;;) {
        std::shared_ptr<SentMessage> s;
        {
            std::lock_guard<std::mutex> g(win32::DispatcherLock());
            if (q.sent.empty()) return;
            s = q.sent.front();
            q.sent.pop_front();
            q.handling.push_back(s);
        }
        LPARAM lparam = s->block.empty() ? s->lparam : LPARAM(s->block.data());
        if (s->message == WM_COPYDATA && !s->copy.empty()) {
            s->copy_header.lpData = s->copy.data() + sizeof(COPYDATASTRUCT);
            lparam = LPARAM(&s->copy_header);
        }
        LRESULT result = CallProc(s->hwnd, s->message, s->wparam, lparam);
        std::lock_guard<std::mutex> g(win32::DispatcherLock());
        q.handling.pop_back();
        if (!s->replied) {
            s->result = result;
            s->replied = true;
            s->done->SetLocked(true);
            win32::SignalLocked();
        }
    }
}

// Finds a message for GetMessage/PeekMessage in the order Windows gives them: posted and input
// messages, the quit request, paint, timers.
bool Retrieve(Queue &q, MSG *msg, HWND filter, UINT low, UINT high, UINT remove) {
    HandleSent(q);
    Guard wg(Lock());
    std::lock_guard<std::mutex> g(win32::DispatcherLock());
    for (auto it = q.posted.begin(); it != q.posted.end(); ++it) {
        if (!InRange(it->message, low, high) || !ForWindow(it->hwnd, filter)) continue;
        *msg = *it;
        if (remove & PM_REMOVE) q.posted.erase(it);
        q.last = *msg;
        return true;
    }
    if (q.quit && (low == 0 && high == 0)) {
        *msg = MSG{nullptr, WM_QUIT, WPARAM(q.quit_code), 0, DWORD(NowMs()), {}};
        if (remove & PM_REMOVE) q.quit = false;
        return true;
    }
    if (InRange(WM_PAINT, low, high)) {
        for (HWND h : q.dirty) {
            if (!ForWindow(h, filter)) continue;
            *msg = MSG{h, WM_PAINT, 0, 0, DWORD(NowMs()), {}};
            q.last = *msg;
            return true;
        }
    }
    if (InRange(WM_TIMER, low, high)) {
        for (auto &t : q.timers) {
            if (!t->ready || !ForWindow(t->hwnd, filter)) continue;
            *msg = MSG{t->hwnd, WM_TIMER, t->id, LPARAM(t->proc), DWORD(NowMs()), {}};
            GetCursorPos(&msg->pt);
            if (remove & PM_REMOVE) t->ready = false;
            q.last = *msg;
            return true;
        }
    }
    // Nothing for this filter: the next wait blocks until something changes.
    q.changed = !q.sent.empty();
    return false;
}

void WaitForChange(const std::shared_ptr<Queue> &q) {
    std::vector<std::shared_ptr<win32::Object>> objects{q};
    win32::WaitObjects(objects, false, INFINITE);
}

void ScheduleTimer(const std::shared_ptr<Queue> &q, const std::shared_ptr<Timer> &t) {
    std::weak_ptr<Queue> weak_q = q;
    std::weak_ptr<Timer> weak_t = t;
    auto &sched = machine::Scheduler::Current();
    t->event = sched.After(t->period, [weak_q, weak_t] {
        auto queue = weak_q.lock();
        auto timer = weak_t.lock();
        if (!queue || !timer) return;
        std::lock_guard<std::mutex> g(win32::DispatcherLock());
        if (!timer->alive) return;
        timer->ready = true;  // a late timer fires once, not once per missed period
        WakeLocked(*queue);
        ScheduleTimer(queue, timer);
    });
}

// The windows a message to HWND_BROADCAST reaches: every top-level window but message-only ones.
std::vector<Recipient> BroadcastRecipients() {
    std::vector<Recipient> list;
    Guard g(Lock());
    for (HWND h : TopLevel()) {
        Window *w = Find(h);
        if (w && !w->message_only && !w->destroying && !OwnerEnded(w)) list.push_back({h, w->thread_id});
    }
    return list;
}

}  // namespace

uint64_t NowMs() { return machine::Scheduler::Current().Now() / machine::kMillisecond; }

std::shared_ptr<Queue> QueueOf(DWORD thread_id, bool create) {
    std::lock_guard<std::mutex> g(win32::DispatcherLock());
    auto it = g_queues.find(thread_id);
    if (it != g_queues.end()) return it->second;
    if (!create) return nullptr;
    auto q = std::make_shared<Queue>();
    q->thread_id = thread_id;
    g_queues[thread_id] = q;
    return q;
}

std::shared_ptr<Queue> MyQueue() { return QueueOf(GetCurrentThreadId(), true); }

void WakeLocked(Queue &q) {
    q.changed = true;
    win32::SignalLocked();
}

void MarkDirty(Window *w, bool dirty) {
    auto q = QueueOf(w->thread_id, dirty);
    if (!q) return;
    std::lock_guard<std::mutex> g(win32::DispatcherLock());
    if (dirty) {
        if (q->dirty.insert(w->handle).second) WakeLocked(*q);
    } else {
        q->dirty.erase(w->handle);
    }
}

LRESULT CallProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    WNDPROC proc;
    {
        Guard g(Lock());
        Window *w = Find(hwnd);
        if (!w || !w->proc) return 0;
        proc = w->proc;
    }
    return proc(hwnd, message, wparam, lparam);
}

LRESULT Send(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    bool ok;
    return SendTimeout(hwnd, message, wparam, lparam, SMTO_NORMAL, INFINITE, &ok);
}

bool Post(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    DWORD thread;
    {
        Guard g(Lock());
        Window *w = Find(hwnd);
        if (!w || OwnerEnded(w)) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return false;
        }
        thread = w->thread_id;
    }
    auto q = QueueOf(thread, true);
    POINT pt;
    GetCursorPos(&pt);
    std::lock_guard<std::mutex> g(win32::DispatcherLock());
    q->posted.push_back(MSG{hwnd, message, wparam, lparam, DWORD(NowMs()), pt});
    WakeLocked(*q);
    return true;
}

void KillWindowTimers(HWND hwnd) {
    std::lock_guard<std::mutex> g(win32::DispatcherLock());
    for (auto &[id, q] : g_queues) {
        for (auto &t : q->timers)
            if (t->hwnd == hwnd) t->alive = false;
        q->timers.erase(std::remove_if(q->timers.begin(), q->timers.end(), [](auto &t) { return !t->alive; }),
                        q->timers.end());
    }
}

void ResetQueues() {
    std::vector<std::shared_ptr<Timer>> timers;
    {
        std::lock_guard<std::mutex> g(win32::DispatcherLock());
        for (auto &[id, q] : g_queues)
            for (auto &t : q->timers) {
                t->alive = false;
                timers.push_back(t);
            }
        g_queues.clear();
    }
    for (auto &t : timers) machine::Scheduler::Current().Cancel(t->event);
    RegisteredMessages &registered = Registered();
    std::lock_guard<std::mutex> g(registered.lock);
    registered.ids.clear();
    registered.next = 0xC000;
}

bool Notify(HWND hwnd, UINT message, WPARAM wparam, std::vector<unsigned char> block) {
    DWORD thread;
    {
        Guard g(Lock());
        Window *w = Find(hwnd);
        if (!w || OwnerEnded(w)) return false;
        thread = w->thread_id;
    }
    auto s = std::make_shared<SentMessage>(hwnd, message, wparam, 0);
    s->want_reply = false;
    s->block = std::move(block);
    if (thread == 0) {
        CallProc(hwnd, message, wparam, LPARAM(s->block.data()));
        return true;
    }
    auto q = QueueOf(thread, true);
    std::lock_guard<std::mutex> g(win32::DispatcherLock());
    q->sent.push_back(s);
    WakeLocked(*q);
    return true;
}

LRESULT SendTimeout(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam, UINT flags, DWORD timeout, bool *ok) {
    *ok = false;
    DWORD thread, process;
    {
        Guard g(Lock());
        Window *w = Find(hwnd);
        if (!w || OwnerEnded(w)) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return 0;
        }
        thread = w->thread_id;
        process = w->process_id;
    }
    // The window's own thread (and the system's windows) run the procedure directly.
    if (thread == GetCurrentThreadId() || thread == 0) {
        *ok = true;
        return CallProc(hwnd, message, wparam, lparam);
    }
    auto s = std::make_shared<SentMessage>(hwnd, message, wparam, lparam);
    if (message == WM_COPYDATA && lparam && process != GetCurrentProcessId()) {
        // The receiver gets its own copy of the block, as across address spaces.
        auto *cds = reinterpret_cast<const COPYDATASTRUCT *>(lparam);
        s->copy_header = *cds;
        s->copy.resize(sizeof(COPYDATASTRUCT) + cds->cbData);
        if (cds->cbData && cds->lpData) memcpy(s->copy.data() + sizeof(COPYDATASTRUCT), cds->lpData, cds->cbData);
    }
    auto target = QueueOf(thread, true);
    auto mine = MyQueue();
    {
        std::lock_guard<std::mutex> g(win32::DispatcherLock());
        target->sent.push_back(s);
        WakeLocked(*target);
    }
    std::vector<std::shared_ptr<win32::Object>> objects{s->done};
    if (auto done = ThreadDone(process, thread)) objects.push_back(done);
    if (!(flags & SMTO_BLOCK)) objects.push_back(mine);
    machine::Scheduler &sched = machine::Scheduler::Current();
    const uint64_t deadline = timeout == INFINITE ? UINT64_MAX : sched.Now() + uint64_t(timeout) * machine::kMillisecond;
    for (;;) {
        DWORD left = INFINITE;
        if (timeout != INFINITE) {
            uint64_t now = sched.Now();
            left = now >= deadline ? 0 : DWORD((deadline - now + machine::kMillisecond - 1) / machine::kMillisecond);
        }
        DWORD r = win32::WaitObjects(objects, false, left);
        {
            std::lock_guard<std::mutex> g(win32::DispatcherLock());
            if (s->replied) {
                *ok = true;
                return s->result;
            }
        }
        if (r == WAIT_OBJECT_0 + 1 && objects.size() > 1 && objects[1] != mine) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);  // the receiving thread ended
            return 0;
        }
        if (r == WAIT_TIMEOUT || r == WAIT_FAILED) {
            std::lock_guard<std::mutex> g(win32::DispatcherLock());
            // Not handled in time: the receiver drops it when it gets there.
            auto &sent = target->sent;
            sent.erase(std::remove(sent.begin(), sent.end(), s), sent.end());
            s->replied = true;
            SetLastError(ERROR_TIMEOUT);
            return 0;
        }
        if (!(flags & SMTO_BLOCK)) HandleSent(*mine);
    }
}

// ---- Test pump ------------------------------------------------------------------------------------

bool PumpOnce() {
    MSG msg;
    if (!PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) return false;
    if (msg.message == WM_QUIT) return true;
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
    return true;
}

void RunUntil(machine::Nanoseconds until) {
    machine::Scheduler &sched = machine::Scheduler::Current();
    for (;;) {
        if (!win32::Settle()) machine::FaultLog::Current().Record("program threads did not settle");
        if (PumpOnce()) continue;
        if (sched.RunNext(std::max(until, sched.Now()))) continue;
        if (!win32::Settle()) machine::FaultLog::Current().Record("program threads did not settle");
        if (PumpOnce()) continue;
        break;
    }
    if (sched.Now() < until) sched.AdvanceTo(until);
}

void RunUntilIdle() { RunUntil(0); }

void RunFor(machine::Nanoseconds delta) { RunUntil(machine::Scheduler::Current().Now() + delta); }

std::vector<LRESULT> SendToTopLevel(UINT message, WPARAM wparam, LPARAM lparam) {
    std::vector<LRESULT> results;
    for (auto &r : BroadcastRecipients()) results.push_back(Send(r.hwnd, message, wparam, lparam));
    return results;
}

}  // namespace user

using namespace user;

UINT RegisterWindowMessageA(LPCSTR name) {
    if (!name || !*name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    RegisteredMessages &registered = Registered();
    std::lock_guard<std::mutex> g(registered.lock);
    std::string key = win32::Lower(name);
    auto it = registered.ids.find(key);
    if (it != registered.ids.end()) return it->second;
    if (registered.next > 0xFFFF) return 0;
    return registered.ids[key] = registered.next++;
}

LRESULT SendMessageA(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (hwnd == HWND_BROADCAST) {
        for (auto &r : BroadcastRecipients()) Send(r.hwnd, message, wparam, lparam);
        return TRUE;
    }
    return Send(hwnd, message, wparam, lparam);
}

LRESULT SendMessageTimeoutA(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam, UINT flags, UINT timeout,
                            PDWORD_PTR result) {
    bool ok = false;
    if (hwnd == HWND_BROADCAST) {
        for (auto &r : BroadcastRecipients()) SendTimeout(r.hwnd, message, wparam, lparam, flags, timeout, &ok);
        if (result) *result = 0;
        return TRUE;
    }
    LRESULT r = SendTimeout(hwnd, message, wparam, lparam, flags, timeout, &ok);
    if (result) *result = DWORD_PTR(r);
    return ok ? TRUE : 0;
}

BOOL SendNotifyMessageA(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    auto notify = [&](HWND target) {
        DWORD thread;
        {
            Guard g(Lock());
            Window *w = Find(target);
            if (!w) return false;
            thread = w->thread_id;
        }
        if (thread == GetCurrentThreadId() || thread == 0) {
            CallProc(target, message, wparam, lparam);
            return true;
        }
        auto s = std::make_shared<SentMessage>(target, message, wparam, lparam);
        s->want_reply = false;
        auto q = QueueOf(thread, true);
        std::lock_guard<std::mutex> g(win32::DispatcherLock());
        q->sent.push_back(s);
        WakeLocked(*q);
        return true;
    };
    if (hwnd == HWND_BROADCAST) {
        for (auto &r : BroadcastRecipients()) notify(r.hwnd);
        return TRUE;
    }
    return notify(hwnd) ? TRUE : FALSE;
}

BOOL PostMessageA(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_COPYDATA) {
        // The block lives on the sender's stack; only a send can carry it.
        SetLastError(ERROR_MESSAGE_SYNC_ONLY);
        return FALSE;
    }
    if (hwnd == HWND_BROADCAST) {
        for (auto &r : BroadcastRecipients()) Post(r.hwnd, message, wparam, lparam);
        return TRUE;
    }
    if (!hwnd) return PostThreadMessageA(GetCurrentThreadId(), message, wparam, lparam);
    return Post(hwnd, message, wparam, lparam) ? TRUE : FALSE;
}

// The programs are 64-bit processes, as IsWow64Process says: no message comes from WOW64.
BOOL IsWow64Message(void) { return FALSE; }

BOOL PostThreadMessageA(DWORD thread_id, UINT message, WPARAM wparam, LPARAM lparam) {
    auto q = QueueOf(thread_id, thread_id == GetCurrentThreadId());
    if (!q) {
        SetLastError(ERROR_INVALID_THREAD_ID);
        return FALSE;
    }
    POINT pt;
    GetCursorPos(&pt);
    std::lock_guard<std::mutex> g(win32::DispatcherLock());
    q->posted.push_back(MSG{nullptr, message, wparam, lparam, DWORD(NowMs()), pt});
    WakeLocked(*q);
    return TRUE;
}

void PostQuitMessage(int code) {
    auto q = MyQueue();
    std::lock_guard<std::mutex> g(win32::DispatcherLock());
    q->quit = true;
    q->quit_code = code;
    WakeLocked(*q);
}

BOOL GetMessageA(LPMSG msg, HWND hwnd, UINT low, UINT high) {
    if (!msg) return -1;
    auto q = MyQueue();
    for (;;) {
        if (Retrieve(*q, msg, hwnd, low, high, PM_REMOVE)) return msg->message != WM_QUIT;
        WaitForChange(q);
    }
}

BOOL PeekMessageA(LPMSG msg, HWND hwnd, UINT low, UINT high, UINT remove) {
    if (!msg) return FALSE;
    return Retrieve(*MyQueue(), msg, hwnd, low, high, remove) ? TRUE : FALSE;
}

BOOL WaitMessage(void) {
    auto q = MyQueue();
    HandleSent(*q);
    WaitForChange(q);
    return TRUE;
}

DWORD GetQueueStatus(UINT flags) {
    auto q = MyQueue();
    std::lock_guard<std::mutex> g(win32::DispatcherLock());
    DWORD now = 0;
    for (auto &m : q->posted) {
        if (m.message >= WM_KEYFIRST && m.message <= WM_KEYLAST) now |= QS_KEY;
        else if (m.message == WM_MOUSEMOVE) now |= QS_MOUSEMOVE;
        else if (m.message >= WM_MOUSEFIRST && m.message <= WM_MOUSELAST) now |= QS_MOUSEBUTTON;
        else now |= QS_POSTMESSAGE;
    }
    if (!q->dirty.empty()) now |= QS_PAINT;
    for (auto &t : q->timers)
        if (t->ready) now |= QS_TIMER;
    if (!q->sent.empty()) now |= QS_SENDMESSAGE;
    now &= flags;
    return MAKELONG(now, now);
}

BOOL InSendMessage(void) {
    auto q = MyQueue();
    std::lock_guard<std::mutex> g(win32::DispatcherLock());
    return !q->handling.empty();
}

BOOL ReplyMessage(LRESULT result) {
    auto q = MyQueue();
    std::lock_guard<std::mutex> g(win32::DispatcherLock());
    if (q->handling.empty() || q->handling.back()->replied) return FALSE;
    auto &s = q->handling.back();
    s->result = result;
    s->replied = true;
    s->done->SetLocked(true);
    win32::SignalLocked();
    return TRUE;
}

DWORD GetMessageTime(void) {
    auto q = MyQueue();
    std::lock_guard<std::mutex> g(win32::DispatcherLock());
    return q->last.time;
}

DWORD GetMessagePos(void) {
    auto q = MyQueue();
    std::lock_guard<std::mutex> g(win32::DispatcherLock());
    return DWORD(MAKELONG(WORD(SHORT(q->last.pt.x)), WORD(SHORT(q->last.pt.y))));
}

LRESULT DispatchMessageA(const MSG *msg) {
    if (!msg || !msg->hwnd) {
        if (msg && msg->message == WM_TIMER && msg->lParam) {
            reinterpret_cast<TIMERPROC>(msg->lParam)(nullptr, WM_TIMER, msg->wParam, DWORD(NowMs()));
        }
        return 0;
    }
    if (msg->message == WM_TIMER && msg->lParam) {
        reinterpret_cast<TIMERPROC>(msg->lParam)(msg->hwnd, WM_TIMER, msg->wParam, DWORD(NowMs()));
        return 0;
    }
    {
        Guard g(Lock());
        Window *w = Find(msg->hwnd);
        if (!w || w->thread_id != GetCurrentThreadId()) return 0;
    }
    LRESULT r = CallProc(msg->hwnd, msg->message, msg->wParam, msg->lParam);
    if (msg->message == WM_PAINT) {
        // A window that did not validate its update region would get WM_PAINT forever.
        Guard g(Lock());
        if (Window *w = Find(msg->hwnd)) {
            w->update = gdi::Region();
            w->erase = false;
            MarkDirty(w, false);
        }
    }
    return r;
}

DWORD MsgWaitForMultipleObjectsEx(DWORD count, const HANDLE *handles, DWORD milliseconds, DWORD wake_mask,
                                  DWORD flags) {
    std::vector<std::shared_ptr<win32::Object>> objects;
    for (DWORD i = 0; i < count; ++i) {
        auto o = win32::LookupHandle(handles[i]);
        if (!o || !o->Waitable()) {
            SetLastError(ERROR_INVALID_HANDLE);
            return WAIT_FAILED;
        }
        if (!o->MaySynchronize()) {
            SetLastError(ERROR_ACCESS_DENIED);
            return WAIT_FAILED;
        }
        objects.push_back(o);
    }
    auto q = MyQueue();
    {
        std::lock_guard<std::mutex> g(win32::DispatcherLock());
        bool input = !q->posted.empty() || !q->sent.empty() || !q->dirty.empty() || q->quit;
        for (auto &t : q->timers) input = input || t->ready;
        if (input && wake_mask && !(flags & MWMO_WAITALL)) return WAIT_OBJECT_0 + count;
        q->changed = false;
    }
    if (wake_mask) objects.push_back(q);
    DWORD r = win32::WaitObjects(objects, (flags & MWMO_WAITALL) != 0, milliseconds);
    return r;
}

DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE *handles, BOOL wait_all, DWORD milliseconds, DWORD wake_mask) {
    return MsgWaitForMultipleObjectsEx(count, handles, milliseconds, wake_mask, wait_all ? MWMO_WAITALL : 0);
}

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc) {
    DWORD thread = GetCurrentThreadId();
    if (hwnd) {
        Guard g(Lock());
        Window *w = FindAlive(hwnd);
        if (!w || w->thread_id != thread) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return 0;
        }
    }
    elapse = std::clamp<UINT>(elapse, USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM);
    auto q = MyQueue();
    auto t = std::make_shared<Timer>();
    t->hwnd = hwnd;
    t->proc = proc;
    t->period = machine::Nanoseconds(elapse) * machine::kMillisecond;
    std::vector<machine::Scheduler::EventId> cancel;
    {
        std::lock_guard<std::mutex> g(win32::DispatcherLock());
        if (!hwnd) {
            // Thread timers get ids of their own, never 0.
            static UINT_PTR next_id = 0x7FF0;
            id = ++next_id;
        }
        t->id = id;
        // The same window and id replace the old timer.
        for (auto &old : q->timers)
            if (old->hwnd == hwnd && old->id == id) {
                old->alive = false;
                cancel.push_back(old->event);
            }
        q->timers.erase(std::remove_if(q->timers.begin(), q->timers.end(), [](auto &x) { return !x->alive; }),
                        q->timers.end());
        q->timers.push_back(t);
        ScheduleTimer(q, t);
    }
    for (auto e : cancel) machine::Scheduler::Current().Cancel(e);
    return hwnd ? (id ? id : 1) : id;
}

BOOL KillTimer(HWND hwnd, UINT_PTR id) {
    auto q = MyQueue();
    std::vector<machine::Scheduler::EventId> cancel;
    {
        std::lock_guard<std::mutex> g(win32::DispatcherLock());
        for (auto &t : q->timers)
            if (t->hwnd == hwnd && t->id == id) {
                t->alive = false;
                cancel.push_back(t->event);
            }
        q->timers.erase(std::remove_if(q->timers.begin(), q->timers.end(), [](auto &x) { return !x->alive; }),
                        q->timers.end());
    }
    for (auto e : cancel) machine::Scheduler::Current().Cancel(e);
    if (cancel.empty()) SetLastError(ERROR_INVALID_PARAMETER);
    return cancel.empty() ? FALSE : TRUE;
}

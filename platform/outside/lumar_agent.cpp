// The board maker's video-enhancement agent as the machine runs it: one hidden top-level window that
// answers the panel's link messages and records, from a small state of its own.
#include <string.h>

#include <deque>
#include <mutex>

#include "outside.h"
#include "win32/user_mode.h"

namespace outside {
namespace {

#pragma pack(push, 1)
struct Wire {
    int32_t parameter;
    int32_t behavior;
    int32_t value;
    char text[256];
};
#pragma pack(pop)

const UINT kAnswerMessage = WM_APP + 1;  // posted to itself: send the queued answers
const int kConnectOn = 0, kConnectOff = 1;
const int kLinkMark = -1;                // Parameter of a link message in the received list

struct Agent {
    std::mutex lock;
    LumarAgentState state;
    std::vector<LumarRecord> received, sent;
    int starts = 0;
    HWND window = NULL;
};

Agent &TheAgent() {
    static Agent agent;
    return agent;
}

// Per process: the panel it is connected with and the answers still to send.
struct Session {
    UINT link = 0;
    HWND panel = NULL;
    bool announce = false;
    int slot = 0;  // the custom slot entered last
    std::deque<LumarRecord> answers;
};
thread_local Session *t_session = nullptr;

LumarRecord Answer(LumarAgentState &s, const LumarRecord &r, int *slot, bool *answer) {
    LumarRecord a{r.parameter, r.behavior + 1, r.value, ""};
    *answer = r.behavior % 2 == 0;
    const int t = r.parameter - 4;
    if (r.parameter >= 1 && r.parameter <= 3) {
        int *field = r.parameter == 1 ? &s.power : r.parameter == 2 ? &s.demo : &s.display;
        if (r.behavior == 1) *field = r.value;
        a.value = *field;
    } else if (t >= 0 && t < 3) {
        switch (r.behavior) {
        case 2: a.value = s.mode[t]; break;
        case 3: s.mode[t] = r.value; break;
        case 4:
            if (r.value == 0 || r.value == 1) a.text = s.custom_name[t][r.value];
            break;
        case 6: a.value = s.hotkey[t], a.text = s.hotkey_text[t]; break;
        case 7: s.hotkey[t] = r.value, s.hotkey_text[t] = r.text; break;
        case 8: a.value = s.enable[t]; break;
        case 9: s.enable[t] = r.value; break;
        }
    } else if (r.parameter == 7) {
        // Picture commands apply to the slot entered last; enter and exit are not answered.
        if (r.behavior == 14 && r.value >= 0 && r.value < 6) *slot = r.value;
        *answer = r.behavior < 14 && r.behavior % 2 == 0;
        std::string &name = s.custom_name[*slot / 2][*slot % 2];
        if (r.behavior == 2) a.text = name;
        if (r.behavior == 3) name = r.text;
        if (r.behavior < 14 && r.behavior / 2 != 1) {
            int &field = s.custom[*slot][r.behavior / 2];  // 0 base, 2-6 brightness .. sharpness
            if (r.behavior % 2) field = r.value;
            a.value = field;
        }
    } else if (r.parameter == 8) {
        a.text = r.behavior == 0 ? s.version : s.firmware;
    } else {
        *answer = false;
    }
    return a;
}

LRESULT CALLBACK AgentProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    Session &session = *t_session;
    Agent &agent = TheAgent();
    if (message == session.link && session.link) {
        HWND from = HWND(wparam);
        bool silent;
        {
            std::lock_guard<std::mutex> g(agent.lock);
            agent.received.push_back({kLinkMark, int(lparam), 0, ""});
            silent = agent.state.silent;
        }
        if (from == hwnd || silent) return 0;
        if (lparam == kConnectOn && session.panel != from) {
            session.panel = from;
            session.announce = true;
            PostMessageA(hwnd, kAnswerMessage, 0, 0);
        } else if (lparam == kConnectOff && session.panel == from) {
            session.panel = NULL;
        }
        return 0;
    }
    switch (message) {
    case WM_COPYDATA: {
        auto *copy = reinterpret_cast<const COPYDATASTRUCT *>(lparam);
        if (!copy || copy->dwData != session.link || copy->cbData != sizeof(Wire) || !copy->lpData) return FALSE;
        Wire w;
        memcpy(&w, copy->lpData, sizeof w);
        w.text[255] = 0;
        LumarRecord r{w.parameter, w.behavior, w.value, w.text};
        bool answer = false;
        LumarRecord a;
        {
            std::lock_guard<std::mutex> g(agent.lock);
            agent.received.push_back(r);
            if (agent.state.silent) return TRUE;
            a = Answer(agent.state, r, &session.slot, &answer);
        }
        if (answer && HWND(wparam) == session.panel) {
            session.answers.push_back(a);
            PostMessageA(hwnd, kAnswerMessage, 0, 0);
        }
        return TRUE;
    }
    case kAnswerMessage: {
        if (!session.panel) return 0;
        if (session.announce) {
            session.announce = false;
            SendMessageTimeoutA(session.panel, session.link, WPARAM(hwnd), kConnectOn, SMTO_NORMAL, 1000, nullptr);
        }
        while (!session.answers.empty()) {
            LumarRecord a = session.answers.front();
            session.answers.pop_front();
            Wire w{a.parameter, a.behavior, a.value, {}};
            strncpy(w.text, a.text.c_str(), sizeof w.text - 1);
            COPYDATASTRUCT copy{session.link, sizeof w, &w};
            {
                std::lock_guard<std::mutex> g(agent.lock);
                agent.sent.push_back(a);
            }
            SendMessageTimeoutA(session.panel, WM_COPYDATA, WPARAM(hwnd), LPARAM(&copy), SMTO_NORMAL, 1000, nullptr);
        }
        return 0;
    }
    case WM_CLOSE:
        DestroyWindow(hwnd);
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(hwnd, message, wparam, lparam);
}

int AgentMain(HINSTANCE instance, LPSTR, int) {
    Session session;
    t_session = &session;
    session.link = RegisterWindowMessageA("WM_LUMAR_ZOVOVOVUDA");
    WNDCLASSA wc{};
    wc.lpfnWndProc = AgentProc;
    wc.hInstance = instance;
    wc.lpszClassName = "LumarHD";
    RegisterClassA(&wc);
    HWND hwnd = CreateWindowExA(0, "LumarHD", "LumarHD", WS_POPUP, 0, 0, 10, 10, NULL, NULL, instance, NULL);
    {
        std::lock_guard<std::mutex> g(TheAgent().lock);
        ++TheAgent().starts;
        TheAgent().window = hwnd;
    }
    MSG msg;
    while (GetMessageA(&msg, NULL, 0, 0) > 0) DispatchMessageA(&msg);
    {
        std::lock_guard<std::mutex> g(TheAgent().lock);
        if (TheAgent().window == hwnd) TheAgent().window = NULL;
    }
    t_session = nullptr;
    return 0;
}

}  // namespace

void InstallLumarAgent(const std::string &windows_path, const LumarAgentState &state) {
    {
        Agent &agent = TheAgent();
        std::lock_guard<std::mutex> g(agent.lock);
        agent.state = state;
        agent.received.clear();
        agent.sent.clear();
        agent.starts = 0;
        agent.window = NULL;
    }
    win32::RegisterProgram(windows_path, AgentMain);
}

LumarAgentState LumarAgent() {
    std::lock_guard<std::mutex> g(TheAgent().lock);
    return TheAgent().state;
}

void SetLumarAgentSilent(bool silent) {
    std::lock_guard<std::mutex> g(TheAgent().lock);
    TheAgent().state.silent = silent;
}

std::vector<LumarRecord> LumarReceived() {
    std::lock_guard<std::mutex> g(TheAgent().lock);
    return TheAgent().received;
}

void ClearLumarReceived() {
    std::lock_guard<std::mutex> g(TheAgent().lock);
    TheAgent().received.clear();
    TheAgent().sent.clear();
}

std::vector<LumarRecord> LumarSent() {
    std::lock_guard<std::mutex> g(TheAgent().lock);
    return TheAgent().sent;
}

int LumarStarts() {
    std::lock_guard<std::mutex> g(TheAgent().lock);
    return TheAgent().starts;
}

HWND LumarAgentWindow() {
    std::lock_guard<std::mutex> g(TheAgent().lock);
    return TheAgent().window;
}

}  // namespace outside

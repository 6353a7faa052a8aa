#include "panel_session.h"

#include <commctrl.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <ostream>

#include "machine/card/controller.h"
#include "machine/card/wav.h"
#include "mmaudio/audio_service.h"
#include "mmaudio/mmsystem.h"
#include "outside.h"
#include "tone_listener.h"
#include "user/host.h"
#include "wav_input.h"

namespace klevra::panel {
namespace {

// Machine time each action is followed by, for the program's timers and repaints to settle.
constexpr DWORD kSettleMs = 100;
// What the engine still holds after a sound ends.
constexpr DWORD kTailMs = 300;

// Controls that show neither a text nor a tip, by their id, named as the person sees them.
struct IdName {
    int id;
    const char *name;
};
const IdName kUntitledControls[] = {
    {2630, "Volume"},   // the main window's wheel
    {2631, "Balance"},  // the balance slider under it
};

std::string Lower(std::string s) {
    for (char &c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string Text(HWND hwnd) {
    char text[256] = {};
    GetWindowTextA(hwnd, text, sizeof text);
    return text;
}

std::string ClassOf(HWND hwnd) {
    char name[64] = {};
    GetClassNameA(hwnd, name, sizeof name);
    return name;
}

// The text the control's tip would show, asked as the tip control asks it.
std::string TipText(HWND control) {
    NMTTDISPINFOA info{};
    info.hdr.hwndFrom = nullptr;
    info.hdr.idFrom = UINT_PTR(control);
    info.hdr.code = TTN_NEEDTEXTA;
    info.uFlags = TTF_IDISHWND;
    SendMessageA(control, WM_NOTIFY, WPARAM(GetDlgCtrlID(control)), LPARAM(&info));
    if (info.lpszText && !IS_INTRESOURCE(info.lpszText)) return info.lpszText;
    return std::string(info.szText, strnlen(info.szText, sizeof info.szText));
}

std::string ControlName(HWND control) {
    std::string name = Text(control);
    if (name.empty()) name = TipText(control);
    if (name.empty()) {
        const int id = GetDlgCtrlID(control);
        for (const IdName &entry : kUntitledControls)
            if (entry.id == id) name = entry.name;
        if (name.empty()) name = "#" + std::to_string(id);
    }
    return name;
}

// A click lands on whatever is at the pointer: a control that another window lies over is out of a
// person's reach, and clicking there would act on that window instead.
bool InReach(HWND control, const std::string &name, std::string *error) {
    RECT client{};
    GetClientRect(control, &client);
    POINT centre{client.right / 2, client.bottom / 2};
    ClientToScreen(control, &centre);
    const HWND hit = WindowFromPoint(centre);
    if (hit == control || (hit && IsChild(control, hit))) return true;
    const HWND over = hit ? GetAncestor(hit, GA_ROOT) : nullptr;
    const std::string title = over ? Text(over) : "";
    *error = "\"" + name + "\" is covered by another window" + (title.empty() ? "" : " (\"" + title + "\")") +
             "; nothing was clicked";
    return false;
}

struct ProcessWindows {
    DWORD process;
    std::vector<HWND> windows;
};

BOOL CALLBACK CollectTop(HWND hwnd, LPARAM context) {
    auto *of = reinterpret_cast<ProcessWindows *>(context);
    DWORD process = 0;
    GetWindowThreadProcessId(hwnd, &process);
    // The taskbar is the shell's, whichever program made it first.
    const std::string cls = ClassOf(hwnd);
    if (process == of->process && IsWindowVisible(hwnd) && cls != TOOLTIPS_CLASSA && cls != "Shell_TrayWnd")
        of->windows.push_back(hwnd);
    return TRUE;
}

BOOL CALLBACK CollectChild(HWND hwnd, LPARAM context) {
    auto *of = reinterpret_cast<ProcessWindows *>(context);
    if (IsWindowVisible(hwnd)) of->windows.push_back(hwnd);
    return TRUE;
}

std::string NameList(const std::vector<NamedControl> &controls) {
    std::string list;
    for (const NamedControl &c : controls) list += "\n  " + c.window + " / " + c.name;
    return list;
}

// ---- Sliders ---------------------------------------------------------------------------------------
// A slider is dragged as a person drags it: press on the thumb, move, release. Where the thumb
// stands is found from the pixels: the part of the slider that changes when the thumb moves.

struct Pixels {
    RECT rect{};  // client
    std::vector<uint32_t> rgb;
};

Pixels Grab(HWND hwnd) {
    // The slider's own surface: the value tip, a popup that comes and goes over it, is not part
    // of it.
    Pixels p;
    GetClientRect(hwnd, &p.rect);
    user::RunUntilIdle();
    HDC dc = GetDC(hwnd);
    for (int y = 0; y < p.rect.bottom; ++y)
        for (int x = 0; x < p.rect.right; ++x) p.rgb.push_back(uint32_t(GetPixel(dc, x, y)));
    ReleaseDC(hwnd, dc);
    return p;
}

// The changed pixels in the slider's client coordinates.
std::vector<POINT> Changes(const Pixels &a, const Pixels &b) {
    std::vector<POINT> changed;
    const int w = a.rect.right - a.rect.left;
    for (size_t i = 0; i < a.rgb.size() && i < b.rgb.size(); ++i)
        if (a.rgb[i] != b.rgb[i]) changed.push_back(POINT{int(i % size_t(w)), int(i / size_t(w))});
    return changed;
}

// The dial: 0% at the lower left, clockwise over three quarters of a turn to the lower right.
constexpr double kPi = 3.14159265358979323846;
constexpr double kDialStart = 1.25 * kPi, kDialSweep = 1.5 * kPi;

struct Dial {
    double cx, cy;
    POINT At(double fraction, double radius) const {
        const double a = kDialStart - fraction * kDialSweep;
        return POINT{int(std::lround(cx + radius * std::cos(a))), int(std::lround(cy - radius * std::sin(a)))};
    }
    // The whole pixel next to the circle whose place on the dial is nearest the fraction.
    POINT Nearest(double fraction, double radius) const {
        const POINT centre = At(fraction, radius);
        POINT best = centre;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const POINT p{centre.x + dx, centre.y + dy};
                if (std::fabs(FractionOf(p.x, p.y) - fraction) < std::fabs(FractionOf(best.x, best.y) - fraction)) best = p;
            }
        return best;
    }
    double FractionOf(double x, double y) const {
        double a = std::atan2(cy - y, x - cx);
        if (a <= -0.75 * kPi) a += 2 * kPi;
        return std::clamp((kDialStart - a) / kDialSweep, 0.0, 1.0);
    }
};

// Presses at `from` and moves along the dial to `to` in small steps, then releases.
void DragAlongDial(HWND slider, const Dial &dial, double from, double to, double radius) {
    const POINT start = dial.At(from, radius);
    user::ButtonDown(slider, start.x, start.y);
    const int steps = std::max(1, int(std::ceil(std::fabs(to - from) / 0.01)));
    for (int i = 1; i < steps; ++i) {
        const POINT p = dial.At(from + (to - from) * i / steps, radius);
        user::MoveMouse(slider, p.x, p.y);
    }
    const POINT end = dial.Nearest(to, radius);
    user::MoveMouse(slider, end.x, end.y);
    user::ButtonUp(slider, end.x, end.y);
    user::RunUntilIdle();
}

// The centre of the changed pixels nearer to `near` than to `far`.
bool CentreNear(const std::vector<POINT> &changed, POINT near, POINT far, POINT *centre) {
    double sx = 0, sy = 0;
    int n = 0;
    for (const POINT &p : changed) {
        const double dn = std::hypot(p.x - near.x, p.y - near.y), df = std::hypot(p.x - far.x, p.y - far.y);
        if (dn > df) continue;
        sx += p.x;
        sy += p.y;
        ++n;
    }
    if (n == 0) return false;
    *centre = POINT{int(std::lround(sx / n)), int(std::lround(sy / n))};
    return true;
}

// The point of the fraction aimed at: the middle of the percentage's stretch, which the slider's
// rounding down of its value reads as the percentage.
double Aim(int percent) { return percent <= 0 ? 0.0 : percent >= 100 ? 1.0 : (percent + 0.5) / 100.0; }

bool DragDial(HWND slider, int percent, std::string *error) {
    RECT client{};
    GetClientRect(slider, &client);
    const Dial dial{client.right / 2.0, client.bottom / 2.0};
    const double rim = 0.41 * std::min(client.right, client.bottom);
    // Find the thumb: press along the rim until a press takes it (a little move shows it).
    double at = -1;
    for (int i = 0; i <= 40 && at < 0; ++i) {
        const double f = i / 40.0, to = f < 0.5 ? f + 0.08 : f - 0.08;
        const Pixels before = Grab(slider);
        DragAlongDial(slider, dial, f, to, rim);
        if (!Changes(before, Grab(slider)).empty()) at = to;
    }
    if (at < 0) {
        *error = "the slider's thumb does not move (is the slider disabled?)";
        return false;
    }
    // Move it well away and see where it went: its centre is where to press without an offset.
    const double away = at < 0.5 ? std::min(at + 0.45, 1.0) : std::max(at - 0.45, 0.0);
    const Pixels before = Grab(slider);
    DragAlongDial(slider, dial, at, away, rim);
    POINT thumb{};
    if (!CentreNear(Changes(before, Grab(slider)), dial.At(away, rim), dial.At(at, rim), &thumb)) {
        *error = "the slider's thumb could not be found";
        return false;
    }
    const double radius = std::hypot(thumb.x - dial.cx, thumb.y - dial.cy);
    DragAlongDial(slider, dial, dial.FractionOf(thumb.x, thumb.y), Aim(percent), radius);
    return true;
}

// A straight slider: horizontal when wider than high (0% at the left), vertical otherwise (0% at
// the bottom). Clicks on the track step the thumb towards them; at the 0% end it stands against
// the end, where a press takes it.
bool DragStraight(HWND slider, int percent, std::string *error) {
    RECT client{};
    GetClientRect(slider, &client);
    const bool horizontal = client.right > client.bottom;
    const int length = horizontal ? client.right : client.bottom;
    auto point = [&](int along) {
        return horizontal ? POINT{along, client.bottom / 2} : POINT{client.right / 2, client.bottom - 1 - along};
    };
    // Walk it to the 0% end.
    for (int i = 0; i < 12; ++i) {
        const Pixels before = Grab(slider);
        user::Click(slider, point(0).x, point(0).y);
        if (Changes(before, Grab(slider)).empty()) break;
    }
    // One step up shows the thumb's size: the changed pixels run from the end to the far side of
    // the thumb one tenth of the travel on.
    const Pixels before = Grab(slider);
    user::Click(slider, point(length - 1).x, point(length - 1).y);
    const std::vector<POINT> changed = Changes(before, Grab(slider));
    if (changed.empty()) {
        *error = "the slider's thumb does not move (is the slider disabled?)";
        return false;
    }
    int reach = 0;
    for (const POINT &p : changed) reach = std::max(reach, horizontal ? p.x + 1 : client.bottom - p.y);
    const double thumb = std::clamp((reach - 0.1 * length) / 0.9, 1.0, double(length));
    // Back to the end, then from a press on the thumb to the place of the percentage.
    user::Click(slider, point(0).x, point(0).y);
    const double travel = length - thumb;
    const int grab = 1;
    const POINT from = point(grab);
    const POINT to = point(int(std::lround(grab + Aim(percent) * travel)));
    user::Drag(slider, from, to, 16);
    user::RunUntilIdle();
    return true;
}

bool ParseKey(const std::string &name, UINT *vk) {
    struct Key {
        const char *name;
        UINT vk;
    };
    static const Key kKeys[] = {{"enter", VK_RETURN}, {"escape", VK_ESCAPE}, {"esc", VK_ESCAPE}, {"tab", VK_TAB},
                                {"space", VK_SPACE},  {"left", VK_LEFT},     {"right", VK_RIGHT}, {"up", VK_UP},
                                {"down", VK_DOWN}};
    const std::string key = Lower(name);
    for (const Key &k : kKeys)
        if (key == k.name) {
            *vk = k.vk;
            return true;
        }
    if (key.size() == 1 && std::isalnum(static_cast<unsigned char>(key[0]))) {
        *vk = UINT(std::toupper(static_cast<unsigned char>(key[0])));
        return true;
    }
    return false;
}

std::string Db(double rms) {
    char text[32];
    if (rms <= 0) return "silence";
    std::snprintf(text, sizeof text, "%.1f dBFS", 20 * std::log10(rms));
    return text;
}

}  // namespace

bool ParseOsName(const std::string &name, machine::OsVersion *os) {
    struct Os {
        const char *name;
        machine::OsVersion os;
    };
    static const Os kOs[] = {{"98", machine::OsVersion::kNinetyEight},
                             {"2000", machine::OsVersion::kTwoThousand},
                             {"xp", machine::OsVersion::kXp},
                             {"vista", machine::OsVersion::kVista},
                             {"7", machine::OsVersion::kSeven}};
    for (const Os &o : kOs)
        if (Lower(name) == o.name) {
            *os = o.os;
            return true;
        }
    return false;
}

const char *OsNames() { return "98, 2000, xp, vista, 7"; }

PanelSession::PanelSession(PanelOptions options) : options_(std::move(options)) {}

PanelSession::~PanelSession() { Stop(); }

paneltest::MachineOptions PanelSession::Options() const {
    paneltest::MachineOptions options;
    options.board = options_.board;
    options.os = options_.os;
    return options;
}

bool PanelSession::Start(std::string *error) {
    std::error_code ec;
    std::filesystem::create_directories(options_.outputDir, ec);
    if (ec) {
        *error = "cannot make the output folder " + options_.outputDir + ": " + ec.message();
        return false;
    }
    up_ = true;
    SetUp();
    if (HasFailure()) {
        *error = "the machine did not start (the reason is above)";
        return false;
    }
    // What the installer puts beside the program: the board's endpoint DLL, through which the
    // program reaches the endpoints of NT 6; and the system's hook monitor.
    outside::InstallKessoVmix(std::u16string(paneltest::kProgramFolder.begin(), paneltest::kProgramFolder.end()));
    outside::InstallHarnok();
    mmaudio::RefreshEndpoints();
    tonvale_ = StartTonvale();
    main_ = tonvale_ ? WaitForMainWindow(paneltest::kGenericTitle) : nullptr;
    if (!main_) {
        // A board with its own product title: the program's dialog of any title.
        for (const win32::NotifyIcon &icon : win32::NotifyIcons()) main_ = GetAncestor(icon.window, GA_ROOT);
    }
    if (!main_) {
        *error = "Tonvale did not make its main window";
        return false;
    }
    // The program starts in the tray: Restore from its icon's menu shows the window.
    for (const win32::NotifyIcon &icon : win32::NotifyIcons()) {
        DWORD owner = 0;
        GetWindowThreadProcessId(icon.window, &owner);
        if (owner != GetProcessId(tonvale_)) continue;
        user::ScriptMenuChoices({paneltest::kTrayRestoreCommand});
        user::NotifyIconEvent(icon.window, icon.id, WM_RBUTTONUP);
    }
    RunFor(kSettleMs);
    if (!IsWindowVisible(main_)) {
        *error = "the main window did not show";
        return false;
    }
    return true;
}

void PanelSession::Stop() {
    if (!up_) return;
    up_ = false;
    TearDown();
}

std::vector<NamedControl> PanelSession::Controls() {
    std::vector<NamedControl> controls;
    if (!tonvale_) return controls;
    ProcessWindows tops{GetProcessId(tonvale_), {}};
    EnumWindows(CollectTop, LPARAM(&tops));
    for (HWND top : tops.windows) {
        ProcessWindows children{0, {}};
        EnumChildWindows(top, CollectChild, LPARAM(&children));
        const std::string title = Text(top);
        for (HWND child : children.windows) controls.push_back(NamedControl{child, ControlName(child), title});
    }
    return controls;
}

HWND PanelSession::FindControl(const std::string &name, std::string *error) {
    const std::vector<NamedControl> controls = Controls();
    const std::string wanted = Lower(name);
    for (const NamedControl &c : controls)
        if (Lower(c.name) == wanted || Lower(c.window + "/" + c.name) == wanted ||
            Lower(c.window + " / " + c.name) == wanted)
            return c.hwnd;
    *error = "no control \"" + name + "\" on the program's windows; the controls there (window / name):" +
             NameList(controls);
    return nullptr;
}

std::string PanelSession::StepPath(int step, const std::string &name, const char *extension) const {
    char prefix[16];
    std::snprintf(prefix, sizeof prefix, "%02d-", step);
    return (std::filesystem::path(options_.outputDir) / (prefix + name + extension)).string();
}

bool PanelSession::SaveDesktop(int step, const std::string &name, std::string *error) {
    user::RunUntilIdle();
    const std::string path = StepPath(step, name, ".png");
    if (!user::CaptureDesktop().SavePng(path)) {
        *error = "cannot write " + path;
        return false;
    }
    return true;
}

bool PanelSession::Drag(HWND slider, int percent, std::string *error) {
    // Controls of the system's own classes are no sliders: a drag on a button would click it.
    const std::string cls = ClassOf(slider);
    for (const char *system : {"Button", "ComboBox", "Edit", "Static", "ListBox"})
        if (cls == system) {
            *error = "\"" + ControlName(slider) + "\" is a " + cls + ", not a slider";
            return false;
        }
    RECT client{};
    GetClientRect(slider, &client);
    if (client.right < 4 || client.bottom < 4) {
        *error = "the control is too small to drag";
        return false;
    }
    // A dial is about as wide as high; a straight slider is long in one direction.
    const double aspect = double(client.right) / client.bottom;
    if (aspect > 0.8 && aspect < 1.25) return DragDial(slider, percent, error);
    return DragStraight(slider, percent, error);
}

bool PanelSession::Close(const std::string &title, std::string *error) {
    ProcessWindows tops{GetProcessId(tonvale_), {}};
    EnumWindows(CollectTop, LPARAM(&tops));
    std::string titles;
    for (HWND top : tops.windows) {
        const std::string text = Text(top);
        titles += "\n  \"" + text + "\"";
        const bool match = title.empty() ? top != main_ : Lower(text) == Lower(title);
        if (!match) continue;
        PostMessageA(top, WM_CLOSE, 0, 0);
        return true;
    }
    *error = (title.empty() ? std::string("no window open besides the main window")
                            : "no window \"" + title + "\"") +
             "; the program's windows:" + titles;
    return false;
}

bool PanelSession::Play(const Action &action, const std::string &wav, std::ostream &out, std::string *error) {
    std::unique_ptr<play::SoundSource> sound;
    if (action.target.empty()) {
        sound = play::TestSignal(action.ms ? action.ms / 1000.0 : 2.0);
    } else {
        sound = play::OpenPcmWav(action.target, error);
        if (!sound) {
            *error = action.target + ": " + *error;
            return false;
        }
    }
    const play::PcmFormat format = sound->Format();
    if (action.ms) sound->Limit(uint64_t(format.rate) * uint64_t(action.ms) / 1000);
    std::vector<uint8_t> data(size_t(sound->Frames()) * format.FrameBytes());
    data.resize(sound->Read(data.data(), data.size(), error));
    if (!error->empty()) return false;

    // Played by an application of the machine through the Windows wave API.
    WAVEFORMATEX wfx{};
    wfx.wFormatTag = WAVE_FORMAT_PCM;
    wfx.nChannels = format.channels;
    wfx.nSamplesPerSec = format.rate;
    wfx.wBitsPerSample = format.bits;
    wfx.nBlockAlign = WORD(format.FrameBytes());
    wfx.nAvgBytesPerSec = format.rate * format.FrameBytes();
    machine::card::Controller &card = CardController();
    card.ClearCaptures();
    HWAVEOUT device = nullptr;
    const MMRESULT opened = waveOutOpen(&device, paneltest::ToneListener::AnalogDevice(), &wfx, 0, 0, CALLBACK_NULL);
    if (opened != MMSYSERR_NOERROR) {
        *error = "the card's wave device did not take the sound (" + std::to_string(format.channels) + " channels, " +
                 std::to_string(format.rate) + " Hz, " + std::to_string(format.bits) + " bits): error " +
                 std::to_string(opened);
        return false;
    }
    WAVEHDR header{};
    header.lpData = reinterpret_cast<LPSTR>(data.data());
    header.dwBufferLength = DWORD(data.size());
    waveOutPrepareHeader(device, &header, sizeof header);
    waveOutWrite(device, &header, sizeof header);

    machine::card::PcmCapture heard;
    auto collect = [&] {
        machine::card::PcmCapture part = card.AnalogOutput();
        card.ClearCaptures();
        if (part.Frames() == 0) return;
        if (part.rate != heard.rate || part.channels != heard.channels) heard = part;
        else heard.samples.insert(heard.samples.end(), part.samples.begin(), part.samples.end());
    };
    const DWORD length = DWORD(uint64_t(data.size() / std::max(1u, format.FrameBytes())) * 1000 / format.rate);
    for (DWORD ran = 0; ran < length + kTailMs; ran += 50) {
        RunFor(50);
        collect();
    }
    waveOutReset(device);
    waveOutUnprepareHeader(device, &header, sizeof header);
    waveOutClose(device);
    collect();

    if (!machine::card::WriteWav(wav, heard, heard.container_bits == 16 ? 16 : 32)) {
        *error = "cannot write " + wav;
        return false;
    }
    out << "  the card played " << heard.Frames() << " frames at " << heard.rate << " Hz, " << heard.channels
        << " channels:";
    for (unsigned c = 0; c < heard.channels; ++c) {
        double sum = 0;
        for (size_t f = 0; f < heard.Frames(); ++f) {
            const double v = heard.samples[f * heard.channels + c] / 2147483648.0;
            sum += v * v;
        }
        out << (c ? ", " : " ") << Db(heard.Frames() ? std::sqrt(sum / double(heard.Frames())) : 0);
    }
    out << " -> " << wav << "\n";
    return true;
}

bool PanelSession::Do(const Action &action, int step, std::ostream &out, std::string *error) {
    error->clear();
    out << step << ": " << action.text << "\n";
    switch (action.verb) {
    case Verb::kTab:
    case Verb::kClick: {
        HWND control = FindControl(action.target, error);
        if (!control || !InReach(control, action.target, error)) return false;
        RECT client{};
        GetClientRect(control, &client);
        user::Click(control, client.right / 2, client.bottom / 2);
        break;
    }
    case Verb::kDrag: {
        HWND slider = FindControl(action.target, error);
        if (!slider || !Drag(slider, action.percent, error)) return false;
        break;
    }
    case Verb::kPick: {
        HWND combo = FindControl(action.target, error);
        if (!combo) return false;
        const int count = int(SendMessageA(combo, CB_GETCOUNT, 0, 0));
        if (count <= 0) {
            *error = "\"" + action.target + "\" is not a combo box with items";
            return false;
        }
        int index = int(SendMessageA(combo, CB_FINDSTRINGEXACT, WPARAM(-1), LPARAM(action.item.c_str())));
        if (index == CB_ERR && !action.item.empty() &&
            std::all_of(action.item.begin(), action.item.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }) &&
            std::atoi(action.item.c_str()) < count)
            index = std::atoi(action.item.c_str());
        if (index == CB_ERR) {
            *error = "\"" + action.target + "\" has no item \"" + action.item + "\"; its items:";
            for (int i = 0; i < count; ++i) {
                char text[256] = {};
                SendMessageA(combo, CB_GETLBTEXT, WPARAM(i), LPARAM(text));
                *error += "\n  " + std::to_string(i) + " \"" + text + "\"";
            }
            return false;
        }
        user::ChooseComboItem(combo, index);
        break;
    }
    case Verb::kKey: {
        UINT vk = 0;
        if (!ParseKey(action.target, &vk)) {
            *error = "unknown key \"" + action.target + "\" (Enter, Escape, Tab, Space, Left, Right, Up, Down, a letter)";
            return false;
        }
        user::KeyPress(vk);
        break;
    }
    case Verb::kClose:
        if (!Close(action.target, error)) return false;
        break;
    case Verb::kPlay:
        if (!Play(action, StepPath(step, "play", ".wav"), out, error)) return false;
        break;
    case Verb::kWait: RunFor(DWORD(action.ms)); break;
    }
    RunFor(kSettleMs);
    if (HasFailure()) {
        *error = "the machine failed (the reason is above)";
        return false;
    }
    return SaveDesktop(step, VerbName(action.verb), error);
}

}  // namespace klevra::panel

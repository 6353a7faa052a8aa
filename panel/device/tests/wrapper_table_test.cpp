// Every wrapper of CDriverInstance2 on the started driver: the server method it calls, what the
// driver holds after it (read back from "Settings" or the driver's own item), its log lines; FALSE
// when that method fails or the feature is missing, with the "keeping" getters' variables
// untouched; FALSE and the same log lines when nothing is connected.
#include <gtest/gtest.h>
#include <objbase.h>
#include <windows.h>

#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "card_machine.h"
#include "driver_control.h"
#include "engine_records.h"
#include "machine/card/controller.h"
#include "mmaudio/audio_service.h"
#include "mmaudio/mmsystem.h"
#include "vt_log.h"
#include "wrapper_table.h"

namespace wrappertest {

void Bench::Preset(int value) {
    a = b = c = value;
    x = y = z = float(value);
    text[0] = 0;
    string.Empty();
    for (int &v : values) v = value;
    path = {};
    panel = {};
    jack = {};
}

int32_t Bench::Word(const std::u16string &name) const {
    const std::vector<int32_t> words = Words(name);
    return words.empty() ? INT32_MIN : words[0];
}

std::vector<int32_t> Bench::Words(const std::u16string &name) const {
    auto bytes = setting(name);
    if (!bytes) return {};
    std::vector<int32_t> words(bytes->size() / sizeof(int32_t));
    std::memcpy(words.data(), bytes->data(), words.size() * sizeof(int32_t));
    return words;
}

int Bench::Byte(const std::u16string &name) const {
    auto bytes = setting(name);
    return bytes && !bytes->empty() ? (*bytes)[0] : -1;
}

std::string Bench::VersionText(ULONG selector) const {
    ComponentVersionRecord r = {selector, {}};
    EXPECT_TRUE(driver->Set(ControlItem::ComponentVersionProperty, &r, sizeof r));
    EXPECT_TRUE(driver->Get(ControlItem::ComponentVersionProperty, &r, sizeof r)) << "selector " << selector;
    r.Text[sizeof r.Text - 1] = 0;
    return r.Text;
}

namespace {

using paneltest::CardMachineTest;
using paneltest::MachineOptions;

const char kLogFile[] = "C:\\Windows\\wrappers.log";

std::vector<WrapperRow> AllRows() {
    std::vector<WrapperRow> rows;
    for (auto group : {&KeptInterfaceRows, &OutputRows, &EffectRows, &RecordingRows}) {
        std::vector<WrapperRow> more = group();
        rows.insert(rows.end(), more.begin(), more.end());
    }
    return rows;
}

// What the listening window received.
std::vector<MSG> g_heard;
LRESULT CALLBACK Hear(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message >= WM_USER) g_heard.push_back({window, message, wparam, lparam, 0, {}});
    return DefWindowProcA(window, message, wparam, lparam);
}

// '*' in the expected line stands for an integer.
bool LineMatches(const std::string &expected, const std::string &actual) {
    size_t a = 0;
    for (size_t e = 0; e < expected.size(); ++e) {
        if (expected[e] != '*') {
            if (a >= actual.size() || actual[a] != expected[e]) return false;
            ++a;
            continue;
        }
        if (a < actual.size() && actual[a] == '-') ++a;
        const size_t digits = a;
        while (a < actual.size() && actual[a] >= '0' && actual[a] <= '9') ++a;
        if (a == digits) return false;
    }
    return a == actual.size();
}

std::vector<std::string> SplitLines(const char *text) {
    std::vector<std::string> lines;
    if (text == nullptr || *text == 0) return lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The client, the driver reached directly and the log, on a machine with the driver started.
class WrapperMachine : public CardMachineTest {
protected:
    void SetUp() override {
        CardMachineTest::SetUp();
        CoInitialize(NULL);
        EnableDriverIniLog();
        ASSERT_NE(VtLog::GetInstance(), nullptr);
        ASSERT_TRUE(VtLog::GetInstance()->Open(kLogFile));

        WNDCLASSA wc{};
        wc.lpfnWndProc = Hear;
        wc.lpszClassName = "WrapperListener";
        RegisterClassA(&wc);
        g_heard.clear();
        window_ = CreateWindowExA(0, "WrapperListener", "", WS_POPUP, 0, 0, 10, 10, NULL, NULL, NULL, NULL);
        ASSERT_NE(window_, nullptr);

        driver_ = std::make_unique<paneltest::DriverControl>();
        bench_.client = CDriverInstance2::GetInstance();
        bench_.driver = driver_.get();
        bench_.setting = [this](const std::u16string &name) { return DriverSetting(name); };
        bench_.window = window_;
        bench_.hardwareId = HardwareId();
        bench_.setMixerControl = [this](DWORD type, DWORD left, DWORD right) { driver_->SetSpeakersMixerControl(type, left, right); };
        bench_.setJack = [this](bool plugged) {
            CardController().SetJack(plugged);
            RunFor(5);
        };
        bench_.take = [this](UINT message) {
            RunFor(1);
            std::vector<WPARAM> taken;
            for (auto it = g_heard.begin(); it != g_heard.end();) {
                if (it->message == message) {
                    taken.push_back(it->wParam);
                    it = g_heard.erase(it);
                } else {
                    ++it;
                }
            }
            return taken;
        };
    }
    void TearDown() override {
        if (window_) DestroyWindow(window_);
        driver_.reset();
        CDriverInstance2::Release();
        EXPECT_EQ(outside::VtDeviceObjects(), 0) << "the client released everything it held";
        CoUninitialize();
        CardMachineTest::TearDown();
    }

    // The log's lines, without their time prefixes ("<total>:<delta>: ").
    std::vector<std::string> LogLines() const {
        std::vector<std::string> lines;
        std::istringstream text(ReadFile(kLogFile));
        for (std::string line; std::getline(text, line);) {
            const size_t first = line.find(':');
            const size_t second = first == std::string::npos ? first : line.find(": ", first + 1);
            lines.push_back(second == std::string::npos ? line : line.substr(second + 2));
        }
        return lines;
    }
    // The lines written since `from` match the expected ones.
    void ExpectLogSince(size_t from, const char *expected, const char *what) const {
        const std::vector<std::string> lines = LogLines();
        const std::vector<std::string> written(lines.begin() + std::min(from, lines.size()), lines.end());
        const std::vector<std::string> wanted = SplitLines(expected);
        ASSERT_EQ(written.size(), wanted.size()) << what << ": " << ::testing::PrintToString(written);
        for (size_t i = 0; i < wanted.size(); ++i)
            EXPECT_TRUE(LineMatches(wanted[i], written[i])) << what << ": \"" << written[i] << "\", wanted \"" << wanted[i]
                                                            << "\"";
    }

    HWND window_ = nullptr;
    std::unique_ptr<paneltest::DriverControl> driver_;
    Bench bench_;
};

// Before NT 6, where the master-volume interface is there too.
class WrapperTable : public WrapperMachine, public ::testing::WithParamInterface<WrapperRow> {
protected:
    MachineOptions Options() const override {
        MachineOptions options;
        options.board = GetParam().board;
        options.os = machine::OsVersion::kXp;
        return options;
    }
    void SetUp() override {
        WrapperMachine::SetUp();
        ASSERT_NE(CDriverInstance2::GetInstance()->CheckConnection(), nullptr);
    }
};

TEST_P(WrapperTable, CallsItsServerMethodAndTheDriverHoldsTheResult) {
    const WrapperRow &row = GetParam();
    Bench &b = bench_;

    if (row.arrange) row.arrange(b);
    b.Preset(kKeptPreset);
    size_t from = LogLines().size();
    EXPECT_TRUE(row.call(b)) << "the call succeeds";
    row.verify(b);
    ExpectLogSince(from, row.log, "after success");

    // The method it calls fails: FALSE, and a keeping getter leaves the caller's variable alone
    // although the server marked what it was given.
    const bool keeps = row.kept != nullptr || row.keptFloats;
    outside::SetVtMethodFailure(*row.iid, row.slot, E_FAIL);
    b.Preset(keeps ? kKeptPreset : kFailurePreset);
    from = LogLines().size();
    EXPECT_FALSE(row.call(b)) << "the server's method failed";
    ExpectLogSince(from, row.failedLog, "after the server's failure");
    if (row.kept) {
        EXPECT_EQ(*row.kept(b), kKeptPreset) << "the caller's variable is kept";
    }
    if (row.keptFloats) {
        EXPECT_EQ(b.x, float(kKeptPreset));
        EXPECT_EQ(b.y, float(kKeptPreset));
        EXPECT_EQ(b.z, float(kKeptPreset));
    }
    outside::SetVtMethodFailure(*row.iid, row.slot, S_OK);

    if (row.feature) {
        outside::SetVtInterfaceAbsent(*row.iid, true);
        EXPECT_FALSE(row.call(b)) << "without the feature interface";
        outside::SetVtInterfaceAbsent(*row.iid, false);
    }
    EXPECT_TRUE(row.call(b)) << "the feature is back";
}

INSTANTIATE_TEST_SUITE_P(Wrappers, WrapperTable, ::testing::ValuesIn(AllRows()),
                         [](const auto &info) { return std::string(info.param.wrapper); });

class WrappersUnconnected : public WrapperMachine {};

TEST_F(WrappersUnconnected, AnswerFalseAndLogAsAfterAFailure) {
    for (const WrapperRow &row : AllRows()) {
        SCOPED_TRACE(row.wrapper);
        const bool keeps = row.kept != nullptr || row.keptFloats;
        bench_.Preset(keeps ? kKeptPreset : kFailurePreset);
        const size_t from = LogLines().size();
        EXPECT_FALSE(row.call(bench_));
        ExpectLogSince(from, row.unconnectedLog ? row.unconnectedLog : row.failedLog, row.wrapper);
        if (row.kept) {
            EXPECT_EQ(*row.kept(bench_), kKeptPreset);
        }
    }
    EXPECT_EQ(outside::VtDeviceObjects(), 0) << "nothing was connected by a wrapper";
}

// ---- What the table's rows do not show ----

class WrapperCalls : public WrapperMachine {
protected:
    MachineOptions Options() const override {
        MachineOptions options;
        options.board = "D";
        return options;
    }
    void SetUp() override {
        WrapperMachine::SetUp();
        ASSERT_NE(CDriverInstance2::GetInstance()->CheckConnection(), nullptr);
    }
    Pl2xParam Pl2x() { return driver_->Get<Pl2xParam>(ControlItem::Pl2xProperty); }
};

// The three calls go in the order dimension, width, panorama and stop at the first failure.
TEST_F(WrapperCalls, Prologic2XDataStopsAtTheFirstFailingCall) {
    CDriverInstance2 *client = CDriverInstance2::GetInstance();
    const struct {
        int failing;  // the slot that fails; 0 none
        ULONG dimension, width, panorama;
    } cases[] = {
        {8, 0, 0, 0},    // dimension fails: nothing is sent
        {10, 6, 0, 0},   // width fails: only the dimension was sent
        {12, 6, 4, 0},   // panorama fails
        {0, 6, 4, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.failing);
        ASSERT_TRUE(client->VTSUP_W_SetPrologic2XData(0, 0, 0));
        if (c.failing) outside::SetVtMethodFailure(IID_IVtProLogicIIx, c.failing, E_FAIL);
        EXPECT_EQ(client->VTSUP_W_SetPrologic2XData(4, 6, 1), c.failing == 0);
        if (c.failing) outside::SetVtMethodFailure(IID_IVtProLogicIIx, c.failing, S_OK);
        const Pl2xParam p = Pl2x();
        EXPECT_EQ(p.Dimension, c.dimension);
        EXPECT_EQ(p.CentreWidth, c.width);
        EXPECT_EQ(p.Panorama, c.panorama);
    }

    // Reading: a failing width leaves width and panorama as the caller had them.
    ASSERT_TRUE(client->VTSUP_W_SetPrologic2XData(4, 6, 1));
    outside::SetVtMethodFailure(IID_IVtProLogicIIx, 9, E_FAIL);
    int width = -1, dimension = -1, panorama = -1;
    EXPECT_FALSE(client->VTSUP_W_GetPrologic2XData(&width, &dimension, &panorama));
    EXPECT_EQ(dimension, 6) << "read before the failure";
    EXPECT_EQ(panorama, -1) << "never asked for";
}

TEST_F(WrapperCalls, SettingTheHeadphoneVirtualiserIsBroadcastOnlyWhenItWorked) {
    CDriverInstance2 *client = CDriverInstance2::GetInstance();
    const UINT message = RegisterWindowMessageA("Vantrel USB DH Message");
    ASSERT_NE(message, 0u);
    bench_.take(message);

    ASSERT_TRUE(client->VTSUP_W_SetDolbyHeadphoneEnable(1));
    EXPECT_EQ(bench_.take(message), std::vector<WPARAM>{1}) << "every top-level window hears the new switch";
    ASSERT_TRUE(client->VTSUP_W_SetDolbyHeadphoneEnable(0));
    EXPECT_EQ(bench_.take(message), std::vector<WPARAM>{0});

    outside::SetVtMethodFailure(IID_IVtDolbyHeadphone, 4, E_FAIL);
    EXPECT_FALSE(client->VTSUP_W_SetDolbyHeadphoneEnable(1));
    EXPECT_TRUE(bench_.take(message).empty()) << "nothing changed, nothing announced";
}

// The wrappers check nothing: a value the driver does not take reaches it and is refused there,
// and the driver keeps what it had.
TEST_F(WrapperCalls, IllegalValuesReachTheDriverWhichRefusesThem) {
    CDriverInstance2 *client = CDriverInstance2::GetInstance();
    const int config = driver_->Get<SpeakerSettingsItem>(ControlItem::SpeakerSettingsProperty).SpeakerConfig;
    EXPECT_FALSE(client->VTSUP_W_SetSpkData(9));
    EXPECT_EQ(driver_->Get<SpeakerSettingsItem>(ControlItem::SpeakerSettingsProperty).SpeakerConfig, config);

    const auto sizes = DriverSetting(u"SpeakerSize");
    EXPECT_FALSE(client->VTSUP_W_SetLargeSpeakers(3, 1)) << "the woofer has no size";
    EXPECT_EQ(DriverSetting(u"SpeakerSize"), sizes);
}

// A text getter copies the server's text into the caller's string only when the call worked.
TEST_F(WrapperCalls, TheDriverVersionStringIsReplacedOnlyOnSuccess) {
    CDriverInstance2 *client = CDriverInstance2::GetInstance();
    CString version = "kept";
    outside::SetVtMethodFailure(IID_IVtDriverControl, 12, E_FAIL);
    EXPECT_FALSE(client->GetInfDriverVersion(&version));
    EXPECT_EQ(std::string(version), "kept");
    outside::SetVtMethodFailure(IID_IVtDriverControl, 12, S_OK);
    EXPECT_TRUE(client->GetInfDriverVersion(&version));
    EXPECT_EQ(std::string(version), "7.12.8.1794");
}

}  // namespace
}  // namespace wrappertest

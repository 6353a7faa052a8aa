// The settings dialog that controlPanel shows, worked by the user in a host program while other
// hosts make and release buffers; and the buffers-created flag shared by the hosts of one user.
#include <array>

#include "pelvox_fixture.h"

namespace pelvoxtest {
namespace {

const char kCaption[] = "ASIO Control Panel";

class ControlPanelTest : public PelvoxTest {
protected:
    void SetUp() override {
        Start();
        panel_result_ = 1;
    }

    // Host A shows the dialog; the dialog once it is up.
    HWND Open(HostProgram &host) {
        host.Post([this](IASIO *driver) { panel_result_ = driver->controlPanel(); });
        for (int i = 0; i < 50; ++i) {
            user::RunUntilIdle();
            if (HWND dialog = FindWindowA("#32770", kCaption)) return dialog;
            win32::Settle();
        }
        return NULL;
    }
    static LRESULT Selection(HWND dialog, int id) { return SendDlgItemMessageA(dialog, id, CB_GETCURSEL, 0, 0); }
    static bool ListsEnabled(HWND dialog) {
        const bool bits = IsWindowEnabled(GetDlgItem(dialog, 1001));
        const bool latency = IsWindowEnabled(GetDlgItem(dialog, 1002));
        EXPECT_EQ(bits, latency);
        return bits && latency;
    }
    static void ClickButton(HWND dialog, int id) {
        RECT r;
        GetWindowRect(GetDlgItem(dialog, id), &r);
        user::ClickScreen(POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
    }
    static void Tick(int ms) { user::RunFor(machine::Nanoseconds(ms) * machine::kMillisecond); }

    std::atomic<ASIOError> panel_result_{1};
};

// Pixels of a screen rectangle of two pictures that differ.
int Differing(const user::Screenshot &a, const user::Screenshot &b, const RECT &r) {
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) n += a.Pixel(x, y) != b.Pixel(x, y);
    return n;
}

TEST_F(ControlPanelTest, DialogShowsTheChoicesAndLocksItsListsWhileAnotherHostHoldsBuffers) {
    WriteDword(HKEY_CURRENT_USER, kKessoParams, "BitDepthSupport", 3);
    HostProgram a("HostA", kKessoClsid);
    HWND dialog = Open(a);
    ASSERT_NE(dialog, nullptr);

    char text[64] = {};
    GetWindowTextA(dialog, text, sizeof text);
    EXPECT_STREQ(text, kCaption);
    HWND bits = GetDlgItem(dialog, 1001), latency = GetDlgItem(dialog, 1002);
    ASSERT_EQ(SendMessageA(bits, CB_GETCOUNT, 0, 0), 2);  // a card of 24-bit samples at most
    for (int i = 0; i < 2; ++i) {
        SendMessageA(bits, CB_GETLBTEXT, WPARAM(i), LPARAM(text));
        EXPECT_STREQ(text, i == 0 ? "16-bit" : "24-bit");
    }
    const std::array<const char *, 12> latencies = {"1 ms",  "2 ms",  "4 ms",  "6 ms",  "8 ms",  "10 ms",
                                                    "20 ms", "30 ms", "40 ms", "50 ms", "60 ms", "80 ms"};
    ASSERT_EQ(SendMessageA(latency, CB_GETCOUNT, 0, 0), 12);
    for (int i = 0; i < 12; ++i) {
        SendMessageA(latency, CB_GETLBTEXT, WPARAM(i), LPARAM(text));
        EXPECT_STREQ(text, latencies[size_t(i)]);
    }
    EXPECT_EQ(Selection(dialog, 1001), 0);
    EXPECT_EQ(Selection(dialog, 1002), 5);
    EXPECT_TRUE(ListsEnabled(dialog));
    const user::Screenshot open = user::CaptureDesktop();

    // Another host makes buffers: the lists lock within a tick.
    HostProgram b("HostB", kKessoClsid);
    b.Run([](IASIO *driver) {
        BufferSet set(2, 2);
        EXPECT_EQ(driver->createBuffers(set.infos, set.count, 480, HostCallbacks()), ASE_OK);
    });
    EXPECT_EQ(ReadDword(HKEY_CURRENT_USER, kKessoParams, "BufferCreated"), 1u);
    Tick(500);
    EXPECT_FALSE(ListsEnabled(dialog));
    const user::Screenshot locked = user::CaptureDesktop();
    EXPECT_TRUE(locked.SavePng(std::string(KLEVRA_BINARY_ROOT) + "/asio/tests/asio_control_panel_locked.png"));

    RECT frame, bits_rect, latency_rect, ok_rect, logo;
    GetWindowRect(dialog, &frame);
    GetWindowRect(bits, &bits_rect);
    GetWindowRect(latency, &latency_rect);
    GetWindowRect(GetDlgItem(dialog, IDOK), &ok_rect);
    // The logo: 24,12 in dialog units of 6 x 13 per 4 x 8, from the client origin.
    POINT client{0, 0};
    ClientToScreen(dialog, &client);
    logo = RECT{client.x + 24 * 6 / 4, client.y + 12 * 13 / 8, client.x + (24 + 55) * 6 / 4, client.y + (12 + 24) * 13 / 8};
    EXPECT_GT(Differing(open, locked, bits_rect), 20);
    EXPECT_GT(Differing(open, locked, latency_rect), 20);
    EXPECT_EQ(Differing(open, locked, ok_rect), 0);
    EXPECT_EQ(Differing(open, locked, logo), 0);
    // The logo's own dark panel inside its border, on the dialog's face.
    EXPECT_EQ(locked.Pixel(logo.left + 6, logo.top + 6), RGB(20, 40, 90));
    EXPECT_NE(locked.Pixel(frame.left + (frame.right - frame.left) / 2, logo.bottom + 4), RGB(20, 40, 90));

    // The other host lets its buffers go: the lists open again within a tick.
    b.Run([](IASIO *driver) { EXPECT_EQ(driver->disposeBuffers(), ASE_OK); });
    EXPECT_EQ(ReadDword(HKEY_CURRENT_USER, kKessoParams, "BufferCreated"), 0u);
    Tick(500);
    EXPECT_TRUE(ListsEnabled(dialog));
    EXPECT_EQ(Differing(open, user::CaptureDesktop(), bits_rect), 0);

    ClickButton(dialog, IDCANCEL);
    EXPECT_TRUE(a.Wait());
    EXPECT_EQ(panel_result_.load(), ASE_OK);
    EXPECT_EQ(FindWindowA("#32770", kCaption), nullptr);
}

TEST_F(ControlPanelTest, FirstTickNeverMovesAListLaterTicksFollowTheKey) {
    WriteDword(HKEY_CURRENT_USER, kKessoParams, "BitDepthSupport", 7);
    HostProgram a("HostA", kKessoClsid);
    HWND dialog = Open(a);
    ASSERT_NE(dialog, nullptr);
    ASSERT_EQ(SendDlgItemMessageA(dialog, 1001, CB_GETCOUNT, 0, 0), 3);

    // Written before the first tick: that tick only takes note of it.
    WriteDword(HKEY_CURRENT_USER, kKessoParams, "LatencySel", 2);
    Tick(1100);
    EXPECT_EQ(Selection(dialog, 1002), 5);
    // Written later by another program: the next tick moves the lists.
    WriteDword(HKEY_CURRENT_USER, kKessoParams, "LatencySel", 3);
    WriteDword(HKEY_CURRENT_USER, kKessoParams, "BitDepth", 32);
    Tick(500);
    EXPECT_EQ(Selection(dialog, 1002), 3);
    EXPECT_EQ(Selection(dialog, 1001), 2);
    // An index past the table counts as its last entry.
    WriteDword(HKEY_CURRENT_USER, kKessoParams, "LatencySel", 40);
    Tick(500);
    EXPECT_EQ(Selection(dialog, 1002), 11);

    ClickButton(dialog, IDOK);
    EXPECT_TRUE(a.Wait());
    EXPECT_EQ(panel_result_.load(), ASE_OK);
    EXPECT_EQ(ReadDword(HKEY_CURRENT_USER, kKessoParams, "LatencySel"), 11u);
    EXPECT_EQ(ReadDword(HKEY_CURRENT_USER, kKessoParams, "BitDepth"), 32u);
}

// Each way of leaving the dialog, with buffers (and so the host's callbacks) or before them.
TEST_F(ControlPanelTest, ResetRequestOnlyAfterOkWithAChangeAndOnlyToAHostWithCallbacks) {
    struct Case {
        const char *what;
        bool buffers;
        int latency;  // chosen by the user, -1 for no change
        int bits;
        int button;
        int resets;
        DWORD latency_after, bits_after;
    };
    const Case cases[] = {
        {"Cancel after a change", true, 8, 1, IDCANCEL, 0, 5, 16},
        {"OK unchanged", true, -1, -1, IDOK, 0, 5, 16},
        {"OK with a change", true, 7, -1, IDOK, 1, 7, 16},
        {"OK with a change before buffers", false, 6, 1, IDOK, 0, 6, 24},
    };
    int round = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ++round;
        Callbacks().resetRequests = 0;
        RegDeleteKeyA(HKEY_CURRENT_USER, kKessoParams);
        WriteDword(HKEY_CURRENT_USER, kKessoParams, "BitDepthSupport", 3);
        WriteDword(HKEY_CURRENT_USER, kKessoParams, "LatencySel", 5);
        HostProgram a("HostA" + std::to_string(round), kKessoClsid);
        if (c.buffers) {
            a.Run([](IASIO *driver) {
                BufferSet set(1, 2);
                EXPECT_EQ(driver->createBuffers(set.infos, set.count, 480, HostCallbacks()), ASE_OK);
            });
        }
        HWND dialog = Open(a);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(ListsEnabled(dialog), !c.buffers);
        if (c.buffers) {
            // Another program clears the flag; the lists open on the next tick.
            WriteDword(HKEY_CURRENT_USER, kKessoParams, "BufferCreated", 0);
            Tick(500);
            ASSERT_TRUE(ListsEnabled(dialog));
        }
        if (c.latency >= 0) {
            ASSERT_TRUE(user::ChooseComboItem(GetDlgItem(dialog, 1002), c.latency));
        }
        if (c.bits >= 0) {
            ASSERT_TRUE(user::ChooseComboItem(GetDlgItem(dialog, 1001), c.bits));
        }
        ClickButton(dialog, c.button);
        EXPECT_TRUE(a.Wait());
        EXPECT_EQ(panel_result_.load(), ASE_OK);
        EXPECT_EQ(Callbacks().resetRequests.load(), c.resets);
        EXPECT_EQ(ReadDword(HKEY_CURRENT_USER, kKessoParams, "LatencySel"), c.latency_after);
        EXPECT_EQ(ReadDword(HKEY_CURRENT_USER, kKessoParams, "BitDepth"), c.bits_after);
        // The choice reaches the next host.
        HostProgram next("HostC" + std::to_string(round), kKessoClsid);
        next.Run([&c](IASIO *driver) {
            LONG pref = 0;
            driver->getBufferSize(nullptr, nullptr, &pref, nullptr);
            const LONG ms[] = {1, 2, 4, 6, 8, 10, 20, 30, 40, 50, 60, 80};
            EXPECT_EQ(pref, ms[c.latency_after] * 48);
            ASIOChannelInfo info{0, ASIOFalse, 0, 0, 0, {}};
            EXPECT_EQ(driver->getChannelInfo(&info), ASE_OK);
            EXPECT_EQ(info.type, c.bits_after == 24 ? ASIOSTInt24LSB : ASIOSTInt16LSB);
        });
    }
}

TEST_F(ControlPanelTest, HostsNeverClearAnotherHostsBuffersCreatedFlag) {
    // B is open before A makes buffers, and after.
    HostProgram early("HostE", kKessoClsid);
    HostProgram a("HostA", kKessoClsid);
    a.Run([](IASIO *driver) {
        BufferSet set(2, 2);
        EXPECT_EQ(driver->createBuffers(set.infos, set.count, 480, HostCallbacks()), ASE_OK);
    });
    ASSERT_EQ(ReadDword(HKEY_CURRENT_USER, kKessoParams, "BufferCreated"), 1u);
    {
        // A second host that never holds buffers: every path that lets buffers go leaves A's flag.
        HostProgram b("HostB", kKessoClsid);
        b.Run([](IASIO *driver) { EXPECT_EQ(driver->init(nullptr), ASIOFalse); });
        EXPECT_EQ(ReadDword(HKEY_CURRENT_USER, kKessoParams, "BufferCreated"), 1u);
        b.Run([](IASIO *driver) {
            BufferSet set(1, 1);
            EXPECT_EQ(driver->createBuffers(set.infos, set.count, 2, HostCallbacks()), ASE_InvalidParameter);
        });
        EXPECT_EQ(ReadDword(HKEY_CURRENT_USER, kKessoParams, "BufferCreated"), 1u);
        b.Run([](IASIO *driver) { EXPECT_EQ(driver->disposeBuffers(), ASE_OK); });
        EXPECT_EQ(ReadDword(HKEY_CURRENT_USER, kKessoParams, "BufferCreated"), 1u);
    }  // B releases its driver and ends
    EXPECT_EQ(ReadDword(HKEY_CURRENT_USER, kKessoParams, "BufferCreated"), 1u);
    early.Run([](IASIO *driver) {
        EXPECT_EQ(driver->init(nullptr), ASIOFalse);
        EXPECT_EQ(driver->disposeBuffers(), ASE_OK);
    });
    EXPECT_EQ(ReadDword(HKEY_CURRENT_USER, kKessoParams, "BufferCreated"), 1u);

    // A's own release clears it; a host that then makes and drops buffers sets and clears it.
    a.Run([](IASIO *driver) { EXPECT_EQ(driver->disposeBuffers(), ASE_OK); });
    EXPECT_EQ(ReadDword(HKEY_CURRENT_USER, kKessoParams, "BufferCreated"), 0u);
    HostProgram c("HostC", kKessoClsid);
    c.Run([](IASIO *driver) {
        BufferSet set(1, 1);
        EXPECT_EQ(driver->createBuffers(set.infos, set.count, 480, HostCallbacks()), ASE_OK);
    });
    EXPECT_EQ(ReadDword(HKEY_CURRENT_USER, kKessoParams, "BufferCreated"), 1u);
    // A, without buffers now, disposes again: C's flag stays; C's own release clears it.
    a.Run([](IASIO *driver) { EXPECT_EQ(driver->disposeBuffers(), ASE_OK); });
    EXPECT_EQ(ReadDword(HKEY_CURRENT_USER, kKessoParams, "BufferCreated"), 1u);
    c.Run([](IASIO *driver) { EXPECT_EQ(driver->disposeBuffers(), ASE_OK); });
    EXPECT_EQ(ReadDword(HKEY_CURRENT_USER, kKessoParams, "BufferCreated"), 0u);
}

}  // namespace
}  // namespace pelvoxtest

// The skinned toolkit's tests: a machine of their own with the control panel's folder and our
// skin installed, the test thread running as the program (or programs started on their own
// threads), GDI+ started, and small helpers to draw, look at the desktop and make test images.
#pragma once
#include <afxwin.h>
#include <gdiplus.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "skin_install.h"
#include "tonvale_app.h"
#include "user/host.h"
#include "user_mode_fixture.h"

namespace skintest {

inline const std::string kProgramFolder = "C:\\Program Files\\Vantrel\\Brenta Audio\\";
inline const std::string kSkinRoot = kProgramFolder + "Skin\\";
inline const std::string kBinary = KLEVRA_BINARY_ROOT;

inline int R(COLORREF c) { return GetRValue(c); }
inline int G(COLORREF c) { return GetGValue(c); }
inline int B(COLORREF c) { return GetBValue(c); }
inline bool Near(COLORREF a, COLORREF b, int tolerance) {
    return std::abs(R(a) - R(b)) <= tolerance && std::abs(G(a) - G(b)) <= tolerance &&
           std::abs(B(a) - B(b)) <= tolerance;
}

// A 24-bit BMP file's bytes of w x h pixels, colour(x, y) for each.
std::string BmpBytes(int w, int h, const std::function<COLORREF(int, int)> &colour);

// A plain popup window at a screen place that paints through a callback (on white).
class CPaintProbe : public CWnd {
public:
    std::function<void(CDC *)> paint;
    int paints = 0;
    BOOL CreateAt(int x, int y, int w, int h);

protected:
    DECLARE_MESSAGE_MAP()
    afx_msg void OnPaint();
};

class SkinTest : public UserModeTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes a file on the machine (its Windows name).
    void WriteFile(const std::string &windows_name, const std::string &bytes) { WriteHost(windows_name, bytes); }
    // Runs the queues for that much virtual time.
    static void RunFor(int ms) { user::RunFor(machine::Nanoseconds(ms) * machine::kMillisecond); }
    // A top-level window of that class and title, within that much virtual time; null if none.
    static HWND WaitForWindow(const char *cls, const char *title, int ms = 2000);
    // Starts a program of the machine (in the program folder) whose WinMain is the body; the
    // process handle, closed by the fixture.
    HANDLE StartProgram(const std::string &file, std::function<int()> body);
    // Runs until the process has ended; false when it did not within that much virtual time.
    static bool RunUntilEnded(HANDLE process, int ms = 5000);
    // The desktop, also written as a PNG beside the tests for people to look at.
    static user::Screenshot Desktop(const std::string &png_name);

    std::unique_ptr<win32::ProcessContext> context_;
    ULONG_PTR gdiplus_ = 0;
    std::vector<HANDLE> programs_;
};

}  // namespace skintest

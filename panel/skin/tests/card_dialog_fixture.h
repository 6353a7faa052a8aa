// Dialogs that reach the started driver: the machine with the card (board per test), the device
// server connected, our skin installed, the control panel's settings file and debug log, and the
// dialog shown by a program of its own ("Tonvale.exe", so that the program's dialog templates are
// its resources) while the test acts as the user.
#pragma once
#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "card_machine.h"
#include "user/host.h"

namespace skintest {

class CardDialogTest : public paneltest::CardMachineTest {
protected:
    static constexpr const char *kProgramFolder = "C:\\Program Files\\Vantrel\\Brenta Audio\\";
    static constexpr const char *kSettingsFile = "C:\\Users\\User\\AppData\\Roaming\\Vantrel\\Brenta Audio\\Tonvale.dll";
    static constexpr const char *kLogFile = "C:\\Users\\User\\AppData\\Roaming\\Vantrel\\Brenta Audio\\test.log.txt";

    // The board the card is and the program's board type for it.
    virtual std::string Board() const { return "A"; }
    virtual int BoardType() const { return 101; }
    paneltest::MachineOptions Options() const override;

    void SetUp() override;
    void TearDown() override;

    // Language texts: each key reads "T:" + key.
    void SetTexts(const std::vector<const char *> &keys);
    // Starts a program whose body shows a dialog (with the device server connected for it); its window (class "#32770", that title) once
    // the control `lastControl` exists (0: any) and the window is visible; nullptr if it did not.
    HWND Open(std::function<int()> body, const char *title, int lastControl);
    // The result the program ended with (after the test closed the dialog).
    DWORD Result();
    // Closes a dialog left open and waits for its program.
    void EndProgram(const char *title);

    static void ClickChild(HWND dialog, int id);
    // A child's rectangle in the dialog's client coordinates.
    static RECT ChildRect(HWND dialog, int id);
    // The desktop, also written as a PNG beside the tests for people to look at.
    static user::Screenshot Desktop(const std::string &png_name);
    // A pixel of a window's client area on the desktop picture.
    static COLORREF ClientPixel(const user::Screenshot &shot, HWND hwnd, int x, int y);
    // Whether the debug log holds that text.
    bool Logged(const std::string &text) const;

    HANDLE program_ = nullptr;
    ULONG_PTR gdiplus_ = 0;
};

}  // namespace skintest

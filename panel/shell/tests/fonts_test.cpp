// The program's fonts: the symbol font recorded under the system's fonts at start-up, unless a
// file is recorded already; and the UI font made at the same size in pixels at 96 and 120 DPI.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "gdi/host.h"
#include "tonvale_app.h"
#include "tonvale_machine.h"

namespace {

using paneltest::kGenericTitle;
using paneltest::kProgramFolder;
using paneltest::MachineOptions;
using paneltest::TonvaleMachineTest;

const char kFontsKey[] = "Software\\Microsoft\\Windows NT\\CurrentVersion\\Fonts";
const char kSymbolFont[] = "standard 07_57 (TrueType)";

struct RegistryText {
    DWORD type = 0;
    std::string bytes;  // as stored, terminator included
};

RegistryText SymbolFontValue() {
    RegistryText value;
    HKEY key = NULL;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kFontsKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return value;
    char data[MAX_PATH] = {};
    DWORD size = sizeof data;
    if (RegQueryValueExA(key, kSymbolFont, NULL, &value.type, reinterpret_cast<BYTE *>(data), &size) == ERROR_SUCCESS)
        value.bytes.assign(data, size);
    RegCloseKey(key);
    return value;
}

TEST_F(TonvaleMachineTest, StartUpRecordsTheSymbolFontOfTheSkinOnce) {
    ASSERT_EQ(SymbolFontValue().bytes, "") << "a fresh machine records none";
    HANDLE first = StartTonvale();
    ASSERT_NE(WaitForMainWindow(kGenericTitle), nullptr);
    RegistryText value = SymbolFontValue();
    EXPECT_EQ(value.type, DWORD(REG_SZ));
    EXPECT_EQ(value.bytes, kProgramFolder + "Skin\\STAN0757.TTF" + std::string(1, '\0'));
    EXPECT_EQ(CloseTonvale(first), 0u);

    // A file recorded already stays.
    HKEY key = NULL;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kFontsKey, 0, KEY_SET_VALUE, &key), ERROR_SUCCESS);
    const char kOther[] = "C:\\Windows\\Fonts\\stan0757.ttf";
    RegSetValueExA(key, kSymbolFont, 0, REG_SZ, reinterpret_cast<const BYTE *>(kOther), sizeof kOther);
    RegCloseKey(key);
    HANDLE second = StartTonvale();
    ASSERT_NE(WaitForMainWindow(kGenericTitle), nullptr);
    EXPECT_EQ(SymbolFontValue().bytes, std::string(kOther, sizeof kOther));
    EXPECT_EQ(CloseTonvale(second), 0u);
}

class UiFont : public TonvaleMachineTest {
protected:
    MachineOptions Options() const override {
        MachineOptions options;
        options.card = false;
        return options;
    }
    void TearDown() override {
        gdi::SetLogPixels(96);
        theApp.m_nDpi = 96;
        TonvaleMachineTest::TearDown();
    }
    // The size in pixels of a text in a font.
    static SIZE Measure(CFont &font, const char *text) {
        HDC dc = CreateCompatibleDC(NULL);
        HGDIOBJ old = SelectObject(dc, font.GetSafeHandle());
        SIZE size{};
        GetTextExtentPoint32A(dc, text, int(strlen(text)), &size);
        SelectObject(dc, old);
        DeleteDC(dc);
        return size;
    }
};

TEST_F(UiFont, KeepsItsSizeInPixelsAtAnyDpi) {
    const char kText[] = "Brenta Kesso Center";
    // 9 points at 96 DPI: 12 pixels high.
    LOGFONTA reference{};
    reference.lfHeight = -12;
    strcpy(reference.lfFaceName, "Tahoma");
    CFont expected;
    ASSERT_TRUE(expected.CreateFontIndirect(&reference));
    const SIZE want = Measure(expected, kText);
    ASSERT_GT(want.cx, 0);

    for (int dpi : {96, 120}) {
        gdi::SetLogPixels(dpi);
        theApp.m_nDpi = dpi;
        CFont font;
        ASSERT_TRUE(theApp.CreateUIFont(&font, theApp.m_nDefaultFontSize));
        LOGFONTA made{};
        font.GetLogFont(&made);
        EXPECT_EQ(made.lfHeight, -12) << dpi << " DPI";
        EXPECT_STREQ(made.lfFaceName, "Tahoma");
        const SIZE got = Measure(font, kText);
        EXPECT_EQ(got.cx, want.cx) << dpi << " DPI";
        EXPECT_EQ(got.cy, want.cy) << dpi << " DPI";
    }
    // A plain 9-point font grows with the DPI; the UI font does not.
    CFont plain;
    ASSERT_TRUE(plain.CreatePointFont(90, "Tahoma"));
    EXPECT_GT(Measure(plain, kText).cx, want.cx);
}

}  // namespace

// The voice-chat program list box on the card's machine: Add through the file dialog and Remove of
// the selected program rewrite the card's "VOIPList" values at once and keep the key's other
// values, a program already listed (in any case) is not added twice, a stored entry the list
// cannot show keeps its number, a double-click asks and starts exactly the stored program, and
// the layout follows the board's skin.
#include <gtest/gtest.h>
#include <windows.h>

#include <commctrl.h>

#include <atomic>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "card_dialog_fixture.h"
#include "dlg_voip_app_list.h"
#include "tarquel_app_list.h"
#include "tonvale_app.h"
#include "user/host.h"
#include "win32/user_mode.h"

namespace {

using skintest::CardDialogTest;
using Values = std::vector<std::pair<std::string, std::string>>;

Values ListKeyValues() {
    Values values;
    CString path;
    if (!GetTarquelAppListKey(&path)) return values;
    return paneltest::UserKeyValues(LPCSTR(path));
}

void PutListValues(const Values &values) {
    CString path;
    ASSERT_TRUE(GetTarquelAppListKey(&path));
    HKEY key = NULL;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, path, 0, NULL, 0, KEY_ALL_ACCESS, NULL, &key, NULL), ERROR_SUCCESS);
    for (const auto &[name, data] : values)
        RegSetValueExA(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE *>(data.c_str()), DWORD(data.size() + 1));
    RegCloseKey(key);
}

class VoipAppList : public CardDialogTest {
protected:
    void SetUp() override {
        CardDialogTest::SetUp();
        SetTexts({"IDS_MESSAGEBOX_DEFAULT_CAPTION", "IDS_MESSAGEBOX_DEFAULT_CONTENT"});
    }
    void TearDown() override {
        EndProgram("VOIP");
        CardDialogTest::TearDown();
    }
    // The box in a program that ends with 10 + DoModal's result when something was added, else
    // with the result.
    HWND OpenList() {
        return Open(
            []() {
                CDlgVoipAppList dlg;
                const int result = int(dlg.DoModal());
                return dlg.m_bAdded ? 10 + result : result;
            },
            "VOIP", IDC_VOIP_REMOVE);
    }
    // A program file on the machine.
    void MakeProgram(const std::string &path) { WriteFile(path, "MZ"); }
    static std::vector<std::string> Items(HWND box) {
        HWND list = ::GetDlgItem(box, IDC_VOIP_LIST);
        std::vector<std::string> items;
        const int count = int(::SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
        for (int i = 0; i < count; ++i) {
            char text[260] = {};
            LVITEMA item{};
            item.iSubItem = 0;
            item.pszText = text;
            item.cchTextMax = sizeof text;
            ::SendMessageA(list, LVM_GETITEMTEXTA, WPARAM(i), LPARAM(&item));
            items.push_back(text);
        }
        return items;
    }
    static POINT ItemPoint(HWND box, int index) {
        RECT r{};
        ::SendMessageA(::GetDlgItem(box, IDC_VOIP_LIST), LVM_GETITEMRECT, WPARAM(index), LPARAM(&r));
        return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }
    void SelectItem(HWND box, int index) {
        const POINT p = ItemPoint(box, index);
        user::Click(::GetDlgItem(box, IDC_VOIP_LIST), p.x, p.y);
        RunFor(10);
    }
    void Add(HWND box, std::optional<std::string> chosen) {
        user::ScriptOpenFileNames({chosen});
        ClickChild(box, IDC_VOIP_ADD);
        RunFor(10);
    }
    void Remove(HWND box) {
        ClickChild(box, IDC_VOIP_REMOVE);
        RunFor(10);
    }
    void Ok(HWND box) { ClickChild(box, IDOK); }
};

TEST_F(VoipAppList, AddAndRemoveRewriteTheListAtOnceAndKeepTheOtherValues) {
    PutListValues({{"Other", "kept"}});
    for (const char *p : {"C:\\Apps\\Chat\\chat.exe", "C:\\Apps\\Talk\\talk.exe", "C:\\Apps\\Again\\CHAT.exe",
                          "C:\\Apps\\Notes\\notes.txt"})
        MakeProgram(p);
    HWND box = OpenList();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(Items(box).empty());

    Add(box, "C:\\Apps\\Chat\\chat.exe");
    EXPECT_EQ(ListKeyValues(), (Values{{"Other", "kept"}, {"VOIPList1", "C:\\Apps\\Chat\\chat.exe"}}));
    const std::vector<user::FileDialogRecord> dialogs = user::FileDialogs();
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].owner, nullptr);
    EXPECT_EQ(dialogs[0].filter, "Application Files (*.exe)|*.exe");
    EXPECT_EQ(dialogs[0].default_ext, "exe");
    EXPECT_EQ(dialogs[0].flags & (OFN_EXPLORER | OFN_FILEMUSTEXIST), DWORD(OFN_EXPLORER | OFN_FILEMUSTEXIST));

    Add(box, "C:\\Apps\\Talk\\talk.exe");
    Add(box, "C:\\Apps\\Again\\CHAT.exe");     // the same name in another case
    Add(box, std::nullopt);                     // cancelled
    Add(box, "C:\\Apps\\Notes\\notes.txt");    // not a program
    EXPECT_EQ(Items(box), (std::vector<std::string>{"chat", "talk"}));
    EXPECT_EQ(ListKeyValues(), (Values{{"Other", "kept"},
                                       {"VOIPList1", "C:\\Apps\\Chat\\chat.exe"},
                                       {"VOIPList2", "C:\\Apps\\Talk\\talk.exe"}}));
    EXPECT_TRUE(Logged("match old application name , not add\n"));
    EXPECT_TRUE(Logged("ParseShortName fail, not add\n"));

    Remove(box);  // nothing selected
    EXPECT_EQ(Items(box).size(), 2u);
    SelectItem(box, 0);
    Remove(box);
    EXPECT_EQ(Items(box), std::vector<std::string>{"talk"});
    EXPECT_EQ(ListKeyValues(), (Values{{"Other", "kept"}, {"VOIPList1", "C:\\Apps\\Talk\\talk.exe"}}))
        << "renumbered from 1";

    // A click beside the items clears the selection: Remove then does nothing.
    SelectItem(box, 0);
    RECT list{};
    ::GetClientRect(::GetDlgItem(box, IDC_VOIP_LIST), &list);
    user::Click(::GetDlgItem(box, IDC_VOIP_LIST), list.right / 2, list.bottom - 2);
    Remove(box);
    EXPECT_EQ(Items(box), std::vector<std::string>{"talk"});

    Ok(box);
    EXPECT_EQ(Result(), DWORD(10 + IDOK)) << "the caller hears that a program was added";
    EXPECT_EQ(ListKeyValues().size(), 2u) << "closing undoes nothing";
}

TEST_F(VoipAppList, AStoredEntryTheListCannotShowKeepsItsNumberWhenAProgramIsAdded) {
    PutListValues({{"VOIPList1", "C:\\A\\a.exe"}, {"VOIPList2", "C:\\Docs\\notes.txt"}, {"VOIPList3", "C:\\C\\c.exe"}});
    MakeProgram("C:\\New\\new.exe");
    HWND box = OpenList();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(Items(box), std::vector<std::string>{"a"}) << "the listing stops at the entry that is no program";
    EXPECT_TRUE(Logged("ParseShortName fail, not add\n"));

    Add(box, "C:\\New\\new.exe");
    EXPECT_EQ(Items(box), (std::vector<std::string>{"a", "new"}));
    EXPECT_EQ(ListKeyValues(), (Values{{"VOIPList1", "C:\\A\\a.exe"},
                                       {"VOIPList2", "C:\\Docs\\notes.txt"},
                                       {"VOIPList3", "C:\\C\\c.exe"},
                                       {"VOIPList4", "C:\\New\\new.exe"}}));
    ClickChild(box, IDC_MESSAGE_CLOSE);
    EXPECT_EQ(Result(), DWORD(10 + IDCANCEL));
}

TEST_F(VoipAppList, NamesEndingAlikeActOnTheChosenProgramOnly) {
    PutListValues({{"VOIPList1", "C:\\X\\mytalk.exe"}, {"VOIPList2", "C:\\Y\\talk.exe"}});
    HWND box = OpenList();
    ASSERT_NE(box, nullptr);
    ASSERT_EQ(Items(box), (std::vector<std::string>{"mytalk", "talk"}));
    SelectItem(box, 1);
    Remove(box);
    EXPECT_EQ(ListKeyValues(), (Values{{"VOIPList1", "C:\\X\\mytalk.exe"}}));
    ClickChild(box, IDOK);
    EXPECT_EQ(Result(), DWORD(IDOK)) << "nothing was added";
}

TEST_F(VoipAppList, ADoubleClickAsksAndStartsTheStoredPathAsTheProgram) {
    // A path with spaces: as a command line it would start "C:\Program.exe".
    const std::string chat = "C:\\Program Files\\Voice Talk\\talk.exe";
    PutListValues({{"VOIPList1", "C:\\Z\\other.exe"}, {"VOIPList2", chat}});
    std::atomic<int> started{0}, trap{0}, other{0}, shown{-1};
    win32::RegisterProgram(chat, [&](HINSTANCE, LPSTR, int show) {
        shown = show;
        ++started;
        return 0;
    });
    win32::RegisterProgram("C:\\Program.exe", [&](HINSTANCE, LPSTR, int) { return ++trap, 0; });
    win32::RegisterProgram("C:\\Z\\other.exe", [&](HINSTANCE, LPSTR, int) { return ++other, 0; });

    HWND box = OpenList();
    ASSERT_NE(box, nullptr);
    HWND list = ::GetDlgItem(box, IDC_VOIP_LIST);
    const POINT talk = ItemPoint(box, 1);

    user::ScriptMessageBoxAnswers({IDNO});
    SelectItem(box, 1);
    user::DoubleClick(list, talk.x, talk.y);
    RunFor(50);
    EXPECT_EQ(started.load(), 0) << "No starts nothing";

    user::ScriptMessageBoxAnswers({IDYES});
    user::DoubleClick(list, talk.x, talk.y);
    RunFor(200);
    EXPECT_EQ(started.load(), 1);
    EXPECT_EQ(shown.load(), SW_SHOW);
    EXPECT_EQ(trap.load(), 0);
    EXPECT_EQ(other.load(), 0);

    const std::vector<user::MessageBoxRecord> boxes = user::MessageBoxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1].text, "Run " + chat + "?");
    EXPECT_EQ(boxes[1].caption, std::string(theApp.GetProductTitle()));
    EXPECT_EQ(boxes[1].type & MB_TYPEMASK, UINT(MB_YESNO));

    // A double-click beside the items (no selection) asks nothing.
    RECT r{};
    ::GetClientRect(list, &r);
    user::Click(list, r.right / 2, r.bottom - 2);
    user::DoubleClick(list, r.right / 2, r.bottom - 2);
    RunFor(50);
    EXPECT_EQ(user::MessageBoxes().size(), 2u);
    ClickChild(box, IDOK);
    EXPECT_EQ(Result(), DWORD(IDOK));
}

// Without the device server the card's id is unknown: Add stores nothing anywhere (the parent key
// holds every card's list) and the box lists nothing.
class VoipAppListWithoutServer : public VoipAppList {
protected:
    paneltest::MachineOptions Options() const override {
        paneltest::MachineOptions options = VoipAppList::Options();
        options.device_server = false;
        return options;
    }
};

TEST_F(VoipAppListWithoutServer, AddStoresNothing) {
    MakeProgram("C:\\Apps\\Chat\\chat.exe");
    HWND box = OpenList();
    ASSERT_NE(box, nullptr);
    Add(box, "C:\\Apps\\Chat\\chat.exe");
    EXPECT_TRUE(Items(box).empty());
    HKEY key = NULL;
    EXPECT_NE(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Kelpra\\Tarquel", 0, KEY_READ, &key), ERROR_SUCCESS);
    ClickChild(box, IDOK);
    EXPECT_EQ(Result(), DWORD(IDOK)) << "nothing was added";
}

// The layout per skin: labels, list and buttons; the labels do nothing when clicked.
struct LayoutCase {
    const char *name;
    int boardType;
    RECT list;  // right edges measured from the client width
    RECT add;
};

const LayoutCase kLayouts[] = {
    {"Plain", 101, {25, 86, -25, 155}, {36, 175, 86, 191}},
    {"Trusk", 105, {23, 86, -23, 183}, {20, 190, 70, 206}},
    {"Trova", 106, {23, 86, -23, 183}, {20, 190, 70, 206}},
    {"Sorva", 109, {23, 86, -23, 183}, {20, 190, 70, 206}},
};

class VoipAppListLayout : public VoipAppList, public ::testing::WithParamInterface<LayoutCase> {
protected:
    int BoardType() const override { return GetParam().boardType; }
};

TEST_P(VoipAppListLayout, LabelsListAndButtonsFollowTheSkin) {
    const LayoutCase &c = GetParam();
    PutListValues({{"VOIPList1", "C:\\A\\a.exe"}});
    HWND box = OpenList();
    ASSERT_NE(box, nullptr);
    RECT client{};
    ::GetClientRect(box, &client);
    const int W = client.right;

    const RECT skype = ChildRect(box, IDC_VOIP_LABEL_FIRST);
    const RECT msn = ChildRect(box, IDC_VOIP_LABEL_FIRST + 1);
    EXPECT_EQ(std::vector<LONG>({skype.left, skype.top, skype.right, skype.bottom}),
              std::vector<LONG>({26, 50, 26 + 40, 65}));
    EXPECT_EQ(std::vector<LONG>({msn.left, msn.top, msn.right, msn.bottom}), std::vector<LONG>({26, 68, 26 + 104, 83}));
    char text[64] = {};
    ::GetWindowTextA(::GetDlgItem(box, IDC_VOIP_LABEL_FIRST + 1), text, sizeof text);
    EXPECT_STREQ(text, "MSN Messenger");

    const RECT list = ChildRect(box, IDC_VOIP_LIST);
    EXPECT_EQ(std::vector<LONG>({list.left, list.top, list.right, list.bottom}),
              std::vector<LONG>({c.list.left, c.list.top, W + c.list.right, c.list.bottom}));
    const RECT add = ChildRect(box, IDC_VOIP_ADD);
    const RECT remove = ChildRect(box, IDC_VOIP_REMOVE);
    EXPECT_EQ(std::vector<LONG>({add.left, add.top, add.right, add.bottom}),
              std::vector<LONG>({c.add.left, c.add.top, c.add.right, c.add.bottom}));
    EXPECT_EQ(remove.left, add.left + 55);
    EXPECT_EQ(remove.top, add.top);
    ::GetWindowTextA(::GetDlgItem(box, IDC_VOIP_REMOVE), text, sizeof text);
    EXPECT_STREQ(text, "Remove");

    // The grey label text is drawn where the label is.
    user::RunUntilIdle();
    const user::Screenshot shot = user::CaptureDesktop();
    shot.SavePng(std::string(KLEVRA_BINARY_ROOT) + "/voip_list_" + c.name + ".png");
    POINT origin{0, 0};
    ::ClientToScreen(box, &origin);
    int grey = 0;
    for (int y = skype.top; y < skype.bottom; ++y)
        for (int x = skype.left; x < skype.right; ++x) {
            const COLORREF p = shot.Pixel(origin.x + x, origin.y + y);
            if (std::abs(GetRValue(p) - 0x60) < 0x30 && std::abs(GetGValue(p) - 0x60) < 0x30 &&
                std::abs(GetBValue(p) - 0x60) < 0x30)
                ++grey;
        }
    EXPECT_GT(grey, 5) << "the label's text";

    ClickChild(box, IDC_VOIP_LABEL_FIRST);
    ClickChild(box, IDC_VOIP_LABEL_FIRST + 1);
    RunFor(20);
    EXPECT_TRUE(::IsWindow(box)) << "the labels do nothing";
    EXPECT_EQ(ListKeyValues(), (Values{{"VOIPList1", "C:\\A\\a.exe"}}));
    ClickChild(box, IDOK);
    EXPECT_EQ(Result(), DWORD(IDOK));
}

INSTANTIATE_TEST_SUITE_P(Skins, VoipAppListLayout, ::testing::ValuesIn(kLayouts),
                         [](const ::testing::TestParamInfo<LayoutCase> &info) { return info.param.name; });

}  // namespace

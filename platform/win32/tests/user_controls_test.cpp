#include <cstring>
#include <string>

#include "user_fixture.h"

namespace {

using UserControlsTest = UserTest;

std::vector<WORD> Codes(const std::vector<Logged> &commands, int id) {
    std::vector<WORD> codes;
    for (auto &c : commands)
        if (LOWORD(c.wparam) == id) codes.push_back(HIWORD(c.wparam));
    return codes;
}

TEST_F(UserControlsTest, EditTakesTypedTextUnlessReadOnly) {
    HWND parent = TopWindow(0, 0, 300, 200);
    HWND edit = CreateWindowExA(WS_EX_CLIENTEDGE, "Edit", "", WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, 10, 10, 150, 22,
                                parent, HMENU(5202), nullptr, nullptr);
    user::RunUntilIdle();
    user::Click(edit, 5, 5);
    ASSERT_EQ(GetFocus(), edit);
    user::TypeText("abc");
    user::KeyPress(VK_BACK);
    char text[32];
    GetWindowTextA(edit, text, sizeof text);
    EXPECT_STREQ(text, "ab");
    std::vector<WORD> changes;
    for (WORD code : Codes(Messages(parent, WM_COMMAND), 5202))
        if (code == EN_CHANGE) changes.push_back(code);
    EXPECT_EQ(changes.size(), 4u);
    SendMessageA(edit, EM_SETSEL, 0, -1);
    SendMessageA(edit, EM_REPLACESEL, TRUE, LPARAM("48000 Hz"));
    GetWindowTextA(edit, text, sizeof text);
    EXPECT_STREQ(text, "48000 Hz");

    SendMessageA(edit, EM_SETREADONLY, TRUE, 0);
    user::TypeText("x");
    GetWindowTextA(edit, text, sizeof text);
    EXPECT_STREQ(text, "48000 Hz");
    EXPECT_TRUE(GetWindowLongA(edit, GWL_STYLE) & ES_READONLY);
}

TEST_F(UserControlsTest, ComboBoxListSelectionAndNotifications) {
    HWND parent = TopWindow(0, 0, 300, 200);
    HWND combo = CreateWindowExA(0, "ComboBox", "", WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST, 10, 10, 150, 200, parent,
                                 HMENU(1060), nullptr, nullptr);
    for (const char *s : {"44100", "48000", "96000"}) SendMessageA(combo, CB_ADDSTRING, 0, LPARAM(s));
    EXPECT_EQ(SendMessageA(combo, CB_GETCOUNT, 0, 0), 3);
    EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), CB_ERR);
    EXPECT_EQ(SendMessageA(combo, CB_SELECTSTRING, WPARAM(-1), LPARAM("480")), 1);
    char text[16];
    EXPECT_EQ(SendMessageA(combo, CB_GETLBTEXT, 2, LPARAM(text)), 5);
    EXPECT_STREQ(text, "96000");
    GetWindowTextA(combo, text, sizeof text);
    EXPECT_STREQ(text, "48000");
    SendMessageA(combo, CB_SETITEMDATA, 2, 96000);
    EXPECT_EQ(SendMessageA(combo, CB_GETITEMDATA, 2, 0), 96000);
    EXPECT_EQ(SendMessageA(combo, CB_FINDSTRINGEXACT, WPARAM(-1), LPARAM("96000")), 2);
    EXPECT_EQ(SendMessageA(combo, CB_GETLBTEXT, 7, LPARAM(text)), CB_ERR);
    // The program's own selection sends nothing; the user's does.
    EXPECT_TRUE(Messages(parent, WM_COMMAND).empty());
    user::RunUntilIdle();
    ASSERT_TRUE(user::ChooseComboItem(combo, 2));
    EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), 2);
    std::vector<WORD> expected{CBN_SETFOCUS, CBN_DROPDOWN, CBN_SELCHANGE, CBN_SELENDOK, CBN_CLOSEUP};
    EXPECT_EQ(Codes(Messages(parent, WM_COMMAND), 1060), expected);
    // Deleting the selected item leaves no selection.
    EXPECT_EQ(SendMessageA(combo, CB_DELETESTRING, 2, 0), 2);
    EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), CB_ERR);
    GetWindowTextA(combo, text, sizeof text);
    EXPECT_STREQ(text, "");
}

TEST_F(UserControlsTest, ReportListViewItemsSelectionAndDoubleClick) {
    HWND parent = TopWindow(0, 0, 400, 300);
    HWND list = CreateWindowExA(WS_EX_CLIENTEDGE, WC_LISTVIEWA, "",
                                WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_NOCOLUMNHEADER,
                                10, 10, 300, 200, parent, HMENU(1080), nullptr, nullptr);
    LVCOLUMNA col{};
    col.mask = LVCF_TEXT | LVCF_WIDTH;
    col.cx = 150;
    col.pszText = const_cast<char *>("Name");
    EXPECT_EQ(SendMessageA(list, LVM_INSERTCOLUMNA, 0, LPARAM(&col)), 0);
    EXPECT_EQ(SendMessageA(list, LVM_INSERTCOLUMNA, 1, LPARAM(&col)), 1);
    for (int i = 0; i < 3; ++i) {
        std::string name = "Preset " + std::to_string(i);
        LVITEMA item{};
        item.mask = LVIF_TEXT | LVIF_PARAM;
        item.iItem = i;
        item.pszText = name.data();
        item.lParam = 100 + i;
        ASSERT_EQ(SendMessageA(list, LVM_INSERTITEMA, 0, LPARAM(&item)), i);
        item.iSubItem = 1;
        item.pszText = const_cast<char *>("user");
        SendMessageA(list, LVM_SETITEMTEXTA, i, LPARAM(&item));
    }
    EXPECT_EQ(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0), 3);
    user::RunUntilIdle();

    // Rows are 16 pixels high without a header: the click at y = 20 is on the second item.
    user::Click(list, 30, 20);
    EXPECT_EQ(SendMessageA(list, LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED), 1);
    EXPECT_EQ(SendMessageA(list, LVM_GETSELECTIONMARK, 0, 0), 1);
    EXPECT_EQ(SendMessageA(list, LVM_GETSELECTEDCOUNT, 0, 0), 1);
    user::Click(list, 30, 36);
    EXPECT_EQ(SendMessageA(list, LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED), 2);
    EXPECT_EQ(SendMessageA(list, LVM_GETSELECTEDCOUNT, 0, 0), 1);
    char text[32];
    LVITEMA get{};
    get.iSubItem = 1;
    get.pszText = text;
    get.cchTextMax = sizeof text;
    EXPECT_EQ(SendMessageA(list, LVM_GETITEMTEXTA, 2, LPARAM(&get)), 4);
    EXPECT_STREQ(text, "user");

    auto count = [&](UINT code) {
        size_t n = 0;
        for (auto &m : Messages(parent, WM_NOTIFY)) n += UINT(m.lparam) == code;
        return n;
    };
    EXPECT_GE(count(LVN_ITEMCHANGED), 3u);  // selected 1; deselected 1 and selected 2
    EXPECT_EQ(count(NM_DBLCLK), 0u);
    user::DoubleClick(list, 30, 4);
    EXPECT_EQ(count(NM_DBLCLK), 1u);
    EXPECT_EQ(SendMessageA(list, LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED), 0);

    EXPECT_TRUE(SendMessageA(list, LVM_DELETEITEM, 0, 0));
    EXPECT_EQ(SendMessageA(list, LVM_GETSELECTIONMARK, 0, 0), -1);
    LVITEMA param{};
    param.mask = LVIF_PARAM;
    param.iItem = 0;
    ASSERT_TRUE(SendMessageA(list, LVM_GETITEMA, 0, LPARAM(&param)));
    EXPECT_EQ(param.lParam, 101);
}

}  // namespace

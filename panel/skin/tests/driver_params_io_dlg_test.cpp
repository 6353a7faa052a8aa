// The parameter-file tool dialog on the started driver: a read writes the record as INI text
// beside the file, a save writes the edited INI text back as the file's name plus ".save", Save
// waits for a read, a short or foreign file is refused with a message and changes nothing, and
// Restore brings back the driver's settings of the first opening.
#include <gtest/gtest.h>
#include <windows.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "card_dialog_fixture.h"
#include "device_parameters.h"
#include "driver_instance2.h"
#include "driver_control.h"
#include "driver_params_io_dlg.h"
#include "klevra_control.h"
#include "user/host.h"

namespace {

using skintest::CardDialogTest;

const char kTitle[] = "Driver Params I/O";
const std::string kFolder = "C:\\Users\\Public";
const std::string kFile = kFolder + "\\p.dat";

class DriverParamsIO : public CardDialogTest {
protected:
    void SetUp() override {
        CardDialogTest::SetUp();
        CreateDirectoryA(kFolder.c_str(), NULL);
    }
    void TearDown() override {
        EndProgram(kTitle);
        CardDialogTest::TearDown();
    }
    // The driver's room and its size tell its states apart; set and read as another program
    // would, beside the dialog's connection.
    void SetState(int room, int size) {
        paneltest::DriverControl driver;
        LONG reverb[2] = {room, size};
        ASSERT_TRUE(driver.Set(ControlItem::ReverbProperty, reverb, sizeof reverb));
    }
    std::pair<int, int> State() const {
        paneltest::DriverControl driver;
        LONG reverb[2] = {-1, -1};
        EXPECT_TRUE(driver.Get(ControlItem::ReverbProperty, reverb, sizeof reverb));
        return {int(reverb[0]), int(reverb[1])};
    }
    // A parameter file of that room and size (the equaliser preset 4 besides).
    void WriteParams(const std::string &path, int room, int size) {
        CDeviceParameters record;
        record.m_eq_nPreset = 4;
        record.m_env_nMode = room;
        record.m_env_iSize = size;
        CFile file;
        ASSERT_TRUE(file.Open(path.c_str(), CFile::modeCreate | CFile::modeWrite));
        CArchive ar(&file, CArchive::store);
        record.Serialize(ar);
        ar.Close();
        file.Close();
    }
    HWND OpenDialog() {
        return Open(
            []() {
                CDriverParamsIODlg dlg(NULL);
                return int(dlg.DoModal());
            },
            kTitle, IDCANCEL);
    }
    void Press(HWND dialog, int id, std::optional<std::string> chosen = std::nullopt) {
        if (chosen) user::ScriptOpenFileNames({chosen});
        ClickChild(dialog, id);
        RunFor(20);
    }
    void Exit(HWND dialog) {
        ClickChild(dialog, IDCANCEL);
        EXPECT_EQ(Result(), DWORD(IDCANCEL));
        CloseHandle(program_);
        program_ = nullptr;
    }
    // The room and size a parameter file holds (nullopt when it does not load).
    std::optional<std::pair<int, int>> FileState(const std::string &path) const {
        CFile file;
        if (!file.Open(path.c_str(), CFile::modeRead)) return std::nullopt;
        CDeviceParameters record;
        CArchive ar(&file, CArchive::load);
        record.Serialize(ar);
        const bool ok = !ar.IsError();
        ar.Close();
        file.Close();
        if (!ok) return std::nullopt;
        return std::make_pair(record.m_env_nMode, record.m_env_iSize);
    }
    std::string Ini(const std::string &path, const char *section, const char *key) const {
        char text[64] = {};
        ::GetPrivateProfileStringA(section, key, "<missing>", text, sizeof text, path.c_str());
        return text;
    }
    static bool Enabled(HWND dialog, int id) { return ::IsWindowEnabled(::GetDlgItem(dialog, id)) != FALSE; }
};

TEST_F(DriverParamsIO, TheTemplateHasItsButtonsWhereTheProgramPutsThem) {
    HWND dialog = OpenDialog();
    ASSERT_NE(dialog, nullptr);
    char text[64] = {};
    struct Button {
        int id;
        const char *text;
    };
    for (const Button &b : {Button{IDC_PARAMS_READ_FROM_FILE, "Read From File"}, Button{IDC_PARAMS_SAVE_TO_FILE, "Save To File"},
                            Button{IDC_PARAMS_RESTORE, "Restore"}, Button{IDCANCEL, "Exit"}}) {
        ::GetWindowTextA(::GetDlgItem(dialog, b.id), text, sizeof text);
        EXPECT_STREQ(text, b.text);
    }
    // Read above Save at the left, Restore in the middle, Exit at the bottom right.
    const RECT read = ChildRect(dialog, IDC_PARAMS_READ_FROM_FILE), save = ChildRect(dialog, IDC_PARAMS_SAVE_TO_FILE);
    const RECT restore = ChildRect(dialog, IDC_PARAMS_RESTORE), exit = ChildRect(dialog, IDCANCEL);
    EXPECT_EQ(read.left, save.left);
    EXPECT_LT(read.bottom, save.top);
    EXPECT_GT(restore.left, save.left);
    EXPECT_GT(restore.top, save.bottom);
    EXPECT_GT(exit.left, restore.right);
    EXPECT_GT(exit.top, restore.bottom);
    Exit(dialog);
}

TEST_F(DriverParamsIO, ReadWritesTheIniTextBesideTheFileAndSaveWritesTheEditedRecordAsDotSave) {
    WriteParams(kFile, 9, 2);
    SetState(3, 1);
    HWND dialog = OpenDialog();
    ASSERT_NE(dialog, nullptr);

    EXPECT_FALSE(Enabled(dialog, IDC_PARAMS_SAVE_TO_FILE)) << "nothing read yet";
    Press(dialog, IDC_PARAMS_SAVE_TO_FILE);
    EXPECT_EQ(FolderEntries(kFolder), std::vector<std::string>{"p.dat"});

    Press(dialog, IDC_PARAMS_READ_FROM_FILE, kFile);
    const std::vector<user::FileDialogRecord> dialogs = user::FileDialogs();
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].owner, dialog);
    EXPECT_EQ(dialogs[0].filter, "Driver Params Files (*.dat)|*.dat");
    EXPECT_EQ(dialogs[0].default_ext, "");
    EXPECT_EQ(dialogs[0].flags & (OFN_EXPLORER | OFN_FILEMUSTEXIST), DWORD(OFN_EXPLORER | OFN_FILEMUSTEXIST));
    EXPECT_EQ(FolderEntries(kFolder), (std::vector<std::string>{"p.dat", "p.dat.ini"}));
    EXPECT_EQ(Ini(kFile + ".ini", "Environment", "m_env_nMode"), "9");
    EXPECT_TRUE(Enabled(dialog, IDC_PARAMS_SAVE_TO_FILE));

    EXPECT_EQ(Ini(kFile + ".ini", "Environment", "m_env_iSize"), "2");

    // The user edits the INI text; the size is left out and comes from the file read.
    ::WritePrivateProfileStringA("Environment", "m_env_nMode", "5", (kFile + ".ini").c_str());
    ::WritePrivateProfileStringA("Environment", "m_env_iSize", NULL, (kFile + ".ini").c_str());
    Press(dialog, IDC_PARAMS_SAVE_TO_FILE);
    EXPECT_EQ(FileState(kFile + ".save"), std::make_optional(std::make_pair(5, 2)));
    EXPECT_EQ(FileState(kFile), std::make_optional(std::make_pair(9, 2))) << "the file read stays";
    EXPECT_EQ(State(), std::make_pair(3, 1)) << "reading and saving leave the driver alone";
    Exit(dialog);
}

TEST_F(DriverParamsIO, AShortOrForeignFileIsRefusedWithAMessageAndChangesNothing) {
    WriteParams(kFile, 9, 2);
    const std::string whole = ReadFile(kFile);
    const struct {
        const char *name;
        std::string bytes;
    } bad[] = {
        {"short.dat", whole.substr(0, 40)},
        {"empty.dat", ""},
        {"trailing.dat", whole + "more"},
        {"text.dat", "[Environment]\r\nm_env_nMode=2\r\n" + std::string(600, ';') + "\r\n"},
    };
    for (const auto &b : bad) WriteFile(kFolder + "\\" + b.name, b.bytes);

    HWND dialog = OpenDialog();
    ASSERT_NE(dialog, nullptr);
    Press(dialog, IDC_PARAMS_READ_FROM_FILE, kFile);
    for (const auto &b : bad) {
        SCOPED_TRACE(b.name);
        const size_t boxes = user::MessageBoxes().size();
        Press(dialog, IDC_PARAMS_READ_FROM_FILE, kFolder + "\\" + b.name);
        ASSERT_EQ(user::MessageBoxes().size(), boxes + 1);
        EXPECT_NE(user::MessageBoxes().back().text.find(b.name), std::string::npos);
        EXPECT_FALSE(FileExists(kFolder + "\\" + b.name + ".ini"));
        EXPECT_TRUE(::IsWindow(dialog));
    }
    // Save still writes beside the file last read, from the record it held.
    Press(dialog, IDC_PARAMS_SAVE_TO_FILE);
    EXPECT_EQ(FileState(kFile + ".save"), std::make_optional(std::make_pair(9, 2)));
    Exit(dialog);
}

TEST_F(DriverParamsIO, RestoreBringsBackTheSettingsOfTheFirstOpening) {
    const std::string snapshot = "C:\\Users\\User\\AppData\\Roaming\\Vantrel\\Brenta Audio\\vtui_dev_cur_params.dat";
    SetState(9, 2);
    HWND dialog = OpenDialog();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(FileExists(snapshot)) << "taken at the opening";
    const std::string first = ReadFile(snapshot);
    Exit(dialog);

    SetState(3, 1);
    dialog = OpenDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(ReadFile(snapshot), first) << "a second opening keeps the first snapshot";
    EXPECT_EQ(FileState(snapshot), std::make_optional(std::make_pair(9, 2)));
    SetState(12, 0);
    Press(dialog, IDC_PARAMS_RESTORE);
    EXPECT_EQ(State(), std::make_pair(9, 2));
    Exit(dialog);
}

}  // namespace

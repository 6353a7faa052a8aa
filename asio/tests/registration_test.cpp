// Self-registration from the INI file beside the DLL, and unregistration.
#include "asio/driver_list.h"
#include "pelvox_fixture.h"

namespace pelvoxtest {
namespace {

const char kVadClsid[] = "{71E563B9-2BEB-4AF6-9F4B-2629AC49314F}";
const char kKesso[] = "{0F04EF09-C96A-4B3C-9592-28BF68C4E125}";
const char *const kAllClsids[] = {kVadClsid, "{71E563CA-2BEB-4AF6-9F4B-2629AC49314F}",
                                  "{71E563CB-2BEB-4AF6-9F4B-2629AC49314F}", kKesso,
                                  "{71E563CC-2BEB-4AF6-9F4B-2629AC49314F}"};

HRESULT CallExport(HMODULE module, const char *name) {
    auto call = reinterpret_cast<HRESULT (*)()>(reinterpret_cast<void *>(GetProcAddress(module, name)));
    if (!call) {
        ADD_FAILURE() << "the DLL does not export " << name;
        return E_FAIL;
    }
    return call();
}

struct Case {
    const char *what;
    const char *file;  // the DLL's file name
    const char *ini;   // the INI beside it ("pelvox.ini"), nullptr for none
    const char *registered;  // the class registered, nullptr for none
    const char *name;        // its default value
    const char *list_key;    // its ASIO list entry, nullptr for none
    const char *description;
    const char *output_name, *input_name;  // written to the user's key
};

const Case kCases[] = {
    {"no INI: VAD as a COM class only", "pelvox.dll", nullptr, kVadClsid, "Vantrel VAD ASIO (64)", nullptr, nullptr,
     nullptr, nullptr},
    {"KESSO with its description and names", "pelvox.dll",
     "[Register]\r\nType=KESSO\r\nDescription=Kesso Card ASIO\r\nOutputName=Spk\r\nInputName=Mic\r\n", kKesso,
     "Orlant Kesso ASIO (64)", "pelvoxKESSO", "Kesso Card ASIO", "Spk", "Mic"},
    {"KESSO with the default description", "PelVox.DLL", "[Register]\r\nType=KESSO\r\n", kKesso,
     "Orlant Kesso ASIO (64)", "pelvoxKESSO", "Vantrel ASIO Driver", nullptr, nullptr},
    {"a type word matches exactly", "pelvox.dll", "[Register]\r\nType=kesso\r\n", nullptr, nullptr, nullptr, nullptr,
     nullptr, nullptr},
    {"a file that is no .dll", "pelvox.drv", "[Register]\r\nType=KESSO\r\n", nullptr, nullptr, nullptr, nullptr,
     nullptr, nullptr},
};

class RegistrationTest : public PelvoxTest, public ::testing::WithParamInterface<Case> {};

TEST_P(RegistrationTest, RegistersTheIniFilesVariantAndUnregistersItLeavingTheUserKey) {
    const Case &c = GetParam();
    Start(c.file);
    if (c.ini) WriteFile(kFolder + "pelvox.ini", c.ini);
    // The user's earlier settings of the variant.
    const std::string params = std::string("SOFTWARE\\VANTREL\\") + kKesso + "\\Params";
    WriteDword(HKEY_CURRENT_USER, params, "LatencySel", 3);
    WriteDword(HKEY_CURRENT_USER, std::string("SOFTWARE\\VANTREL\\") + kKesso + "\\Other", "Kept", 1);
    HMODULE module = Module(c.file);
    ASSERT_NE(module, nullptr);

    EXPECT_EQ(CallExport(module, "DllRegisterServer"), S_OK);
    for (const char *clsid : kAllClsids) {
        const std::string key = std::string("CLSID\\") + clsid;
        const bool expected = c.registered && std::string(clsid) == c.registered;
        EXPECT_EQ(KeyExists(HKEY_CLASSES_ROOT, key), expected) << clsid;
        if (!expected) continue;
        EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, key, nullptr), c.name);
        std::string path = kFolder + c.file;
        for (char &ch : path) ch = char(std::tolower(static_cast<unsigned char>(ch)));
        EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, key + "\\InprocServer32", nullptr), path);
        EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, key + "\\InprocServer32", "ThreadingModel"), "Apartment");
    }
    // One entry in the ASIO list at most: the registered variant's.
    HKEY list;
    int entries = 0;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\ASIO", 0, KEY_READ, &list) == ERROR_SUCCESS) {
        char name[260];
        DWORD length = sizeof name;
        while (RegEnumKeyExA(list, DWORD(entries), name, &length, NULL, NULL, NULL, NULL) == ERROR_SUCCESS) {
            EXPECT_STREQ(name, c.list_key ? c.list_key : "");
            ++entries;
            length = sizeof name;
        }
        RegCloseKey(list);
    }
    EXPECT_EQ(entries, c.list_key ? 1 : 0);
    if (c.list_key) {
        const std::string entry = std::string("SOFTWARE\\ASIO\\") + c.list_key;
        EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, entry, "CLSID"), kKesso);
        EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, entry, "Description"), c.description);
        // The user's settings of the variant start again from the defaults, subkeys and all.
        EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, params));
        EXPECT_EQ(ReadDword(HKEY_CURRENT_USER, params, "LatencySel"), std::nullopt);
        EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, std::string("SOFTWARE\\VANTREL\\") + kKesso + "\\Other"));
        EXPECT_EQ(ReadString(HKEY_CURRENT_USER, params, "OutputName"),
                  c.output_name ? std::optional<std::string>(c.output_name) : std::nullopt);
        EXPECT_EQ(ReadString(HKEY_CURRENT_USER, params, "InputName"),
                  c.input_name ? std::optional<std::string>(c.input_name) : std::nullopt);
    } else {
        EXPECT_EQ(ReadDword(HKEY_CURRENT_USER, params, "LatencySel"), 3u);
    }

    EXPECT_EQ(CallExport(module, "DllUnregisterServer"), S_OK);
    for (const char *clsid : kAllClsids)
        EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, std::string("CLSID\\") + clsid)) << clsid;
    if (c.list_key) {
        EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, std::string("SOFTWARE\\ASIO\\") + c.list_key));
        EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, "SOFTWARE\\ASIO"));
        EXPECT_EQ(ReadString(HKEY_CURRENT_USER, params, "OutputName"),
                  c.output_name ? std::optional<std::string>(c.output_name) : std::nullopt);
        EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, params));
    }
    EXPECT_TRUE(user::MessageBoxes().empty());
}

INSTANTIATE_TEST_SUITE_P(Ini, RegistrationTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case> &info) {
                             std::string name;
                             for (const char *p = info.param.what; *p; ++p)
                                 if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
                             return name;
                         });

class ReregistrationTest : public PelvoxTest {};

// Registering again from another folder moves the class there; from the same folder it leaves
// the class key as it is.
TEST_F(ReregistrationTest, AnotherFolderReplacesTheClassTheSameFolderLeavesIt) {
    Start();
    WriteFile(kFolder + "pelvox.ini", "[Register]\r\nType=KESSO\r\n");
    const std::string other = "C:\\Drivers\\Old\\";
    auto target = HostPath(other + "pelvox.dll");
    std::filesystem::create_directories(target.parent_path());
    std::filesystem::copy_file(PELVOX_DLL, target);
    WriteFile(other + "pelvox.ini", "[Register]\r\nType=KESSO\r\nDescription=Old\r\n");
    const std::string key = std::string("CLSID\\") + kKesso;

    HMODULE old_module = LoadLibraryA((other + "pelvox.dll").c_str());
    ASSERT_NE(old_module, nullptr);
    EXPECT_EQ(CallExport(old_module, "DllRegisterServer"), S_OK);
    EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, key + "\\InprocServer32", nullptr), "c:\\drivers\\old\\pelvox.dll");
    EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, "SOFTWARE\\ASIO\\pelvoxKESSO", "Description"), "Old");
    // Something an installer put there beside the class's values.
    WriteString(HKEY_CLASSES_ROOT, key + "\\Extra", "", "old");
    FreeLibrary(old_module);

    HMODULE module = Module();
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(CallExport(module, "DllRegisterServer"), S_OK);
    std::string path = kFolder + "pelvox.dll";
    for (char &ch : path) ch = char(std::tolower(static_cast<unsigned char>(ch)));
    EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, key + "\\InprocServer32", nullptr), path);
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, key + "\\Extra"));
    EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, "SOFTWARE\\ASIO\\pelvoxKESSO", "Description"), "Vantrel ASIO Driver");

    WriteString(HKEY_CLASSES_ROOT, key + "\\Extra", "", "new");
    EXPECT_EQ(CallExport(module, "DllRegisterServer"), S_OK);
    EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, key + "\\Extra", nullptr), "new");
    EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, key + "\\InprocServer32", nullptr), path);
}

// What an installer leaves is what a host finds: the list entry, and the object made through COM
// from the class's module.
TEST_F(ReregistrationTest, HostFindsTheRegisteredDriverInTheListAndMakesItThroughCom) {
    Start();
    WriteFile(kFolder + "pelvox.ini", "[Register]\r\nType=KESSO\r\nDescription=Kesso Card ASIO\r\n");
    ASSERT_EQ(CallExport(Module(), "DllRegisterServer"), S_OK);
    ASSERT_EQ(CoInitialize(NULL), S_OK);
    const std::vector<asio::DriverEntry> drivers = asio::InstalledDrivers();
    ASSERT_EQ(drivers.size(), 1u);
    EXPECT_EQ(drivers[0].name, "pelvoxKESSO");
    EXPECT_EQ(drivers[0].description, "Kesso Card ASIO");
    ASSERT_TRUE(drivers[0].clsid_valid);
    EXPECT_TRUE(IsEqualCLSID(drivers[0].clsid, kKessoClsid));
    IASIO *driver = nullptr;
    ASSERT_EQ(asio::CreateDriver(drivers[0], &driver), S_OK);
    char name[32] = {};
    driver->getDriverName(name);
    EXPECT_STREQ(name, "Orlant Kesso ASIO (64)");
    LONG pref = 0;
    EXPECT_EQ(driver->getBufferSize(nullptr, nullptr, &pref, nullptr), ASE_OK);
    EXPECT_EQ(pref, 480);
    EXPECT_EQ(driver->Release(), 0u);
    CoUninitialize();
}

}  // namespace
}  // namespace pelvoxtest

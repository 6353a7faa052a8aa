#include <cstring>

#include "user_mode_fixture.h"

namespace {

const char kIni[] = "C:\\Users\\User\\AppData\\Roaming\\vtlcnfp.ini";

class ProfileTest : public UserModeTest {
protected:
    void SetUp() override {
        UserModeTest::SetUp();
        WriteHost(kIni,
                  "; settings\r\n"
                  "[VTL_EQ]\r\n"
                  "CustomerEQCount = 3 \r\n"
                  "CurrentEQMode=-1\r\n"
                  "Empty=\r\n"
                  "Quoted=\"  padded  \"\r\n"
                  "Text=abc\r\n"
                  "\r\n"
                  "[Second]\r\n"
                  "A=1\r\n");
    }
};

// One string query and what the platform answers for it.
struct StringCase {
    const char *what;
    const char *section;
    const char *key;
    const char *def;
    DWORD size;
    DWORD result;
    const char *text;
};

TEST_F(ProfileTest, StringQueriesAnswerAsThePlatformDoes) {
    const StringCase cases[] = {
        {"value trimmed", "VTL_EQ", "CustomerEQCount", "x", 260, 1, "3"},
        {"names without case", "vtl_eq", "currenteqmode", "x", 260, 2, "-1"},
        {"empty value, not the default", "VTL_EQ", "Empty", "dflt", 260, 0, ""},
        {"matching quotes go", "VTL_EQ", "Quoted", "", 260, 10, "  padded  "},
        {"missing key gives the default", "VTL_EQ", "Nope", "fallback", 260, 8, "fallback"},
        {"default loses trailing blanks", "VTL_EQ", "Nope", "fb  ", 260, 2, "fb"},
        {"NULL default is empty", "VTL_EQ", "Nope", nullptr, 260, 0, ""},
        {"missing section gives the default", "Nope", "Text", "d", 260, 1, "d"},
        {"truncated value: size - 1", "VTL_EQ", "Text", "", 3, 2, "ab"},
        {"truncated default: size - 1", "VTL_EQ", "Nope", "fallback", 4, 3, "fal"},
        {"size 1 holds the terminator only", "VTL_EQ", "Text", "", 1, 0, ""},
    };
    for (const auto &c : cases) {
        char buffer[260];
        std::memset(buffer, 'Z', sizeof buffer);
        DWORD n = GetPrivateProfileStringA(c.section, c.key, c.def, buffer, c.size, kIni);
        EXPECT_EQ(n, c.result) << c.what;
        EXPECT_STREQ(buffer, c.text) << c.what;
    }
}

TEST_F(ProfileTest, MissingFileGivesTheDefaultAndItsLength) {
    char buffer[260] = "junk";
    EXPECT_EQ(GetPrivateProfileStringA("CUSTOMER", "VAL_SPDIF", "default", buffer, sizeof buffer,
                                       "C:\\Program Files\\Tonvale\\Nothing.ini"),
              7u);
    EXPECT_STREQ(buffer, "default");
    EXPECT_EQ(GetPrivateProfileIntA("CUSTOMER", "VAL_SPDIF", 42, "C:\\Program Files\\Tonvale\\Nothing.ini"), 42u);
    EXPECT_EQ(GetPrivateProfileSectionA("CUSTOMER", buffer, sizeof buffer, "C:\\Nothing.ini"), 0u);
    EXPECT_EQ(buffer[0], '\0');
    EXPECT_FALSE(std::filesystem::exists(Host("C:\\Nothing.ini")));
}

TEST_F(ProfileTest, IntegersReadLikeAtoi) {
    WriteHost("C:\\Windows\\ints.ini", "[S]\r\nplain=17\r\nneg=-5\r\ntail=12ab\r\nword=abc\r\nempty=\r\n");
    // A bare file name is found in the Windows folder.
    EXPECT_EQ(GetPrivateProfileIntA("S", "plain", 9, "ints.ini"), 17u);
    EXPECT_EQ(int(GetPrivateProfileIntA("S", "neg", 9, "ints.ini")), -5);
    EXPECT_EQ(GetPrivateProfileIntA("S", "tail", 9, "ints.ini"), 12u);
    EXPECT_EQ(GetPrivateProfileIntA("S", "word", 9, "ints.ini"), 0u);
    EXPECT_EQ(GetPrivateProfileIntA("S", "empty", 9, "ints.ini"), 9u);
    EXPECT_EQ(GetPrivateProfileIntA("S", "missing", 9, "ints.ini"), 9u);
}

TEST_F(ProfileTest, ListsAreDoubleNulBlocks) {
    char buffer[260];
    // Sections.
    DWORD n = GetPrivateProfileStringA(NULL, NULL, "ignored", buffer, sizeof buffer, kIni);
    ASSERT_EQ(n, 14u);
    EXPECT_EQ(std::string(buffer, n + 1), std::string("VTL_EQ\0Second\0\0", 15));
    // Keys of a section.
    n = GetPrivateProfileStringA("second", NULL, "", buffer, sizeof buffer, kIni);
    EXPECT_EQ(std::string(buffer, n + 1), std::string("A\0\0", 3));
    // A section's lines, trimmed as the values are read.
    n = GetPrivateProfileSectionA("VTL_EQ", buffer, sizeof buffer, kIni);
    const std::string expected("CustomerEQCount=3\0CurrentEQMode=-1\0Empty=\0Quoted=\"  padded  \"\0Text=abc\0\0", 72);
    ASSERT_EQ(n, expected.size() - 1);
    EXPECT_EQ(std::string(buffer, n + 1), expected);
    // Cut short: the block still ends in two NULs, and the answer is size - 2.
    std::memset(buffer, 'Z', sizeof buffer);
    n = GetPrivateProfileStringA(NULL, NULL, "", buffer, 10, kIni);
    EXPECT_EQ(n, 8u);
    EXPECT_EQ(std::string(buffer, 10), std::string("VTL_EQ\0S\0\0", 10));
}

TEST_F(ProfileTest, WritesCreateFileSectionAndKeyAndKeepFirstSpelling) {
    const char file[] = "C:\\Program Files\\Tonvale\\Tonvale.dll";
    std::filesystem::create_directories(Host("C:\\Program Files\\Tonvale"));
    ASSERT_TRUE(WritePrivateProfileStringA("CUSTOMER", "VAL_SPDIF", "1", file));
    ASSERT_TRUE(WritePrivateProfileStringA("customer", "app_mode", "2", file));
    ASSERT_TRUE(WritePrivateProfileStringA("Customer", "Val_Spdif", "3", file));
    ASSERT_TRUE(WritePrivateProfileStringA("COLOR", "TEXT_COLOR", "255", file));
    EXPECT_EQ(ReadHost(file), "[CUSTOMER]\r\nVAL_SPDIF=3\r\napp_mode=2\r\n[COLOR]\r\nTEXT_COLOR=255\r\n");
    // Deleting a key, then a section.
    ASSERT_TRUE(WritePrivateProfileStringA("CUSTOMER", "VAL_SPDIF", NULL, file));
    ASSERT_TRUE(WritePrivateProfileStringA("color", NULL, NULL, file));
    EXPECT_EQ(ReadHost(file), "[CUSTOMER]\r\napp_mode=2\r\n");
    // A folder that does not exist is not created.
    SetLastError(0);
    EXPECT_FALSE(WritePrivateProfileStringA("S", "K", "V", "C:\\No Such Folder\\x.ini"));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_PATH_NOT_FOUND));
}

TEST_F(ProfileTest, NewKeyGoesAfterTheSectionsLastKey) {
    ASSERT_TRUE(WritePrivateProfileStringA("VTL_EQ", "ComboGain0", "65536", kIni));
    char buffer[260];
    EXPECT_EQ(GetPrivateProfileStringA("VTL_EQ", "ComboGain0", "", buffer, sizeof buffer, kIni), 5u);
    std::string text = ReadHost(kIni);
    EXPECT_NE(text.find("Text=abc\r\nComboGain0=65536\r\n\r\n[Second]"), std::string::npos) << text;
    EXPECT_EQ(text.rfind("; settings\r\n", 0), 0u);  // the comment before the first section stays
}

}  // namespace

// The video settings record and its XML file.
#include <gtest/gtest.h>

#include "kesso_data.h"
#include "kesso_fixture.h"
#include "xml_doc.h"

namespace kessotest {
namespace {

const char kFile[] = "C:\\Users\\User\\AppData\\Roaming\\LumarTest.xml";

// A record unlike the defaults in every stored field, with names and hotkey names the file does
// not keep.
CKesso_Data Distinct() {
    CKesso_Data d;
    CKesso_Data::PrepareDefaultData(&d);
    d.m_nOn = 1;
    d.m_nDemo = 1;
    d.m_nDisplayType = 0;
    for (int i = 0; i < KESSO_TYPE_COUNT; ++i) {
        d.m_nTypeOn[i] = i % 2;
        d.m_nCurMode[i] = 2 + i;
        d.m_nHotkeyVal[i] = (6 << 16) + 'A' + i;
        d.m_strHotkeyName[i] = "Ctrl + X";
        for (int n = 0; n < KESSO_MODE_COUNT; ++n) {
            CKesso_Mode_Param &m = d.m_Modes[i][n];
            m.m_nBaseOn = 1 - n % 2;
            m.m_strName = "My own";
            for (int row = 0; row < KESSO_VALUE_COUNT; ++row) m.Value(row) = 10 * i + 3 * n + row;
        }
    }
    return d;
}

using DataTest = KessoMachine;

TEST_F(DataTest, DefaultsNameTheBaseModesFromTheLanguageAndKeepThePictureValues) {
    CKesso_Data d;
    d.m_Modes[1][2].m_nHue = 77;
    ASSERT_TRUE(CKesso_Data::PrepareDefaultData(&d));
    EXPECT_EQ(d.m_nDisplayType, 1);
    const char *names[3][4] = {{"Photo A", "Photo B", "CustomizeA", "CustomizeB"},
                               {"Video A", "Video B", "CustomizeA", "CustomizeB"},
                               {"Game A", "Game B", "CustomizeA", "CustomizeB"}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(d.m_nCurMode[i], 1);
        for (int n = 0; n < 4; ++n) {
            const CKesso_Mode_Param &m = d.m_Modes[i][n];
            EXPECT_EQ(m.m_nType, 4 + i);
            EXPECT_EQ(m.m_nMode, n + 1);
            EXPECT_EQ(m.m_nBaseOn, n % 2);
            EXPECT_EQ(std::string(m.m_strName), names[i][n]);
            // Slots 0-5 for the custom modes, in type order.
            if (n >= 2) {
                EXPECT_EQ(GetCustomSlot(&m), 2 * i + n - 2);
            }
        }
    }
    EXPECT_EQ(d.m_Modes[1][2].m_nHue, 77);
    EXPECT_EQ(GetCustomSlot(NULL), 6);
    EXPECT_FALSE(CKesso_Data::PrepareDefaultData(NULL));
    EXPECT_FALSE(CKesso_Data::CloneData(&d, NULL));
    CString name = "untouched";
    EXPECT_FALSE(GetBaseModeName(&name, 7, 1));
    EXPECT_FALSE(GetCustomModeName(&name, 4, 2));
    EXPECT_FALSE(GetBaseNameByIndex(&name, 4, 2));
    EXPECT_EQ(std::string(name), "untouched");
    EXPECT_TRUE(GetBaseNameByIndex(&name, 6, 1));
    EXPECT_EQ(std::string(name), "Game B");
}

TEST_F(DataTest, TheFileRoundTripsEveryStoredFieldAndDerivesTheNamesAgain) {
    const CKesso_Data written = Distinct();
    ASSERT_TRUE(CKesso_Data_xml::SaveToFile(kFile, &written));
    const std::string text = ReadFile(kFile);
    EXPECT_EQ(text.rfind("<CKesso_Data>\r\n<LumarOn>1</LumarOn>\r\n<DemoOn>1</DemoOn>\r\n<LCD_Mon>0</LCD_Mon>\r\n"
                         "<Type_Photo_Mode>\r\n<TypeOn>0</TypeOn>\r\n<CurMode>2</CurMode>\r\n",
                         0),
              0u)
        << text;
    EXPECT_EQ(text.find("<?xml"), std::string::npos);
    EXPECT_EQ(text.find("My own"), std::string::npos) << "names are not stored";

    CKesso_Data read;
    read.m_strHotkeyName[1] = "kept";
    ASSERT_TRUE(CKesso_Data_xml::RestoreFromFile(kFile, &read));
    EXPECT_EQ(read.m_nOn, 1);
    EXPECT_EQ(read.m_nDemo, 1);
    EXPECT_EQ(read.m_nDisplayType, 0);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(read.m_nTypeOn[i], written.m_nTypeOn[i]);
        EXPECT_EQ(read.m_nCurMode[i], written.m_nCurMode[i]);
        EXPECT_EQ(read.m_nHotkeyVal[i], written.m_nHotkeyVal[i]);
        EXPECT_EQ(std::string(read.m_strHotkeyName[i]), i == 1 ? "kept" : "");
        for (int n = 0; n < 4; ++n) {
            const CKesso_Mode_Param &r = read.m_Modes[i][n], &w = written.m_Modes[i][n];
            EXPECT_EQ(r.m_nType, w.m_nType);
            EXPECT_EQ(r.m_nMode, w.m_nMode);
            EXPECT_EQ(r.m_nBaseOn, w.m_nBaseOn);
            for (int row = 0; row < 5; ++row) EXPECT_EQ(r.Value(row), w.Value(row)) << i << n << row;
        }
        EXPECT_EQ(std::string(read.m_Modes[i][2].m_strName), "CustomizeA");
        EXPECT_EQ(std::string(read.m_Modes[i][3].m_strName), "CustomizeB");
    }
    EXPECT_EQ(std::string(read.m_Modes[0][0].m_strName), "Photo A");
    EXPECT_EQ(std::string(read.m_Modes[2][1].m_strName), "Game B");
}

TEST_F(DataTest, MissingPartsOfTheFileLeaveTheRecordAsItWas) {
    const CKesso_Data written = Distinct();
    CString text;
    ASSERT_TRUE(CKesso_Data_xml::Format(&text, &written));
    std::string xml(text);
    auto cut = [&xml](const std::string &open, const std::string &close) {
        size_t from = xml.find(open), to = xml.find(close, from);
        ASSERT_NE(from, std::string::npos);
        xml.erase(from, to + close.size() - from);
    };
    cut("<Type_Video_Mode>", "</Type_Video_Mode>\r\n");     // a whole picture type
    cut("<Index_1>", "</Index_1>\r\n");                     // photo's mode 1
    cut("<Setting_Values>", "</Setting_Values>\r\n");       // photo mode 0's values

    CKesso_Data read;
    CKesso_Data::PrepareDefaultData(&read);
    read.m_Modes[0][0].m_nHue = 11;
    read.m_Modes[0][1].m_nBaseOn = 0;
    read.m_Modes[0][1].m_nHue = 12;
    ASSERT_TRUE(CKesso_Data_xml::ParseData(xml.c_str(), &read));
    EXPECT_EQ(read.m_nCurMode[0], 2);
    EXPECT_EQ(read.m_Modes[0][0].m_nBaseOn, written.m_Modes[0][0].m_nBaseOn);
    EXPECT_EQ(read.m_Modes[0][0].m_nHue, 11);
    EXPECT_EQ(read.m_Modes[0][1].m_nBaseOn, 0);
    EXPECT_EQ(read.m_Modes[0][1].m_nHue, 12);
    EXPECT_EQ(read.m_nCurMode[1], 1) << "video kept its default";
    EXPECT_EQ(read.m_Modes[1][3].m_nHue, 50);
    EXPECT_EQ(read.m_nCurMode[2], written.m_nCurMode[2]) << "game after it read as written";
    EXPECT_EQ(read.m_Modes[2][3].m_nSharpness, written.m_Modes[2][3].m_nSharpness);
}

TEST_F(DataTest, ValuesThatWouldSelectOutsideTheModesKeepTheRecordsValue) {
    CKesso_Data d;
    CKesso_Data::PrepareDefaultData(&d);
    d.m_nCurMode[0] = 3;
    CString text;
    ASSERT_TRUE(CKesso_Data_xml::Format(&text, &d));
    std::string xml(text);
    auto replace = [&xml](const std::string &from, const std::string &to) {
        size_t at = xml.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        xml.replace(at, from.size(), to);
    };
    replace("<CurMode>3</CurMode>", "<CurMode>9</CurMode>");
    replace("<SP_Type>4</SP_Type>\r\n<SP_Mode>1</SP_Mode>", "<SP_Type>-2</SP_Type>\r\n<SP_Mode>77</SP_Mode>");
    replace("<SP_BaseOn>1</SP_BaseOn>", "<SP_BaseOn>5</SP_BaseOn>");
    CKesso_Data read;
    CKesso_Data::PrepareDefaultData(&read);
    read.m_nCurMode[0] = 4;
    ASSERT_TRUE(CKesso_Data_xml::ParseData(xml.c_str(), &read));
    EXPECT_EQ(read.m_nCurMode[0], 4);
    EXPECT_EQ(read.m_Modes[0][0].m_nType, 4);
    EXPECT_EQ(read.m_Modes[0][0].m_nMode, 1);
    EXPECT_EQ(std::string(read.m_Modes[0][0].m_strName), "Photo A");
    EXPECT_EQ(read.m_Modes[0][1].m_nBaseOn, 1);
    EXPECT_EQ(GetCustomSlot(&read.m_Modes[0][2]), 0);
}

TEST_F(DataTest, FailuresAreReported) {
    CKesso_Data d;
    CKesso_Data::PrepareDefaultData(&d);
    // A folder that does not exist: nothing written, and the caller is told so.
    EXPECT_FALSE(CKesso_Data_xml::SaveToFile("C:\\No\\Such\\Folder\\LumarTest.xml", &d));
    win32::SetDiskFull(true);
    EXPECT_FALSE(CKesso_Data_xml::SaveToFile(kFile, &d));
    win32::SetDiskFull(false);
    EXPECT_FALSE(CKesso_Data_xml::SaveToFile(kFile, NULL));
    EXPECT_FALSE(CKesso_Data_xml::RestoreFromFile("C:\\Users\\User\\AppData\\Roaming\\Missing.xml", &d));
    WriteFile(kFile, "");
    EXPECT_FALSE(CKesso_Data_xml::RestoreFromFile(kFile, &d));
    EXPECT_FALSE(CKesso_Data_xml::ParseData("<CKesso_Data/>", NULL));
    CString text;
    EXPECT_FALSE(CKesso_Data_xml::Format(&text, NULL));
    const std::string log = Log();
    for (const char *line : {"CKesso_Data_xml::SaveToFile,  data null \n", "CKesso_Data_xml::ParseData,  strXmlInput empty \n",
                             "CKesso_Data_xml::ParseData,  data null \n", "CKesso_Data_xml::Format,  data null \n"})
        EXPECT_NE(log.find(line), std::string::npos) << line;
}

}  // namespace
}  // namespace kessotest

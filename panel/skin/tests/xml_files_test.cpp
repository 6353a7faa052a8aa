// CXmlDoc files and character sets on the machine's folders.
#include <gtest/gtest.h>

#include <string>

#include "user_mode_fixture.h"
#include "xml_doc.h"

namespace {

std::string S(const CString &s) { return std::string(s.GetString(), s.GetLength()); }

using XmlFiles = UserModeTest;

const char kPath[] = "C:\\Users\\User\\AppData\\Roaming\\LumarTest.xml";

TEST_F(XmlFiles, UndeclaredDocumentIsUtf8OnDisk) {
    CXmlDoc doc;
    ASSERT_TRUE(doc.InsertElement("CKesso_Data", NULL, 0));
    ASSERT_TRUE(doc.InsertElement("Name", "Caf\xe9 \xff <1>", XML_INSERT_CHILD));
    ASSERT_TRUE(doc.InsertIntElement("Gain", -3, XML_INSERT_CHILD));
    ASSERT_TRUE(doc.SaveToFile(kPath));
    const std::string disk =
        "<CKesso_Data>\r\n<Name>Caf\xc3\xa9 \xc3\xbf &lt;1&gt;</Name>\r\n<Gain>-3</Gain>\r\n</CKesso_Data>\r\n";
    EXPECT_EQ(disk, ReadHost(kPath));
    EXPECT_EQ(std::to_string(disk.size()) + " bytes", S(doc.m_strResult));

    CXmlDoc loaded;
    ASSERT_TRUE(loaded.LoadFromFile(kPath));
    EXPECT_EQ(S(doc.m_strDoc), S(loaded.m_strDoc));
    EXPECT_EQ(std::to_string(disk.size()) + " bytes", S(loaded.m_strResult));
    ASSERT_TRUE(loaded.FindChildByName("Name"));
    EXPECT_EQ("Caf\xe9 \xff <1>", S(loaded.GetChildText()));
}

TEST_F(XmlFiles, DeclaredEncodingsDecideTheBytes) {
    struct Case {
        const char *declaration;
        bool utf8;
    };
    const Case cases[] = {
        {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>", true},
        {"<?xml version='1.0' encoding='utf-8' standalone='yes'?>", true},
        {"<?xml version=\"1.0\"?>", true},
        {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>", false},
        {"<?xml version=\"1.0\" encoding=\"windows-1252\"?>", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.declaration);
        std::string text = std::string(c.declaration) + "\r\n<r>\xe9\xe0\xfc</r>\r\n";
        CXmlDoc doc(text.c_str());
        ASSERT_TRUE(doc.SaveToFile(kPath));
        std::string body = c.utf8 ? "<r>\xc3\xa9\xc3\xa0\xc3\xbc</r>\r\n" : "<r>\xe9\xe0\xfc</r>\r\n";
        EXPECT_EQ(std::string(c.declaration) + "\r\n" + body, ReadHost(kPath));
        CXmlDoc loaded;
        ASSERT_TRUE(loaded.LoadFromFile(kPath));
        EXPECT_EQ(text, S(loaded.m_strDoc));
        EXPECT_EQ("\xe9\xe0\xfc", S(loaded.GetNodeText(1)));
    }
}

TEST_F(XmlFiles, CharactersBeyondTheCodePageBecomeQuestionMarks) {
    WriteHost(kPath, "<r a='\xe2\x82\xac'>\xf0\x9f\x98\x80|\xc3|\xf8|\xc3\xa9</r>");
    CXmlDoc doc;
    ASSERT_TRUE(doc.LoadFromFile(kPath));
    // The euro sign and the four-byte character do not convert; a cut sequence and an invalid lead
    // byte are "?" and the byte after them is read again.
    EXPECT_EQ("<r a='?'>?|?|?|\xe9</r>", S(doc.m_strDoc));
    int failed = 0;
    EXPECT_EQ("?|?|?|\xe9", S(Utf8ToAnsi("\xf0\x9f\x98\x80|\xc3|\xf8|\xc3\xa9", &failed)));
    EXPECT_EQ(3, failed);
}

TEST_F(XmlFiles, Utf8CodingOfSingleCharacters) {
    struct Case {
        int code;
        const char *bytes;
    };
    const Case cases[] = {{0x41, "A"}, {0xE9, "\xc3\xa9"}, {0x7FF, "\xdf\xbf"}, {0x20AC, "\xe2\x82\xac"},
                          {0xFFFF, "\xef\xbf\xbf"}, {0x1F600, "\xf0\x9f\x98\x80"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        char buffer[8] = {};
        int n = 0;
        EncodeUtf8Char(c.code, NULL, n);
        EXPECT_EQ(strlen(c.bytes), size_t(n));
        n = 0;
        EncodeUtf8Char(c.code, buffer, n);
        EXPECT_STREQ(c.bytes, buffer);
        const char *cursor = buffer;
        EXPECT_EQ(c.code, DecodeUtf8Char(cursor, buffer + n));
        EXPECT_EQ(buffer + n, cursor);
    }
    const char cut[] = "\xe2\x82";
    const char *cursor = cut;
    EXPECT_EQ(-1, DecodeUtf8Char(cursor, cut + 2));  // never reads past the end
    EXPECT_EQ(cut + 2, cursor);
}

TEST_F(XmlFiles, DeclaredEncodingIsTheFirstInstructionsAttribute) {
    struct Case {
        const char *text;
        const char *encoding;
    };
    const Case cases[] = {
        {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r/>", "ISO-8859-1"},
        {"\r\n  <?xml encoding='x-y'?>", "x-y"},
        {"<r/><?xml encoding='late'?>", ""},
        {"<?xml version='1.0'?><r/>", ""},
        {"<?xml encoding='open'", ""},
        // A "?>" ahead of the declaration is not its end.
        {"?><?xml encoding='after'?>", "after"},
        {"", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.encoding, S(GetDeclaredEncoding(c.text)));
    }
}

TEST_F(XmlFiles, FailuresReportTheRuntimeText) {
    CXmlDoc doc("<r/>");
    EXPECT_FALSE(doc.SaveToFile("C:\\NoSuchFolder\\x.xml"));
    EXPECT_EQ("No such file or directory", S(doc.m_strResult));

    EXPECT_FALSE(doc.LoadFromFile("C:\\Windows\\missing.xml"));
    EXPECT_EQ("No such file or directory", S(doc.m_strResult));
    EXPECT_EQ("<r/>", S(doc.m_strDoc));  // the old text and table stay
    EXPECT_EQ("r", S(doc.GetTagName(1)));

    // A folder cannot be opened as a file.
    EXPECT_FALSE(doc.LoadFromFile("C:\\Windows"));
    EXPECT_EQ("Permission denied", S(doc.m_strResult));
    EXPECT_EQ("<r/>", S(doc.m_strDoc));
}

TEST_F(XmlFiles, LoadResultJoinsByteCountAndParseMessage) {
    WriteHost(kPath, "");
    CXmlDoc doc;
    EXPECT_FALSE(doc.LoadFromFile(kPath));
    EXPECT_EQ("0 bytes, Empty document", S(doc.m_strResult));

    WriteHost(kPath, "<a><b></a>");
    EXPECT_FALSE(doc.LoadFromFile(kPath));
    EXPECT_EQ("10 bytes, End tag 'a' at offset 7 does not match start tag 'b' at offset 3", S(doc.m_strResult));

    CXmlDoc empty;
    EXPECT_EQ("Empty document", S(empty.m_strResult));
    EXPECT_TRUE(empty.SaveToFile(kPath));
    EXPECT_EQ("0 bytes", S(empty.m_strResult));
    EXPECT_EQ("", ReadHost(kPath));
}

}  // namespace

// Archives in the platform's binary form over files of the machine, and their errors.
#include <afxcoll.h>

#include "user_mode_fixture.h"

namespace {

class Archive : public UserModeTest {
protected:
    const char *kPath = "C:\\Windows\\archive.dat";

    std::vector<uint8_t> Bytes() {
        std::string s = ReadHost(kPath);
        return std::vector<uint8_t>(s.begin(), s.end());
    }
    void WriteBytes(const std::vector<uint8_t> &bytes) { WriteHost(kPath, std::string(bytes.begin(), bytes.end())); }
};

TEST_F(Archive, StringsCarryTheLengthPrefixOfTheirSize) {
    struct Case {
        int length;
        std::vector<uint8_t> prefix;
    };
    const Case cases[] = {
        {0, {0x00}},
        {10, {0x0A}},
        {254, {0xFE}},
        {255, {0xFF, 0xFF, 0x00}},
        {300, {0xFF, 0x2C, 0x01}},
        {0xFFFD, {0xFF, 0xFD, 0xFF}},
        {0xFFFE, {0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0x00}},
        {70000, {0xFF, 0xFF, 0xFF, 0x70, 0x11, 0x01, 0x00}},
    };
    for (const auto &c : cases) {
        CString text;
        for (int i = 0; i < c.length; ++i) text += static_cast<char>('a' + i % 26);
        {
            CFile file;
            ASSERT_TRUE(file.Open(kPath, CFile::modeCreate | CFile::modeReadWrite));
            CArchive ar(&file, CArchive::store);
            ar << text;
            ar.Close();
            EXPECT_FALSE(ar.IsError());
        }
        auto bytes = Bytes();
        ASSERT_EQ(c.prefix.size() + c.length, bytes.size()) << c.length;
        EXPECT_EQ(c.prefix, std::vector<uint8_t>(bytes.begin(), bytes.begin() + c.prefix.size())) << c.length;
        EXPECT_EQ(std::string(text), std::string(bytes.begin() + c.prefix.size(), bytes.end())) << c.length;

        CFile file;
        ASSERT_TRUE(file.Open(kPath, CFile::modeRead));
        CArchive ar(&file, CArchive::load);
        CString back("stale");
        ar >> back;
        EXPECT_FALSE(ar.IsError());
        EXPECT_EQ(text, back) << c.length;
    }
}

TEST_F(Archive, NumbersAreLittleEndianInTheirNaturalSize) {
    {
        CFile file(kPath, CFile::modeCreate | CFile::modeReadWrite);
        CArchive ar(&file, CArchive::store, 4096);
        ar << 15 << static_cast<LONG>(-2) << 1.0f << static_cast<DWORD>(0x01020304) << static_cast<WORD>(0xBEEF)
           << static_cast<BYTE>(7) << 0.5 << CString("id");
        // Destroying the archive flushes what is buffered.
    }
    const std::vector<uint8_t> expected = {
        0x0F, 0, 0, 0,  0xFE, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x80, 0x3F, 0x04, 0x03, 0x02, 0x01,
        0xEF, 0xBE, 0x07, 0, 0, 0, 0, 0, 0, 0xE0, 0x3F, 0x02, 'i', 'd'};
    EXPECT_EQ(expected, Bytes());

    CFile file(kPath, CFile::modeRead);
    CArchive ar(&file, CArchive::load);
    int version = 0;
    LONG minus = 0;
    float one = 0;
    DWORD dw = 0;
    WORD w = 0;
    BYTE b = 0;
    double half = 0;
    CString id;
    ar >> version >> minus >> one >> dw >> w >> b >> half >> id;
    EXPECT_FALSE(ar.IsError());
    EXPECT_EQ(15, version);
    EXPECT_EQ(-2, minus);
    EXPECT_EQ(1.0f, one);
    EXPECT_EQ(0x01020304u, dw);
    EXPECT_EQ(0xBEEF, w);
    EXPECT_EQ(7, b);
    EXPECT_EQ(0.5, half);
    EXPECT_STREQ("id", id);
}

TEST_F(Archive, ReadingPastTheEndIsAnErrorResult) {
    struct Case {
        const char *what;
        std::vector<uint8_t> file;
    };
    const Case cases[] = {
        {"empty file", {}},
        {"half a number", {0x0F, 0x00}},
        {"string shorter than its prefix", {0x0F, 0, 0, 0, 0x05, 'a', 'b'}},
        // A damaged prefix claiming 2 GiB: the error comes from the file's end, not an allocation.
        {"huge string prefix", {0x0F, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 'x'}},
        {"prefix cut short", {0x0F, 0, 0, 0, 0xFF, 0x2C}},
    };
    for (const auto &c : cases) {
        WriteBytes(c.file);
        CFile file;
        ASSERT_TRUE(file.Open(kPath, CFile::modeRead));
        CArchive ar(&file, CArchive::load, 4096);
        int version = -1;
        CString text("stale");
        float after = 3.0f;
        ar >> version >> text >> after;
        EXPECT_TRUE(ar.IsError()) << c.what;
        EXPECT_EQ(CArchiveException::endOfFile, ar.GetError()) << c.what;
        EXPECT_EQ(c.file.size() >= 4 ? 15 : 0, version) << c.what;
        EXPECT_TRUE(text.IsEmpty()) << c.what;
        EXPECT_EQ(0.0f, after) << c.what;
        ar.Close();
    }
}

TEST_F(Archive, AFailedWriteIsAnErrorResult) {
    WriteBytes({1, 2, 3});
    CFile file;
    ASSERT_TRUE(file.Open(kPath, CFile::modeRead));  // not writable
    CArchive ar(&file, CArchive::store);
    ar << 1 << CString("text");
    EXPECT_FALSE(ar.IsError());  // still in the buffer
    ar.Close();
    EXPECT_EQ(CArchiveException::genericException, ar.GetError());
    EXPECT_EQ((std::vector<uint8_t>{1, 2, 3}), Bytes());

    // On a full disk the file cannot grow: the flush fails the same way.
    win32::SetDiskFull(true);
    CFile full;
    ASSERT_TRUE(full.Open(kPath, CFile::modeCreate | CFile::modeReadWrite));
    CArchive store(&full, CArchive::store);
    store << 1;
    store.Close();
    EXPECT_EQ(CArchiveException::genericException, store.GetError());
    full.Close();
    EXPECT_TRUE(Bytes().empty());
    win32::SetDiskFull(false);
}

TEST_F(Archive, LoadingArchiveHandsBackWhatItReadAhead) {
    WriteBytes({0x0A, 0, 0, 0, 0x0B, 0, 0, 0});
    CFile file(kPath, CFile::modeRead);
    {
        CArchive ar(&file, CArchive::load);
        int first = 0;
        ar >> first;
        EXPECT_EQ(10, first);
        ar.Close();
    }
    EXPECT_EQ(4u, file.GetPosition());
    int second = 0;
    EXPECT_EQ(4u, file.Read(&second, 4));
    EXPECT_EQ(11, second);
}

// A serialisable record: the archive form is exactly what its Serialize writes, no class record.
class CRecord : public CObject {
public:
    DECLARE_SERIAL(CRecord)
    void Serialize(CArchive &ar) override {
        if (ar.IsStoring())
            ar << m_version << m_name;
        else
            ar >> m_version >> m_name;
    }
    int m_version = 0;
    CString m_name;
};
IMPLEMENT_SERIAL(CRecord, CObject, 1)

class CPlain : public CObject {
    DECLARE_DYNAMIC(CPlain)
};
IMPLEMENT_DYNAMIC(CPlain, CObject)

TEST_F(Archive, SerialisableObjectsRoundTripWithTheirRuntimeClass) {
    CRuntimeClass *cls = RUNTIME_CLASS(CRecord);
    EXPECT_STREQ("CRecord", cls->m_lpszClassName);
    EXPECT_EQ(1u, cls->m_wSchema);
    CObject *created = cls->CreateObject();
    ASSERT_NE(nullptr, created);
    EXPECT_TRUE(created->IsKindOf(RUNTIME_CLASS(CRecord)));
    EXPECT_TRUE(created->IsKindOf(RUNTIME_CLASS(CObject)));
    EXPECT_FALSE(created->IsKindOf(RUNTIME_CLASS(CPlain)));
    EXPECT_TRUE(created->IsSerializable());
    EXPECT_EQ(nullptr, RUNTIME_CLASS(CPlain)->CreateObject());
    CPlain plain;
    EXPECT_FALSE(plain.IsSerializable());
    EXPECT_TRUE(RUNTIME_CLASS(CStringArray)->IsDerivedFrom(RUNTIME_CLASS(CObject)));

    auto *record = static_cast<CRecord *>(created);
    record->m_version = 15;
    record->m_name = "dev";
    {
        CFile file(kPath, CFile::modeCreate | CFile::modeReadWrite);
        CArchive ar(&file, CArchive::store);
        record->Serialize(ar);
        ar.Close();
    }
    EXPECT_EQ((std::vector<uint8_t>{0x0F, 0, 0, 0, 0x03, 'd', 'e', 'v'}), Bytes());
    delete created;

    CRecord loaded;
    CFile file(kPath, CFile::modeRead);
    CArchive ar(&file, CArchive::load);
    loaded.Serialize(ar);
    EXPECT_FALSE(ar.IsError());
    EXPECT_EQ(15, loaded.m_version);
    EXPECT_STREQ("dev", loaded.m_name);
}

}  // namespace

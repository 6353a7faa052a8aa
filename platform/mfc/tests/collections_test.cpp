// Arrays and the string map: growth, insertion, removal, lookup, iteration.
#include <afxcoll.h>
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "machine/fault_log.h"

namespace {

std::vector<std::string> Items(const CStringArray &a) {
    std::vector<std::string> out;
    for (INT_PTR i = 0; i < a.GetSize(); ++i) out.push_back(a[i].GetString());
    return out;
}

TEST(Collections, StringArrayGrowsInsertsAndRemoves) {
    CStringArray a;
    EXPECT_TRUE(a.IsEmpty());
    EXPECT_EQ(-1, a.GetUpperBound());
    EXPECT_EQ(0, a.Add("one"));
    EXPECT_EQ(1, a.Add(CString("two")));
    a.SetAtGrow(4, "five");  // fills the gap with empty strings
    EXPECT_EQ((std::vector<std::string>{"one", "two", "", "", "five"}), Items(a));
    EXPECT_EQ(4, a.GetUpperBound());

    a.InsertAt(1, "x", 2);
    EXPECT_EQ((std::vector<std::string>{"one", "x", "x", "two", "", "", "five"}), Items(a));
    a.InsertAt(9, "far");  // past the end: grows first
    EXPECT_EQ(10, a.GetSize());
    EXPECT_STREQ("far", a[9]);
    EXPECT_STREQ("", a[8]);

    a.RemoveAt(4, 5);
    EXPECT_EQ((std::vector<std::string>{"one", "x", "x", "two", "far"}), Items(a));
    a.RemoveAt(0);
    a.SetAt(0, a[3]);  // an element of the array itself
    EXPECT_EQ((std::vector<std::string>{"far", "x", "two", "far"}), Items(a));

    CStringArray b;
    b.Add("tail");
    EXPECT_EQ(4, a.Append(b));
    CStringArray c;
    c.Copy(a);
    a.RemoveAll();
    EXPECT_EQ(0, a.GetSize());
    EXPECT_EQ((std::vector<std::string>{"far", "x", "two", "far", "tail"}), Items(c));

    // Many additions with a grow step keep every element.
    CUIntArray n;
    n.SetSize(0, 16);
    for (UINT i = 0; i < 1000; ++i) n.Add(i * 3);
    ASSERT_EQ(1000, n.GetSize());
    UINT sum_ok = 0;
    for (INT_PTR i = 0; i < n.GetSize(); ++i) sum_ok += n[i] == static_cast<UINT>(i) * 3;
    EXPECT_EQ(1000u, sum_ok);
    n.SetSize(3);
    n.SetSize(5);  // new elements are zero
    EXPECT_EQ(0u, n[3]);
    EXPECT_EQ(6u, n[2]);
}

TEST(Collections, IndexOutsideTheArrayIsAFaultNotACrash) {
    machine::FaultLog::Current().Clear();
    CDWordArray a;
    a.Add(7);
    EXPECT_EQ(0u, a.GetAt(5));
    a.RemoveAt(1);
    a.RemoveAt(0, 2);
    EXPECT_EQ(1, a.GetSize());
    EXPECT_EQ(3u, machine::FaultLog::Current().Take().size());
}

struct CLogo : public CObject {
    explicit CLogo(int id) : m_id(id) {}
    int m_id;
};

struct CEqData {
    CString name;
};

TEST(Collections, TypedPointerArraysHandOutTheirType) {
    CTypedPtrArray<CObArray, CLogo *> logos;
    logos.Add(new CLogo(1));
    logos.Add(new CLogo(3));
    logos.InsertAt(1, new CLogo(2));
    int ids = 0;
    for (INT_PTR i = 0; i < logos.GetSize(); ++i) ids = ids * 10 + logos[i]->m_id;
    EXPECT_EQ(123, ids);
    delete logos.GetAt(1);
    logos.RemoveAt(1);
    EXPECT_EQ(3, logos.GetAt(1)->m_id);
    for (INT_PTR i = 0; i < logos.GetSize(); ++i) delete logos[i];
    logos.RemoveAll();

    CTypedPtrArray<CPtrArray, CEqData *> presets;
    CEqData rock{"Rock"};
    presets.Add(&rock);
    presets[0]->name += "!";
    EXPECT_STREQ("Rock!", rock.name);

    CArray<HICON> icons;
    icons.Add(reinterpret_cast<HICON>(0x10));
    EXPECT_EQ(reinterpret_cast<HICON>(0x10), icons[0]);
}

TEST(Collections, StringMapLooksUpReplacesRemovesAndIterates) {
    CMapStringToString map(20);
    CString value("untouched");
    EXPECT_FALSE(map.Lookup("IDS_OK", value));
    EXPECT_STREQ("untouched", value);

    map.SetAt("IDS_OK", "OK");
    map.SetAt("IDS_OK", "Fine");  // the last one wins
    map["ids_ok"] = "lower";      // keys keep their case
    EXPECT_EQ(2, map.GetCount());
    ASSERT_TRUE(map.Lookup("IDS_OK", value));
    EXPECT_STREQ("Fine", value);
    ASSERT_TRUE(map.Lookup("ids_ok", value));
    EXPECT_STREQ("lower", value);
    map.SetAt("", "empty key");
    ASSERT_TRUE(map.Lookup("", value));
    EXPECT_STREQ("empty key", value);

    EXPECT_TRUE(map.RemoveKey("ids_ok"));
    EXPECT_FALSE(map.RemoveKey("ids_ok"));
    EXPECT_FALSE(map.Lookup("ids_ok", value));

    // Many keys over a small table: every pair is visited exactly once.
    std::map<std::string, std::string> expected = {{"IDS_OK", "Fine"}, {"", "empty key"}};
    for (int i = 0; i < 200; ++i) {
        CString k, v;
        k.Format("KEY_%d", i);
        v.Format("text %d", i * 7);
        map.SetAt(k, v);
        expected[k.GetString()] = v.GetString();
    }
    EXPECT_EQ(static_cast<INT_PTR>(expected.size()), map.GetCount());
    std::map<std::string, std::string> seen;
    for (POSITION pos = map.GetStartPosition(); pos;) {
        CString k, v;
        map.GetNextAssoc(pos, k, v);
        EXPECT_TRUE(seen.emplace(k.GetString(), v.GetString()).second) << k.GetString();
    }
    EXPECT_EQ(expected, seen);

    map.RemoveAll();
    EXPECT_TRUE(map.IsEmpty());
    EXPECT_EQ(nullptr, map.GetStartPosition());
    map.InitHashTable(257);
    EXPECT_EQ(257u, map.GetHashTableSize());
    map.SetAt("a", "b");
    map.InitHashTable(17);  // ignored once the map holds something
    EXPECT_EQ(257u, map.GetHashTableSize());
}

}  // namespace

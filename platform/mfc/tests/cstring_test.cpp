// CString against tables of cases with the platform's answers.
#include <gtest/gtest.h>

#include <afx.h>

namespace {

struct FormatCase {
    std::string expected;
    CString actual;
};

TEST(CString, FormatFollowsThePlatformsPrintf) {
    LONG minus_one = -1;
    DWORD big = 0xFFFFFFFFu;
    const WCHAR wide[] = L"Wide\u00e9\u0141";
    const FormatCase cases[] = {
        {"42|-7|  5|05|-3  |", [] { CString s; s.Format("%d|%i|%3d|%02d|%-4d|", 42, -7, 5, 5, -3); return s; }()},
        // long is 32 bits on the platform.
        {"-1 ffffffff 4294967295", [&] { CString s; s.Format("%ld %lx %lu", minus_one, minus_one, big); return s; }()},
        {"-9000000000 123456789ABC", [] { CString s; s.Format("%I64d %I64X", -9000000000LL, 0x123456789ABCULL); return s; }()},
        {"ABCD0000 8", [] { CString s; s.Format("%08lX %Iu", 0xABCD0000u, size_t{8}); return s; }()},
        {"{0000BEEF-0001-00ab}", [] { CString s; s.Format("{%08lX-%04X-%04x}", 0xBEEFu, 1, 0xAB); return s; }()},
        {"text|  abc|ab|(null)", [] { CString s; s.Format("%s|%5s|%.2s|%s", "text", "abc", "abc", static_cast<const char *>(nullptr)); return s; }()},
        // %S is a WCHAR string in an ANSI program; characters past Latin-1 become '?'.
        {"Wide\xe9?|Wi", [&] { CString s; s.Format("%S|%.2ls", wide, wide); return s; }()},
        {"x|y|%", [] { CString s; s.Format("%c|%C|%%", 'x', L'y'); return s; }()},
        {"3.14|  2.5|1.000000e+03|0.5", [] { CString s; s.Format("%.2f|%5.1f|%e|%g", 3.14159, 2.5, 1000.0, 0.5); return s; }()},
        {"-65|200", [] { CString s; s.Format("%hd|%hhu", 0x1FFBF, 0x1C8); return s; }()},
        {"00000000DEADBEEF", [] { CString s; s.Format("%p", reinterpret_cast<void *>(0xDEADBEEF)); return s; }()},
        {"[   7]", [] { CString s; s.Format("[%*d]", 4, 7); return s; }()},
    };
    for (const auto &c : cases) EXPECT_EQ(c.expected, std::string(c.actual.GetString()));

    CString s("a=");
    s.AppendFormat("%d;", 1);
    s.AppendFormat("%s", "b");
    EXPECT_STREQ(s, "a=1;b");
}

TEST(CString, FindAndReverseFind) {
    const CString text("abcabc");
    struct Case {
        const char *sub;
        int start;
        int expected;
    };
    const Case cases[] = {
        {"bc", 0, 1}, {"bc", 2, 4}, {"bc", 5, -1}, {"abc", 0, 0}, {"abcd", 0, -1},
        {"", 0, 0},   {"", 6, 6},   {"c", 6, -1},  {"a", 7, -1},  {"a", -1, -1},
    };
    for (const auto &c : cases) EXPECT_EQ(c.expected, text.Find(c.sub, c.start)) << c.sub << " from " << c.start;
    EXPECT_EQ(2, text.Find('c'));
    EXPECT_EQ(5, text.Find('c', 3));
    EXPECT_EQ(-1, text.Find('c', 6));
    EXPECT_EQ(-1, text.Find('z'));
    EXPECT_EQ(5, text.ReverseFind('c'));
    EXPECT_EQ(-1, text.ReverseFind('z'));
    EXPECT_EQ(1, text.FindOneOf("xcb"));
    EXPECT_EQ(-1, text.FindOneOf("xyz"));
}

TEST(CString, MidLeftRightClampTheirArguments) {
    const CString text("Hello");
    struct Case {
        int first;
        int count;  // -2: the one-argument form
        const char *expected;
    };
    const Case cases[] = {
        {1, 3, "ell"}, {0, 5, "Hello"}, {3, 10, "lo"}, {5, 1, ""},  {9, 2, ""},     {-2, 3, "Hel"},
        {2, -1, ""},   {2, -2, "llo"},  {0, -2, "Hello"},           {7, -2, ""},    {-1, -2, "Hello"},
    };
    for (const auto &c : cases) {
        CString got = c.count == -2 ? text.Mid(c.first) : text.Mid(c.first, c.count);
        EXPECT_STREQ(c.expected, got) << c.first << "," << c.count;
    }
    EXPECT_STREQ("He", text.Left(2));
    EXPECT_STREQ("Hello", text.Left(99));
    EXPECT_STREQ("", text.Left(-1));
    EXPECT_STREQ("llo", text.Right(3));
    EXPECT_STREQ("Hello", text.Right(99));
    EXPECT_STREQ("", text.Right(-4));
}

int Sign(int v) { return (v > 0) - (v < 0); }

TEST(CString, CompareNoCaseFoldsToLowerCase) {
    struct Case {
        const char *a;
        const char *b;
        int sign;
    };
    const Case cases[] = {
        {"Tonvale", "TONVALE", 0},
        {"abc", "ABD", -1},
        {"ABD", "abc", 1},
        {"abc", "ab", 1},
        {"", "", 0},
        {"", "a", -1},
        // Folding to lower case puts letters after '_' (0x5F): "A" compares as "a" (0x61).
        {"A", "_", 1},
        {"[", "a", -1},
        // Bytes are unsigned; only A-Z fold (the C locale).
        {"\xe9", "z", 1},
        {"\xc9", "\xe9", -1},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.sign, Sign(CString(c.a).CompareNoCase(c.b))) << c.a << " vs " << c.b;
        EXPECT_EQ(-c.sign, Sign(CString(c.b).CompareNoCase(c.a))) << c.b << " vs " << c.a;
    }
    EXPECT_LT(CString("A").Compare("_"), 0);  // the case-sensitive compare does not fold
    EXPECT_TRUE(CString("a") == "a");
    EXPECT_TRUE(CString("a") != CString("A"));
}

TEST(CString, EditingOperations) {
    CString s("  C:\\Path\\File.DAT \t\n");
    s.Trim();
    EXPECT_STREQ("C:\\Path\\File.DAT", s);
    EXPECT_EQ(2, s.Replace("\\", "/"));
    EXPECT_STREQ("C:/Path/File.DAT", s);
    EXPECT_EQ(0, s.Replace("", "x"));
    EXPECT_EQ(1, s.Replace("/File", "/Other/File"));
    EXPECT_STREQ("C:/Path/Other/File.DAT", s);
    s.MakeLower();
    EXPECT_STREQ("c:/path/other/file.dat", s);
    CString latin("\xe9t\xe9");
    EXPECT_STREQ("\xe9T\xe9", latin.MakeUpper());

    CString t("xxabcxx");
    EXPECT_STREQ("abcxx", CString(t).TrimLeft('x'));
    EXPECT_STREQ("xxabc", CString(t).TrimRight("x"));
    EXPECT_EQ(4, t.Remove('x'));
    EXPECT_EQ(4, t.Insert(1, '-'));
    EXPECT_EQ(6, t.Insert(99, "++"));
    EXPECT_STREQ("a-bc++", t);
    EXPECT_EQ(3, t.Delete(1, 3));
    EXPECT_STREQ("a++", t);
    EXPECT_EQ(3, t.Delete(5, 2));

    CString list("12, 7,,300");
    int pos = 0;
    std::vector<std::string> tokens;
    for (CString tok = list.Tokenize(", ", pos); pos != -1; tok = list.Tokenize(", ", pos)) tokens.push_back(tok.GetString());
    EXPECT_EQ((std::vector<std::string>{"12", "7", "300"}), tokens);

    CString sum = CString("a") + "b" + 'c' + CString("d");
    EXPECT_STREQ("abcd", sum);
    EXPECT_STREQ("xabcd", 'x' + sum);
    EXPECT_STREQ("Latin\xe9?", CString(L"Latin\u00e9\u20ac"));
}

TEST(CString, GetBufferAndReleaseBuffer) {
    CString s("abc");
    char *p = s.GetBuffer(10);
    strcpy(p, "0123456789");
    s.ReleaseBuffer();
    EXPECT_EQ(10, s.GetLength());
    EXPECT_STREQ("0123456789", s);

    p = s.GetBuffer(0);
    p[3] = '\0';
    s.ReleaseBuffer();
    EXPECT_STREQ("012", s);

    p = s.GetBuffer(4);
    memcpy(p, "wxyz", 4);
    s.ReleaseBuffer(2);
    EXPECT_STREQ("wx", s);
    EXPECT_EQ(2, s.GetLength());

    CString empty;
    p = empty.GetBuffer(260);
    p[0] = '\0';
    empty.ReleaseBuffer();
    EXPECT_TRUE(empty.IsEmpty());
}

}  // namespace

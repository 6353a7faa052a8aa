// Adding elements to a CXmlDoc: the written text and the element table kept in step with it.
#include <gtest/gtest.h>

#include <string>

#include "xml_doc.h"
#include "xml_table_view.h"

namespace {

std::string S(const CString &s) { return std::string(s.GetString(), s.GetLength()); }

// The table after editing is the one a fresh parse of the text builds.
::testing::AssertionResult TableMatchesReparse(const CXmlDoc &edited) {
    CXmlDoc parsed;
    parsed.SetTextString(edited.m_strDoc);
    std::string a = XmlDocInspector::Tree(edited), b = XmlDocInspector::Tree(parsed);
    if (!XmlDocInspector::LinksConsistent(edited)) return ::testing::AssertionFailure() << "links broken: " << a;
    if (a != b) return ::testing::AssertionFailure() << "edited " << a << "\nparsed " << b;
    if (XmlDocInspector::Record(edited, 0).length != edited.m_strDoc.GetLength())
        return ::testing::AssertionFailure() << "document length not kept";
    return ::testing::AssertionSuccess();
}

TEST(XmlEdit, WorkedLayoutIsWrittenByteExact) {
    CXmlDoc doc;
    ASSERT_TRUE(doc.InsertElement("R", NULL, 0));
    EXPECT_EQ("<R/>\r\n", S(doc.m_strDoc));
    ASSERT_TRUE(doc.InsertIntElement("A", 1, XML_INSERT_CHILD));
    EXPECT_EQ("<R>\r\n<A>1</A>\r\n</R>\r\n", S(doc.m_strDoc));
    EXPECT_TRUE(TableMatchesReparse(doc));
    ASSERT_TRUE(doc.InsertIntElement("B", -22, XML_INSERT_CHILD));
    ASSERT_TRUE(doc.InsertElement("G", NULL, XML_INSERT_CHILD));
    ASSERT_TRUE(doc.EnterCurrentElement());
    ASSERT_TRUE(doc.InsertIntElement("V", 3, XML_INSERT_CHILD));
    ASSERT_TRUE(doc.LeaveToParent());
    ASSERT_TRUE(doc.InsertIntElement("C", 4, XML_INSERT_CHILD));
    EXPECT_EQ("<R>\r\n<A>1</A>\r\n<B>-22</B>\r\n<G>\r\n<V>3</V>\r\n</G>\r\n<C>4</C>\r\n</R>\r\n", S(doc.m_strDoc));
    EXPECT_TRUE(TableMatchesReparse(doc));
    EXPECT_TRUE(doc.IsWellFormed());

    // Read back the way the settings reader does: children in document order.
    CXmlDoc read;
    ASSERT_TRUE(read.SetTextString(doc.m_strDoc));
    ASSERT_TRUE(read.FindElement("R"));
    ASSERT_TRUE(read.FindChildByName("A"));
    EXPECT_EQ("1", S(read.GetChildText()));
    ASSERT_TRUE(read.FindChildByName("B"));
    EXPECT_EQ("-22", S(read.GetChildText()));
    ASSERT_TRUE(read.FindChildByName("G"));
    ASSERT_TRUE(read.EnterCurrentElement());
    ASSERT_TRUE(read.FindChildByName("V"));
    EXPECT_EQ("3", S(read.GetChildText()));
}

TEST(XmlEdit, RefusalsChangeNothing) {
    CXmlDoc doc("<R>\r\n</R>\r\n");
    EXPECT_FALSE(doc.InsertElement("A", "x", XML_INSERT_CHILD));  // nothing current
    EXPECT_EQ("<R>\r\n</R>\r\n", S(doc.m_strDoc));
    EXPECT_EQ(2, doc.m_nUsed);
    ASSERT_TRUE(doc.FindElement("R"));
    EXPECT_FALSE(doc.InsertElement("A", "x", XML_INSERT_CHILD | XML_INSERT_START_TAG_ONLY));
    EXPECT_EQ("<R>\r\n</R>\r\n", S(doc.m_strDoc));
    EXPECT_EQ(2, doc.m_nUsed);
}

struct FlagCase {
    const char *name;
    const char *before;  // R is current; one child B exists in most
    const char *child;   // the child position before inserting, or NULL
    int flags;
    const char *text;
    const char *after;
};

void PrintTo(const FlagCase &c, std::ostream *os) { *os << c.name; }

class XmlInsertFlags : public ::testing::TestWithParam<FlagCase> {};

TEST_P(XmlInsertFlags, WriteTheirLayout) {
    const FlagCase &c = GetParam();
    CXmlDoc doc(c.before);
    ASSERT_TRUE(doc.FindElement("R"));
    if (c.child) {
        ASSERT_TRUE(doc.FindChildByName(c.child));
    }
    ASSERT_TRUE(doc.InsertElement("N", c.text, c.flags));
    EXPECT_EQ(c.after, S(doc.m_strDoc));
    if (!(c.flags & XML_INSERT_START_TAG_ONLY)) {
        EXPECT_TRUE(TableMatchesReparse(doc));
    }
}

const FlagCase kFlagCases[] = {
    {"LastChild", "<R>\r\n<B/>\r\n</R>\r\n", NULL, XML_INSERT_CHILD, "n", "<R>\r\n<B/>\r\n<N>n</N>\r\n</R>\r\n"},
    {"FirstChild", "<R>\r\n<B/>\r\n</R>\r\n", NULL, XML_INSERT_CHILD | XML_INSERT_BEFORE, "n",
     "<R>\r\n<N>n</N>\r\n<B/>\r\n</R>\r\n"},
    {"BeforeChild", "<R>\r\n<A/>\r\n<B/>\r\n</R>", "B", XML_INSERT_CHILD | XML_INSERT_BEFORE, NULL,
     "<R>\r\n<A/>\r\n<N/>\r\n<B/>\r\n</R>"},
    {"AfterChild", "<R>\r\n<A/>\r\n<B/>\r\n</R>", "A", XML_INSERT_CHILD, NULL, "<R>\r\n<A/>\r\n<N/>\r\n<B/>\r\n</R>"},
    {"NoLineBreaks", "<R><B/></R>", NULL, XML_INSERT_CHILD | XML_INSERT_NO_LINE_BREAKS, "n", "<R><B/><N>n</N></R>"},
    {"IntoEmptyNoLineBreaks", "<R/>", NULL, XML_INSERT_CHILD | XML_INSERT_NO_LINE_BREAKS, "n", "<R><N>n</N></R>"},
    {"IntoEmptyWithSpace", "<R a='1' />", NULL, XML_INSERT_CHILD, NULL, "<R a='1' >\r\n<N/>\r\n</R>"},
    {"IntoEndTagRightAfterStart", "<R></R>", NULL, XML_INSERT_CHILD, "n", "<R>\r\n<N>n</N>\r\n</R>"},
    {"SpaceBeforeSlash", "<R></R>", NULL, XML_INSERT_CHILD | XML_INSERT_SPACE_BEFORE_SLASH, NULL, "<R>\r\n<N />\r\n</R>"},
    {"StartTagOnly", "<R></R>", NULL, XML_INSERT_CHILD | XML_INSERT_START_TAG_ONLY, NULL, "<R>\r\n<N>\r\n</R>"},
    {"ReplaceContent", "<R>\r\n<A>1</A>\r\n<B><C/></B>\r\n</R>\r\n", NULL, XML_INSERT_CHILD | XML_INSERT_REPLACE_CONTENT,
     "n", "<R><N>n</N>\r\n</R>\r\n"},
    {"EscapedText", "<R/>", NULL, XML_INSERT_CHILD, "a<b & c>d", "<R>\r\n<N>a&lt;b &amp; c&gt;d</N>\r\n</R>"},
    {"QuotesAndReferences", "<R/>", NULL, XML_INSERT_CHILD | XML_INSERT_ESCAPE_QUOTES | XML_INSERT_KEEP_REFERENCES,
     "'&#65;\"&", "<R>\r\n<N>&apos;&#65;&quot;&amp;</N>\r\n</R>"},
    {"Cdata", "<R/>", NULL, XML_INSERT_CHILD | XML_INSERT_CDATA, "x]]>y<",
     "<R>\r\n<N><![CDATA[x]]]]><![CDATA[>y<]]></N>\r\n</R>"},
};

INSTANTIATE_TEST_SUITE_P(Flags, XmlInsertFlags, ::testing::ValuesIn(kFlagCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(XmlEdit, TextsComeBackUnchanged) {
    const char *texts[] = {"a<b & c>d", "x]]>y]]>", "]]>", "&amp; stays text", " spaced ", "\xe9\xff"};
    for (int flags : {0, XML_INSERT_CDATA}) {
        for (const char *t : texts) {
            SCOPED_TRACE(t);
            CXmlDoc doc;
            ASSERT_TRUE(doc.InsertElement("R", NULL, 0));
            ASSERT_TRUE(doc.InsertElement("N", t, XML_INSERT_CHILD | flags));
            EXPECT_EQ(t, S(doc.GetChildText()));
            CXmlDoc read;
            ASSERT_TRUE(read.SetTextString(doc.m_strDoc));
            ASSERT_TRUE(read.FindChildByName("N"));
            EXPECT_EQ(t, S(read.GetChildText()));
        }
    }
}

TEST(XmlEdit, ReplacedContentLeavesTheTree) {
    CXmlDoc doc("<R>\r\n<A>1</A>\r\n<B>2</B>\r\n</R>\r\n<!--tail-->");
    ASSERT_TRUE(doc.FindElement("R"));
    ASSERT_TRUE(doc.FindChildByName("B"));
    ASSERT_TRUE(doc.InsertIntElement("N", 5, XML_INSERT_CHILD | XML_INSERT_REPLACE_CONTENT));
    EXPECT_EQ("<R><N>5</N>\r\n</R>\r\n<!--tail-->", S(doc.m_strDoc));
    EXPECT_TRUE(TableMatchesReparse(doc));
    doc.m_iChild = 0;
    EXPECT_FALSE(doc.FindChildByName("A"));
    EXPECT_TRUE(doc.FindChildByName("N"));
    EXPECT_EQ("5", S(doc.GetChildText()));
}

TEST(XmlEdit, WithoutTheChildFlagTheNewElementFollowsTheCurrentOne) {
    CXmlDoc doc("<D>\r\n<R/>\r\n<Z/>\r\n</D>");
    ASSERT_TRUE(doc.FindChildByName("R"));
    ASSERT_TRUE(doc.EnterCurrentElement());
    ASSERT_TRUE(doc.InsertElement("N", NULL, 0));
    EXPECT_EQ("<D>\r\n<R/>\r\n<N/>\r\n<Z/>\r\n</D>", S(doc.m_strDoc));
    EXPECT_TRUE(TableMatchesReparse(doc));
    EXPECT_EQ("N", S(doc.GetTagName(doc.m_iCurrent)));
    EXPECT_EQ("D", S(doc.GetTagName(doc.m_iParent)));
    EXPECT_EQ(0, doc.m_iChild);
}

TEST(XmlEdit, InsertsAfterTheCurrentNonElementNode) {
    CXmlDoc doc("<R>\r\n<A/>\r\n<!--c-->\r\n<B/>\r\n</R>");
    ASSERT_TRUE(doc.FindElement("R"));
    ASSERT_TRUE(doc.EnterCurrentElement());
    ASSERT_EQ(32, doc.FindNode(32));
    ASSERT_TRUE(doc.InsertElement("N", NULL, 0));
    EXPECT_EQ("<R>\r\n<A/>\r\n<!--c-->\r\n<N/>\r\n<B/>\r\n</R>", S(doc.m_strDoc));
    EXPECT_TRUE(TableMatchesReparse(doc));
    EXPECT_EQ("N", S(doc.GetTagName(doc.m_iCurrent)));
}

TEST(XmlEdit, StartTagOnlyParentGetsItsEndTag) {
    CXmlDoc doc;
    ASSERT_TRUE(doc.InsertElement("R", NULL, 0));
    ASSERT_TRUE(doc.InsertElement("P", NULL, XML_INSERT_CHILD | XML_INSERT_START_TAG_ONLY));
    EXPECT_EQ("<R>\r\n<P>\r\n</R>\r\n", S(doc.m_strDoc));
    ASSERT_TRUE(doc.EnterCurrentElement());
    ASSERT_TRUE(doc.InsertIntElement("V", 9, XML_INSERT_CHILD));
    EXPECT_EQ("<R>\r\n<P>\r\n<V>9</V>\r\n</P>\r\n</R>\r\n", S(doc.m_strDoc));
    EXPECT_TRUE(TableMatchesReparse(doc));
}

TEST(XmlEdit, ManyInsertionsGrowTheTableAndKeepItInStep) {
    CXmlDoc doc;
    ASSERT_TRUE(doc.InsertElement("R", NULL, 0));
    for (int i = 0; i < 300; ++i) {
        ASSERT_TRUE(doc.InsertIntElement("G", i, XML_INSERT_CHILD | (i % 3 == 0 ? XML_INSERT_BEFORE : 0)));
    }
    EXPECT_EQ(302, doc.m_nUsed);
    EXPECT_TRUE(TableMatchesReparse(doc));
}

}  // namespace

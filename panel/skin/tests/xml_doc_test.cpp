// Parsing, error messages, navigation and reading of CXmlDoc.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "xml_doc.h"
#include "xml_table_view.h"

namespace {

std::string S(const CString &s) { return std::string(s.GetString(), s.GetLength()); }

struct ParseCase {
    const char *name;
    const char *text;
    bool wellFormed;
    const char *result;
};

void PrintTo(const ParseCase &c, std::ostream *os) { *os << c.name; }

class XmlParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(XmlParse, GivesItsMessage) {
    const ParseCase &c = GetParam();
    CXmlDoc doc;
    EXPECT_EQ(c.wellFormed, doc.SetText(c.text) != FALSE);
    EXPECT_EQ(c.result, S(doc.m_strResult));
    EXPECT_EQ(c.wellFormed, doc.IsWellFormed() != FALSE);
    EXPECT_TRUE(XmlDocInspector::LinksConsistent(doc));
}

const ParseCase kParseCases[] = {
    {"Empty", "", false, "Empty document"},
    {"CommentsOnly", "<!-- one --> <!-- two -->", false, "No root element"},
    {"TwoRoots", "<a/><b/>", false, "Root element has sibling"},
    {"EndTagClosesOuter", "<a><b></a>", false, "End tag 'a' at offset 7 does not match start tag 'b' at offset 3"},
    {"StrayEndTag", "<a></b></a>", false, "No start tag for end tag 'b' at offset 3"},
    {"NotEnded", "<a><b>", false, "Element 'b' at offset 3 not ended"},
    {"CommentUnterminated", "<a/><!-- open", false, "Comment at offset 4 unterminated"},
    {"DigitTagInRoot", "<a><1b/></a>", false, "Incorrect tag name character at offset 3"},
    {"DigitTagAlone", "<1b/>", false, "No root element"},
    {"CommentTag", "<a><!-x></a>", false, "Incorrect comment tag at offset 3"},
    {"BracketTag", "<a><![X></a>", false, "Incorrect tag at offset 3"},
    {"BangTag", "<a><!Q></a>", false, "Incorrect ! tag at offset 3"},
    {"CdataUnterminated", "<a><![CDATA[x", false, "CDATA Section at offset 3 unterminated"},
    {"PiUnterminated", "<a><?pi x", false, "Processing instruction at offset 3 unterminated"},
    {"DoctypeUnterminated", "<a><!DOCTYPE x", false, "Doctype at offset 3 unterminated"},
    {"StartTagUnterminated", "<a><b x='1>'", false, "Element tag at offset 3 unterminated"},
    {"EndTagUnterminated", "<a></a", false, "Element end tag at offset 3 unterminated"},
    {"LoneLessThan", "<a/><", false, "tag at offset 4 unterminated"},
    {"FirstMessageKept", "<a></x><1/></a>", false, "No start tag for end tag 'x' at offset 3"},
    {"UnquotedValueEndingInSlash", "<r><b a=x/></r>", false,
     "End tag 'r' at offset 12 does not match start tag 'b' at offset 3"},
    {"Prolog", "<?xml version=\"1.0\"?>\r\n<!DOCTYPE r [<!ENTITY e \"a>b\"><!-- c > d -->]>\r\n<r/>\r\n", true, ""},
    {"QuotedGreaterThan", "<r a=\"x>y\" b='/>'/>", true, ""},
    {"EndTagWithSpace", "<r><x>1</x ></r >", true, ""},
};

INSTANTIATE_TEST_SUITE_P(Documents, XmlParse, ::testing::ValuesIn(kParseCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(XmlTable, UnendedElementsKeepTheirStartTagAndHandTheirChildrenUp) {
    CXmlDoc doc;
    EXPECT_FALSE(doc.SetText("<a><b></a>"));
    EXPECT_EQ("a@0+10[3,4]L0(b@3+3[3,0]L1! ) ", XmlDocInspector::Tree(doc));

    // c was inside b; with b unended it follows b as a's child.
    EXPECT_FALSE(doc.SetText("<a><b><c/></a>"));
    EXPECT_EQ("a@0+14[3,4]L0(b@3+3[3,0]L1! c@6+4[4,0]L1 ) ", XmlDocInspector::Tree(doc));
    EXPECT_TRUE(XmlDocInspector::LinksConsistent(doc));
    ASSERT_TRUE(doc.FindChildByName("b"));
    EXPECT_TRUE(doc.FindChildByName("c"));

    // The stray end tag is ignored; a closes normally.
    EXPECT_FALSE(doc.SetText("<a></b></a>"));
    EXPECT_EQ("a@0+11[3,4]L0 ", XmlDocInspector::Tree(doc));
    EXPECT_FALSE(doc.SetText("<a><1b/></a>"));
    EXPECT_EQ("a@0+12[3,4]L0 ", XmlDocInspector::Tree(doc));
    // Both siblings are in the table.
    EXPECT_FALSE(doc.SetText("<a/><b/>"));
    EXPECT_EQ("a@0+4[4,0]L0 b@4+4[4,0]L0 ", XmlDocInspector::Tree(doc));
}

TEST(XmlTable, DeepAndWideDocumentsGrowTheTableWithoutMovingPositions) {
    std::string text = "<r>";
    for (int i = 0; i < 70000; ++i) text += "<e/>";
    for (int i = 0; i < 2000; ++i) text += "<d>";
    text += "x";
    for (int i = 0; i < 2000; ++i) text += "</d>";
    text += "</r>";
    CXmlDoc doc;
    ASSERT_TRUE(doc.SetText(text.c_str()));
    EXPECT_EQ(72002, doc.m_nUsed);
    EXPECT_EQ(2000, XmlDocInspector::Record(doc, 72001).level);
    EXPECT_EQ("x", S(doc.GetNodeText(72001)));
    CXmlDoc copy(doc);
    EXPECT_EQ("x", S(copy.GetNodeText(72001)));
}

TEST(XmlTable, NestedDeclarationsInADoctypeCannotExhaustTheStack) {
    std::string text = "<r>";
    for (int i = 0; i < 300000; ++i) text += "<!DOCTYPE [";
    CXmlDoc doc;
    EXPECT_FALSE(doc.SetText(text.c_str()));
    EXPECT_EQ("Doctype at offset 3 unterminated", S(doc.m_strResult));
    EXPECT_TRUE(doc.SetText("<!DOCTYPE r [<!ELEMENT r (#PCDATA)><?pi >?><!-- > --><!ATTLIST r a CDATA '>'>]><r/>"));
}

TEST(XmlTable, LongTagsKeepTheirTrueLengths) {
    std::string name(1100, 'n');
    std::string text = "<" + name + " a='" + std::string(2000, 'v') + "'>body</" + name + ">";
    CXmlDoc doc;
    ASSERT_TRUE(doc.SetText(text.c_str()));
    EXPECT_EQ(1103, XmlDocInspector::Record(doc, 1).endTagLength);
    EXPECT_EQ("body", S(doc.GetNodeText(1)));
}

TEST(XmlNames, MatchByPrefixUpToASeparator) {
    struct Case {
        const char *wanted;
        const char *name;
        bool matches;
    };
    const Case cases[] = {
        {"item", "item", true},   {"item1", "item", false}, {"ite", "item", false},   {"Item", "item", false},
        {"item/x", "item", true}, {"item[2]", "item", true}, {"item=", "item", true}, {"item x", "item", true},
        {"item-x", "item", false}, {NULL, "item", true},     {"", "item", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.wanted ? c.wanted : "(null)");
        EXPECT_EQ(c.matches, XmlNameMatches(c.wanted, c.name, static_cast<int>(strlen(c.name))) != FALSE);
    }
}

TEST(XmlNavigation, ChildrenAreReadForwardOnly) {
    CXmlDoc doc("<r><x>1</x><y>2</y><x2>3</x2></r>");
    ASSERT_TRUE(doc.FindChildByName("y"));  // makes the root current first
    EXPECT_EQ("2", S(doc.GetChildText()));
    EXPECT_FALSE(doc.FindChildByName("x"));
    EXPECT_EQ("2", S(doc.GetChildText()));
    EXPECT_FALSE(doc.FindChildByName("x"));  // "x2" is not "x"
    EXPECT_TRUE(doc.FindChildByName("x2"));
    EXPECT_EQ("3", S(doc.GetChildText()));
    EXPECT_EQ("r", S(doc.GetTagName(doc.m_iCurrent)));
    EXPECT_EQ("", S(doc.GetTagName(0)));
}

TEST(XmlNavigation, EnterAndLeaveWalkTheTree) {
    CXmlDoc doc("<r><g><v>7</v></g><h>8</h></r>");
    EXPECT_FALSE(doc.EnterCurrentElement());  // nothing current
    EXPECT_FALSE(doc.LeaveToParent());
    ASSERT_TRUE(doc.FindElement("r"));
    ASSERT_TRUE(doc.FindChildByName("g"));
    ASSERT_TRUE(doc.EnterCurrentElement());
    EXPECT_EQ("g", S(doc.GetTagName(doc.m_iCurrent)));
    ASSERT_TRUE(doc.FindChildByName("v"));
    EXPECT_EQ("7", S(doc.GetChildText()));
    EXPECT_EQ("", S(doc.GetNodeText(doc.m_iCurrent)));  // g has child elements
    ASSERT_TRUE(doc.LeaveToParent());
    EXPECT_EQ("r", S(doc.GetTagName(doc.m_iCurrent)));
    ASSERT_TRUE(doc.FindChildByName("h"));
    EXPECT_EQ("8", S(doc.GetChildText()));
    EXPECT_FALSE(doc.FindElement("r"));  // the root has no sibling
}

TEST(XmlNavigation, FindNodeReportsEveryKindInTheParent) {
    CXmlDoc doc("<r>t1<!--c--><a/>t&amp;2<![CDATA[<x>]]><?p q?></x><![C]]></r>");
    EXPECT_EQ("No start tag for end tag 'x' at offset 46", S(doc.m_strResult));
    ASSERT_TRUE(doc.FindElement(NULL));
    ASSERT_TRUE(doc.EnterCurrentElement());
    struct Step {
        int kind;
        const char *text;
    };
    const Step steps[] = {{2, "t1"}, {32, "c"}, {1, ""}, {2, "t&2"}, {8, "<x>"}, {16, "p q"}, {128, "x"}, {8, ""}};
    for (const Step &s : steps) {
        SCOPED_TRACE(s.kind);
        ASSERT_EQ(s.kind, doc.FindNode(0));
        EXPECT_EQ(s.text, S(doc.GetNodeText(doc.m_iCurrent)));
    }
    int parent = doc.m_iParent, current = doc.m_iCurrent, offset = doc.m_nNodeOffset;
    EXPECT_EQ(0, doc.FindNode(0));
    EXPECT_EQ(parent, doc.m_iParent);
    EXPECT_EQ(current, doc.m_iCurrent);
    EXPECT_EQ(offset, doc.m_nNodeOffset);

    // A mask passes the other kinds over; the element passed stays current.
    ASSERT_TRUE(doc.SetText("<r>t1<!--c--><a/>t2<b/></r>"));
    doc.FindElement(NULL);
    doc.EnterCurrentElement();
    EXPECT_EQ(2, doc.FindNode(2));
    EXPECT_EQ(2, doc.FindNode(2));
    EXPECT_EQ("t2", S(doc.GetNodeText(doc.m_iCurrent)));
    EXPECT_EQ("a", S(doc.GetTagName(doc.m_iCurrent)));
    EXPECT_EQ(1, doc.FindNode(1));
    EXPECT_EQ("b", S(doc.GetTagName(doc.m_iCurrent)));
}

TEST(XmlReading, NodeTextUnescapesAndJoinsCdata) {
    struct Case {
        const char *text;
        const char *expected;
    };
    const Case cases[] = {
        {"<r> a &lt;&#65;&#x42;&gt; </r>", " a <AB> "},
        {"<r>x &amp; <![CDATA[<&amp;>]]> y<!--c--><?p?></r>", "x & <&amp;> y"},
        {"<r>&bogus; &#99999999; &#x; &#256; &#X41; &amp</r>", "&bogus; &#99999999; &#x; &#256; &#X41; &amp"},
        {"<r>&#233;&apos;&quot;</r>", "\xe9'\""},
        {"<r/>", ""},
        {"<r></r>", ""},
        {"<r><![C]]></r>", ""},
        {"<r><![CDATA[a]]]]><![CDATA[>b]]></r>", "a]]>b"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        CXmlDoc doc(c.text);
        EXPECT_EQ(c.expected, S(doc.GetNodeText(1)));
    }
}

TEST(XmlReading, AttributesOfElementsAndProcessingInstructions) {
    CXmlDoc doc("<?cfg mode='fast' ?><r a=\"&quot;q&quot;\" b = '2' c=bare d />");
    EXPECT_EQ("\"q\"", S(doc.GetAttribute(1, "a")));
    EXPECT_EQ("2", S(doc.GetAttribute(1, "b")));
    EXPECT_EQ("bare", S(doc.GetAttribute(1, "c")));
    EXPECT_EQ("", S(doc.GetAttribute(1, "e")));
    EXPECT_EQ("", S(doc.GetAttribute(1, "r")));  // the tag name is not an attribute
    ASSERT_EQ(16, doc.FindNode(0));
    EXPECT_EQ("fast", S(doc.GetCurrentAttribute("mode")));
}

TEST(XmlText, EscapeAndCdataEncoding) {
    EXPECT_EQ("a&lt;b&amp;c&gt;'\"", S(EscapeXmlText("a<b&c>'\"", 0)));
    EXPECT_EQ("&apos;&quot;", S(EscapeXmlText("'\"", XML_INSERT_ESCAPE_QUOTES)));
    EXPECT_EQ("&amp; &#65; &x-1.y; &amp;9; &amp;", S(EscapeXmlText("& &#65; &x-1.y; &9; &", XML_INSERT_KEEP_REFERENCES)));
    EXPECT_EQ("&amp;#65;", S(EscapeXmlText("&#65;", 0)));
    EXPECT_EQ("<![CDATA[a]]]]><![CDATA[>b]]>", S(EncodeCData("a]]>b")));
    EXPECT_EQ("<![CDATA[]]>", S(EncodeCData("")));
}

}  // namespace

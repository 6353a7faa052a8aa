// CXmlDoc: the control panel's small XML reader and writer.
//
// The document is one text string in the ANSI code page; beside it lives a table of element
// records that points into the text. Names, texts and attributes are re-read from the text at the
// recorded offsets whenever they are asked for.
#pragma once
#include <afx.h>

// One element of the table. Positions (indices into the table) are stable for the life of a
// parse; position 0 is the document itself.
struct XmlElementRecord {
    int start;           // offset of the start tag's "<"
    int length;          // through the end tag, or the start tag alone when it has none
    int startTagLength;
    int endTagLength;
    unsigned int flags;  // XML_ELEMENT_*
    int level;           // 0 for the root element
    int parent;
    int firstChild;
    int nextSibling;
    int prevSibling;     // the first child's holds the last child
};

#define XML_ELEMENT_FIRST_CHILD 0x80000u
#define XML_ELEMENT_NO_END_TAG 0x100000u
#define XML_ELEMENT_ERROR_INSIDE 0x200000u
#define XML_DOCUMENT_NOT_WELL_FORMED 0x800000u

// XmlNodeKind: what the scanner reports.
#define XML_NODE_END_OF_TEXT (-2)
#define XML_NODE_ERROR (-1)
#define XML_NODE_END_TAG 0
#define XML_NODE_ELEMENT 1
#define XML_NODE_TEXT 2
#define XML_NODE_WHITESPACE 4
#define XML_NODE_CDATA 8
#define XML_NODE_PI 16
#define XML_NODE_COMMENT 32
#define XML_NODE_DOCTYPE 64
#define XML_NODE_STRAY_END_TAG 128  // FindNode: an end tag that does not close the parent
#define XML_NODE_ERROR_NODE 0x8000  // FindNode: an error node

// XmlInsertFlags of CXmlDoc::InsertElement.
#define XML_INSERT_CHILD 0x4000
#define XML_INSERT_BEFORE 0x2000
#define XML_INSERT_REPLACE_CONTENT 0x1000
#define XML_INSERT_ESCAPE_QUOTES 0x100
#define XML_INSERT_START_TAG_ONLY 0x10
#define XML_INSERT_KEEP_REFERENCES 8
#define XML_INSERT_SPACE_BEFORE_SLASH 4
#define XML_INSERT_NO_LINE_BREAKS 2
#define XML_INSERT_CDATA 1

// One node read by ScanXmlNode.
struct XmlNode {
    int kind;
    int start;
    int length;
    BOOL empty;      // a start tag in the "/>" form
    int nameStart;   // start tags, end tags and processing instructions
    int nameLength;
    CString message;  // errors
};

// Reads the node at pos (text of textLength characters) and moves pos past it.
void ScanXmlNode(const char *text, int textLength, int &pos, XmlNode &node);

CString UnescapeXmlText(const char *text, int length);
CString EscapeXmlText(const char *text, int flags);
CString EncodeCData(const char *text);
// Tag or attribute name of nameLength bytes at name against a wanted name.
BOOL XmlNameMatches(const char *wanted, const char *name, int nameLength);

// Character sets: the document's 8-bit text against UTF-8.
CString Utf8ToAnsi(const CString &utf8, int *pnFailed);
CString AnsiToUtf8(const CString &text);
// Next code point at cursor (which stops at end), or -1 for an invalid sequence.
int DecodeUtf8Char(const char *&cursor, const char *end);
// Writes the code point at buffer + position (counts only when buffer is NULL).
void EncodeUtf8Char(int codePoint, char *buffer, int &position);
CString GetDeclaredEncoding(const CString &text);
CString LastErrorText();

class CXmlDoc {
public:
    CXmlDoc();
    explicit CXmlDoc(const char *text);
    CXmlDoc(const CXmlDoc &other);
    CXmlDoc &operator=(const CXmlDoc &other);
    ~CXmlDoc();

    BOOL SetText(const char *text);
    BOOL SetTextString(const CString &text);
    BOOL ParseDocument();
    BOOL IsWellFormed() const;

    BOOL FindElement(const char *name);
    BOOL FindChildByName(const char *name);
    BOOL EnterCurrentElement();
    BOOL LeaveToParent();
    int FindNode(int kindMask);

    CString GetNodeText(int position) const;
    CString GetChildText() const;
    CString GetTagName(int position) const;
    CString GetAttribute(int position, const char *name) const;
    CString GetCurrentAttribute(const char *name) const;

    BOOL InsertElement(const char *name, const char *text, int flags);
    BOOL InsertIntElement(const char *name, int value, int flags);
    void ReplaceText(int offset, int length, const char *text);

    BOOL LoadFromFile(const char *path);
    BOOL SaveToFile(const char *path);

    CString m_strDoc;
    CString m_strResult;
    int m_iParent;
    int m_iCurrent;
    int m_iChild;
    int m_nUsed;
    int m_nNodeKind;
    int m_nNodeOffset;
    int m_nNodeLength;

private:
    friend struct XmlDocInspector;  // tests read the table
    friend BOOL ReadXmlFile(const char *path, CXmlDoc &doc);
    friend BOOL WriteXmlFile(const char *path, CXmlDoc &doc);

    XmlElementRecord &Rec(int position) const { return m_ppBlocks[position >> 16][position & 0xFFFF]; }
    BOOL IsPosition(int position) const { return position >= 0 && position < m_nUsed; }
    void ResetNavigation();
    void FreeElementTable();
    void GrowElementTable(int capacity);
    int NewRecord();
    void AppendChild(int parent, int position);
    void LinkElement(int position, int parent, int after);
    void UnendElement(int position);
    int ParseElements(int parent, int scanPos);
    int FindSiblingByName(int parent, int after, const char *name) const;
    int PlaceNewElement(int parent, int reference, BOOL nodeReference, int flags, int &after) const;
    void ShiftFollowingElements(int inserted, int offset, int replacedLength, int delta);
    void ContentBounds(int position, int &begin, int &end) const;

    XmlElementRecord **m_ppBlocks;
    int m_nCapacity;
    int m_nBlockSlots;
};

BOOL ReadXmlFile(const char *path, CXmlDoc &doc);
BOOL WriteXmlFile(const char *path, CXmlDoc &doc);

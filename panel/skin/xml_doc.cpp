// CXmlDoc: the element table, parsing, navigation and reading.
#include "xml_doc.h"

#include <string.h>

#include <vector>

namespace {

const int kBlockRecords = 65536;

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// A tag name from p: after whitespace, up to whitespace or one of "<>=\/?!".
void ReadXmlName(const char *text, int p, int end, int &nameStart, int &nameLength) {
    while (p < end && IsSpace(text[p])) ++p;
    int q = p;
    while (q < end && !IsSpace(text[q]) && !strchr("<>=\\/?!", text[q])) ++q;
    nameStart = p;
    nameLength = q - p;
}

// The value of the wanted attribute in [p, end) of a start tag or processing instruction.
BOOL FindXmlAttribute(const char *text, int p, int end, const char *wanted, CString &value) {
    while (p < end) {
        while (p < end && IsSpace(text[p])) ++p;
        if (p >= end || text[p] == '/' || text[p] == '>' || text[p] == '?') return FALSE;
        int nameStart = p;
        while (p < end && text[p] != '=' && !IsSpace(text[p]) && text[p] != '>' && text[p] != '/' && text[p] != '?') ++p;
        int nameLength = p - nameStart;
        while (p < end && IsSpace(text[p])) ++p;
        int valueStart = p, valueLength = 0;
        if (p < end && text[p] == '=') {
            ++p;
            while (p < end && IsSpace(text[p])) ++p;
            if (p < end && (text[p] == '\'' || text[p] == '"')) {
                char q = text[p++];
                valueStart = p;
                while (p < end && text[p] != q) ++p;
                valueLength = p - valueStart;
                if (p < end) ++p;
            } else {
                valueStart = p;
                while (p < end && !IsSpace(text[p]) && text[p] != '>') ++p;
                valueLength = p - valueStart;
            }
        } else if (nameLength == 0) {
            ++p;  // a stray character where a name belongs
            continue;
        }
        if (nameLength > 0 && wanted && *wanted && XmlNameMatches(wanted, text + nameStart, nameLength)) {
            value = UnescapeXmlText(text + valueStart, valueLength);
            return TRUE;
        }
    }
    return FALSE;
}

// Trailing whitespace of an end tag's name ("</a >") is not part of the name.
int TrimmedLength(const char *name, int length) {
    while (length > 0 && IsSpace(name[length - 1])) --length;
    return length;
}

struct OpenElement {
    int position;
    int nameStart;
    int nameLength;
};

}  // namespace

CXmlDoc::CXmlDoc()
    : m_iParent(0), m_iCurrent(0), m_iChild(0), m_nUsed(0), m_nNodeKind(0), m_nNodeOffset(0), m_nNodeLength(0),
      m_ppBlocks(NULL), m_nCapacity(0), m_nBlockSlots(0) {
    SetText(NULL);
}

CXmlDoc::CXmlDoc(const char *text)
    : m_iParent(0), m_iCurrent(0), m_iChild(0), m_nUsed(0), m_nNodeKind(0), m_nNodeOffset(0), m_nNodeLength(0),
      m_ppBlocks(NULL), m_nCapacity(0), m_nBlockSlots(0) {
    SetText(text);
}

CXmlDoc::CXmlDoc(const CXmlDoc &other)
    : m_iParent(0), m_iCurrent(0), m_iChild(0), m_nUsed(0), m_nNodeKind(0), m_nNodeOffset(0), m_nNodeLength(0),
      m_ppBlocks(NULL), m_nCapacity(0), m_nBlockSlots(0) {
    *this = other;
}

CXmlDoc &CXmlDoc::operator=(const CXmlDoc &other) {
    if (this == &other) return *this;
    FreeElementTable();
    m_strDoc = other.m_strDoc;
    m_strResult = other.m_strResult;
    if (other.m_nCapacity) {
        GrowElementTable(other.m_nUsed > 0 ? other.m_nUsed : 1);
        for (int i = 0; i < other.m_nUsed; ++i) Rec(i) = other.Rec(i);
    }
    m_nUsed = other.m_nUsed;
    m_iParent = other.m_iParent;
    m_iCurrent = other.m_iCurrent;
    m_iChild = other.m_iChild;
    m_nNodeKind = other.m_nNodeKind;
    m_nNodeOffset = other.m_nNodeOffset;
    m_nNodeLength = other.m_nNodeLength;
    return *this;
}

CXmlDoc::~CXmlDoc() { FreeElementTable(); }

void CXmlDoc::FreeElementTable() {
    int blocks = (m_nCapacity + kBlockRecords - 1) / kBlockRecords;
    for (int b = 0; b < blocks; ++b) delete[] m_ppBlocks[b];
    delete[] m_ppBlocks;
    m_ppBlocks = NULL;
    m_nCapacity = 0;
    m_nBlockSlots = 0;
    m_nUsed = 0;
}

// Full blocks hold 65536 records; the last one is sized to the capacity exactly and re-made when
// it grows, so positions never move.
void CXmlDoc::GrowElementTable(int capacity) {
    if (capacity <= m_nCapacity) return;
    int blocks = (capacity + kBlockRecords - 1) / kBlockRecords;
    if (blocks > m_nBlockSlots) {
        int slots = blocks + 4;
        XmlElementRecord **grown = new XmlElementRecord *[slots]();
        for (int b = 0; b < m_nBlockSlots; ++b) grown[b] = m_ppBlocks[b];
        delete[] m_ppBlocks;
        m_ppBlocks = grown;
        m_nBlockSlots = slots;
    }
    int oldBlocks = (m_nCapacity + kBlockRecords - 1) / kBlockRecords;
    for (int b = oldBlocks > 0 ? oldBlocks - 1 : 0; b < blocks; ++b) {
        int oldSize = m_nCapacity - b * kBlockRecords;
        if (oldSize < 0) oldSize = 0;
        if (oldSize > kBlockRecords) oldSize = kBlockRecords;
        int newSize = capacity - b * kBlockRecords;
        if (newSize > kBlockRecords) newSize = kBlockRecords;
        if (newSize == oldSize) continue;
        XmlElementRecord *block = new XmlElementRecord[newSize]();
        if (m_ppBlocks[b]) {
            memcpy(block, m_ppBlocks[b], sizeof(XmlElementRecord) * oldSize);
            delete[] m_ppBlocks[b];
        }
        m_ppBlocks[b] = block;
    }
    m_nCapacity = capacity;
}

int CXmlDoc::NewRecord() {
    if (m_nUsed >= m_nCapacity) {
        int grown = m_nUsed + m_nUsed / 2;
        GrowElementTable(grown > m_nUsed ? grown : m_nUsed + 1);
    }
    int position = m_nUsed++;
    memset(&Rec(position), 0, sizeof(XmlElementRecord));
    return position;
}

void CXmlDoc::ResetNavigation() {
    m_iParent = m_iCurrent = m_iChild = 0;
    m_nNodeKind = 0;
    m_nNodeOffset = m_nNodeLength = 0;
}

BOOL CXmlDoc::SetText(const char *text) {
    m_strDoc = text ? text : "";
    m_strResult.Empty();
    return ParseDocument();
}

BOOL CXmlDoc::SetTextString(const CString &text) {
    m_strDoc = text;
    m_strResult.Empty();
    return ParseDocument();
}

BOOL CXmlDoc::IsWellFormed() const {
    if (!m_nCapacity || m_nUsed < 1) return FALSE;
    const XmlElementRecord &doc = Rec(0);
    if (doc.flags & XML_DOCUMENT_NOT_WELL_FORMED) return FALSE;
    return doc.firstChild && !Rec(doc.firstChild).nextSibling;
}

BOOL CXmlDoc::ParseDocument() {
    CString kept = m_strResult;
    m_strResult.Empty();
    ResetNavigation();
    m_nUsed = 1;
    GrowElementTable(m_strDoc.GetLength() / 64 + 8);
    memset(&Rec(0), 0, sizeof(XmlElementRecord));
    if (m_strDoc.IsEmpty()) {
        m_strResult = "Empty document";
    } else {
        int first = ParseElements(0, 0);
        Rec(0).length = m_strDoc.GetLength();
        if (!first) {
            m_strResult = "No root element";
        } else {
            Rec(0).firstChild = first;
            if (Rec(first).nextSibling) m_strResult = "Root element has sibling";
        }
    }
    ResetNavigation();
    if (!kept.IsEmpty()) m_strResult = m_strResult.IsEmpty() ? kept : kept + ", " + m_strResult;
    return IsWellFormed();
}

void CXmlDoc::AppendChild(int parent, int position) {
    XmlElementRecord &p = Rec(parent);
    XmlElementRecord &e = Rec(position);
    e.parent = parent;
    e.nextSibling = 0;
    if (!p.firstChild) {
        p.firstChild = position;
        e.flags |= XML_ELEMENT_FIRST_CHILD;
        e.prevSibling = position;
    } else {
        XmlElementRecord &first = Rec(p.firstChild);
        int last = first.prevSibling;
        Rec(last).nextSibling = position;
        e.prevSibling = last;
        first.prevSibling = position;
    }
}

// An element found open where it should have been closed keeps only its start tag; what it held
// follows it as its siblings.
void CXmlDoc::UnendElement(int position) {
    XmlElementRecord &e = Rec(position);
    e.length = e.startTagLength;
    e.endTagLength = 0;
    e.flags |= XML_ELEMENT_NO_END_TAG;
    if (e.flags & XML_ELEMENT_ERROR_INSIDE) {
        e.flags &= ~XML_ELEMENT_ERROR_INSIDE;
        Rec(e.parent).flags |= XML_ELEMENT_ERROR_INSIDE;
    }
    int child = e.firstChild;
    if (!child) return;
    int last = Rec(child).prevSibling;
    e.firstChild = 0;
    for (int c = child; c; c = Rec(c).nextSibling) {
        Rec(c).parent = e.parent;
        // The moved subtree is one level higher now.
        std::vector<int> pending(1, c);
        while (!pending.empty()) {
            int d = pending.back();
            pending.pop_back();
            --Rec(d).level;
            for (int g = Rec(d).firstChild; g; g = Rec(g).nextSibling) pending.push_back(g);
        }
    }
    Rec(child).flags &= ~XML_ELEMENT_FIRST_CHILD;
    Rec(child).prevSibling = position;
    int after = e.nextSibling;
    e.nextSibling = child;
    Rec(last).nextSibling = after;
    if (after)
        Rec(after).prevSibling = last;
    else
        Rec(Rec(e.parent).firstChild).prevSibling = last;
}

int CXmlDoc::ParseElements(int parent, int scanPos) {
    const char *text = m_strDoc.GetString();
    int end = m_strDoc.GetLength();
    std::vector<OpenElement> open;
    open.reserve(6);
    int first = 0;
    int current = parent;
    int baseLevel = Rec(parent).level;
    bool haveMessage = false;
    auto message = [&](const CString &m) {
        if (!haveMessage) m_strResult = m;
        haveMessage = true;
    };
    XmlNode node;
    int pos = scanPos;
    for (;;) {
        ScanXmlNode(text, end, pos, node);
        switch (node.kind) {
        case XML_NODE_ELEMENT: {
            int e = NewRecord();
            if (!first) first = e;
            AppendChild(current, e);
            XmlElementRecord &r = Rec(e);
            r.level = baseLevel + static_cast<int>(open.size());
            r.start = node.start;
            r.startTagLength = node.length;
            if (node.empty) {
                r.length = node.length;
            } else {
                open.push_back({e, node.nameStart, node.nameLength});
                current = e;
            }
            break;
        }
        case XML_NODE_END_TAG: {
            int nameLength = TrimmedLength(text + node.nameStart, node.nameLength);
            int match = -1;
            for (int k = static_cast<int>(open.size()) - 1; k >= 0; --k) {
                if (open[k].nameLength == nameLength && memcmp(text + open[k].nameStart, text + node.nameStart, nameLength) == 0) {
                    match = k;
                    break;
                }
            }
            CString endName(text + node.nameStart, nameLength);
            if (match < 0) {
                Rec(parent).flags |= XML_DOCUMENT_NOT_WELL_FORMED;
                Rec(current).flags |= XML_ELEMENT_ERROR_INSIDE;
                CString m;
                m.Format("No start tag for end tag '%s' at offset %d", endName.GetString(), node.start);
                message(m);
                break;
            }
            if (match < static_cast<int>(open.size()) - 1) {
                Rec(parent).flags |= XML_DOCUMENT_NOT_WELL_FORMED;
                const OpenElement &inner = open.back();
                CString m;
                m.Format("End tag '%s' at offset %d does not match start tag '%s' at offset %d", endName.GetString(),
                         node.start + 1, CString(text + inner.nameStart, inner.nameLength).GetString(),
                         Rec(inner.position).start);
                message(m);
                while (static_cast<int>(open.size()) - 1 > match) {
                    UnendElement(open.back().position);
                    open.pop_back();
                }
            }
            XmlElementRecord &r = Rec(open.back().position);
            r.length = node.start + node.length - r.start;
            r.endTagLength = node.length;
            open.pop_back();
            current = r.parent;
            break;
        }
        case XML_NODE_ERROR:
            Rec(parent).flags |= XML_DOCUMENT_NOT_WELL_FORMED;
            Rec(current).flags |= XML_ELEMENT_ERROR_INSIDE;
            message(node.message);
            break;
        case XML_NODE_END_OF_TEXT:
            if (!open.empty()) {
                Rec(parent).flags |= XML_DOCUMENT_NOT_WELL_FORMED;
                const OpenElement &inner = open.back();
                CString m;
                m.Format("Element '%s' at offset %d not ended", CString(text + inner.nameStart, inner.nameLength).GetString(),
                         Rec(inner.position).start);
                message(m);
                // Nothing follows them in the text, so what they hold stays where it is.
                for (auto it = open.rbegin(); it != open.rend(); ++it) {
                    XmlElementRecord &r = Rec(it->position);
                    r.length = r.startTagLength;
                    r.endTagLength = 0;
                    r.flags |= XML_ELEMENT_NO_END_TAG;
                }
            }
            return first;
        default:
            break;
        }
    }
}

int CXmlDoc::FindSiblingByName(int parent, int after, const char *name) const {
    int e = after ? Rec(after).nextSibling : Rec(parent).firstChild;
    const char *text = m_strDoc.GetString();
    int end = m_strDoc.GetLength();
    for (; e; e = Rec(e).nextSibling) {
        int nameStart, nameLength;
        ReadXmlName(text, Rec(e).start + 1, end, nameStart, nameLength);
        if (XmlNameMatches(name, text + nameStart, nameLength)) return e;
    }
    return 0;
}

BOOL CXmlDoc::FindElement(const char *name) {
    if (!m_nCapacity || !IsPosition(m_iParent)) return FALSE;
    int found = FindSiblingByName(m_iParent, m_iCurrent, name);
    if (!found) return FALSE;
    m_iCurrent = found;
    m_iParent = Rec(found).parent;
    m_iChild = 0;
    m_nNodeKind = 1;
    m_nNodeOffset = m_nNodeLength = 0;
    return TRUE;
}

BOOL CXmlDoc::FindChildByName(const char *name) {
    if (!m_iCurrent && !FindElement(NULL)) return FALSE;
    int found = FindSiblingByName(m_iCurrent, m_iChild, name);
    if (!found) return FALSE;
    m_iChild = found;
    m_iParent = Rec(m_iCurrent).parent;
    m_nNodeOffset = m_nNodeLength = 0;
    m_nNodeKind = 1;
    return TRUE;
}

BOOL CXmlDoc::EnterCurrentElement() {
    if (m_nNodeKind != 1) return FALSE;
    m_iParent = m_iCurrent;
    m_iCurrent = m_iChild;
    m_iChild = 0;
    m_nNodeKind = m_iCurrent ? 1 : 0;
    m_nNodeOffset = m_nNodeLength = 0;
    return TRUE;
}

BOOL CXmlDoc::LeaveToParent() {
    if (!m_iParent) return FALSE;
    m_iChild = m_iCurrent;
    m_iCurrent = m_iParent;
    m_iParent = Rec(m_iParent).parent;
    m_nNodeKind = 1;
    m_nNodeOffset = m_nNodeLength = 0;
    return TRUE;
}

// The content of an element: from the end of its start tag to the start of its end tag.
void CXmlDoc::ContentBounds(int position, int &begin, int &end) const {
    const XmlElementRecord &r = Rec(position);
    if (position == 0) {
        begin = 0;
        end = m_strDoc.GetLength();
        return;
    }
    begin = r.start + r.startTagLength;
    end = r.start + r.length - r.endTagLength;
    if (end < begin) end = begin;
}

int CXmlDoc::FindNode(int kindMask) {
    if (!m_nCapacity || !IsPosition(m_iParent)) return 0;
    const char *text = m_strDoc.GetString();
    int contentBegin, contentEnd;
    ContentBounds(m_iParent, contentBegin, contentEnd);
    int pos;
    if (m_nNodeLength > 0)
        pos = m_nNodeOffset + m_nNodeLength;
    else if (m_iCurrent)
        pos = Rec(m_iCurrent).start + Rec(m_iCurrent).length;
    else
        pos = contentBegin;
    int passed = m_iCurrent;
    XmlNode node;
    while (pos < contentEnd) {
        int at = pos;
        ScanXmlNode(text, contentEnd, pos, node);
        int kind = node.kind;
        if (kind == XML_NODE_END_OF_TEXT) break;
        if (kind == XML_NODE_ELEMENT) {
            int e = passed ? Rec(passed).nextSibling : Rec(m_iParent).firstChild;
            if (e && Rec(e).start == at) {
                pos = at + Rec(e).length;  // child elements are stepped over whole
                passed = e;
                if (!kindMask || (kindMask & 1)) {
                    m_iCurrent = e;
                    m_iChild = 0;
                    m_nNodeKind = 1;
                    m_nNodeOffset = m_nNodeLength = 0;
                    return 1;
                }
                continue;
            }
        }
        if (kind == XML_NODE_END_TAG) kind = XML_NODE_STRAY_END_TAG;
        if (kind == XML_NODE_ERROR || kind == XML_NODE_ELEMENT) kind = XML_NODE_ERROR_NODE;
        if (!kindMask || (kindMask & kind)) {
            m_iCurrent = passed;
            m_iChild = 0;
            m_nNodeKind = kind;
            m_nNodeOffset = node.start;
            m_nNodeLength = node.length;
            return kind;
        }
    }
    return 0;
}

CString CXmlDoc::GetNodeText(int position) const {
    if (!m_nCapacity || !IsPosition(position)) return CString();
    const char *text = m_strDoc.GetString();
    if (position == m_iCurrent && m_nNodeLength > 0) {
        int off = m_nNodeOffset, len = m_nNodeLength, head = 0, tail = 0;
        switch (m_nNodeKind) {
        case XML_NODE_TEXT: return UnescapeXmlText(text + off, len);
        case XML_NODE_COMMENT: head = 4, tail = 3; break;
        case XML_NODE_PI: head = 2, tail = 2; break;
        case XML_NODE_CDATA: head = 9, tail = 3; break;
        case XML_NODE_STRAY_END_TAG: head = 2, tail = 1; break;
        default: break;
        }
        // A short node ("<![C]]>") has no inner text rather than a negative one.
        return len - head - tail > 0 ? CString(text + off + head, len - head - tail) : CString();
    }
    const XmlElementRecord &r = Rec(position);
    if (r.firstChild || (r.flags & XML_ELEMENT_NO_END_TAG) || r.length == r.startTagLength) return CString();
    int begin, end;
    ContentBounds(position, begin, end);
    if (!memchr(text + begin, '<', end - begin)) return UnescapeXmlText(text + begin, end - begin);
    CString out;
    XmlNode node;
    for (int pos = begin; pos < end;) {
        ScanXmlNode(text, end, pos, node);
        if (node.kind == XML_NODE_END_OF_TEXT) break;
        if (node.kind == XML_NODE_TEXT)
            out += UnescapeXmlText(text + node.start, node.length);
        else if (node.kind == XML_NODE_CDATA && node.length > 12)
            out += CString(text + node.start + 9, node.length - 12);
    }
    return out;
}

CString CXmlDoc::GetChildText() const { return GetNodeText(m_iChild); }

CString CXmlDoc::GetTagName(int position) const {
    if (!m_nCapacity || position <= 0 || position >= m_nUsed) return CString();
    int nameStart, nameLength;
    ReadXmlName(m_strDoc.GetString(), Rec(position).start + 1, m_strDoc.GetLength(), nameStart, nameLength);
    return CString(m_strDoc.GetString() + nameStart, nameLength);
}

CString CXmlDoc::GetAttribute(int position, const char *name) const {
    CString value;
    if (!m_nCapacity || !IsPosition(position)) return value;
    const char *text = m_strDoc.GetString();
    int begin, end, nameStart, nameLength;
    if (position == m_iCurrent && m_nNodeKind == XML_NODE_PI && m_nNodeLength > 0) {
        begin = m_nNodeOffset + 2;
        end = m_nNodeOffset + m_nNodeLength;
    } else if (position > 0) {
        begin = Rec(position).start + 1;
        end = Rec(position).start + Rec(position).startTagLength;
    } else {
        return value;
    }
    ReadXmlName(text, begin, end, nameStart, nameLength);
    FindXmlAttribute(text, nameStart + nameLength, end, name, value);
    return value;
}

CString CXmlDoc::GetCurrentAttribute(const char *name) const { return GetAttribute(m_iCurrent, name); }

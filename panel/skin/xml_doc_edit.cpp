// CXmlDoc: adding elements. New elements go one to a line, lines ending in CR LF, no indentation.
#include <stdio.h>
#include <string.h>

#include "xml_doc.h"

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Past whitespace (space, tab, LF, CR) from p.
int SkipXmlWhitespace(const char *text, int p, int end) {
    while (p < end && IsSpace(text[p])) ++p;
    return p;
}

}  // namespace

void CXmlDoc::ReplaceText(int offset, int length, const char *text) {
    int size = m_strDoc.GetLength();
    if (offset < 0) offset = 0;
    if (offset > size) offset = size;
    if (length < 0) length = 0;
    if (length > size - offset) length = size - offset;
    int added = text ? static_cast<int>(strlen(text)) : 0;
    int newLength = size - length + added;
    if (newLength > size) m_strDoc.Preallocate(newLength + newLength / 2 + 128);
    m_strDoc.Delete(offset, length);
    if (added) m_strDoc.Insert(offset, text);
}

// Where an element goes inside parent; after is set to the child it is linked after (0: first).
int CXmlDoc::PlaceNewElement(int parent, int reference, BOOL nodeReference, int flags, int &after) const {
    const char *text = m_strDoc.GetString();
    int size = m_strDoc.GetLength();
    const XmlElementRecord &p = Rec(parent);
    BOOL noContent = parent && ((p.flags & XML_ELEMENT_NO_END_TAG) || p.length == p.startTagLength);
    int begin, end;
    ContentBounds(parent, begin, end);
    int point;
    if (nodeReference) {
        point = (flags & XML_INSERT_BEFORE) ? m_nNodeOffset : m_nNodeOffset + m_nNodeLength;
        after = m_iCurrent;
    } else if (reference) {
        const XmlElementRecord &r = Rec(reference);
        point = (flags & XML_INSERT_BEFORE) ? r.start : r.start + r.length;
        after = reference;
        if (flags & XML_INSERT_BEFORE) after = (r.flags & XML_ELEMENT_FIRST_CHILD) ? 0 : r.prevSibling;
    } else {
        point = noContent ? p.start + p.startTagLength
                          : (flags & (XML_INSERT_BEFORE | XML_INSERT_REPLACE_CONTENT)) ? begin : end;
        after = (flags & XML_INSERT_BEFORE) || !p.firstChild ? 0 : Rec(p.firstChild).prevSibling;
    }
    if (!(flags & (XML_INSERT_NO_LINE_BREAKS | XML_INSERT_REPLACE_CONTENT)) && !noContent) {
        int q = SkipXmlWhitespace(text, point, size);
        if (q > point && (q >= size || text[q] == '<')) point = q;
    }
    return point;
}

void CXmlDoc::LinkElement(int position, int parent, int after) {
    XmlElementRecord &e = Rec(position);
    XmlElementRecord &p = Rec(parent);
    e.parent = parent;
    e.level = parent ? p.level + 1 : 0;
    if (!after) {
        int oldFirst = p.firstChild;
        e.flags |= XML_ELEMENT_FIRST_CHILD;
        if (oldFirst) {
            XmlElementRecord &o = Rec(oldFirst);
            e.nextSibling = oldFirst;
            e.prevSibling = o.prevSibling;
            o.prevSibling = position;
            o.flags &= ~XML_ELEMENT_FIRST_CHILD;
        } else {
            e.nextSibling = 0;
            e.prevSibling = position;
        }
        p.firstChild = position;
        return;
    }
    XmlElementRecord &a = Rec(after);
    e.prevSibling = after;
    e.nextSibling = a.nextSibling;
    if (a.nextSibling)
        Rec(a.nextSibling).prevSibling = position;
    else
        Rec(p.firstChild).prevSibling = position;
    a.nextSibling = position;
}

// Elements after the changed span move; elements around it grow.
void CXmlDoc::ShiftFollowingElements(int inserted, int offset, int replacedLength, int delta) {
    int spanEnd = offset + replacedLength;
    for (int i = 1; i < m_nUsed; ++i) {
        if (i == inserted) continue;
        XmlElementRecord &r = Rec(i);
        if (r.start >= spanEnd)
            r.start += delta;
        else if (r.start < offset && r.start + r.length > spanEnd)
            r.length += delta;
    }
    Rec(0).length = m_strDoc.GetLength();
}

BOOL CXmlDoc::InsertElement(const char *name, const char *text, int flags) {
    BOOL hasText = text && *text;
    if ((flags & XML_INSERT_CHILD) && !m_iCurrent) return FALSE;
    if ((flags & XML_INSERT_START_TAG_ONLY) && hasText) return FALSE;
    if (!m_nCapacity) return FALSE;
    if (!name) name = "";
    int parent = (flags & XML_INSERT_CHILD) ? m_iCurrent : m_iParent;
    int reference = (flags & XML_INSERT_CHILD) ? m_iChild : m_iCurrent;
    BOOL nodeReference = !(flags & XML_INSERT_CHILD) && m_nNodeLength > 0;
    int nameLength = static_cast<int>(strlen(name));

    int e = NewRecord();
    CString element = CString("<") + name;
    int startTagLength, endTagLength = 0;
    unsigned flagsOfNew = 0;
    if (hasText) {
        element += ">";
        element += (flags & XML_INSERT_CDATA) ? EncodeCData(text)
                                              : EscapeXmlText(text, flags & (XML_INSERT_ESCAPE_QUOTES | XML_INSERT_KEEP_REFERENCES));
        element += CString("</") + name + ">";
        startTagLength = nameLength + 2;
        endTagLength = nameLength + 3;
    } else {
        if (flags & XML_INSERT_START_TAG_ONLY) {
            element += ">";
            flagsOfNew = XML_ELEMENT_NO_END_TAG;
        } else {
            element += (flags & XML_INSERT_SPACE_BEFORE_SLASH) ? " />" : "/>";
        }
        startTagLength = element.GetLength();
    }
    int elementLength = element.GetLength();

    int after = 0;
    int point = PlaceNewElement(parent, nodeReference ? 0 : reference, nodeReference, flags, after);
    BOOL breaks = !(flags & XML_INSERT_NO_LINE_BREAKS);
    if (breaks) element += "\r\n";

    XmlElementRecord &p = Rec(parent);
    CString inserted;
    int replaceAt = point, replaced = 0, newStart = point;
    BOOL noEndTag = parent && (p.flags & XML_ELEMENT_NO_END_TAG);
    BOOL emptyForm = parent && !noEndTag && p.length == p.startTagLength;
    CString parentName = GetTagName(parent);
    if (noEndTag || emptyForm) {
        int tagEnd = p.start + p.startTagLength;
        replaceAt = emptyForm ? tagEnd - 2 : tagEnd - 1;  // the "/" of "/>", or before the ">"
        replaced = emptyForm ? 1 : 0;
        inserted = CString(">") + (breaks ? "\r\n" : "") + element + "</" + parentName;
        newStart = replaceAt + 1 + (breaks ? 2 : 0);
    } else if (parent && (flags & XML_INSERT_REPLACE_CONTENT)) {
        int begin, end;
        ContentBounds(parent, begin, end);
        replaceAt = newStart = begin;
        replaced = end - begin;
        inserted = element;
        // What the content held is gone: its elements leave the tree.
        p.firstChild = 0;
        after = 0;
    } else if (parent && p.length == p.startTagLength + p.endTagLength) {
        inserted = breaks ? "\r\n" + element : element;
        newStart = point + (breaks ? 2 : 0);
    } else {
        inserted = element;
    }
    ReplaceText(replaceAt, replaced, inserted);
    int delta = inserted.GetLength() - replaced;

    XmlElementRecord &r = Rec(e);
    r.start = newStart;
    r.length = elementLength;
    r.startTagLength = startTagLength;
    r.endTagLength = endTagLength;
    r.flags = flagsOfNew;
    r.firstChild = 0;
    ShiftFollowingElements(e, replaceAt, replaced, delta);
    if (noEndTag || emptyForm) {
        if (emptyForm) p.startTagLength -= 1;
        p.flags &= ~XML_ELEMENT_NO_END_TAG;
        p.endTagLength = parentName.GetLength() + 3;
        if (noEndTag) p.length = p.startTagLength + delta;
    }
    LinkElement(e, parent, after);

    if (flags & XML_INSERT_CHILD) {
        m_iChild = e;
    } else {
        m_iCurrent = e;
        m_iParent = parent;
        m_iChild = 0;
        m_nNodeKind = 1;
    }
    m_nNodeOffset = m_nNodeLength = 0;
    return TRUE;
}

BOOL CXmlDoc::InsertIntElement(const char *name, int value, int flags) {
    char buffer[28];
    snprintf(buffer, sizeof(buffer), "%d", value);
    return InsertElement(name, buffer, flags);
}

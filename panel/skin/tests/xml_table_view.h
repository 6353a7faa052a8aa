// Reads a CXmlDoc's element table for the tests.
#pragma once
#include <string>

#include "xml_doc.h"

struct XmlDocInspector {
    static const XmlElementRecord &Record(const CXmlDoc &doc, int position) { return doc.Rec(position); }

    // The tree in document order: name, offsets, tag lengths, level and the no-end-tag flag of
    // every element, by walking the links from the document record.
    static std::string Tree(const CXmlDoc &doc) {
        std::string out;
        Walk(doc, doc.Rec(0).firstChild, out);
        return out;
    }

    // Every link agrees with its counterpart: parents, first-child marks, last-child shortcuts.
    static bool LinksConsistent(const CXmlDoc &doc) {
        for (int p = 0; p < doc.m_nUsed; ++p) {
            int first = doc.Rec(p).firstChild;
            if (!first) continue;
            if (!(doc.Rec(first).flags & XML_ELEMENT_FIRST_CHILD)) return false;
            int last = 0;
            for (int c = first; c; c = doc.Rec(c).nextSibling) {
                if (doc.Rec(c).parent != p) return false;
                if (c != first && ((doc.Rec(c).flags & XML_ELEMENT_FIRST_CHILD) || doc.Rec(c).prevSibling != last))
                    return false;
                last = c;
            }
            if (doc.Rec(first).prevSibling != last) return false;
        }
        return true;
    }

private:
    static void Walk(const CXmlDoc &doc, int e, std::string &out) {
        for (; e; e = doc.Rec(e).nextSibling) {
            const XmlElementRecord &r = doc.Rec(e);
            out += std::string(doc.GetTagName(e).GetString()) + "@" + std::to_string(r.start) + "+" +
                   std::to_string(r.length) + "[" + std::to_string(r.startTagLength) + "," +
                   std::to_string(r.endTagLength) + "]L" + std::to_string(r.level) +
                   ((r.flags & XML_ELEMENT_NO_END_TAG) ? "!" : "");
            if (r.firstChild) {
                out += "(";
                Walk(doc, r.firstChild, out);
                out += ")";
            }
            out += " ";
        }
    }
};

// The node scanner, names, entities and CDATA of the XML reader.
#include <windows.h>

#include <string.h>

#include "xml_doc.h"

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool IsQuote(char c) { return c == '\'' || c == '"'; }
bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHigh(char c) { return static_cast<unsigned char>(c) >= 0x80; }

// Offset of the first occurrence of seq in [from, end), or -1.
int FindSeq(const char *text, int from, int end, const char *seq) {
    int n = static_cast<int>(strlen(seq));
    for (int i = from; i + n <= end; ++i)
        if (text[i] == seq[0] && memcmp(text + i + 1, seq + 1, n - 1) == 0) return i;
    return -1;
}

// From p, the first ">" that is not inside a value quoted after "=", or -1 at the end.
// prevSignificant tracks the last character other than whitespace.
int FindTagEnd(const char *text, int p, int end) {
    char prev = 0;
    for (int r = p; r < end; ++r) {
        char c = text[r];
        if (c == '>') return r;
        if (IsQuote(c) && prev == '=') {
            int close = r + 1;
            while (close < end && text[close] != c) ++close;
            if (close >= end) return -1;
            r = close;
            prev = c;
            continue;
        }
        if (!IsSpace(c)) prev = c;
    }
    return -1;
}

void SetError(XmlNode &node, const char *what, int offset) { node.message.Format("Incorrect %s at offset %d", what, offset); }

void SetUnterminated(XmlNode &node, const char *what, int end) {
    node.message.Format("%s at offset %d unterminated", what, node.start);
    node.kind = XML_NODE_ERROR;
    node.length = end - node.start;
}

// The rest of an error node: to the next ">" (which it keeps) or before the next "<".
void FinishErrorNode(const char *text, int end, XmlNode &node, int &pos) {
    char prev = 0;
    for (int r = node.start + 1; r < end; ++r) {
        char c = text[r];
        if (c == '>') {
            node.length = r + 1 - node.start;
            pos = r + 1;
            return;
        }
        if (c == '<') {
            node.length = r - node.start;
            pos = r;
            return;
        }
        if (IsQuote(c) && prev == '=') {
            int close = r + 1;
            while (close < end && text[close] != c) ++close;
            if (close >= end) break;
            r = close;
            prev = c;
            continue;
        }
        if (!IsSpace(c)) prev = c;
    }
    SetUnterminated(node, "tag", end);
    pos = end;
}

// The name of a start tag or processing instruction starting at p.
void RecordName(const char *text, int p, int end, XmlNode &node) {
    int q = p;
    while (q < end && !IsSpace(text[q]) && text[q] != '/' && text[q] != '>' && text[q] != '?') ++q;
    node.nameStart = p;
    node.nameLength = q - p;
}

// A markup declaration: the first ">" outside quotes, where any quote opens a quoted part.
int FindDeclarationEnd(const char *text, int p, int end) {
    for (int r = p; r < end; ++r) {
        if (text[r] == '>') return r;
        if (IsQuote(text[r])) {
            char q = text[r];
            ++r;
            while (r < end && text[r] != q) ++r;
            if (r >= end) return -1;
        }
    }
    return -1;
}

// A DOCTYPE from p (after "<!D"): nested declarations, comments and instructions end at their own
// close, not at the first ">". They are skipped without recursion, so no nesting can exhaust the
// stack.
int FindDoctypeEnd(const char *text, int p, int end) {
    for (int r = p; r < end; ++r) {
        if (text[r] == '>') return r;
        if (text[r] != '<') continue;
        int close;
        if (r + 3 < end && text[r + 1] == '!' && text[r + 2] == '-' && text[r + 3] == '-') {
            close = FindSeq(text, r + 4, end, "-->");
            if (close >= 0) close += 2;
        } else if (r + 1 < end && text[r + 1] == '?') {
            close = FindSeq(text, r + 2, end, "?>");
            if (close >= 0) close += 1;
        } else {
            close = FindDeclarationEnd(text, r + 1, end);
        }
        if (close < 0) return -1;
        r = close;
    }
    return -1;
}

}  // namespace

void ScanXmlNode(const char *text, int end, int &pos, XmlNode &node) {
    int p = pos;
    node.start = p;
    node.length = 0;
    node.empty = FALSE;
    node.nameStart = node.nameLength = 0;
    node.message.Empty();
    if (p >= end) {
        node.kind = XML_NODE_END_OF_TEXT;
        return;
    }
    char c = text[p];
    if (c != '<') {
        int q = p;
        if (IsSpace(c)) {
            while (q < end && IsSpace(text[q])) ++q;
            if (q >= end || text[q] == '<') {
                node.kind = XML_NODE_WHITESPACE;
                node.length = q - p;
                pos = q;
                return;
            }
        }
        // text[q] made the node text; it runs to the next "<" or through the next ">".
        node.kind = XML_NODE_TEXT;
        int r = q + 1;
        while (r < end && text[r] != '<' && text[r] != '>') ++r;
        if (r < end && text[r] == '>') ++r;
        node.length = r - p;
        pos = r;
        return;
    }
    if (p + 1 >= end) {
        SetUnterminated(node, "tag", end);
        pos = end;
        return;
    }
    char n = text[p + 1];
    if (IsAsciiLetter(n) || n == ':' || n == '_' || static_cast<unsigned char>(n) > 0x60) {
        node.kind = XML_NODE_ELEMENT;
        RecordName(text, p + 1, end, node);
        int nameEnd = node.nameStart + node.nameLength;
        int close = FindTagEnd(text, nameEnd, end);
        if (close < 0) {
            SetUnterminated(node, "Element tag", end);
            pos = end;
            return;
        }
        if (text[close - 1] == '/' && close - 1 >= nameEnd &&
            (close - 1 == nameEnd || IsSpace(text[close - 2]) || IsQuote(text[close - 2])))
            node.empty = TRUE;
        node.length = close + 1 - p;
        pos = close + 1;
        return;
    }
    int close = -1;
    const char *unterminated = "tag";
    int closeLength = 1;
    switch (n) {
    case '/':
        node.kind = XML_NODE_END_TAG;
        unterminated = "Element end tag";
        close = FindSeq(text, p + 2, end, ">");
        node.nameStart = p + 2;
        node.nameLength = (close < 0 ? end : close) - (p + 2);
        break;
    case '?':
        node.kind = XML_NODE_PI;
        unterminated = "Processing instruction";
        RecordName(text, p + 2, end, node);
        close = FindSeq(text, p + 2, end, "?>");
        closeLength = 2;
        break;
    case '!': {
        char a = p + 2 < end ? text[p + 2] : 0;
        char b = p + 3 < end ? text[p + 3] : 0;
        if (a == '-' && b == '-') {
            node.kind = XML_NODE_COMMENT;
            unterminated = "Comment";
            close = FindSeq(text, p + 4, end, "-->");
            closeLength = 3;
        } else if (a == '-') {
            node.kind = XML_NODE_ERROR;
            SetError(node, "comment tag", p);
        } else if (a == '[' && b == 'C') {
            node.kind = XML_NODE_CDATA;
            unterminated = "CDATA Section";
            close = FindSeq(text, p + 4, end, "]]>");
            closeLength = 3;
        } else if (a == '[') {
            node.kind = XML_NODE_ERROR;
            SetError(node, "tag", p);
        } else if (a == 'D') {
            node.kind = XML_NODE_DOCTYPE;
            unterminated = "Doctype";
            close = FindDoctypeEnd(text, p + 3, end);
        } else if (a == 'E' || a == 'A' || a == 'N') {
            node.kind = XML_NODE_DOCTYPE;
            unterminated = "Doctype";
            close = FindDeclarationEnd(text, p + 3, end);
        } else {
            node.kind = XML_NODE_ERROR;
            SetError(node, "! tag", p);
        }
        break;
    }
    default:
        node.kind = XML_NODE_ERROR;
        SetError(node, "tag name character", p);
        break;
    }
    if (node.kind == XML_NODE_ERROR) {
        FinishErrorNode(text, end, node, pos);
        return;
    }
    if (close < 0) {
        SetUnterminated(node, unterminated, end);
        pos = end;
        return;
    }
    node.length = close + closeLength - p;
    pos = close + closeLength;
}

BOOL XmlNameMatches(const char *wanted, const char *name, int nameLength) {
    if (!wanted || !*wanted) return TRUE;
    for (int i = 0; i < nameLength; ++i)
        if (wanted[i] != name[i]) return FALSE;  // also stops at the wanted name's end
    char next = wanted[nameLength];
    return next == 0 || strchr(" =/[]", next) != NULL;
}

CString UnescapeXmlText(const char *text, int length) {
    static const struct {
        const char *name;
        char ch;
    } entities[] = {{"lt;", '<'}, {"amp;", '&'}, {"gt;", '>'}, {"apos;", '\''}, {"quot;", '"'}};
    CString out;
    int i = 0;
    while (i < length) {
        char c = text[i];
        if (c != '&') {
            out.AppendChar(c);
            ++i;
            continue;
        }
        int rest = length - i - 1;
        bool replaced = false;
        for (const auto &e : entities) {
            int n = static_cast<int>(strlen(e.name));
            if (n <= rest && memcmp(text + i + 1, e.name, n) == 0) {
                out.AppendChar(e.ch);
                i += 1 + n;
                replaced = true;
                break;
            }
        }
        if (replaced) continue;
        if (rest >= 1 && text[i + 1] == '#') {
            bool hex = i + 2 < length && text[i + 2] == 'x';
            int digits = i + (hex ? 3 : 2);
            int semi = digits;
            while (semi < length && semi - digits <= 7 && text[semi] != ';') ++semi;
            // At most 7 characters between the number sign (or the x) and the semicolon.
            if (semi < length && text[semi] == ';' && semi > digits && semi - digits <= 7) {
                unsigned value = 0;
                bool valid = true;
                for (int k = digits; k < semi && valid; ++k) {
                    char d = text[k];
                    if (IsDigit(d))
                        value = value * (hex ? 16 : 10) + (d - '0');
                    else if (hex && d >= 'a' && d <= 'f')
                        value = value * 16 + (d - 'a' + 10);
                    else if (hex && d >= 'A' && d <= 'F')
                        value = value * 16 + (d - 'A' + 10);
                    else
                        valid = false;
                }
                if (valid && value > 0 && value <= 0xFFFF) {
                    WCHAR w = static_cast<WCHAR>(value);
                    char ch = 0;
                    BOOL usedDefault = FALSE;
                    if (WideCharToMultiByte(CP_ACP, 0, &w, 1, &ch, 1, NULL, &usedDefault) == 1 && !usedDefault) {
                        out.AppendChar(ch);
                        i = semi + 1;
                        continue;
                    }
                }
            }
        }
        out.AppendChar(c);
        ++i;
    }
    return out;
}

namespace {

// With the keep-references option: the length of a reference starting at the ampersand, or 0.
int ReferenceLength(const char *p) {
    auto first = [](char c) { return IsAsciiLetter(c) || c == '#' || c == ':' || c == '_' || IsHigh(c); };
    auto next = [](char c) {
        return IsAsciiLetter(c) || IsDigit(c) || c == '-' || c == '.' || c == ':' || c == '_' || IsHigh(c);
    };
    if (!first(p[1])) return 0;
    int i = 2;
    while (next(p[i])) ++i;
    return p[i] == ';' ? i + 1 : 0;
}

}  // namespace

CString EscapeXmlText(const char *text, int flags) {
    CString out;
    if (!text) return out;
    for (const char *p = text; *p; ++p) {
        switch (*p) {
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '&': {
            int n = (flags & XML_INSERT_KEEP_REFERENCES) ? ReferenceLength(p) : 0;
            if (n) {
                out.Append(p, n);
                p += n - 1;
            } else {
                out += "&amp;";
            }
            break;
        }
        case '\'':
            if (flags & XML_INSERT_ESCAPE_QUOTES) out += "&apos;";
            else out.AppendChar(*p);
            break;
        case '"':
            if (flags & XML_INSERT_ESCAPE_QUOTES) out += "&quot;";
            else out.AppendChar(*p);
            break;
        default: out.AppendChar(*p); break;
        }
    }
    return out;
}

CString EncodeCData(const char *text) {
    CString inner(text ? text : "");
    inner.Replace("]]>", "]]]]><![CDATA[>");
    return "<![CDATA[" + inner + "]]>";
}

// CXmlDoc: character sets and files. A document that declares no encoding is UTF-8 on disk.
#include <windows.h>

#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <string.h>

#include "xml_doc.h"

int DecodeUtf8Char(const char *&cursor, const char *end) {
    unsigned char lead = static_cast<unsigned char>(*cursor++);
    if (lead < 0x80) return lead;
    int more, value;
    if (!(lead & 0x20)) {
        more = 1;
        value = lead & 0x1F;
    } else if (!(lead & 0x10)) {
        more = 2;
        value = lead & 0x0F;
    } else if (!(lead & 0x08)) {
        more = 3;
        value = lead & 0x07;
    } else {
        return -1;
    }
    while (more--) {
        // A byte without the top bit is not part of the sequence: it is read again next.
        if (cursor >= end || !(static_cast<unsigned char>(*cursor) & 0x80)) return -1;
        value = (value << 6) | (static_cast<unsigned char>(*cursor++) & 0x3F);
    }
    return value;
}

void EncodeUtf8Char(int code, char *buffer, int &position) {
    unsigned char bytes[4];
    int n;
    if (code < 0x80) {
        bytes[0] = static_cast<unsigned char>(code);
        n = 1;
    } else if (code < 0x800) {
        bytes[0] = static_cast<unsigned char>(0xC0 | (code >> 6));
        bytes[1] = static_cast<unsigned char>(0x80 | (code & 0x3F));
        n = 2;
    } else if (code <= 0xFFFF) {
        bytes[0] = static_cast<unsigned char>(0xE0 | (code >> 12));
        bytes[1] = static_cast<unsigned char>(0x80 | ((code >> 6) & 0x3F));
        bytes[2] = static_cast<unsigned char>(0x80 | (code & 0x3F));
        n = 3;
    } else {
        bytes[0] = static_cast<unsigned char>(0xF0 | ((code >> 18) & 0x07));
        bytes[1] = static_cast<unsigned char>(0x80 | ((code >> 12) & 0x3F));
        bytes[2] = static_cast<unsigned char>(0x80 | ((code >> 6) & 0x3F));
        bytes[3] = static_cast<unsigned char>(0x80 | (code & 0x3F));
        n = 4;
    }
    if (buffer) memcpy(buffer + position, bytes, n);
    position += n;
}

CString Utf8ToAnsi(const CString &utf8, int *pnFailed) {
    CString out;
    int failed = 0;
    const char *p = utf8.GetString();
    const char *end = p + utf8.GetLength();
    out.Preallocate(utf8.GetLength());
    while (p < end) {
        int code = DecodeUtf8Char(p, end);
        char ch = '?';
        if (code >= 0 && code < 0x10000) {
            WCHAR w = static_cast<WCHAR>(code);
            BOOL usedDefault = FALSE;
            if (WideCharToMultiByte(CP_ACP, 0, &w, 1, &ch, 1, NULL, &usedDefault) != 1 || usedDefault) ch = '?', code = -1;
        } else {
            code = -1;
        }
        if (code < 0) ++failed;
        out.AppendChar(ch);
    }
    if (pnFailed) *pnFailed = failed;
    return out;
}

CString AnsiToUtf8(const CString &text) {
    CString out;
    const char *p = text.GetString();
    int size = text.GetLength();
    out.Preallocate(size * 2);
    for (int i = 0; i < size; ++i) {
        WCHAR w = 0;
        int code = MultiByteToWideChar(CP_ACP, 0, p + i, 1, &w, 1) == 1 ? w : '?';
        char bytes[4];
        int n = 0;
        EncodeUtf8Char(code, bytes, n);
        out.Append(bytes, n);
    }
    return out;
}

CString GetDeclaredEncoding(const CString &text) {
    int open = text.Find('<');
    if (open < 0 || open + 1 >= text.GetLength() || text[open + 1] != '?') return CString();
    // The declaration's own "?>", not one that comes before it.
    int close = text.Find("?>", open + 2);
    if (close < 0) return CString();
    CXmlDoc declaration(text.Mid(open, close + 2 - open));
    declaration.FindNode(0);
    return declaration.GetCurrentAttribute("encoding");
}

CString LastErrorText() {
    CString error(strerror(errno));
    int cut = error.FindOneOf("\r\n");
    return cut >= 0 ? error.Left(cut) : error;
}

namespace {

BOOL IsUtf8(const CString &text) {
    CString encoding = GetDeclaredEncoding(text);
    return encoding.IsEmpty() || encoding.Left(5).CompareNoCase("UTF-8") == 0;
}

}  // namespace

BOOL ReadXmlFile(const char *path, CXmlDoc &doc) {
    FILE *file = fopen(path, "rb");
    if (!file) {
        doc.m_strResult = LastErrorText();
        return FALSE;
    }
    long size = -1;
    if (fseek(file, 0, SEEK_END) == 0) size = ftell(file);
    if (size < 0 || size >= INT_MAX || fseek(file, 0, SEEK_SET) != 0) {
        if (size >= INT_MAX) errno = EFBIG;
        doc.m_strResult = LastErrorText();
        fclose(file);
        return FALSE;
    }
    CString text;
    char *buffer = text.GetBuffer(static_cast<int>(size));
    size_t got = fread(buffer, 1, static_cast<size_t>(size), file);
    // A short read keeps what was read: the rest of the buffer was never filled.
    text.ReleaseBuffer(static_cast<int>(got));
    fclose(file);
    doc.m_strDoc = text;
    if (!doc.m_strDoc.IsEmpty() && IsUtf8(doc.m_strDoc)) doc.m_strDoc = Utf8ToAnsi(doc.m_strDoc, NULL);
    doc.m_strResult.Format("%s%d bytes", "", static_cast<int>(got));
    return TRUE;
}

BOOL WriteXmlFile(const char *path, CXmlDoc &doc) {
    FILE *file = fopen(path, "wb");
    if (!file) {
        doc.m_strResult = LastErrorText();
        return FALSE;
    }
    BOOL ok = TRUE;
    int written = 0;
    if (!doc.m_strDoc.IsEmpty()) {
        CString bytes = IsUtf8(doc.m_strDoc) ? AnsiToUtf8(doc.m_strDoc) : doc.m_strDoc;
        written = bytes.GetLength();
        ok = fwrite(bytes.GetString(), 1, static_cast<size_t>(written), file) == static_cast<size_t>(written);
    }
    // The bytes reach the disk only when the stream is flushed: a refusal then is a failed write.
    if (fclose(file) != 0) ok = FALSE;
    if (ok)
        doc.m_strResult.Format("%s%d bytes", "", written);
    else
        doc.m_strResult = LastErrorText();
    return ok;
}

BOOL CXmlDoc::LoadFromFile(const char *path) {
    if (!ReadXmlFile(path, *this)) return FALSE;
    return ParseDocument();
}

BOOL CXmlDoc::SaveToFile(const char *path) { return WriteXmlFile(path, *this); }

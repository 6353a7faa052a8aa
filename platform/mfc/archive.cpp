#include <string.h>

#include <algorithm>

#include "afx.h"

namespace {

constexpr UINT kMinBuffer = 128;
// Long strings grow by this much at a time, so that a damaged length prefix cannot make the
// archive allocate more than the file holds.
constexpr UINT kStringChunk = 0x10000;

}  // namespace

CArchive::CArchive(CFile *pFile, UINT nMode, int nBufSize, void *lpBuf)
    : m_pFile(pFile), m_nMode(nMode), m_nBufSize(std::max<UINT>(nBufSize > 0 ? nBufSize : 0, kMinBuffer)),
      m_bUserBuf(lpBuf != nullptr) {
    m_lpBufStart = m_bUserBuf ? static_cast<BYTE *>(lpBuf) : new BYTE[m_nBufSize];
    if (m_bUserBuf && nBufSize > 0) m_nBufSize = nBufSize;
    if (!m_pFile) m_nError = CArchiveException::genericException;
}

CArchive::~CArchive() {
    if (!m_bClosed && IsStoring() && !(m_nMode & bNoFlushOnDelete)) Flush();
    if (!m_bUserBuf) delete[] m_lpBufStart;
}

void CArchive::SetError(int cause) {
    if (m_nError == CArchiveException::none) m_nError = cause;
}

void CArchive::FlushBuffer() {
    if (m_nBufPos == 0) return;
    if (!IsError() && m_pFile && !m_pFile->Write(m_lpBufStart, m_nBufPos)) SetError(CArchiveException::genericException);
    m_nBufPos = 0;
}

void CArchive::Flush() {
    if (m_bClosed || !m_pFile) return;
    if (IsStoring()) {
        FlushBuffer();
        m_pFile->Flush();
    } else if (m_nBufEnd > m_nBufPos) {
        // Give the bytes read ahead back to the file, so that it is positioned after what was used.
        m_pFile->Seek(-static_cast<LONGLONG>(m_nBufEnd - m_nBufPos), CFile::current);
        m_nBufPos = m_nBufEnd = 0;
    }
}

void CArchive::Close() {
    Flush();
    m_bClosed = true;
    m_pFile = nullptr;
}

void CArchive::Abort() {
    m_bClosed = true;
    m_pFile = nullptr;
}

UINT CArchive::Read(void *lpBuf, UINT nMax) {
    if (!IsLoading()) {
        SetError(CArchiveException::writeOnly);
        return 0;
    }
    if (IsError() || m_bClosed) return 0;
    BYTE *out = static_cast<BYTE *>(lpBuf);
    UINT done = 0;
    while (done < nMax) {
        if (m_nBufPos < m_nBufEnd) {
            UINT n = std::min(nMax - done, m_nBufEnd - m_nBufPos);
            memcpy(out + done, m_lpBufStart + m_nBufPos, n);
            m_nBufPos += n;
            done += n;
            continue;
        }
        UINT left = nMax - done;
        if (left >= m_nBufSize) {
            UINT n = m_pFile->Read(out + done, left);
            if (n == 0) break;
            done += n;
            continue;
        }
        m_nBufPos = 0;
        m_nBufEnd = m_pFile->Read(m_lpBufStart, m_nBufSize);
        if (m_nBufEnd == 0) break;
    }
    return done;
}

void CArchive::ReadExact(void *p, UINT n) {
    UINT got = Read(p, n);
    if (got < n) {
        memset(p, 0, n);  // a value cut short is no value
        SetError(CArchiveException::endOfFile);
    }
}

void CArchive::Write(const void *lpBuf, UINT nMax) {
    if (!IsStoring()) {
        SetError(CArchiveException::readOnly);
        return;
    }
    if (IsError() || m_bClosed) return;
    const BYTE *in = static_cast<const BYTE *>(lpBuf);
    while (nMax > 0 && !IsError()) {
        UINT n = std::min(nMax, m_nBufSize - m_nBufPos);
        memcpy(m_lpBufStart + m_nBufPos, in, n);
        m_nBufPos += n;
        in += n;
        nMax -= n;
        if (m_nBufPos == m_nBufSize) FlushBuffer();
    }
}

// Numbers: little-endian in their natural size, as the host stores them.
#define ARCHIVE_NUMBER(type)                          \
    CArchive &CArchive::operator<<(type v) {          \
        Write(&v, sizeof(v));                         \
        return *this;                                 \
    }                                                 \
    CArchive &CArchive::operator>>(type &v) {         \
        ReadExact(&v, sizeof(v));                     \
        return *this;                                 \
    }
ARCHIVE_NUMBER(BYTE)
ARCHIVE_NUMBER(char)
ARCHIVE_NUMBER(WORD)
ARCHIVE_NUMBER(short)
ARCHIVE_NUMBER(int)
ARCHIVE_NUMBER(UINT)
ARCHIVE_NUMBER(LONGLONG)
ARCHIVE_NUMBER(ULONGLONG)
ARCHIVE_NUMBER(float)
ARCHIVE_NUMBER(double)
#undef ARCHIVE_NUMBER

static_assert(sizeof(int) == 4 && sizeof(float) == 4 && sizeof(double) == 8, "archive number sizes");

CArchive &CArchive::operator<<(const CString &str) {
    UINT length = static_cast<UINT>(str.GetLength());
    if (length < 0xFF) {
        *this << static_cast<BYTE>(length);
    } else if (length < 0xFFFE) {
        *this << static_cast<BYTE>(0xFF) << static_cast<WORD>(length);
    } else {
        *this << static_cast<BYTE>(0xFF) << static_cast<WORD>(0xFFFF) << length;
    }
    Write(str.GetString(), length);
    return *this;
}

CArchive &CArchive::operator>>(CString &str) {
    str.Empty();
    bool wide = false;
    UINT length = 0;
    for (;;) {
        BYTE b = 0;
        *this >> b;
        if (b < 0xFF) {
            length = b;
            break;
        }
        WORD w = 0;
        *this >> w;
        if (w == 0xFFFE && !wide) {
            // A 16-bit string (written by a wide program): its own prefix follows.
            wide = true;
            continue;
        }
        if (w == 0xFFFF) {
            *this >> length;
        } else {
            length = w;
        }
        break;
    }
    UINT charSize = wide ? 2 : 1;
    std::string bytes;
    while (length > 0 && !IsError()) {
        UINT chars = std::min(length, kStringChunk);
        size_t at = bytes.size();
        bytes.resize(at + static_cast<size_t>(chars) * charSize);
        ReadExact(&bytes[at], chars * charSize);
        length -= chars;
    }
    if (IsError()) return *this;
    if (wide) {
        std::string narrow;
        for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
            unsigned c = static_cast<BYTE>(bytes[i]) | (static_cast<BYTE>(bytes[i + 1]) << 8);
            narrow.push_back(c <= 0xFF ? static_cast<char>(c) : '?');
        }
        bytes.swap(narrow);
    }
    str = CString(bytes.data(), static_cast<int>(bytes.size()));
    return *this;
}

// RIFF files through the platform's file API: chunks are found by walking their headers and
// written with their sizes fixed up on the way out, as Windows' multimedia I/O does.
#include "mmsystem.h"

#include <memory>
#include <mutex>
#include <set>

#include "win32/user_mode.h"

namespace mmaudio {
namespace {

struct MmioFile {
    HANDLE file;
};

std::mutex g_lock;
std::set<MmioFile *> &Live() {
    static std::set<MmioFile *> live;
    return live;
}

MmioFile *Find(HMMIO handle) {
    std::lock_guard<std::mutex> g(g_lock);
    auto *f = reinterpret_cast<MmioFile *>(handle);
    return Live().count(f) ? f : nullptr;
}

LONG Tell(MmioFile *f) { return LONG(SetFilePointer(f->file, 0, nullptr, FILE_CURRENT)); }

bool ReadDword(MmioFile *f, DWORD *value) {
    DWORD got = 0;
    return ReadFile(f->file, value, 4, &got, nullptr) && got == 4;
}

bool WriteDword(MmioFile *f, DWORD value) {
    DWORD put = 0;
    return WriteFile(f->file, &value, 4, &put, nullptr) && put == 4;
}

}  // namespace
}  // namespace mmaudio

using mmaudio::MmioFile;

HMMIO mmioOpenA(LPSTR pszFileName, LPMMIOINFO, DWORD fdwOpen) {
    if (pszFileName == nullptr) return nullptr;
    DWORD access = GENERIC_READ;
    if (fdwOpen & MMIO_WRITE) access = GENERIC_WRITE;
    if (fdwOpen & MMIO_READWRITE) access = GENERIC_READ | GENERIC_WRITE;
    const DWORD disposition = (fdwOpen & MMIO_CREATE) ? CREATE_ALWAYS : OPEN_EXISTING;
    HANDLE file = CreateFileA(pszFileName, access, FILE_SHARE_READ, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return nullptr;
    auto *f = new MmioFile{file};
    std::lock_guard<std::mutex> g(mmaudio::g_lock);
    mmaudio::Live().insert(f);
    return reinterpret_cast<HMMIO>(f);
}

MMRESULT mmioClose(HMMIO hmmio, UINT) {
    MmioFile *f = mmaudio::Find(hmmio);
    if (f == nullptr) return MMSYSERR_INVALHANDLE;
    {
        std::lock_guard<std::mutex> g(mmaudio::g_lock);
        mmaudio::Live().erase(f);
    }
    CloseHandle(f->file);
    delete f;
    return MMSYSERR_NOERROR;
}

LONG mmioRead(HMMIO hmmio, char *pch, LONG cch) {
    MmioFile *f = mmaudio::Find(hmmio);
    if (f == nullptr || pch == nullptr || cch < 0) return -1;
    DWORD got = 0;
    if (!ReadFile(f->file, pch, DWORD(cch), &got, nullptr)) return -1;
    return LONG(got);
}

LONG mmioWrite(HMMIO hmmio, const char *pch, LONG cch) {
    MmioFile *f = mmaudio::Find(hmmio);
    if (f == nullptr || pch == nullptr || cch < 0) return -1;
    DWORD put = 0;
    if (!WriteFile(f->file, pch, DWORD(cch), &put, nullptr)) return -1;
    return LONG(put);
}

LONG mmioSeek(HMMIO hmmio, LONG lOffset, int iOrigin) {
    MmioFile *f = mmaudio::Find(hmmio);
    if (f == nullptr) return -1;
    const DWORD method = iOrigin == SEEK_CUR ? FILE_CURRENT : iOrigin == SEEK_END ? FILE_END : FILE_BEGIN;
    const DWORD at = SetFilePointer(f->file, lOffset, nullptr, method);
    return at == INVALID_SET_FILE_POINTER ? -1 : LONG(at);
}

// Reads chunk headers from the current position; with a FIND flag, skips chunks (padded to even
// sizes) until one matches, never past the end of the parent.
MMRESULT mmioDescend(HMMIO hmmio, LPMMCKINFO pmmcki, LPCMMCKINFO pmmckiParent, UINT fuDescend) {
    MmioFile *f = mmaudio::Find(hmmio);
    if (f == nullptr) return MMSYSERR_INVALHANDLE;
    if (pmmcki == nullptr) return MMSYSERR_INVALPARAM;
    const FOURCC wantId = pmmcki->ckid, wantType = pmmcki->fccType;
    const uint64_t end = pmmckiParent ? uint64_t(pmmckiParent->dwDataOffset) + pmmckiParent->cksize : UINT64_MAX;
    for (;;) {
        const LONG start = mmaudio::Tell(f);
        if (start < 0 || uint64_t(start) + 8 > end) return MMIOERR_CHUNKNOTFOUND;
        MMCKINFO ck{};
        if (!mmaudio::ReadDword(f, &ck.ckid) || !mmaudio::ReadDword(f, &ck.cksize)) return MMIOERR_CHUNKNOTFOUND;
        ck.dwDataOffset = DWORD(start + 8);
        const bool form = ck.ckid == FOURCC_RIFF || ck.ckid == FOURCC_LIST;
        if (form && !mmaudio::ReadDword(f, &ck.fccType)) return MMIOERR_CHUNKNOTFOUND;
        bool match = true;
        if (fuDescend & MMIO_FINDCHUNK) match = ck.ckid == wantId;
        if (fuDescend & MMIO_FINDRIFF) match = ck.ckid == FOURCC_RIFF && ck.fccType == wantType;
        if (fuDescend & MMIO_FINDLIST) match = ck.ckid == FOURCC_LIST && ck.fccType == wantType;
        if (match) {
            *pmmcki = ck;
            return MMSYSERR_NOERROR;
        }
        const uint64_t next = uint64_t(ck.dwDataOffset) + ck.cksize + (ck.cksize & 1);
        if (next > end || next > 0x7FFFFFFF) return MMIOERR_CHUNKNOTFOUND;
        if (SetFilePointer(f->file, LONG(next), nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER)
            return MMIOERR_CHUNKNOTFOUND;
    }
}

MMRESULT mmioCreateChunk(HMMIO hmmio, LPMMCKINFO pmmcki, UINT fuCreate) {
    MmioFile *f = mmaudio::Find(hmmio);
    if (f == nullptr) return MMSYSERR_INVALHANDLE;
    if (pmmcki == nullptr) return MMSYSERR_INVALPARAM;
    const LONG start = mmaudio::Tell(f);
    if (fuCreate & MMIO_CREATERIFF) pmmcki->ckid = FOURCC_RIFF;
    if (fuCreate & MMIO_CREATELIST) pmmcki->ckid = FOURCC_LIST;
    const bool form = (fuCreate & (MMIO_CREATERIFF | MMIO_CREATELIST)) != 0;
    pmmcki->dwDataOffset = DWORD(start + 8);
    pmmcki->dwFlags = MMIO_DIRTY;
    if (!mmaudio::WriteDword(f, pmmcki->ckid) || !mmaudio::WriteDword(f, pmmcki->cksize) ||
        (form && !mmaudio::WriteDword(f, pmmcki->fccType)))
        return MMIOERR_CANNOTWRITE;
    return MMSYSERR_NOERROR;
}

// Leaves the chunk: a written one gets its size (and a pad byte to even length), then the
// position moves past it.
MMRESULT mmioAscend(HMMIO hmmio, LPMMCKINFO pmmcki, UINT) {
    MmioFile *f = mmaudio::Find(hmmio);
    if (f == nullptr) return MMSYSERR_INVALHANDLE;
    if (pmmcki == nullptr) return MMSYSERR_INVALPARAM;
    if (pmmcki->dwFlags & MMIO_DIRTY) {
        const LONG end = mmaudio::Tell(f);
        if (end < LONG(pmmcki->dwDataOffset)) return MMIOERR_CANNOTSEEK;
        pmmcki->cksize = DWORD(end) - pmmcki->dwDataOffset;
        if (pmmcki->cksize & 1) {
            const char pad = 0;
            if (mmioWrite(hmmio, &pad, 1) != 1) return MMIOERR_CANNOTWRITE;
        }
        const LONG after = mmaudio::Tell(f);
        if (SetFilePointer(f->file, LONG(pmmcki->dwDataOffset - 4), nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER ||
            !mmaudio::WriteDword(f, pmmcki->cksize))
            return MMIOERR_CANNOTWRITE;
        SetFilePointer(f->file, after, nullptr, FILE_BEGIN);
        pmmcki->dwFlags &= ~DWORD(MMIO_DIRTY);
        return MMSYSERR_NOERROR;
    }
    const uint64_t next = uint64_t(pmmcki->dwDataOffset) + pmmcki->cksize + (pmmcki->cksize & 1);
    if (next > 0x7FFFFFFF || SetFilePointer(f->file, LONG(next), nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER)
        return MMIOERR_CANNOTSEEK;
    return MMSYSERR_NOERROR;
}

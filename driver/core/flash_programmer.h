// The board ROM programmer: writes an image file into the ROM behind three GPIO lines (DAT, CLK
// and the programming-mode line) bit by bit and reads it back for comparison. Reached through
// adapter parameter 39; runs in the requesting thread at PASSIVE_LEVEL and waits by busy stalls.
#pragma once
#include <portcls.h>

#include "pool_tags.h"

class CAdapterCommon;

const ULONG kFlashRequestBytes = 516;
const ULONG kFlashPathChars = 256;
const ULONG kFlashPoolTag = KlevraPoolTag(" BIN");

// Operation codes of the request.
const ULONG kFlashProgram = 1;
const ULONG kFlashVerify = 3;
const ULONG kFlashHold = 4;

// The 516-byte request: the image file's path, then the operation.
struct FlashRequest {
    WCHAR Path[kFlashPathChars];
    ULONG Operation;
};
static_assert(sizeof(FlashRequest) == kFlashRequestBytes, "flash request size");

// The folder image files are taken from: the driver's own.
#define FLASH_IMAGE_FOLDER L"\\SystemRoot\\system32\\drivers"

// Adapter parameter 39. Image files come only from the driver's folder (a bare file name, or a
// path naming that folder) and must fit the ROM ("MaxRomSize"); anything else is refused before
// a line moves.
NTSTATUS UpdateFlashRom(CAdapterCommon *Adapter, const FlashRequest *Request);

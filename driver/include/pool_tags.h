// Pool tags as pool tools show them: the four characters in memory order.
#pragma once
#include <wdm.h>

constexpr ULONG KlevraPoolTag(const char (&name)[5]) {
    return ULONG(UCHAR(name[0])) | ULONG(UCHAR(name[1])) << 8 | ULONG(UCHAR(name[2])) << 16 |
           ULONG(UCHAR(name[3])) << 24;
}

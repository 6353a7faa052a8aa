// The C runtime's file calls with Windows names, for the system's user-mode programs.
//
// A program target opts in with klevra_win32_crt(<target>) (platform/win32/user.cmake), which
// includes this header ahead of every source of the target. Its calls of fopen, freopen, remove
// and rename then take Windows names ("C:\Windows\Temp\log.txt", or relative to the process's
// current directory) that map onto the machine root as CreateFile's do; what they return is the C
// library's own FILE, so every other stdio call works on it unchanged. The test program and the
// platform keep the C library's calls on host paths.
//
// The standard headers are included first: their include guards keep a later <cstdio> from
// undefining the names below.
#pragma once
#include <stdio.h>
#ifdef __cplusplus
#include <cstdio>
extern "C" {
#endif

FILE *win32_fopen(const char *name, const char *mode);
FILE *win32_freopen(const char *name, const char *mode, FILE *stream);
int win32_remove(const char *name);
int win32_rename(const char *from, const char *to);

#ifdef __cplusplus
}
namespace std {
using ::win32_fopen;
using ::win32_freopen;
using ::win32_remove;
using ::win32_rename;
}  // namespace std
#endif

#define fopen win32_fopen
#define freopen win32_freopen
#define remove win32_remove
#define rename win32_rename

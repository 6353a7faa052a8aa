// HRESULT and Win32 error values used by the system.
#pragma once
#include "ntdef.h"

#define SUCCEEDED(hr) (((HRESULT)(hr)) >= 0)
#define FAILED(hr) (((HRESULT)(hr)) < 0)
#define MAKE_HRESULT(sev, fac, code) \
    ((HRESULT)(((unsigned int)(sev) << 31) | ((unsigned int)(fac) << 16) | ((unsigned int)(code))))
#define HRESULT_FROM_WIN32(x) \
    ((HRESULT)(x) <= 0 ? ((HRESULT)(x)) : ((HRESULT)(((x) & 0x0000FFFF) | (7 << 16) | 0x80000000)))

#define S_OK                    ((HRESULT)0x00000000L)
#define S_FALSE                 ((HRESULT)0x00000001L)
#define E_NOTIMPL               ((HRESULT)0x80004001L)
#define E_NOINTERFACE           ((HRESULT)0x80004002L)
#define E_POINTER               ((HRESULT)0x80004003L)
#define E_ABORT                 ((HRESULT)0x80004004L)
#define E_FAIL                  ((HRESULT)0x80004005L)
#define E_UNEXPECTED            ((HRESULT)0x8000FFFFL)
#define E_ACCESSDENIED          ((HRESULT)0x80070005L)
#define E_HANDLE                ((HRESULT)0x80070006L)
#define E_OUTOFMEMORY           ((HRESULT)0x8007000EL)
#define E_INVALIDARG            ((HRESULT)0x80070057L)
#define CLASS_E_NOAGGREGATION   ((HRESULT)0x80040110L)
#define CLASS_E_CLASSNOTAVAILABLE ((HRESULT)0x80040111L)
#define REGDB_E_CLASSNOTREG     ((HRESULT)0x80040154L)

#define ERROR_SUCCESS             0L
#define NO_ERROR                  0L
#define ERROR_INVALID_FUNCTION    1L
#define ERROR_FILE_NOT_FOUND      2L
#define ERROR_PATH_NOT_FOUND      3L
#define ERROR_ACCESS_DENIED       5L
#define ERROR_INVALID_HANDLE      6L
#define ERROR_NOT_ENOUGH_MEMORY   8L
#define ERROR_OUTOFMEMORY         14L
#define ERROR_NO_MORE_FILES       18L
#define ERROR_GEN_FAILURE         31L
#define ERROR_NOT_SUPPORTED       50L
#define ERROR_FILE_EXISTS         80L
#define ERROR_INVALID_PARAMETER   87L
#define ERROR_INSUFFICIENT_BUFFER 122L
#define ERROR_MOD_NOT_FOUND       126L
#define ERROR_PROC_NOT_FOUND      127L
#define ERROR_ALREADY_EXISTS      183L
#define ERROR_MORE_DATA           234L
#define ERROR_NO_MORE_ITEMS       259L
#define ERROR_IO_PENDING          997L
#define ERROR_TIMEOUT             1460L
#define ERROR_BAD_FORMAT          11L
#define ERROR_INVALID_DATA        13L
#define ERROR_SHARING_VIOLATION   32L
#define ERROR_HANDLE_EOF          38L
#define ERROR_INVALID_NAME        123L
#define ERROR_NEGATIVE_SEEK       131L
#define ERROR_DIR_NOT_EMPTY       145L
#define ERROR_BAD_PATHNAME        161L
#define ERROR_BAD_EXE_FORMAT      193L
#define ERROR_ENVVAR_NOT_FOUND    203L
#define ERROR_NOT_OWNER           288L
#define ERROR_TOO_MANY_POSTS      298L
#define ERROR_NOACCESS            998L
#define ERROR_INVALID_USER_BUFFER 1784L
#define ERROR_RESOURCE_DATA_NOT_FOUND 1812L
#define ERROR_BAD_LENGTH          24L
#define ERROR_BUFFER_OVERFLOW     111L
#define ERROR_KEY_DELETED         1018L

// Windows, classes, menus and messages.
#define ERROR_INVALID_WINDOW_HANDLE 1400L
#define ERROR_INVALID_MENU_HANDLE 1401L
#define ERROR_CANNOT_FIND_WND_CLASS 1407L
#define ERROR_TLW_WITH_WSCHILD 1406L
#define ERROR_CLASS_ALREADY_EXISTS 1410L
#define ERROR_CLASS_DOES_NOT_EXIST 1411L
#define ERROR_CLASS_HAS_WINDOWS 1412L
#define ERROR_INVALID_INDEX 1413L
#define ERROR_INVALID_THREAD_ID 1444L
#define ERROR_MESSAGE_SYNC_ONLY 1159L
#define ERROR_RESOURCE_NAME_NOT_FOUND 1814L

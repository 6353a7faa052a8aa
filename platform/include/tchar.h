// Generic-text names. The programs are built as ANSI (no _UNICODE), so they map to char.
#pragma once
#include <string.h>
#include <stdlib.h>
#include <stdio.h>

typedef char TCHAR, _TCHAR;
#define _T(x) x
#define TEXT(x) x
#define _tcslen strlen
#define _tcscpy strcpy
#define _tcsncpy strncpy
#define _tcscat strcat
#define _tcscmp strcmp
#define _tcsicmp strcasecmp
#define _tcsnicmp strncasecmp
#define _tcschr strchr
#define _tcsrchr strrchr
#define _tcsstr strstr
#define _stprintf sprintf
#define _sntprintf snprintf
#define _ttoi atoi
#define _tfopen fopen

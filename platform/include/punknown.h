// The kernel's IUnknown, as Port Class interfaces derive from it.
#pragma once
#if __has_include(<unknwn.h>)
#include <unknwn.h>
#else
#include "portcls_kernel_types.h"
#endif

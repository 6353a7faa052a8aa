// The kernel's IUnknown, as Port Class interfaces derive from it.
#pragma once
#include <unknwn.h>

// Drivers that include ntddk.h get everything wdm.h offers; nothing further is used.
#pragma once
#include "wdm.h"

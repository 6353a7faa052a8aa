// Debug lines of the driver's spine: "klevra: " and the message, one line each.
#pragma once
#include <wdm.h>

#define KLEVRA_TRACE(format, ...) DbgPrint("klevra: " format "\n", ##__VA_ARGS__)

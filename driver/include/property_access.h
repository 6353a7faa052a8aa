// The verbs of a property request and the access masks the filters' automation tables give their
// items, shared by every property handler of the driver.
#pragma once
#include <ks.h>

const ULONG kVerbGet = KSPROPERTY_TYPE_GET;
const ULONG kVerbSet = KSPROPERTY_TYPE_SET;
const ULONG kGetSet = KSPROPERTY_TYPE_GET | KSPROPERTY_TYPE_SET;
const ULONG kAccessGetBasic = KSPROPERTY_TYPE_GET | KSPROPERTY_TYPE_BASICSUPPORT;
const ULONG kAccessAll = KSPROPERTY_TYPE_GET | KSPROPERTY_TYPE_SET | KSPROPERTY_TYPE_BASICSUPPORT;
// A node request's channel for "every channel".
const LONG kAnyChannel = -1;

// The driver variants one build serves: each row a COM class registered under its own name, and
// the property set through which its card is found.
#pragma once
#include <unknwn.h>

typedef IUnknown *(*AsioCreateFunction)(IUnknown *outer, const struct AsioDriverDescriptor *row);

struct AsioDriverDescriptor {
    AsioCreateFunction create;
    const CLSID *clsid;
    const char *type;
    const char *name;
    const char *threadingModel;
    DWORD flags;
    const GUID *propertySet;
};

// Flags bit 0: register the COM class only, without an entry in the ASIO driver list.
const DWORD kAsioComClassOnly = 1;

const int kAsioDriverCount = 5;
extern const AsioDriverDescriptor g_AsioDrivers[kAsioDriverCount];

// The row of a class id, or NULL.
const AsioDriverDescriptor *FindAsioDriver(REFCLSID clsid);

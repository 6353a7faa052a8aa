// The host's list of the ASIO drivers installed on the machine (the subkeys of
// HKEY_LOCAL_MACHINE\SOFTWARE\ASIO, each with its "CLSID" and "Description") and the one driver it
// has loaded, which the ASIO* calls of asio.h reach.
#pragma once
#include "iasiodrv.h"

class AsioDrivers {
public:
    AsioDrivers();
    ~AsioDrivers();  // closes the current driver
    LONG asioGetNumDev();
    // Copies up to `maxDrivers` names (32 bytes each, in list order); returns the number copied.
    LONG getDriverNames(char **names, LONG maxDrivers);
    // Closes the current driver, then creates the named one through COM. false when the name is
    // not listed or the object cannot be created.
    bool loadDriver(char *name);
    bool getCurrentDriverName(char *name);
    LONG getCurrentDriverIndex();
    void removeCurrentDriver();
};

// Where the host's trace lines go (the program's own log): each close of a loaded driver writes
// "### AsioDrivers::asioCloseDriver() ENTER\n". None by default.
typedef void (*AsioHostTraceProc)(const char *line);
void asioSetHostTrace(AsioHostTraceProc trace);

extern AsioDrivers *asioDrivers;
extern IASIO *theAsioDriver;

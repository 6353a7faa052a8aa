// The host's driver list and the host calls on its current driver.
#include <asiodrivers.h>
#include <combaseapi.h>

#include <cstring>
#include <string>

#include "asio/driver_list.h"

AsioDrivers *asioDrivers = nullptr;
IASIO *theAsioDriver = nullptr;

namespace {

std::string g_current_name;
LONG g_current_index = -1;
AsioHostTraceProc g_trace = nullptr;

void CloseDriver() {
    if (!theAsioDriver) return;
    if (g_trace) g_trace("### AsioDrivers::asioCloseDriver() ENTER\n");
    theAsioDriver->Release();
    theAsioDriver = nullptr;
}

}  // namespace

AsioDrivers::AsioDrivers() { CoInitialize(NULL); }

AsioDrivers::~AsioDrivers() {
    removeCurrentDriver();
    CoUninitialize();
}

LONG AsioDrivers::asioGetNumDev() { return LONG(asio::InstalledDrivers().size()); }

LONG AsioDrivers::getDriverNames(char **names, LONG maxDrivers) {
    auto drivers = asio::InstalledDrivers();
    LONG count = 0;
    for (const auto &d : drivers) {
        if (count >= maxDrivers) break;
        std::strncpy(names[count], d.name.c_str(), 31);
        names[count][31] = '\0';
        ++count;
    }
    return count;
}

bool AsioDrivers::loadDriver(char *name) {
    removeCurrentDriver();
    if (!name) return false;
    auto drivers = asio::InstalledDrivers();
    for (size_t i = 0; i < drivers.size(); ++i) {
        if (drivers[i].name.compare(0, 31, name) != 0 || std::strlen(name) > 31) continue;
        IASIO *driver = nullptr;
        if (FAILED(asio::CreateDriver(drivers[i], &driver))) return false;
        theAsioDriver = driver;
        g_current_name = drivers[i].name;
        g_current_index = LONG(i);
        return true;
    }
    return false;
}

bool AsioDrivers::getCurrentDriverName(char *name) {
    if (!theAsioDriver || !name) return false;
    std::strncpy(name, g_current_name.c_str(), 31);
    name[31] = '\0';
    return true;
}

LONG AsioDrivers::getCurrentDriverIndex() { return theAsioDriver ? g_current_index : -1; }

void asioSetHostTrace(AsioHostTraceProc trace) { g_trace = trace; }

void AsioDrivers::removeCurrentDriver() {
    CloseDriver();
    g_current_name.clear();
    g_current_index = -1;
}

// ---- Host calls ------------------------------------------------------------------------------------

ASIOError ASIOInit(ASIODriverInfo *info) {
    if (!theAsioDriver) return ASE_NotPresent;
    if (info) {
        info->driverVersion = 0;
        std::memset(info->name, 0, sizeof info->name);
        std::memset(info->errorMessage, 0, sizeof info->errorMessage);
    }
    if (!theAsioDriver->init(info ? info->sysRef : nullptr)) {
        if (info) theAsioDriver->getErrorMessage(info->errorMessage);
        return ASE_NotPresent;
    }
    if (info) {
        theAsioDriver->getDriverName(info->name);
        info->driverVersion = theAsioDriver->getDriverVersion();
    }
    return ASE_OK;
}

ASIOError ASIOExit(void) {
    if (asioDrivers) asioDrivers->removeCurrentDriver();
    else CloseDriver();
    return ASE_OK;
}

#define FORWARD(call) return theAsioDriver ? theAsioDriver->call : ASE_NotPresent

ASIOError ASIOStart(void) { FORWARD(start()); }
ASIOError ASIOStop(void) { FORWARD(stop()); }
ASIOError ASIOGetChannels(LONG *in, LONG *out) { FORWARD(getChannels(in, out)); }
ASIOError ASIOGetLatencies(LONG *in, LONG *out) { FORWARD(getLatencies(in, out)); }
ASIOError ASIOGetBufferSize(LONG *min, LONG *max, LONG *pref, LONG *gran) { FORWARD(getBufferSize(min, max, pref, gran)); }
ASIOError ASIOCanSampleRate(ASIOSampleRate rate) { FORWARD(canSampleRate(rate)); }
ASIOError ASIOGetSampleRate(ASIOSampleRate *rate) { FORWARD(getSampleRate(rate)); }
ASIOError ASIOSetSampleRate(ASIOSampleRate rate) { FORWARD(setSampleRate(rate)); }
ASIOError ASIOGetClockSources(ASIOClockSource *clocks, LONG *n) { FORWARD(getClockSources(clocks, n)); }
ASIOError ASIOSetClockSource(LONG reference) { FORWARD(setClockSource(reference)); }
ASIOError ASIOGetSamplePosition(ASIOSamples *pos, ASIOTimeStamp *stamp) { FORWARD(getSamplePosition(pos, stamp)); }
ASIOError ASIOGetChannelInfo(ASIOChannelInfo *info) { FORWARD(getChannelInfo(info)); }
ASIOError ASIOCreateBuffers(ASIOBufferInfo *infos, LONG n, LONG size, ASIOCallbacks *callbacks) {
    FORWARD(createBuffers(infos, n, size, callbacks));
}
ASIOError ASIODisposeBuffers(void) { FORWARD(disposeBuffers()); }
ASIOError ASIOControlPanel(void) { FORWARD(controlPanel()); }
ASIOError ASIOFuture(LONG selector, void *params) { FORWARD(future(selector, params)); }
ASIOError ASIOOutputReady(void) { FORWARD(outputReady()); }

#include "program_state.h"

#include "dev_event_instance.h"
#include "driver_instance2.h"
#include "driver_monitor.h"
#include "global_tables.h"
#include "kill_process.h"
#include "music_handler.h"
#include "platform_probes.h"
#include "settings_file.h"
#include "vista_karaoake_func.h"
#include "vmix_func.h"
#include "vt_log.h"

namespace paneltest {

void ResetProgramStateForNewProcess() {
    // The flag goes back to the settings file before the file is forgotten.
    ResetMusicHandlerForNewProcess();
    SetSettingsFile("");
    CDevEventInstance::Release();
    CDriverInstance2::Release();
    // Its handles go back to the endpoint DLL before the DLL is freed.
    CVistaKaraoakeFunc::ReleaseInstance();
    ResetVMixFuncForNewProcess();
    ResetKillProcessForNewProcess();
    ResetDriverMonitorForNewProcess();
    ResetVtLogForNewProcess();
    ResetPlatformProbesForNewProcess();
    ResetGlobalTablesForNewProcess();
}

}  // namespace paneltest

// What the machine and tests do with the outside components: put them in place, and make any of
// the device server's interfaces absent or any of its methods fail.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

namespace outside {

// Registers the device server's class for CoCreateInstance.
void InstallVtDevice();
// QueryInterface for the interface answers E_NOINTERFACE while absent.
void SetVtInterfaceAbsent(REFIID iid, bool absent);
// The method in that place of the interface answers `result` (S_OK clears the failure). A getter
// so failed first writes kVtFailureMark into its number out values, as a server that fails
// halfway may.
void SetVtMethodFailure(REFIID iid, int slot, HRESULT result);
const int kVtFailureMark = 0x5A5A5A5A;
// The card's auxiliary power connector as the server reports it (IVtPower, reached from the
// device instance): none (the interface is absent), plugged or unplugged. A change is posted to
// every notify window as WM_VTL_NOTIFY 0x121.
enum class AuxiliaryPower { kNoConnector, kPlugged, kUnplugged };
void SetVtAuxiliaryPower(AuxiliaryPower power);
// The HDMI sink as the server's display side reports it (IVtHdmi IsAttached): the card's driver
// always answers a sink present, and a cable pulled out is seen by the display side only.
void SetVtHdmiSinkDetached(bool detached);
// IVtUart Read reports this length (0: the length it wrote) while writing only what it has, as a
// server that counts a whole reply longer than the caller's buffer does.
void SetVtUartReportedLength(int length);
// The methods the server's objects were called through, in the order of the calls, from the last
// StartVtCallRecord on: what a client asked of the server (injected failures and refused values
// included).
struct VtCall {
    GUID iid;
    int slot;
};
void StartVtCallRecord();
std::vector<VtCall> VtCalls();
// The Wave line records IVtLineVolume passed on to the driver since the last reset, in order, with
// the driver's answer.
struct VtLineLevels {
    DWORD line, left, right, mute;
    HRESULT result;
};
std::vector<VtLineLevels> VtWaveLineRecords();
// Clears every failure, absence and record, takes the auxiliary power connector away and plugs
// the HDMI sink back in.
void ResetVtDevice();
// Server and device-instance objects alive: what a client that released everything leaves is 0.
int VtDeviceObjects();

// The board's ASIO driver for 32-bit programs, and others beside it: COM classes listed in the
// 32-bit view of the machine's ASIO driver list under their names. Init creates the per-user
// "Params" key of the class id with "BitDepthSupport" (kept when already there); the control-panel
// call shows a window titled OutsideAsioPanelTitle(name) and returns. Each object's creation,
// init, control-panel call and final release are recorded as "<name>: create" (init,
// controlPanel, release).
const char kBoardAsioName[] = "Brenta Audio ASIO";
CLSID BoardAsioClsid(int boardTypeCode);
void InstallBoardAsioDriver(int boardTypeCode, const std::string &listName = kBoardAsioName);
void InstallOutsideAsioDriver(const std::string &listName, REFCLSID clsid);
std::string OutsideAsioPanelTitle(const std::string &listName);
void SetOutsideAsioInitFails(bool fails);
std::vector<std::string> OutsideAsioEvents();
// Forgets the record and the init failure (the registry goes with the machine).
void ResetOutsideAsioDrivers();

// Copies the endpoint DLL "KessoVmix.dll" into the machine's System32, where LoadLibrary finds it.
void InstallKessoVmix();
// ...or into a folder of the machine, given by its Windows name (a program's own folder).
void InstallKessoVmix(const std::u16string &folder);

// Copies the Sonic Focus effect library "SFFXComm.dll" into a folder of the machine, given by its
// Windows name. Loaded, it keeps its power, preset and deep-bass state and records its calls; its
// exports sffxStandInCalls, sffxStandInSetState and sffxStandInGetState let tests read and set them.
void InstallSffxComm(const std::u16string &folder);

// ---- The video-enhancement agent "LumarHD.exe" ----------------------------------------------------
// A program of the machine with one top-level window (class "LumarHD"), speaking the link message
// "WM_LUMAR_ZOVOVOVUDA" and 268-byte WM_COPYDATA records {Parameter, Behavior, Value, String[256]}.
// It answers a CONNECT_ON (lParam 0) of a window it is not connected with by its own CONNECT_ON to
// that window, forgets the panel on CONNECT_OFF, keeps every record it was sent, and answers a
// request (even Behavior) with the next code from its own state, always after the sender's call
// has returned. Silent, it answers nothing at all.
struct LumarRecord {
    int parameter = 0;
    int behavior = 0;
    int value = 0;
    std::string text;
    bool operator==(const LumarRecord &o) const {
        return parameter == o.parameter && behavior == o.behavior && value == o.value && text == o.text;
    }
};
struct LumarAgentState {
    bool silent = false;
    std::string version = "LumarHD 2.4.0";
    std::string firmware = "F/W 3.1.7";
    int power = 1, demo = 0, display = 0;
    int enable[3] = {1, 0, 1};  // photo, video, game
    int mode[3] = {2, 3, 4};
    std::string custom_name[3][2] = {{"Warm photo", "Cold photo"}, {"Cinema", "Sports"}, {"Dark", "Bright"}};
    int hotkey[3] = {0, 0, 0};
    std::string hotkey_text[3];
    int custom[6][7] = {};  // per slot: base, then brightness .. sharpness at 2..6
};
// Registers the agent at its Windows path with a fresh state; the file exists afterwards.
void InstallLumarAgent(const std::string &windows_path, const LumarAgentState &state = LumarAgentState());
// The agent's state now (its answers) and changes to it.
LumarAgentState LumarAgent();
void SetLumarAgentSilent(bool silent);
// Every record and link message the agent received, in order; starts counted since install.
std::vector<LumarRecord> LumarReceived();
void ClearLumarReceived();
int LumarStarts();
// The agent's window while one of its processes runs (the last started), else null.
HWND LumarAgentWindow();
// The agent records it sent, in order (link messages not included).
std::vector<LumarRecord> LumarSent();
// The outside hook monitor "Harnok" as a program of the machine in the Windows "system" folder
// (HarnokPath); each start is recorded (earlier records are forgotten by InstallHarnok).
struct HarnokStart {
    DWORD process_id;
    std::string command_line;  // GetCommandLine, the program's name included
    std::string arguments;     // what its entry was given after the name
};
std::string HarnokPath();
void InstallHarnok();
std::vector<HarnokStart> HarnokStarts();

// ---- The media programs of the control panel's launchers ------------------------------------------
// Each is a 32-bit program of the machine at the given Windows path, with the registry entry its
// installer writes (in the given registry view): PowerDVD and PowerDVD8 ("InstallPath" = the
// folder), SONAR LE ("InstallDirectory" = the folder), Ableton Live (the ".als" open command:
// `registryValue`, or the quoted path followed by "%1" when empty), and the board maker's music
// application and its second edition ("InstallPath" = the folder). A start is recorded; the
// program ends at once.
enum class MediaProgram { kPowerDvd, kPowerDvd8, kSonarLe, kAbletonLive, kBrentaMusic, kBrentaMusic2 };
bool InstallMediaProgram(MediaProgram program, const std::string &path, const std::string &registryValue = "",
                         REGSAM view = 0);
struct MediaProgramStart {
    DWORD process_id;
    std::string command_line;  // as GetCommandLine gives it
    std::string arguments;     // after the program's name
    int show;
};
std::vector<MediaProgramStart> MediaProgramStarts();
void ResetMediaPrograms();

}  // namespace outside

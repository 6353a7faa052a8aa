// klevra-setting-probe: lists the "Settings" values the driver reads, by watching it read them. On
// every board the machine boots with the driver started (once as it comes, once with its optional
// devices switched on) and plays a moment of sound through the analog device; every name the
// driver's settings store is asked to read is kept, with its size, its type and the boards that
// read it. The output is the list klevra-play knows the driver's settings by.
//
// Usage: klevra-setting-probe <output file>
//
// The settings store's two entry points are wrapped at link time (the build passes
// -Wl,--wrap for each), so what is recorded is what the driver asked for, composed names
// ("MasterVolL", "RecordSel3R") included.
#include <ks.h>
#include <ksmedia.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "portcls/audio_stack.h"
#include "render_pin.h"
#include "settings_store.h"
#include "sim_session.h"

namespace {

struct Seen {
    unsigned bytes = 0;  // the largest read
    bool text = false;   // read as REG_SZ
    uint32_t boards = 0;
};

std::map<std::string, Seen> g_seen;
unsigned g_board = 0;

void Record(ULONG op, PCWSTR subKey, PCWSTR name, ULONG type, ULONG size) {
    // Values of a sub key are not what --set writes; only "Settings" itself is listed.
    if (op != kSettingsRead || subKey != NULL || name == NULL) return;
    std::string ascii;
    for (PCWSTR c = name; *c != 0; ++c) ascii += char(*c);
    Seen &seen = g_seen[ascii];
    if (size > seen.bytes) seen.bytes = size;
    seen.text = seen.text || type == REG_SZ;
    seen.boards |= 1u << g_board;
}

}  // namespace

extern "C" {
NTSTATUS __real__Z19AccessSettingsValueP14_DEVICE_OBJECTjPKwS2_jPvj(PDEVICE_OBJECT, ULONG, PCWSTR, PCWSTR, ULONG,
                                                                     PVOID, ULONG);
NTSTATUS __real__Z20AccessSettingsBinaryP14_DEVICE_OBJECTjPvjPKw(PDEVICE_OBJECT, ULONG, PVOID, ULONG, PCWSTR);

NTSTATUS __wrap__Z19AccessSettingsValueP14_DEVICE_OBJECTjPKwS2_jPvj(PDEVICE_OBJECT device, ULONG op, PCWSTR subKey,
                                                                     PCWSTR name, ULONG type, PVOID data,
                                                                     ULONG size) {
    Record(op, subKey, name, type, size);
    return __real__Z19AccessSettingsValueP14_DEVICE_OBJECTjPKwS2_jPvj(device, op, subKey, name, type, data, size);
}

NTSTATUS __wrap__Z20AccessSettingsBinaryP14_DEVICE_OBJECTjPvjPKw(PDEVICE_OBJECT device, ULONG op, PVOID data,
                                                                  ULONG size, PCWSTR name) {
    Record(op, NULL, name, REG_BINARY, size);
    return __real__Z20AccessSettingsBinaryP14_DEVICE_OBJECTjPvjPKw(device, op, data, size, name);
}
}

namespace {

// The optional devices and switches that make the driver read more.
const std::vector<std::pair<std::u16string, uint32_t>> kEverythingOn = {
    {u"ConvMiniport", 1}, {u"WaveInMiniport", 1}, {u"EnableMpuPort", 1}, {u"HDMIMode", 1},
};

// Boots the board with the presets, plays 100 ms of a 48 kHz stereo tone through the analog
// device, and takes it all down. False with the reason when a step fails.
bool BootAndPlay(const std::string &board, const std::vector<std::pair<std::u16string, uint32_t>> &presets,
                 std::string *error) {
    klevra::sim::SessionOptions options;
    options.board = board;
    options.settings = presets;
    std::unique_ptr<klevra::sim::SimSession> session = klevra::sim::SimSession::Start(options, error);
    if (!session) return false;
    std::unique_ptr<pcsim::KsFilter> filter;
    if (!NT_SUCCESS(pcsim::KsFilter::Open(session->Fdo(), u"AA_Wave", &filter))) {
        *error = "the analog wave filter does not open";
        return false;
    }
    ULONG pinId = 0;
    if (!klevra::sim::FindPcmRenderPin(filter->Descriptor(), &pinId)) {
        *error = "the analog wave filter has no PCM render pin";
        return false;
    }
    KSDATAFORMAT_WAVEFORMATEX format = {};
    format.DataFormat.FormatSize = sizeof(format);
    format.DataFormat.SampleSize = 4;
    format.DataFormat.MajorFormat = KSDATAFORMAT_TYPE_AUDIO;
    format.DataFormat.SubFormat = KSDATAFORMAT_SUBTYPE_PCM;
    format.DataFormat.Specifier = KSDATAFORMAT_SPECIFIER_WAVEFORMATEX;
    format.WaveFormatEx = {WAVE_FORMAT_PCM, 2, 48000, 192000, 4, 16, 0};
    std::unique_ptr<pcsim::KsPin> pin;
    if (!NT_SUCCESS(filter->OpenPin(pinId, &format.DataFormat, &pin))) {
        *error = "the analog render pin does not open";
        return false;
    }
    pin->SetRenderSource([](BYTE *data, ULONG bytes) -> ULONG {
        for (ULONG i = 0; i + 1 < bytes; i += 2) {
            data[i] = 0;
            data[i + 1] = BYTE(i & 0x40 ? 0x10 : 0xF0);
        }
        return bytes;
    });
    for (KSSTATE state : {KSSTATE_ACQUIRE, KSSTATE_PAUSE, KSSTATE_RUN}) {
        if (!NT_SUCCESS(pin->SetState(state))) {
            *error = "the render stream does not start";
            return false;
        }
    }
    session->Advance(100'000'000);
    pin->SetState(KSSTATE_PAUSE);
    pin->SetState(KSSTATE_STOP);
    return true;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::cerr << "usage: klevra-setting-probe <output file>\n";
        return 2;
    }
    const std::vector<std::string> boards = klevra::sim::BoardNames();
    if (boards.size() > 32) {
        std::cerr << "klevra-setting-probe: more boards than a 32-bit board mask holds\n";
        return 1;
    }
    for (g_board = 0; g_board < boards.size(); ++g_board) {
        for (const auto &presets : {std::vector<std::pair<std::u16string, uint32_t>>{}, kEverythingOn}) {
            std::string error;
            if (!BootAndPlay(boards[g_board], presets, &error)) {
                std::cerr << "klevra-setting-probe: board " << boards[g_board] << ": " << error << "\n";
                return 1;
            }
        }
    }
    std::ostringstream text;
    text << "// Made by klevra-setting-probe: {name, bytes read, read as text, boards that read it}.\n";
    for (const auto &[name, seen] : g_seen) {
        char boardsMask[16];
        std::snprintf(boardsMask, sizeof(boardsMask), "0x%08X", seen.boards);
        text << "{\"" << name << "\", " << seen.bytes << ", " << (seen.text ? "true" : "false") << ", " << boardsMask
             << "},\n";
    }
    // Written only when it changed, so that what includes it is not rebuilt for nothing.
    std::ifstream old(argv[1]);
    std::stringstream before;
    before << old.rdbuf();
    if (before.str() != text.str()) {
        std::ofstream out(argv[1], std::ios::trunc);
        out << text.str();
        if (!out) {
            std::cerr << "klevra-setting-probe: cannot write " << argv[1] << "\n";
            return 1;
        }
    }
    return 0;
}

// A machine with the card and an adapter driver whose "AA_Topology" filter has the shape of the
// card's analog topology: Wave and CD lines with volume and mute into a sum, a master volume and
// mute to the speakers; Microphone and CD into the record-source multiplexer, a recording volume
// to the capture pin; and the driver's control property set on the filter. Volume nodes declare
// control-change events. The driver side records what reaches it, so tests see what a client's
// call turned into.
#pragma once
#include <gtest/gtest.h>

#include <wdm.h>

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "machine/card/card.h"
#include "machine/machine_root.h"
#include "machine/scheduler.h"

namespace cardtopology {

// KS node ids of the filter.
enum : ULONG {
    kWaveVolume = 0,
    kWaveMute,
    kCdVolume,
    kSum,
    kMasterVolume,
    kMasterMute,
    kMicVolume,
    kRecordSource,
    kRecordVolume
};
// KS pin ids of the filter.
enum : ULONG { kPinWave = 0, kPinCd, kPinSpeakers, kPinMic, kPinCapture };
// Inputs of the record-source multiplexer.
enum : ULONG { kMuxMic = 1, kMuxCd = 2 };

struct ControlRequest {
    ULONG item;
    ULONG verb;
    std::vector<BYTE> value;  // as the request carried it
};

// What the driver side holds and saw.
struct DriverSide {
    std::map<std::pair<ULONG, LONG>, LONG> levels;  // (node, channel) -> level or mute
    std::vector<ControlRequest> requests;           // control-set requests, in order
    std::map<ULONG, std::vector<BYTE>> items;       // last value SET per plain item
    ULONG equalizer[11] = {};                       // bands 0-9, switch 10
    std::map<std::string, LONG> userValues;         // items 37/106
    std::map<ULONG, NTSTATUS> failItem;             // items answering this status
    ULONG recordSource = kMuxMic;                   // the multiplexer's input
    ULONG eqPending[2] = {};
    ULONG karaoke[5] = {};
    std::map<std::pair<ULONG, ULONG>, std::array<BYTE, 12>> wexal;  // (index, field) -> data
    BYTE wexalPending[20] = {};
    ULONG karaokePending[2] = {};
    std::string namedSelected;
    ULONG versionSelector = 0;
    bool signalOnSet = false;  // a set of a volume node is signalled as a control change too
};
DriverSide &Driver();
inline LONG Level(ULONG node, LONG channel) { return Driver().levels[{node, channel}]; }

class CardTopologyTest : public ::testing::Test {
protected:
    CardTopologyTest();
    ~CardTopologyTest() override;

    // Sets the events programs registered for (group, kind), as the driver does on a card event.
    void SignalDriverEvent(ULONG group, ULONG kind);
    // The card changes a level itself (a volume knob): the driver takes the value and signals the
    // node's control change through its port, at DISPATCH_LEVEL as from its interrupt's DPC.
    void DriverChangesLevel(ULONG node, LONG channel, LONG level);
    // The driver signals a change on a pin (a jack's plug) through its port, at DISPATCH_LEVEL;
    // only the microphone pin declares the event.
    void DriverSignalsPin(ULONG pin);
    // A 4-byte value of the driver's "Settings" key.
    void PresetSetting(const std::u16string &name, ULONG value);
    PDEVICE_OBJECT Fdo();

    machine::TemporaryDirectory dir_;
    std::unique_ptr<machine::MachineRoot> root_;
    std::optional<machine::ScopedMachineRoot> rootScope_;
    machine::Scheduler scheduler_;
    machine::ScopedScheduler schedulerScope_;
    std::unique_ptr<machine::card::Card> card_;
    PDEVICE_OBJECT pdo_ = nullptr;
    PDRIVER_OBJECT driver_ = nullptr;
};

}  // namespace cardtopology

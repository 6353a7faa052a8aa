// The whole driver started on the simulated card as Windows starts it: DriverEntry, AddDevice and
// the start request with the card's resources, every piece of the driver taking part (the
// adapter, the analog miniport with its effects filter, the AC'97 codecs and mixer controls...).
// A test chooses the board, the Windows release and "Settings" values before Boot, and may put
// stand-ins in place of the analog device's pieces (analog_stand_in.h); the fixture puts the driver's own back.
#pragma once
#include <gtest/gtest.h>

#include <portcls.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "analog_stand_in.h"
#include "control_item_request.h"
#include "device_extension.h"
#include "machine/card/card.h"
#include "machine/machine_root.h"
#include "machine/os_config.h"
#include "machine/registry_hive.h"
#include "machine/scheduler.h"
#include "periodic_timer.h"
#include "portcls/audio_stack.h"
#include "settings_store.h"
#include "sim_session.h"

namespace miniportstest {

class BootedCard : public ::testing::Test {
protected:
    BootedCard();
    ~BootedCard() override;

    // Plugs the card of a board (board table name; the default board when null) into the PCI bus.
    // Boot plugs the default board when the test did not.
    void Plug(const char *board = nullptr);
    // The Windows release the driver starts on (Windows 7 unless chosen).
    void Os(machine::OsVersion version) { os_.emplace(version); }
    // A 4-byte "Settings" value for the coming start.
    void Preset(const std::u16string &name, ULONG value);
    // Loads the driver and starts the device; the status of the start.
    NTSTATUS Boot();
    // Removes the device (PortCls lets the miniports go); the destructor does it otherwise.
    NTSTATUS Remove();
    // A device power change as the power manager sends it: IRP_MN_SET_POWER to the top of the
    // device's stack; the status the stack completed it with.
    NTSTATUS SetDevicePower(DEVICE_POWER_STATE state);

    PDEVICE_OBJECT Fdo();
    DeviceExtensionLayout *Record() { return GetDeviceExtensionLayout(Fdo()); }
    // The analog device's IMiniportInternal as the driver keeps it (no reference added).
    IMiniportInternal *Analog() { return Record()->MiniportInternal[kDeviceSlotAnalog]; }
    // One of the analog device's other interfaces, referenced.
    template <class Itf>
    Itf *AnalogAs(REFIID iid) {
        Itf *out = nullptr;
        EXPECT_EQ(Analog()->QueryInterface(iid, reinterpret_cast<PVOID *>(&out)), STATUS_SUCCESS);
        return out;
    }
    // Opens a registered filter through the audio stack ("AA_Topology", "AA_Wave").
    std::unique_ptr<pcsim::KsFilter> OpenFilter(const std::u16string &name);
    // Opens "AA_Topology" and then "AA_Wave" as a client does; both must open.
    void OpenAnalogFilters(std::unique_ptr<pcsim::KsFilter> *topology, std::unique_ptr<pcsim::KsFilter> *wave);
    // The first render (sink, data in) or capture (sink, data out) pin of a wave filter; ULONG(-1)
    // when it has none.
    static ULONG RenderPin(pcsim::KsFilter &filter) { return SinkPin(filter, KSPIN_DATAFLOW_IN); }
    static ULONG CapturePin(pcsim::KsFilter &filter) { return SinkPin(filter, KSPIN_DATAFLOW_OUT); }
    static ULONG SinkPin(pcsim::KsFilter &filter, KSPIN_DATAFLOW flow);
    // A capture pin's sink that appends each recorded 16-bit stereo frame to left and right.
    static std::function<void(const BYTE *, ULONG)> StereoSink(std::vector<int> *left, std::vector<int> *right);
    // The format a client asks a render pin for: 16-bit PCM of channels at rate.
    static KSDATAFORMAT_WAVEFORMATEX PcmFormat(USHORT channels, ULONG rate);
    // A client's change of the S/PDIF output mode (the private set's item) through "AA_Topology".
    void SetSpdifOutputMode(ULONG mode);
    // How many callbacks the periodic timer could still take: each one taken and given back.
    static size_t FreeSlots(PPERIODICTIMER timer);
    // What the card's multichannel playback engine played of one channel since the last
    // ClearCaptures, in 16-bit scale.
    std::vector<int> Played(unsigned channel);
    // The KS node id the analog topology gave a control id; ~0u (and a test failure) when none.
    ULONG KsNode(ULONG controlId);
    // A client's set of a node's value on every channel through the analog topology filter.
    void SetKsNode(pcsim::KsFilter &topology, ULONG item, ULONG controlId, LONG value);
    // A value of the converter device's "Conv" settings as the driver reads it (nullopt when absent).
    template <class T>
    std::optional<T> ConvValue(PCWSTR name) {
        T value = {};
        if (!NT_SUCCESS(AccessSettingsValue(Fdo(), kSettingsRead, L"Conv", name, REG_BINARY, &value, sizeof(value))))
            return std::nullopt;
        return value;
    }
    // A "Settings" value as stored (nullopt when absent).
    std::optional<machine::RegistryHive::Value> Setting(const std::u16string &name);

    // The machine and the driver on it (the main job's session), started in steps.
    std::unique_ptr<klevra::sim::SimSession> session_;
    machine::Scheduler &scheduler_;
    std::optional<machine::ScopedOs> os_;
    machine::card::Card *card_ = nullptr;
    // The analog device's seam table as the driver has it; restored after the test.
    AnalogPieces savedAnalog_;
};

}  // namespace miniportstest

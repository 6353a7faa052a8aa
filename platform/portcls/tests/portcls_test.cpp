// Ports, registration, property dispatch and the audio stack, driven with the toy miniport pair.
#include "portcls/audio_stack.h"
#include "toy_adapter.h"
#include "toy_miniports.h"

#include "km/control.h"
#include "machine/bus.h"
#include "machine/device_interfaces.h"
#include "machine/scheduler.h"

#include <gtest/gtest.h>

#include <cstring>

using machine::kMillisecond;

DEFINE_GUID(kUnknownSet, 0x12345678, 0x1111, 0x2222, 0x33, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x66);

namespace {

using PortClsTest = toy::AdapterTest;

TEST_F(PortClsTest, PairRegistersAndItsPhysicalConnectionsAreRecorded) {
    auto subdevices = pcsim::ListSubdevices(Device());
    ASSERT_EQ(subdevices.size(), 2u);
    EXPECT_EQ(subdevices[0].name, u"Topology");
    EXPECT_EQ(subdevices[0].kind, pcsim::SubdeviceKind::Topology);
    EXPECT_EQ(subdevices[1].name, u"Wave");
    EXPECT_EQ(subdevices[1].kind, pcsim::SubdeviceKind::WaveCyclic);

    auto connections = pcsim::ListPhysicalConnections(Device());
    ASSERT_EQ(connections.size(), 2u);
    EXPECT_EQ(connections[0].fromSubdevice, u"Wave");
    EXPECT_EQ(connections[0].fromPin, toy::kWavePinBridgeOut);
    EXPECT_EQ(connections[0].toSubdevice, u"Topology");
    EXPECT_EQ(connections[0].toPin, toy::kTopoPinFromWave);
    EXPECT_EQ(connections[1].fromSubdevice, u"Topology");
    EXPECT_EQ(connections[1].toPin, toy::kWavePinBridgeIn);

    // Refusals leave the records as they were.
    PUNKNOWN wave = subdevices[1].port, topo = subdevices[0].port;
    EXPECT_EQ(PcRegisterPhysicalConnection(Device(), wave, 4, topo, 0), STATUS_INVALID_PARAMETER);  // no pin 4
    EXPECT_EQ(PcRegisterPhysicalConnection(Device(), wave, 1, toy::g_topologyMiniport, 0), STATUS_INVALID_PARAMETER);
    EXPECT_EQ(PcRegisterSubdevice(Device(), const_cast<PWSTR>(L"Wave"), topo), STATUS_OBJECT_NAME_COLLISION);
    PPORT fresh = nullptr;
    ASSERT_EQ(PcNewPort(&fresh, CLSID_PortTopology), STATUS_SUCCESS);
    EXPECT_EQ(PcRegisterSubdevice(Device(), const_cast<PWSTR>(L"Fresh"), fresh), STATUS_INVALID_DEVICE_REQUEST);
    fresh->Release();
    EXPECT_EQ(PcNewPort(&fresh, IID_IDmaChannel), STATUS_NOT_SUPPORTED);
    EXPECT_EQ(fresh, nullptr);
    EXPECT_EQ(pcsim::ListSubdevices(Device()).size(), 2u);
    EXPECT_EQ(pcsim::ListPhysicalConnections(Device()).size(), 2u);
}

// A subdevice is registered with the interfaces clients find it by, or not at all: when the I/O
// manager has no memory for an interface of one of its categories, the registration fails and
// leaves neither the subdevice nor an enabled interface behind.
TEST_F(PortClsTest, ASubdeviceWhoseInterfaceCannotBeRegisteredIsNotRegistered) {
    auto paths = [](const GUID &category) {
        machine::GuidBytes bytes;
        std::memcpy(bytes.data(), &category, 16);
        size_t extra = 0;
        for (const std::u16string &path : machine::DeviceInterfaceList::Current().Enumerate(bytes))
            extra += path.size() > 6 && path.compare(path.size() - 6, 6, u"\\Extra") == 0;
        return extra;
    };
    // A port with its miniport, as a driver makes one before registering it.
    auto newPort = [this](PPORT *port) {
        PUNKNOWN miniport = nullptr;
        ASSERT_EQ(PcNewPort(port, CLSID_PortTopology), STATUS_SUCCESS);
        ASSERT_EQ(toy::NewTopology(&miniport), STATUS_SUCCESS);
        ASSERT_EQ((*port)->Init(Device(), nullptr, miniport, nullptr, nullptr), STATUS_SUCCESS);
        miniport->Release();
    };
    // The first allocation is the audio category's link, the second the topology category's.
    for (uint64_t n : {1u, 2u}) {
        SCOPED_TRACE(n);
        PPORT topo = nullptr;
        ASSERT_NO_FATAL_FAILURE(newPort(&topo));
        const size_t before = pcsim::LiveObjects();
        km::pool::FailNthAllocation(n);
        EXPECT_EQ(PcRegisterSubdevice(Device(), const_cast<PWSTR>(L"Extra"), topo), STATUS_INSUFFICIENT_RESOURCES);
        km::pool::ClearFaults();
        EXPECT_EQ(pcsim::ListSubdevices(Device()).size(), 2u);
        EXPECT_EQ(paths(KSCATEGORY_AUDIO), 0u);
        EXPECT_EQ(paths(KSCATEGORY_TOPOLOGY), 0u);
        topo->Release();
        EXPECT_LT(pcsim::LiveObjects(), before) << "the port and its miniport go with the driver's reference";
    }
    PPORT topo = nullptr;
    ASSERT_NO_FATAL_FAILURE(newPort(&topo));
    ASSERT_EQ(PcRegisterSubdevice(Device(), const_cast<PWSTR>(L"Extra"), topo), STATUS_SUCCESS);
    EXPECT_EQ(pcsim::ListSubdevices(Device()).size(), 3u);
    EXPECT_EQ(paths(KSCATEGORY_AUDIO), 1u);
    EXPECT_EQ(paths(KSCATEGORY_TOPOLOGY), 1u);
    topo->Release();
}

TEST_F(PortClsTest, NodePropertyReachesItsHandlerWithTheRequestFilledIn) {
    ASSERT_EQ(pcsim::KsFilter::Open(Device(), u"Topology", &filter_), STATUS_SUCCESS);
    LONG channel[2] = {1, 0};
    LONG value = 0;
    ULONG size = sizeof value;
    ASSERT_EQ(filter_->NodeProperty(KSPROPSETID_Audio, KSPROPERTY_AUDIO_VOLUMELEVEL, KSPROPERTY_TYPE_GET, 0, channel,
                                    sizeof channel, &value, &size),
              STATUS_SUCCESS);
    EXPECT_EQ(value, 0x1235);
    EXPECT_EQ(size, sizeof(LONG));
    const toy::SeenRequest &r = toy::g_seen;
    EXPECT_EQ(r.calls, 1);
    EXPECT_EQ(r.majorTarget, toy::g_topologyMiniport);  // the miniport's IMiniportTopology
    EXPECT_EQ(r.minorTarget, nullptr);
    EXPECT_EQ(r.node, 0u);
    EXPECT_EQ(r.item, &toy::kVolumeItems[0]);
    EXPECT_EQ(r.verb, ULONG(KSPROPERTY_TYPE_GET));  // without the topology bit
    EXPECT_EQ(r.instanceSize, sizeof channel);
    EXPECT_EQ(r.channel, 1);
    EXPECT_EQ(r.valueSize, sizeof(LONG));
    EXPECT_EQ(r.value, &value);
    EXPECT_EQ(r.irp, nullptr);

    struct Refusal {
        const GUID *set;
        ULONG id;
        ULONG verb;
        ULONG node;
        NTSTATUS expected;
    } refusals[] = {
        {&kUnknownSet, KSPROPERTY_AUDIO_VOLUMELEVEL, KSPROPERTY_TYPE_GET, 0, STATUS_PROPSET_NOT_FOUND},
        {&KSPROPSETID_Audio, KSPROPERTY_AUDIO_AGC, KSPROPERTY_TYPE_GET, 0, STATUS_NOT_FOUND},
        {&KSPROPSETID_Audio, KSPROPERTY_AUDIO_MUTE, KSPROPERTY_TYPE_SET, 1, STATUS_INVALID_DEVICE_REQUEST},
        {&KSPROPSETID_Audio, KSPROPERTY_AUDIO_VOLUMELEVEL, KSPROPERTY_TYPE_GET, 2, STATUS_INVALID_PARAMETER},
        {&KSPROPSETID_Audio, KSPROPERTY_AUDIO_VOLUMELEVEL, 0x40, 0, STATUS_INVALID_DEVICE_REQUEST},
    };
    for (const Refusal &f : refusals) {
        size = sizeof value;
        EXPECT_EQ(filter_->NodeProperty(*f.set, f.id, f.verb, f.node, channel, sizeof channel, &value, &size),
                  f.expected)
            << "id " << f.id << " verb " << f.verb << " node " << f.node;
    }
    EXPECT_EQ(r.calls, 1) << "a refused request reached a handler";

    // Basic support of an item that does not handle it: the port answers with the declared access.
    ULONG access = 0;
    size = sizeof access;
    EXPECT_EQ(filter_->NodeProperty(KSPROPSETID_Audio, KSPROPERTY_AUDIO_MUTE, KSPROPERTY_TYPE_BASICSUPPORT, 1,
                                    channel, sizeof channel, &access, &size),
              STATUS_SUCCESS);
    EXPECT_EQ(access, ULONG(KSPROPERTY_SUPPORT_GET));
    EXPECT_EQ(r.calls, 1);
}

TEST_F(PortClsTest, PinInstancePropertyCarriesTheStreamAndStatesFollowWindowsOrder) {
    OpenWavePin(toy::kWavePinRender, 48000);
    KSPROPERTY rate = {{{KSPROPSETID_Audio, KSPROPERTY_AUDIO_SAMPLING_RATE, KSPROPERTY_TYPE_GET}}};
    LONG value = 0;
    ULONG size = sizeof value;
    ASSERT_EQ(pin_->Property(&rate, sizeof rate, &value, &size), STATUS_SUCCESS);
    EXPECT_EQ(toy::g_seen.minorTarget, pin_->Stream());
    EXPECT_EQ(toy::g_seen.node, ULONG(PCFILTER_NODE));
    EXPECT_NE(toy::g_seen.majorTarget, nullptr);
    // A node request sent to the pin instance reaches the node's table with the stream as well.
    KSNODEPROPERTY_AUDIO_CHANNEL volume = {{{{{KSPROPSETID_Audio, KSPROPERTY_AUDIO_VOLUMELEVEL,
                                              KSPROPERTY_TYPE_GET | KSPROPERTY_TYPE_TOPOLOGY}}}, 0, 0}, 1, 0};
    size = sizeof value;
    ASSERT_EQ(pin_->Property(&volume, sizeof volume, &value, &size), STATUS_SUCCESS);
    EXPECT_EQ(toy::g_seen.minorTarget, pin_->Stream());
    EXPECT_EQ(toy::g_seen.node, 0u);
    EXPECT_EQ(toy::g_seen.channel, 1);
    EXPECT_EQ(toy::g_seen.calls, 2);
    // The same request on the filter finds no filter-level table.
    size = sizeof value;
    EXPECT_EQ(filter_->Property(&rate, sizeof rate, &value, &size), STATUS_PROPSET_NOT_FOUND);

    // RUN from STOP and back, once directly and once through the connection-state property.
    toy::StreamRecord *rec = toy::RecordOf(pin_->Stream());
    ASSERT_EQ(pin_->SetState(KSSTATE_RUN), STATUS_SUCCESS);
    ASSERT_EQ(pin_->SetState(KSSTATE_STOP), STATUS_SUCCESS);
    KSPROPERTY state = {{{KSPROPSETID_Connection, KSPROPERTY_CONNECTION_STATE, KSPROPERTY_TYPE_SET}}};
    ULONG run = KSSTATE_RUN, stop = KSSTATE_STOP;
    size = sizeof run;
    ASSERT_EQ(pin_->Property(&state, sizeof state, &run, &size), STATUS_SUCCESS);
    state.Flags = KSPROPERTY_TYPE_GET;
    ULONG current = 0;
    size = sizeof current;
    ASSERT_EQ(pin_->Property(&state, sizeof state, &current, &size), STATUS_SUCCESS);
    EXPECT_EQ(current, ULONG(KSSTATE_RUN));
    state.Flags = KSPROPERTY_TYPE_SET;
    size = sizeof stop;
    ASSERT_EQ(pin_->Property(&state, sizeof state, &stop, &size), STATUS_SUCCESS);
    const std::vector<KSSTATE> once = {KSSTATE_ACQUIRE, KSSTATE_PAUSE, KSSTATE_RUN,
                                       KSSTATE_PAUSE,   KSSTATE_ACQUIRE, KSSTATE_STOP};
    std::vector<KSSTATE> twice = once;
    twice.insert(twice.end(), once.begin(), once.end());
    EXPECT_EQ(rec->states, twice);
}

TEST_F(PortClsTest, RenderRampReachesTheDmaBufferInOrderAcrossWraps) {
    OpenWavePin(toy::kWavePinRender, 48000);
    EXPECT_EQ(pin_->FramingSize(), 48u * 10 * 4);  // 10 ms of 48 kHz stereo 16-bit
    // Half a second of a 16-bit ramp: twenty trips round the 4800-byte buffer.
    std::vector<BYTE> ramp(96000);
    for (size_t i = 0; i < ramp.size() / 2; ++i) {
        uint16_t w = static_cast<uint16_t>(i);
        std::memcpy(&ramp[2 * i], &w, 2);
    }
    size_t offered = 0;
    pin_->SetRenderSource([&](BYTE *data, ULONG bytes) {
        ULONG n = static_cast<ULONG>(std::min<size_t>(bytes, ramp.size() - offered));
        std::memcpy(data, ramp.data() + offered, n);
        offered += n;
        return n;
    });
    pin_->StartClock(5 * kMillisecond);
    ASSERT_EQ(pin_->SetState(KSSTATE_RUN), STATUS_SUCCESS);
    machine::Scheduler::Current().Advance(700 * kMillisecond);
    pin_->StopClock();
    // The last service, at 700 ms, saw 700 x 192 bytes played: 7 000 000 x 100 ns.
    EXPECT_EQ(pin_->BytesMoved(), 700u * 192);
    EXPECT_EQ(pin_->PhysicalTime(), 7000000);
    ASSERT_EQ(pin_->SetState(KSSTATE_STOP), STATUS_SUCCESS);

    const std::vector<BYTE> &played = toy::RecordOf(pin_->Stream())->played;
    ASSERT_GE(played.size(), ramp.size() + 4800);
    EXPECT_TRUE(std::equal(ramp.begin(), ramp.end(), played.begin())) << "the ramp arrived out of order";
    EXPECT_TRUE(std::all_of(played.begin() + ramp.size(), played.end(), [](BYTE b) { return b == 0; }))
        << "after the client's data the buffer plays silence";
    EXPECT_EQ(pin_->Underruns(), 0u);
    EXPECT_EQ(pin_->BytesMoved(), 0u);  // STOP rewinds the positions
}

TEST_F(PortClsTest, CapturePinDeliversWhatTheStreamWroteThroughNotify) {
    OpenWavePin(toy::kWavePinCapture, 48000);
    toy::StreamRecord *rec = toy::RecordOf(pin_->Stream());
    rec->interruptEveryPeriod = true;  // the stream calls the port's Notify every 5 ms
    std::vector<BYTE> got;
    pin_->SetCaptureSink([&](const BYTE *data, ULONG bytes) { got.insert(got.end(), data, data + bytes); });
    ASSERT_EQ(pin_->SetState(KSSTATE_RUN), STATUS_SUCCESS);
    machine::Scheduler::Current().Advance(300 * kMillisecond);
    ASSERT_EQ(pin_->SetState(KSSTATE_STOP), STATUS_SUCCESS);

    // 300 ms at 48 kHz is 57600 bytes; what came out is all of it up to the last Notify.
    EXPECT_EQ(rec->capturedBytes, 57600u);
    ASSERT_GE(got.size(), 57600u - 5 * 192);
    ASSERT_EQ(got.size() % 2, 0u);
    for (size_t i = 0; i < got.size() / 2; ++i) {
        uint16_t w;
        std::memcpy(&w, &got[2 * i], 2);
        ASSERT_EQ(w, static_cast<uint16_t>(i)) << "word " << i;
    }
}

TEST_F(PortClsTest, RemovalWithAPinStillOpenReleasesEveryObject) {
    OpenWavePin(toy::kWavePinRender, 44100);
    ASSERT_EQ(pin_->SetState(KSSTATE_RUN), STATUS_SUCCESS);
    machine::Scheduler::Current().Advance(20 * kMillisecond);
    PDEVICE_OBJECT device = Device();
    ASSERT_EQ(Remove(), STATUS_SUCCESS);
    EXPECT_TRUE(pcsim::ListSubdevices(device).empty());
    // The stream went with its miniport; the client's handle stays until it closes it.
    EXPECT_EQ(pin_->Stream(), nullptr);
    EXPECT_EQ(pin_->SetState(KSSTATE_RUN), STATUS_DEVICE_REMOVED);
    EXPECT_EQ(toy::g_live, 0);
    // TearDown closes the pin and the filter and checks that nothing is left.
}

TEST_F(PortClsTest, SecondInstanceBeyondThePinsLimitIsRefused) {
    OpenWavePin(toy::kWavePinCapture, 48000);  // the capture pin allows one instance
    KSDATAFORMAT_WAVEFORMATEX f{};
    f.DataFormat.FormatSize = sizeof f;
    f.WaveFormatEx = {WAVE_FORMAT_PCM, 2, 48000, 192000, 4, 16, 0};
    std::unique_ptr<pcsim::KsPin> second;
    EXPECT_EQ(filter_->OpenPin(toy::kWavePinCapture, &f.DataFormat, &second), STATUS_DEVICE_BUSY);
    EXPECT_EQ(filter_->OpenPin(toy::kWavePinBridgeOut, &f.DataFormat, &second), STATUS_INVALID_DEVICE_REQUEST);
    EXPECT_EQ(filter_->OpenPin(9, &f.DataFormat, &second), STATUS_INVALID_PARAMETER);
    // Once closed, the instance is free again.
    pin_.reset();
    EXPECT_EQ(filter_->OpenPin(toy::kWavePinCapture, &f.DataFormat, &second), STATUS_SUCCESS);
}

}  // namespace

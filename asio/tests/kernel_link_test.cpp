// The driver against a stand-in card whose kernel side the test sets up: which device init picks,
// what it makes of the streams' records, which rings it accepts, and how the worker follows the
// ring positions event by event.
#include <windows.h>
#include <ks.h>
#include <wdm.h>

#include <cstring>
#include <memory>
#include <vector>

#include <mmreg.h>

#include "asio_stream_types.h"
#include "km/io/pnp_loader.h"
#include "machine/pci.h"
#include "pelvox_fixture.h"

namespace pelvoxtest {
namespace {

// {F048A425-D1F0-4E1B-AADE-22C4374918F0}: the card's control set, which the KESSO variant asks.
const GUID kControlSet = {0xF048A425, 0xD1F0, 0x4E1B, {0xAA, 0xDE, 0x22, 0xC4, 0x37, 0x49, 0x18, 0xF0}};
const ULONG kAsioStreamIoctl = 0x222084;

class StandInFunction : public machine::PciFunction {
public:
    uint32_t ConfigRead(uint32_t, int) override { return 0xFFFFFFFF; }
    void ConfigWrite(uint32_t, int, uint32_t) override {}
    std::vector<std::string> HardwareIds() override { return {"PCI\\VEN_1AF4&DEV_0101&SUBSYS_00011AF4&REV_01"}; }
    std::string InstanceId() override { return "4&5A5A5A5A&0&0010"; }
    uint32_t IoBase() override { return 0xD000; }
    uint32_t IoLength() override { return 64; }
    uint32_t InterruptVector() override { return 18; }
};

// What the stand-in answers and what it saw.
struct StandIn {
    bool identifies = true;  // answers item 1 of the control set
    struct Stream {
        AsioStreamCaps caps;
        WORD acceptedBits[3];  // widths the format test accepts
        uint32_t dataSize;     // what the ring header says
        uint32_t mappedLength;
        std::vector<uint8_t> memory;  // header, data and a guard
        PCMWAVEFORMAT format;         // as set
    } stream[2];
    std::vector<HANDLE> updateEvents;  // registered for kind 10
    int registrations = 0, removals = 0;

    StandIn() {
        for (int i = 0; i < 2; ++i) {
            stream[i].caps = AsioStreamCaps{i, 0, 48000, 44100, 2, 2, 32, 16};
            stream[i].acceptedBits[0] = 16;
            stream[i].acceptedBits[1] = 32;
            stream[i].acceptedBits[2] = 0;
            SetRing(i, 64, 72);
        }
    }
    void SetRing(int i, uint32_t dataSize, uint32_t mapped) {
        stream[i].dataSize = dataSize;
        stream[i].mappedLength = mapped;
        stream[i].memory.assign(size_t(mapped) + 64, 0xEE);
    }
    uint8_t *Data(int i) { return stream[i].memory.data() + 8; }
    void SetPosition(int i, uint32_t position) { std::memcpy(stream[i].memory.data() + 4, &position, 4); }
};
StandIn *g_standIn = nullptr;

struct StandInExtension {
    PDEVICE_OBJECT lower;
    UNICODE_STRING link;
};

NTSTATUS Complete(PIRP irp, NTSTATUS status, ULONG_PTR information = 0) {
    irp->IoStatus.Status = status;
    irp->IoStatus.Information = information;
    IoCompleteRequest(irp, IO_NO_INCREMENT);
    return status;
}

NTSTATUS StandInFile(PDEVICE_OBJECT, PIRP irp) { return Complete(irp, STATUS_SUCCESS); }

NTSTATUS Property(PIRP irp) {
    auto &p = IoGetCurrentIrpStackLocation(irp)->Parameters.DeviceIoControl;
    KSPROPERTY property;
    if (p.InputBufferLength < sizeof property || !g_standIn->identifies) return Complete(irp, STATUS_NOT_FOUND);
    std::memcpy(&property, p.Type3InputBuffer, sizeof property);
    if (!IsEqualGUID(property.Set, kControlSet)) return Complete(irp, STATUS_NOT_FOUND);
    if (property.Id == 1 && property.Flags == KSPROPERTY_TYPE_GET && p.OutputBufferLength >= 12) {
        std::memset(irp->UserBuffer, 0, 12);
        return Complete(irp, STATUS_SUCCESS, 12);
    }
    if (property.Id == 109 && property.Flags == KSPROPERTY_TYPE_SET && p.OutputBufferLength >= 24) {
        DriverEventSlot slot;
        std::memcpy(&slot, irp->UserBuffer, sizeof slot);
        slot.registered ? ++g_standIn->registrations : ++g_standIn->removals;
        if (slot.registered && slot.kind == 10 && slot.group == 1)
            g_standIn->updateEvents.push_back(HANDLE(uintptr_t(slot.event)));
        return Complete(irp, STATUS_SUCCESS);
    }
    return Complete(irp, STATUS_NOT_FOUND);
}

NTSTATUS AsioStream(PIRP irp) {
    auto &p = IoGetCurrentIrpStackLocation(irp)->Parameters.DeviceIoControl;
    auto *buffer = static_cast<uint8_t *>(irp->AssociatedIrp.SystemBuffer);
    AsioStreamHeader header;
    std::memcpy(&header, buffer, sizeof header);
    uint8_t *payload = buffer + sizeof header;
    const ULONG length = p.InputBufferLength;
    switch (header.command) {
    case kAsioCmdQuery: {
        AsioStreamCaps asked;
        std::memcpy(&asked, payload, sizeof asked);
        const int i = asked.direction == 1 ? 1 : 0;
        if (g_standIn->stream[i].caps.channels == 0) return Complete(irp, STATUS_NO_SUCH_DEVICE);
        header.streamId = i;
        std::memcpy(buffer, &header, sizeof header);
        std::memcpy(payload, &g_standIn->stream[i].caps, sizeof(AsioStreamCaps));
        return Complete(irp, STATUS_SUCCESS, length);
    }
    case kAsioCmdFormat: {
        StandIn::Stream &s = g_standIn->stream[header.streamId & 1];
        PCMWAVEFORMAT format;
        std::memcpy(&format, payload, sizeof format);
        if (header.op == kAsioOpSet) {
            s.format = format;
            return Complete(irp, STATUS_SUCCESS, length);
        }
        for (WORD bits : s.acceptedBits)
            if (bits && bits == format.wBitsPerSample && format.wf.nSamplesPerSec >= s.caps.lowestRate &&
                format.wf.nSamplesPerSec <= s.caps.highestRate)
                return Complete(irp, STATUS_SUCCESS, length);
        return Complete(irp, STATUS_NOT_SUPPORTED);
    }
    case kAsioCmdRing: {
        StandIn::Stream &s = g_standIn->stream[header.streamId & 1];
        if (header.op != kAsioOpGet) return Complete(irp, STATUS_SUCCESS, length);
        std::memcpy(s.memory.data(), &s.dataSize, 4);
        AsioRingInfo info{s.mappedLength, 0, uint64_t(uintptr_t(s.memory.data()))};
        std::memcpy(payload, &info, sizeof info);
        return Complete(irp, STATUS_SUCCESS, length);
    }
    case kAsioCmdClose:
    case kAsioCmdRunState: return Complete(irp, STATUS_SUCCESS, length);
    default: return Complete(irp, STATUS_INVALID_DEVICE_REQUEST);
    }
}

NTSTATUS StandInControl(PDEVICE_OBJECT, PIRP irp) {
    switch (IoGetCurrentIrpStackLocation(irp)->Parameters.DeviceIoControl.IoControlCode) {
    case IOCTL_KS_PROPERTY: return Property(irp);
    case kAsioStreamIoctl: return AsioStream(irp);
    default: return Complete(irp, STATUS_INVALID_DEVICE_REQUEST);
    }
}

NTSTATUS StandInPnp(PDEVICE_OBJECT device, PIRP irp) {
    auto *ext = static_cast<StandInExtension *>(device->DeviceExtension);
    switch (IoGetCurrentIrpStackLocation(irp)->MinorFunction) {
    case IRP_MN_START_DEVICE:
        IoSetDeviceInterfaceState(&ext->link, TRUE);
        return Complete(irp, STATUS_SUCCESS);
    case IRP_MN_REMOVE_DEVICE: {
        IoSetDeviceInterfaceState(&ext->link, FALSE);
        RtlFreeUnicodeString(&ext->link);
        IoSkipCurrentIrpStackLocation(irp);
        NTSTATUS status = IoCallDriver(ext->lower, irp);
        IoDetachDevice(ext->lower);
        IoDeleteDevice(device);
        return status;
    }
    default:
        IoSkipCurrentIrpStackLocation(irp);
        return IoCallDriver(ext->lower, irp);
    }
}

NTSTATUS StandInAddDevice(PDRIVER_OBJECT driver, PDEVICE_OBJECT pdo) {
    PDEVICE_OBJECT fdo;
    NTSTATUS status = IoCreateDevice(driver, sizeof(StandInExtension), nullptr, FILE_DEVICE_UNKNOWN, 0, FALSE, &fdo);
    if (!NT_SUCCESS(status)) return status;
    auto *ext = static_cast<StandInExtension *>(fdo->DeviceExtension);
    ext->lower = IoAttachDeviceToDeviceStack(fdo, pdo);
    UNICODE_STRING reference;
    RtlInitUnicodeString(&reference, L"Topology");
    status = IoRegisterDeviceInterface(pdo, &KSCATEGORY_TOPOLOGY, &reference, &ext->link);
    fdo->Flags &= ~DO_DEVICE_INITIALIZING;
    return status;
}

NTSTATUS StandInEntry(PDRIVER_OBJECT driver, PUNICODE_STRING) {
    driver->MajorFunction[IRP_MJ_CREATE] = StandInFile;
    driver->MajorFunction[IRP_MJ_CLEANUP] = StandInFile;
    driver->MajorFunction[IRP_MJ_CLOSE] = StandInFile;
    driver->MajorFunction[IRP_MJ_DEVICE_CONTROL] = StandInControl;
    driver->MajorFunction[IRP_MJ_PNP] = StandInPnp;
    driver->DriverExtension->AddDevice = StandInAddDevice;
    return STATUS_SUCCESS;
}

// What the test's host saw: the switch indices, and per switch the first input's half.
struct SeenHost {
    std::vector<LONG> indices;
    std::vector<std::vector<int16_t>> input;
    ASIOBufferInfo *infos = nullptr;
    LONG count = 0, size = 0;
};
SeenHost *g_seen = nullptr;

ASIOCallbacks *SeenCallbacks() {
    static ASIOCallbacks callbacks = {
        [](LONG index, ASIOBool) {
            SeenHost &h = *g_seen;
            h.indices.push_back(index);
            for (LONG b = 0; b < h.count; ++b) {
                auto *half = static_cast<int16_t *>(h.infos[b].buffers[index]);
                if (h.infos[b].isInput) {
                    h.input.emplace_back(half, half + h.size);
                } else {
                    // The output carries the switch's number in every frame.
                    std::fill(half, half + h.size, int16_t(h.indices.size()));
                }
            }
        },
        [](ASIOSampleRate) {},
        [](LONG, LONG, void *, double *) -> LONG { return 0; },
        nullptr,
    };
    return &callbacks;
}

class KernelLinkTest : public PelvoxTest {
protected:
    KernelLinkTest() {
        g_standIn = &standIn_;
        g_seen = &seen_;
    }
    ~KernelLinkTest() override {
        if (driver_) driver_->Release();
        if (loaded_) {
            EXPECT_EQ(km::io::RemoveDevice(pdo_), STATUS_SUCCESS);
            km::io::UnloadDriver(loaded_);
        }
        if (pdo_) km::io::DeletePciPdo(pdo_);
        g_standIn = nullptr;
        g_seen = nullptr;
    }
    // The stand-in on the bus, listed before the card when `card` is set.
    void Boot(bool card) {
        pdo_ = km::io::CreatePciPdo(function_);
        ASSERT_NE(pdo_, nullptr);
        ASSERT_EQ(km::io::LoadDriver(StandInEntry, u"standin", &loaded_), STATUS_SUCCESS);
        ASSERT_EQ(km::io::AddAndStartDevice(loaded_, pdo_), STATUS_SUCCESS);
        if (card) PlugCard();
        Start();
        driver_ = CreateDriver(Module(), kKessoClsid);
        ASSERT_NE(driver_, nullptr);
    }
    std::string Error() {
        char text[124] = {};
        driver_->getErrorMessage(text);
        return text;
    }
    ASIOError Create(std::vector<ASIOBufferInfo> &infos, LONG size) {
        seen_.infos = infos.data();
        seen_.count = LONG(infos.size());
        seen_.size = size;
        return driver_->createBuffers(infos.data(), LONG(infos.size()), size, SeenCallbacks());
    }
    // One buffer-update event at these hardware positions, followed to its end.
    void Event(uint32_t playback, uint32_t recording) {
        standIn_.SetPosition(0, playback);
        standIn_.SetPosition(1, recording);
        ASSERT_EQ(standIn_.updateEvents.size(), 1u);
        SetEvent(standIn_.updateEvents[0]);
        Sleep(1);
    }

    StandIn standIn_;
    SeenHost seen_;
    StandInFunction function_;
    PDEVICE_OBJECT pdo_ = nullptr;
    PDRIVER_OBJECT loaded_ = nullptr;
    IASIO *driver_ = nullptr;
};

TEST_F(KernelLinkTest, TheFirstDeviceThatAnswersIsTheCard) {
    struct Case {
        const char *what;
        bool identifies;
        LONG outputs;  // the stand-in's two, or the card's eight
    };
    const Case cases[] = {
        {"a device listed first that does not answer is passed over", false, 8},
        {"of two that answer, the first listed is used", true, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        standIn_.identifies = c.identifies;
        if (!pdo_) Boot(true);
        ASSERT_EQ(driver_->init(nullptr), ASIOTrue) << Error();
        LONG inputs = 0, outputs = 0;
        ASSERT_EQ(driver_->getChannels(&inputs, &outputs), ASE_OK);
        EXPECT_EQ(inputs, 2);
        EXPECT_EQ(outputs, c.outputs);
    }
}

// What init makes of the stream records: the rate, the width and the widths the card offers.
TEST_F(KernelLinkTest, StreamRecordsSetTheRateAndTheWidth) {
    struct Case {
        const char *what;
        uint32_t lowest, highest;
        uint16_t highestBits;
        DWORD bitDepth;
        double rate;
        ASIOSampleType type;
        DWORD support;
    };
    const Case cases[] = {
        {"48 kHz within the range is kept", 44100, 96000, 32, 16, 48000, ASIOSTInt16LSB, 7},
        {"a range above 48 kHz starts at its highest rate", 96000, 192000, 32, 16, 192000, ASIOSTInt16LSB, 7},
        {"a width beyond the widest becomes the widest", 44100, 48000, 24, 32, 48000, ASIOSTInt24LSB, 3},
    };
    Boot(false);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        for (StandIn::Stream &s : standIn_.stream) {
            s.caps.lowestRate = c.lowest;
            s.caps.highestRate = c.highest;
            s.caps.highestBits = c.highestBits;
        }
        driver_->Release();
        WriteDword(HKEY_CURRENT_USER, kKessoParams, "BitDepth", c.bitDepth);
        WriteDword(HKEY_CURRENT_USER, kKessoParams, "BitDepthSupport", 1);
        driver_ = CreateDriver(Module(), kKessoClsid);
        ASSERT_NE(driver_, nullptr);
        ASSERT_EQ(driver_->init(nullptr), ASIOTrue) << Error();
        ASIOSampleRate rate = 0;
        driver_->getSampleRate(&rate);
        EXPECT_EQ(rate, c.rate);
        ASIOChannelInfo info{0, ASIOFalse, 0, 0, 0, {}};
        ASSERT_EQ(driver_->getChannelInfo(&info), ASE_OK);
        EXPECT_EQ(info.type, c.type);
        EXPECT_EQ(ReadDword(HKEY_CURRENT_USER, kKessoParams, "BitDepthSupport"), c.support);
    }
}

TEST_F(KernelLinkTest, WithoutAStreamInitFailsAndNamesTheMissingOnes) {
    standIn_.stream[0].caps.channels = 0;
    Boot(false);
    ASSERT_EQ(driver_->init(nullptr), ASIOTrue) << "the recording stream alone will do";
    EXPECT_EQ(Error(), "unsupport analog playback device\n");
    LONG inputs = 0, outputs = 0;
    driver_->getChannels(&inputs, &outputs);
    EXPECT_EQ(outputs, 0);
    standIn_.stream[1].caps.channels = 0;
    EXPECT_EQ(driver_->init(nullptr), ASIOFalse);
    EXPECT_EQ(Error(), "no available stream");
    EXPECT_EQ(standIn_.registrations, 3) << "the events of the first init only";
    EXPECT_EQ(standIn_.removals, 3) << "removed again when the second init closed the link";
}

// A ring is only used when its header's data size is whole frames within what was mapped; the
// stand-in's ring memory starts filled with 0xEE, and only a used playback ring is zeroed.
TEST_F(KernelLinkTest, ARingIsUsedOnlyWhenItsSizeIsWholeFramesWithinTheMapping) {
    struct Case {
        const char *what;
        uint32_t dataSize, mapped;
        bool used;
    };
    const Case cases[] = {
        {"16 stereo frames in 72 mapped bytes", 64, 72, true},
        {"an empty ring", 0, 72, false},
        {"a size that is no whole number of frames", 66, 74, false},
        {"a size beyond the mapping", 64, 70, false},
        {"a mapping shorter than the header", 64, 4, false},
    };
    Boot(false);
    ASSERT_EQ(driver_->init(nullptr), ASIOTrue);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        standIn_.SetRing(0, c.dataSize, c.mapped);
        std::vector<ASIOBufferInfo> infos = {{ASIOFalse, 0, {}}};
        ASSERT_EQ(Create(infos, 4), ASE_OK);
        EXPECT_EQ(standIn_.Data(0)[0], c.used ? 0x00 : 0xEE);
        EXPECT_EQ(standIn_.stream[0].memory[8 + 64], 0xEE) << "nothing written past 64 bytes";
        EXPECT_EQ(driver_->start(), c.used ? ASE_OK : ASE_NotPresent);
        EXPECT_EQ(Error(), c.used ? "" : "[start] no available streams");
        driver_->stop();
        driver_->disposeBuffers();
    }
}

// A playback and a recording ring of 16 stereo 16-bit frames, host halves of 4 frames. The
// recording ring's frame f holds 100 + f left and its negative right.
TEST_F(KernelLinkTest, TheWorkerFollowsThePositionsEventByEvent) {
    Boot(false);
    ASSERT_EQ(driver_->init(nullptr), ASIOTrue);
    std::vector<ASIOBufferInfo> infos = {{ASIOTrue, 3, {}}, {ASIOFalse, 0, {}}};
    ASSERT_EQ(Create(infos, 4), ASE_OK);
    auto *recorded = reinterpret_cast<int16_t *>(standIn_.Data(1));
    for (int f = 0; f < 16; ++f) {
        recorded[2 * f] = int16_t(100 + f);
        recorded[2 * f + 1] = int16_t(-100 - f);
    }
    ASSERT_EQ(driver_->start(), ASE_OK);

    Event(8, 8);  // the first event only aligns on frame 2
    EXPECT_TRUE(seen_.indices.empty());
    Event(20, 20);  // 3 frames: no half complete
    EXPECT_TRUE(seen_.indices.empty());
    Event(56, 56);  // 9 frames: the rest of the half, then two whole halves
    EXPECT_EQ(seen_.indices, (std::vector<LONG>{0, 1, 0}));
    Event(8, 8);  // back across the ring end: 4 frames
    EXPECT_EQ(seen_.indices, (std::vector<LONG>{0, 1, 0, 1}));
    Event(8, 8);  // nothing new
    EXPECT_EQ(seen_.indices.size(), 4u);

    // The only input, though the host named it 3, got the left channel from frame 2 on, across the
    // ring's end.
    const std::vector<std::vector<int16_t>> halves = {
        {102, 103, 104, 105}, {106, 107, 108, 109}, {110, 111, 112, 113}, {114, 115, 100, 101}};
    EXPECT_EQ(seen_.input, halves);

    // Playback went into the ring 10 ms ahead, which a 16-frame ring cannot hold: no write-ahead.
    // Frames 2 to 17 (wrapping) carry what the host wrote: zeros in the first half, then each
    // switch's number in the half after it.
    auto *played = reinterpret_cast<int16_t *>(standIn_.Data(0));
    std::vector<int16_t> left;
    for (int f = 2; f < 18; ++f) left.push_back(played[2 * (f % 16)]);
    EXPECT_EQ(left, (std::vector<int16_t>{0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2}));
    for (int f = 0; f < 16; ++f) EXPECT_EQ(played[2 * f + 1], 0) << "the right slot has no buffer";
    EXPECT_EQ(standIn_.stream[0].memory[8 + 64], 0xEE) << "nothing written past the ring";
    ASSERT_EQ(driver_->stop(), ASE_OK);
}

}  // namespace
}  // namespace pelvoxtest

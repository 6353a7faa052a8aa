#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "device_end.h"
#include "effects_data_files.h"
#include "effects_filter.h"
#include "km/control.h"
#include "machine/scheduler.h"

namespace {

// A filter reads its effects data file when it is created: every test of this program runs on a
// machine with a root, empty unless the test installs files on a machine of its own.
class EmptyMachineRoot : public ::testing::Environment {
public:
    void SetUp() override { machine_ = std::make_unique<fxdata::Machine>(); }
    void TearDown() override { machine_.reset(); }

private:
    std::unique_ptr<fxdata::Machine> machine_;
};
[[maybe_unused]] ::testing::Environment *const g_emptyMachineRoot =
    ::testing::AddGlobalTestEnvironment(new EmptyMachineRoot);

// The analog miniport's side of the render output: records what the filter asks.
class FakeHost : public graphtest::HostBase {
public:
    STDMETHODIMP_(NTSTATUS) CreateOutputStream(ULONG Kind, PVOID *RenderOutput, PUNKNOWN Source, PVOID Format,
                                               ULONG_PTR Context) override {
        ++calls;
        kind = Kind;
        renderOutput = RenderOutput;
        source = Source;
        format = Format;
        std::memcpy(formatBytes, Format, sizeof(formatBytes));
        context = Context;
        return result;
    }

    NTSTATUS result = STATUS_SUCCESS;
    int calls = 0;
    ULONG kind = 0;
    PVOID *renderOutput = nullptr;
    PUNKNOWN source = nullptr;
    PVOID format = nullptr;
    UCHAR formatBytes[24] = {};
    ULONG_PTR context = 0;
};

class EffectsFilterTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(CreateEffectsFilter(&filter_, &host_, nullptr), S_OK);
        ASSERT_NE(filter_, nullptr);
    }
    void TearDown() override {
        if (filter_ != nullptr) {
            EXPECT_EQ(filter_->Release(), 0u);
        }
    }
    CEffectsFilter *Object() { return static_cast<CEffectsFilter *>(filter_); }

    FakeHost host_;
    PEFFECTSFILTER filter_ = nullptr;
};

struct InterfaceCase {
    const char *name;
    const IID *iid;
};

const InterfaceCase kInterfaces[] = {
    {"IEffectsFilter", &IID_IEffectsFilter},
    {"IVirtualSpeakerPosition", &IID_IVirtualSpeakerPosition},
    {"IEqualizer", &IID_IEqualizer},
    {"IKaraoke", &IID_IKaraoke},
    {"IMatrixDecoder", &IID_IMatrixDecoder},
    {"IHeadphoneVirtualizer", &IID_IHeadphoneVirtualizer},
    {"ISpeakerVirtualizer", &IID_ISpeakerVirtualizer},
    {"INeoDecoder", &IID_INeoDecoder},
    {"IBassManagement", &IID_IBassManagement},
    {"ICalvira", &IID_ICalvira},
    {"IAuxProcessorA", &IID_IAuxProcessorA},
    {"IAuxProcessorB", &IID_IAuxProcessorB},
    {"IAuxProcessorC", &IID_IAuxProcessorC},
    {"IEffectsFilterSettings", &IID_IEffectsFilterSettings},
    {"IGlobalReverb", &IID_IGlobalReverb},
    {"IFilterOption", &IID_IFilterOption},
};

TEST_F(EffectsFilterTest, CreatedWithoutTheDataFileWhenNoneCanBeRead) {
    EXPECT_EQ(Object()->FilterData(), nullptr);
    EXPECT_NE(Object()->EngineParams(), nullptr);
    EXPECT_NE(Object()->Events(), nullptr);
}

TEST_F(EffectsFilterTest, AnswersEachInterfaceWithItsOwnPointerForwardingToTheFilter) {
    std::vector<void *> seen;
    for (const InterfaceCase &c : kInterfaces) {
        IUnknown *itf = nullptr;
        ASSERT_EQ(filter_->QueryInterface(*c.iid, reinterpret_cast<void **>(&itf)), S_OK) << c.name;
        ASSERT_NE(itf, nullptr) << c.name;
        for (void *other : seen) EXPECT_NE(other, itf) << c.name;
        seen.push_back(itf);
        // Every interface reaches the same object: its IUnknown and IEffectsFilter are the filter's.
        IUnknown *back = nullptr;
        ASSERT_EQ(itf->QueryInterface(IID_IEffectsFilter, reinterpret_cast<void **>(&back)), S_OK) << c.name;
        EXPECT_EQ(back, filter_) << c.name;
        back->Release();
        ASSERT_EQ(itf->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&back)), S_OK) << c.name;
        EXPECT_EQ(back, filter_) << c.name;
        back->Release();
        // One count shared by all: the caller's reference and this one.
        EXPECT_EQ(itf->AddRef(), 3u) << c.name;
        EXPECT_EQ(itf->Release(), 2u) << c.name;
        EXPECT_EQ(itf->Release(), 1u) << c.name;
    }

    IUnknown *settings1 = nullptr;
    IUnknown *settings2 = nullptr;
    ASSERT_EQ(filter_->QueryInterface(IID_IEffectsFilterSettings, reinterpret_cast<void **>(&settings1)), S_OK);
    ASSERT_EQ(filter_->QueryInterface(IID_IEffectsFilterSettings2, reinterpret_cast<void **>(&settings2)), S_OK);
    EXPECT_EQ(settings1, settings2);
    settings1->Release();
    settings2->Release();
}

TEST_F(EffectsFilterTest, RefusesOtherInterfacesWithNoInterfaceAndNull) {
    // {B9FF62A2-C1BC-11D2-8E38-00A0C99CFEB4}: a graph node's interface, not the filter's.
    const GUID nodeControl = {0xB9FF62A2, 0xC1BC, 0x11D2, {0x8E, 0x38, 0x00, 0xA0, 0xC9, 0x9C, 0xFE, 0xB4}};
    const GUID almostSettings = {0xD5D02362, 0xCC29, 0x11D4, {0xAF, 0x01, 0x00, 0x50, 0x04, 0x4F, 0x07, 0xBE}};
    for (const GUID *iid : {&nodeControl, &almostSettings}) {
        void *itf = reinterpret_cast<void *>(0x1234);
        EXPECT_EQ(filter_->QueryInterface(*iid, &itf), E_NOINTERFACE);
        EXPECT_EQ(itf, nullptr);
    }
    IUnknown *eq = nullptr;
    ASSERT_EQ(filter_->QueryInterface(IID_IEqualizer, reinterpret_cast<void **>(&eq)), S_OK);
    void *itf = reinterpret_cast<void *>(0x1234);
    EXPECT_EQ(eq->QueryInterface(nodeControl, &itf), E_NOINTERFACE);
    EXPECT_EQ(itf, nullptr);
    eq->Release();
}

TEST(EffectsFilter, LastReleaseDestroysTheFilterAndFreesEverything) {
    const uint64_t mark = km::pool::Mark();
    FakeHost host;
    PEFFECTSFILTER filter = nullptr;
    ASSERT_EQ(CreateEffectsFilter(&filter, &host, nullptr), S_OK);
    EXPECT_FALSE(km::pool::LiveSince(mark).empty());
    IUnknown *karaoke = nullptr;
    ASSERT_EQ(filter->QueryInterface(IID_IKaraoke, reinterpret_cast<void **>(&karaoke)), S_OK);
    EXPECT_EQ(filter->Release(), 1u);  // the karaoke interface still holds the object
    EXPECT_FALSE(km::pool::LiveSince(mark).empty());
    EXPECT_EQ(karaoke->Release(), 0u);
    EXPECT_EQ(km::pool::LeakReport(mark), "");
}

TEST(EffectsFilter, CreationFailuresLeaveNothingBehind) {
    FakeHost host;
    int failures = 0;
    for (uint64_t n = 1;; ++n) {
        ASSERT_LT(n, 100u) << "creation never succeeded";
        const uint64_t mark = km::pool::Mark();
        PEFFECTSFILTER filter = reinterpret_cast<PEFFECTSFILTER>(0x1234);
        km::pool::FailNthAllocation(n);
        const HRESULT hr = CreateEffectsFilter(&filter, &host, nullptr);
        km::pool::ClearFaults();
        if (SUCCEEDED(hr)) {
            ASSERT_NE(filter, nullptr);
            EXPECT_EQ(filter->Release(), 0u);
            EXPECT_EQ(km::pool::LeakReport(mark), "");
            break;
        }
        ++failures;
        // The filter itself: out of memory; anything inside its set-up: a plain failure.
        EXPECT_EQ(hr, n == 1 ? E_OUTOFMEMORY : E_FAIL) << "allocation " << n;
        EXPECT_EQ(filter, nullptr) << "allocation " << n;
        EXPECT_EQ(km::pool::LeakReport(mark), "") << "allocation " << n;
    }
    // The filter, the parameter block, the event array and its three events.
    EXPECT_EQ(failures, 6);
}

TEST(EffectsFilter, CreatedWithoutDataFileWhenItsRecordCannotBeAllocated) {
    // Allocation 7 is the data-file record: the filter goes on without it.
    FakeHost host;
    PEFFECTSFILTER filter = nullptr;
    const uint64_t failedBefore = km::pool::InjectedFailures();
    km::pool::FailNthAllocation(7);
    ASSERT_EQ(CreateEffectsFilter(&filter, &host, nullptr), S_OK);
    EXPECT_EQ(km::pool::InjectedFailures() - failedBefore, 1u);
    EXPECT_EQ(static_cast<CEffectsFilter *>(filter)->FilterData(), nullptr);
    EXPECT_EQ(filter->Release(), 0u);
}

TEST(EffectsFilter, CreatedWithTheNamedDataFileHandsOutItsBlocks) {
    fxdata::Machine machine;
    machine.InstallInSystemFolder("KessoFltr.dll", fxdata::GeneratedFile("KessoFltr.dll"));
    const fxdata::Bytes plain = fxdata::GeneratedFile("effects_blocks.plain");
    FakeHost host;
    ASSERT_EQ(SetFilterDataFileName("KessoFltr.dll"), S_OK);
    PEFFECTSFILTER filter = nullptr;
    const HRESULT hr = CreateEffectsFilter(&filter, &host, nullptr);
    SetFilterDataFileName("VtlFltr.dll");
    ASSERT_EQ(hr, S_OK);

    const CFilterData *data = static_cast<CEffectsFilter *>(filter)->FilterData();
    ASSERT_NE(data, nullptr);
    PVOID blocks[kFilterDataBlocks];
    ASSERT_EQ(data->CopyBlocks(blocks), 1u);
    size_t at = 0;
    for (ULONG i = 0; i < kFilterDataBlocks; ++i) {
        ASSERT_NE(blocks[i], nullptr) << "block " << i;
        const auto *block = static_cast<const uint8_t *>(blocks[i]);
        const size_t size = block[1] | block[2] << 8 | block[3] << 16 | size_t(block[4]) << 24;
        ASSERT_LE(at + size, plain.size()) << "block " << i;
        EXPECT_EQ(std::memcmp(block, &plain[at], size), 0) << "block " << i;
        at += size;
    }
    EXPECT_EQ(at, plain.size());
    EXPECT_EQ(filter->Release(), 0u);
    EXPECT_EQ(km::pool::LiveBlocks(kFilterDataPoolTag), 0u);
}

TEST(EffectsFilter, CreationWithADataFileLeavesNothingBehindOnAnyPoolFailure) {
    fxdata::Machine machine;
    machine.InstallInSystemFolder("VtlFltr.dll", fxdata::GeneratedFile("VtlFltr.dll"));
    FakeHost host;
    int withoutData = 0;
    for (uint64_t n = 1;; ++n) {
        ASSERT_LT(n, 100u) << "creation never got through";
        const uint64_t mark = km::pool::Mark();
        const uint64_t injected = km::pool::InjectedFailures();
        PEFFECTSFILTER filter = nullptr;
        km::pool::FailNthAllocation(n);
        const HRESULT hr = CreateEffectsFilter(&filter, &host, nullptr);
        km::pool::ClearFaults();
        const bool hit = km::pool::InjectedFailures() != injected;
        if (SUCCEEDED(hr)) {
            // A failure while reading the file leaves the filter without its data, never half of it.
            const CFilterData *data = static_cast<CEffectsFilter *>(filter)->FilterData();
            PVOID blocks[kFilterDataBlocks];
            if (data == nullptr) {
                ++withoutData;
            } else {
                EXPECT_EQ(data->CopyBlocks(blocks), 1u) << "allocation " << n;
                EXPECT_EQ(km::pool::LiveBlocks(kFilterDataPoolTag), kFilterDataBlocks) << "allocation " << n;
            }
            EXPECT_EQ(filter->Release(), 0u) << "allocation " << n;
        }
        EXPECT_EQ(km::pool::LeakReport(mark), "") << "allocation " << n;
        if (!hit) break;
    }
    // The record, the file name under the system root and each of the 13 blocks.
    EXPECT_EQ(withoutData, 15);
}

TEST(EffectsFilter, DataFileNameRefusesNullAndOverlongNames) {
    EXPECT_EQ(SetFilterDataFileName(nullptr), E_INVALIDARG);
    const std::string longest(63, 'a');
    const std::string tooLong(64, 'a');
    EXPECT_EQ(SetFilterDataFileName(tooLong.c_str()), E_INVALIDARG);
    EXPECT_EQ(SetFilterDataFileName(longest.c_str()), S_OK);
    EXPECT_EQ(SetFilterDataFileName("KessoFltr.dll"), S_OK);
    EXPECT_EQ(SetFilterDataFileName("VtlFltr.dll"), S_OK);
}

TEST_F(EffectsFilterTest, HostRequestsOfKinds1And129ReachTheHostWithACopyOfTheRecord) {
    UCHAR record[24];
    for (int i = 0; i < 24; ++i) record[i] = UCHAR(0xA0 + i);
    PVOID output = nullptr;
    IUnknown *source = reinterpret_cast<IUnknown *>(0x5000);
    for (ULONG kind : {1u, 129u}) {
        host_.calls = 0;
        EXPECT_EQ(Object()->OnHostRequest(kind, &output, source, record, 77), S_OK) << kind;
        EXPECT_EQ(host_.calls, 1);
        EXPECT_EQ(host_.kind, kind);
        EXPECT_EQ(host_.renderOutput, &output);
        EXPECT_EQ(host_.source, source);
        EXPECT_NE(host_.format, static_cast<PVOID>(record));
        EXPECT_EQ(0, std::memcmp(host_.formatBytes, record, sizeof(record)));
        EXPECT_EQ(host_.context, 77u);
    }
    host_.calls = 0;
    for (ULONG kind : {0u, 2u, 128u}) EXPECT_EQ(Object()->OnHostRequest(kind, &output, source, record, 0), E_NOTIMPL);
    EXPECT_EQ(host_.calls, 0);

    struct Mapping {
        NTSTATUS status;
        HRESULT result;
    };
    const Mapping mappings[] = {
        {STATUS_SUCCESS, S_OK},
        {STATUS_INSUFFICIENT_RESOURCES, HRESULT(0x8878000A)},
        {STATUS_UNSUCCESSFUL, E_FAIL},
        {STATUS_NOT_IMPLEMENTED, E_FAIL},
    };
    for (const Mapping &m : mappings) {
        host_.result = m.status;
        EXPECT_EQ(Object()->OnHostRequest(1, &output, source, record, 0), m.result) << std::hex << m.status;
    }
}

TEST_F(EffectsFilterTest, VersionRecordIsLockedUntilTheUnlockValueArrives) {
    UCHAR record[kVersionRecordSize];
    const std::vector<UCHAR> locked(kVersionRecordSize, 0x42);
    Object()->GetVersionInfo(record);
    EXPECT_EQ(0, std::memcmp(record, locked.data(), sizeof(record)));

    UCHAR request[kVersionRecordSize] = {};
    const ULONG unlock = kVersionUnlockValue;
    std::memcpy(request + 12, &unlock, sizeof(unlock));
    Object()->SetVersionUnlock(request);
    Object()->GetVersionInfo(record);
    UCHAR expected[kVersionRecordSize] = {};
    const ULONG head[5] = {1, 10, 2216, 0, 0};
    std::memcpy(expected, head, sizeof(head));
    std::memcpy(expected + 52, "4.12.01.2216", 13);
    EXPECT_EQ(0, std::memcmp(record, expected, sizeof(record)));

    const ULONG wrong = kVersionUnlockValue + 1;
    std::memcpy(request + 12, &wrong, sizeof(wrong));
    Object()->SetVersionUnlock(request);
    Object()->GetVersionInfo(record);
    EXPECT_EQ(0, std::memcmp(record, locked.data(), sizeof(record)));
}

TEST_F(EffectsFilterTest, GraphChangeWaitsForARunningRenderPeriod) {
    machine::Scheduler &clock = machine::Scheduler::Current();
    // No period running: the events start signalled and the gate opens at once.
    const auto start = clock.Now();
    Object()->EnterRenderGate();
    Object()->LeaveRenderGate();
    EXPECT_EQ(clock.Now(), start);

    // A period runs (event 0 cleared) and ends 2 ms later.
    CFilterEvents *events = Object()->Events();
    events->Clear(kFilterEventRenderPeriod);
    clock.After(2 * machine::kMillisecond, [events] { events->Set(kFilterEventRenderPeriod); });
    Object()->EnterRenderGate();
    EXPECT_EQ(clock.Now(), start + 2 * machine::kMillisecond);
    Object()->LeaveRenderGate();
}

}  // namespace

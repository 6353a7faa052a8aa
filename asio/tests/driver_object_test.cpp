// The driver object as a host meets it before init: each variant made through its class factory,
// its answers, aggregation, and the buffer rules of createBuffers.
#include <cstring>
#include <vector>

#include "pelvox_fixture.h"

namespace pelvoxtest {
namespace {

struct Variant {
    const char *type;
    CLSID clsid;
    const char *name;
};
const Variant kVariants[] = {
    {"VAD", {0x71E563B9, 0x2BEB, 0x4AF6, {0x9F, 0x4B, 0x26, 0x29, 0xAC, 0x49, 0x31, 0x4F}}, "Vantrel VAD ASIO (64)"},
    {"AC97", {0x71E563CA, 0x2BEB, 0x4AF6, {0x9F, 0x4B, 0x26, 0x29, 0xAC, 0x49, 0x31, 0x4F}}, "Vantrel AC97 ASIO (64)"},
    {"PCIX", {0x71E563CB, 0x2BEB, 0x4AF6, {0x9F, 0x4B, 0x26, 0x29, 0xAC, 0x49, 0x31, 0x4F}}, "Vantrel Talvine ASIO (64)"},
    {"KESSO", kKessoClsid, "Orlant Kesso ASIO (64)"},
    {"USB", {0x71E563CC, 0x2BEB, 0x4AF6, {0x9F, 0x4B, 0x26, 0x29, 0xAC, 0x49, 0x31, 0x4F}}, "Vantrel USB ASIO (64)"},
};

class DriverObjectTest : public PelvoxTest {};

TEST_F(DriverObjectTest, EveryVariantAnswersThroughItsClassFactoryBeforeInit) {
    PlugCard();
    Start();
    HMODULE module = Module();
    ASSERT_NE(module, nullptr);
    for (const Variant &v : kVariants) {
        SCOPED_TRACE(v.type);
        IASIO *driver = CreateDriver(module, v.clsid);
        ASSERT_NE(driver, nullptr);
        char name[32] = {};
        driver->getDriverName(name);
        EXPECT_STREQ(name, v.name);
        EXPECT_EQ(driver->getDriverVersion(), 1);

        LONG inputs = -1, outputs = -1;
        EXPECT_EQ(driver->getChannels(&inputs, &outputs), ASE_OK);
        EXPECT_EQ(inputs, 0);
        EXPECT_EQ(outputs, 0);
        EXPECT_EQ(driver->getChannels(&inputs, nullptr), ASE_InvalidParameter);

        LONG min = 0, max = 0, pref = 0, gran = 0;
        EXPECT_EQ(driver->getBufferSize(&min, &max, &pref, &gran), ASE_OK);
        EXPECT_EQ(min, 4);
        EXPECT_EQ(max, 3840);
        EXPECT_EQ(pref, 480);
        EXPECT_EQ(gran, 64);
        EXPECT_EQ(driver->getBufferSize(nullptr, nullptr, nullptr, nullptr), ASE_OK);

        LONG in_latency = 0, out_latency = 0;
        EXPECT_EQ(driver->getLatencies(&in_latency, &out_latency), ASE_OK);
        EXPECT_EQ(in_latency, 480);
        EXPECT_EQ(out_latency, 960);
        EXPECT_EQ(driver->getLatencies(nullptr, nullptr), ASE_InvalidParameter);

        ASIOSampleRate rate = 0;
        EXPECT_EQ(driver->getSampleRate(&rate), ASE_OK);
        EXPECT_EQ(rate, 48000.0);
        EXPECT_EQ(driver->getSampleRate(nullptr), ASE_InvalidParameter);
        // No stream is open to test a rate on.
        EXPECT_EQ(driver->canSampleRate(48000.0), ASE_NoClock);
        EXPECT_EQ(driver->setSampleRate(44100.0), ASE_NoClock);

        ASIOClockSource clock{};
        LONG sources = 0;
        EXPECT_EQ(driver->getClockSources(&clock, &sources), ASE_OK);
        EXPECT_EQ(sources, 1);
        EXPECT_EQ(clock.index, 0);
        EXPECT_EQ(clock.associatedChannel, -1);
        EXPECT_EQ(clock.associatedGroup, -1);
        EXPECT_EQ(clock.isCurrentSource, ASIOTrue);
        EXPECT_STREQ(clock.name, "Internal");
        EXPECT_EQ(driver->setClockSource(0), ASE_OK);
        EXPECT_EQ(driver->setClockSource(1), ASE_NotPresent);

        for (LONG selector : {1, 2, 10, 11}) EXPECT_EQ(driver->future(selector, nullptr), ASE_SUCCESS) << selector;
        for (LONG selector : {3, 4, 7, 0}) EXPECT_EQ(driver->future(selector, nullptr), ASE_NotPresent) << selector;
        EXPECT_EQ(driver->outputReady(), ASE_OK);

        ASIOSamples pos{1, 1};
        ASIOTimeStamp stamp{1, 1};
        EXPECT_EQ(driver->getSamplePosition(&pos, &stamp), ASE_OK);
        EXPECT_EQ(pos.hi, 0u);
        EXPECT_EQ(pos.lo, 0u);

        // Without buffers there is no stream to start; the driver stays stopped.
        EXPECT_EQ(driver->start(), ASE_NotPresent);
        char error[124] = {};
        driver->getErrorMessage(error);
        EXPECT_STREQ(error, "[start] no available streams");
        EXPECT_EQ(driver->stop(), ASE_OK);
        EXPECT_EQ(driver->Release(), 0u);
    }
}

TEST_F(DriverObjectTest, ClassFactoryAnswersOnlyTheTablesClassesAndModuleUnloadsWhenAllIsReleased) {
    Start();
    HMODULE module = Module();
    ASSERT_NE(module, nullptr);
    auto get = reinterpret_cast<LPFNGETCLASSOBJECT>(reinterpret_cast<void *>(GetProcAddress(module, "DllGetClassObject")));
    auto can_unload = reinterpret_cast<LPFNCANUNLOADNOW>(reinterpret_cast<void *>(GetProcAddress(module, "DllCanUnloadNow")));
    ASSERT_NE(get, nullptr);
    ASSERT_NE(can_unload, nullptr);

    void *object = reinterpret_cast<void *>(1);
    const CLSID other = {0x71E563B9, 0x2BEB, 0x4AF6, {0x9F, 0x4B, 0x26, 0x29, 0xAC, 0x49, 0x31, 0x50}};
    EXPECT_EQ(get(other, IID_IClassFactory, &object), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(get(kKessoClsid, kKessoClsid, &object), E_NOINTERFACE);
    EXPECT_EQ(can_unload(), S_OK);

    IUnknown *unknown = nullptr;
    ASSERT_EQ(get(kKessoClsid, IID_IUnknown, reinterpret_cast<void **>(&unknown)), S_OK);
    IClassFactory *factory = nullptr;
    ASSERT_EQ(unknown->QueryInterface(IID_IClassFactory, reinterpret_cast<void **>(&factory)), S_OK);
    unknown->Release();
    EXPECT_EQ(can_unload(), S_FALSE);  // a factory is out

    IASIO *driver = nullptr;
    ASSERT_EQ(factory->CreateInstance(nullptr, kKessoClsid, reinterpret_cast<void **>(&driver)), S_OK);
    // Another variant's id is no interface of this object.
    IUnknown *wrong = nullptr;
    EXPECT_EQ(driver->QueryInterface(kVariants[0].clsid, reinterpret_cast<void **>(&wrong)), E_NOINTERFACE);
    EXPECT_EQ(wrong, nullptr);
    EXPECT_EQ(factory->LockServer(TRUE), S_OK);
    factory->Release();
    EXPECT_EQ(can_unload(), S_FALSE);  // the object is alive
    driver->Release();
    EXPECT_EQ(can_unload(), S_FALSE);  // the lock holds the module
    // The lock is the module's: another factory takes it off.
    ASSERT_EQ(get(kKessoClsid, IID_IClassFactory, reinterpret_cast<void **>(&factory)), S_OK);
    EXPECT_EQ(factory->LockServer(FALSE), S_OK);
    factory->Release();
    EXPECT_EQ(can_unload(), S_OK);
}

// An outer object that aggregates the driver: IASIO's IUnknown calls must reach it.
struct Outer : IUnknown {
    LONG refs = 1;
    IUnknown *inner = nullptr;
    CLSID clsid{};
    STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override {
        if (IsEqualIID(riid, IID_IUnknown)) {
            *ppv = this;
            AddRef();
            return S_OK;
        }
        return inner->QueryInterface(riid, ppv);
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ULONG(++refs); }
    STDMETHODIMP_(ULONG) Release() override { return ULONG(--refs); }
};

TEST_F(DriverObjectTest, AggregatedDriverForwardsItsIUnknownToTheOuterObject) {
    Start();
    auto get = reinterpret_cast<LPFNGETCLASSOBJECT>(reinterpret_cast<void *>(GetProcAddress(Module(), "DllGetClassObject")));
    ASSERT_NE(get, nullptr);
    IClassFactory *factory = nullptr;
    ASSERT_EQ(get(kKessoClsid, IID_IClassFactory, reinterpret_cast<void **>(&factory)), S_OK);
    Outer outer;
    void *refused = nullptr;
    EXPECT_EQ(factory->CreateInstance(&outer, kKessoClsid, &refused), CLASS_E_NOAGGREGATION);
    ASSERT_EQ(factory->CreateInstance(&outer, IID_IUnknown, reinterpret_cast<void **>(&outer.inner)), S_OK);
    factory->Release();

    IASIO *driver = nullptr;
    ASSERT_EQ(outer.QueryInterface(kKessoClsid, reinterpret_cast<void **>(&driver)), S_OK);
    EXPECT_EQ(outer.refs, 2);  // the reference went to the outer object
    IUnknown *back = nullptr;
    ASSERT_EQ(driver->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&back)), S_OK);
    EXPECT_EQ(back, static_cast<IUnknown *>(&outer));
    back->Release();
    driver->Release();
    EXPECT_EQ(outer.refs, 1);
    char name[32] = {};
    driver->getDriverName(name);
    EXPECT_STREQ(name, "Orlant Kesso ASIO (64)");
    EXPECT_EQ(outer.inner->Release(), 0u);
}

TEST_F(DriverObjectTest, CreateBuffersRefusesBadRequestsAndForgetsThePreviousBuffers) {
    Start();
    IASIO *driver = CreateDriver(Module(), kKessoClsid);
    ASSERT_NE(driver, nullptr);
    struct Case {
        const char *what;
        int inputs, outputs;
        LONG size;
        ASIOBufferInfo extra;  // added when its channel is not -1
        ASIOError expected;
    };
    const ASIOBufferInfo none{ASIOFalse, -1, {nullptr, nullptr}};
    const Case cases[] = {
        {"the preferred size", 2, 2, 480, none, ASE_OK},
        {"a multiple of the minimum", 1, 1, 128, none, ASE_OK},
        {"another size, no multiple of 4", 1, 1, 130, none, ASE_InvalidParameter},
        {"below the minimum", 1, 1, 3, none, ASE_InvalidParameter},
        {"no channel", 0, 0, 480, none, ASE_InvalidParameter},
        {"input channel 4", 0, 0, 480, {ASIOTrue, 4, {nullptr, nullptr}}, ASE_InvalidParameter},
        {"output channel 10", 0, 0, 480, {ASIOFalse, 10, {nullptr, nullptr}}, ASE_InvalidParameter},
        {"a negative channel", 0, 0, 480, {ASIOTrue, -2, {nullptr, nullptr}}, ASE_InvalidParameter},
        {"five inputs", 4, 0, 480, {ASIOTrue, 0, {nullptr, nullptr}}, ASE_InvalidParameter},
        {"eleven outputs", 0, 10, 480, {ASIOFalse, 0, {nullptr, nullptr}}, ASE_InvalidParameter},
        {"fourteen buffers", 4, 10, 480, none, ASE_OK},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Every case starts from buffers that exist.
        BufferSet previous(1, 1);
        ASSERT_EQ(driver->createBuffers(previous.infos, previous.count, 480, HostCallbacks()), ASE_OK);
        BufferSet set(c.inputs, c.outputs);
        if (c.extra.channelNum != -1) set.infos[set.count++] = c.extra;
        EXPECT_EQ(driver->createBuffers(set.infos, set.count, c.size, HostCallbacks()), c.expected);
        ASIOChannelInfo out0{0, ASIOFalse, 0, 0, 0, {}};
        ASSERT_EQ(driver->getChannelInfo(&out0), ASE_OK);
        EXPECT_EQ(out0.isActive, c.expected == ASE_OK && c.outputs > 0 ? ASIOTrue : ASIOFalse);
        EXPECT_EQ(ReadDword(HKEY_CURRENT_USER, kKessoParams, "BufferCreated"), c.expected == ASE_OK ? 1u : 0u);
        if (c.expected == ASE_OK) {
            LONG pref = 0;
            driver->getBufferSize(nullptr, nullptr, &pref, nullptr);
            EXPECT_EQ(pref, c.size);
            // Each channel's halves follow each other, 16-bit samples.
            for (LONG i = 0; i < set.count; ++i) {
                ASSERT_NE(set.infos[i].buffers[0], nullptr);
                EXPECT_EQ(static_cast<char *>(set.infos[i].buffers[1]) - static_cast<char *>(set.infos[i].buffers[0]),
                          c.size * 2);
            }
        }
    }
    EXPECT_EQ(driver->disposeBuffers(), ASE_OK);
    EXPECT_EQ(driver->Release(), 0u);
}

TEST_F(DriverObjectTest, HugeBufferSizeIsOutOfMemoryNotAWrappedBlock) {
    Start();
    IASIO *driver = CreateDriver(Module(), kKessoClsid);
    ASSERT_NE(driver, nullptr);
    // 80 x size bytes exceed 32 bits for each of these (all multiples of the minimum).
    for (LONG size : {LONG(0x7FFFFFFC), LONG(0x40000000), LONG(0x03333334)}) {
        SCOPED_TRACE(size);
        BufferSet set(1, 2);
        EXPECT_EQ(driver->createBuffers(set.infos, set.count, size, HostCallbacks()), ASE_NoMemory);
        EXPECT_EQ(set.infos[0].buffers[0], nullptr);
        EXPECT_NE(ReadDword(HKEY_CURRENT_USER, kKessoParams, "BufferCreated"), std::optional<DWORD>(1));
    }
    // A size that fits still works afterwards.
    BufferSet set(1, 2);
    EXPECT_EQ(driver->createBuffers(set.infos, set.count, 4096, HostCallbacks()), ASE_OK);
    std::memset(set.infos[2].buffers[1], 0x5A, 4096 * 2);  // the whole last half is the driver's memory
    EXPECT_EQ(driver->Release(), 0u);
    EXPECT_EQ(ReadDword(HKEY_CURRENT_USER, kKessoParams, "BufferCreated"), 0u);
}

TEST_F(DriverObjectTest, ChannelInfoNamesTypesAndSharedOutputSlots) {
    Start();
    IASIO *driver = CreateDriver(Module(), kKessoClsid);
    ASSERT_NE(driver, nullptr);
    struct Case {
        ASIOBool input;
        LONG channel;
        ASIOError result;
        const char *name;
    };
    const Case cases[] = {
        {ASIOFalse, 0, ASE_OK, "L"},   {ASIOFalse, 2, ASE_OK, "Ls"},  {ASIOFalse, 4, ASE_OK, "C"},
        {ASIOFalse, 5, ASE_OK, "Sub"}, {ASIOFalse, 7, ASE_OK, "Rb"},  {ASIOFalse, 9, ASE_OK, "R"},
        {ASIOTrue, 0, ASE_OK, "IN-00"}, {ASIOTrue, 3, ASE_OK, "IN-03"},
        {ASIOTrue, 4, ASE_InvalidParameter, ""}, {ASIOFalse, 10, ASE_InvalidParameter, ""},
        {ASIOFalse, -1, ASE_InvalidParameter, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.input ? "input " : "output ") + std::to_string(c.channel));
        ASIOChannelInfo info{c.channel, c.input, 0, 7, 0, {}};
        EXPECT_EQ(driver->getChannelInfo(&info), c.result);
        if (c.result != ASE_OK) continue;
        EXPECT_STREQ(info.name, c.name);
        EXPECT_EQ(info.type, ASIOSTInt16LSB);
        EXPECT_EQ(info.channelGroup, 0);
        EXPECT_EQ(info.isActive, ASIOFalse);
    }
    EXPECT_EQ(driver->getChannelInfo(nullptr), ASE_InvalidParameter);

    // Output 8 plays in output 0's slot: both show active, and 1 and 9 stay inactive.
    ASIOBufferInfo infos[] = {{ASIOFalse, 8, {}}, {ASIOTrue, 2, {}}};
    ASSERT_EQ(driver->createBuffers(infos, 2, 480, HostCallbacks()), ASE_OK);
    const std::pair<ASIOBool, LONG> active[] = {{ASIOFalse, 0}, {ASIOFalse, 8}, {ASIOTrue, 2}};
    const std::pair<ASIOBool, LONG> inactive[] = {{ASIOFalse, 1}, {ASIOFalse, 9}, {ASIOTrue, 0}};
    for (auto [input, channel] : active) {
        ASIOChannelInfo info{channel, input, 0, 0, 0, {}};
        ASSERT_EQ(driver->getChannelInfo(&info), ASE_OK);
        EXPECT_EQ(info.isActive, ASIOTrue) << channel;
    }
    for (auto [input, channel] : inactive) {
        ASIOChannelInfo info{channel, input, 0, 0, 0, {}};
        ASSERT_EQ(driver->getChannelInfo(&info), ASE_OK);
        EXPECT_EQ(info.isActive, ASIOFalse) << channel;
    }
    EXPECT_EQ(driver->Release(), 0u);
}

}  // namespace
}  // namespace pelvoxtest

// dsound.dll's class object on the klevra driver: the private device property set lists the
// card's render and capture devices with the ids, module and interface path the other
// enumerations give, and describes the default devices.
#include <dsound.h>

#include <cstdio>
#include <string>
#include <vector>

#include "audio_api_fixture.h"
#include "machine/os_config.h"
#include "mmaudio/audio_endpoint.h"

namespace audioapi {
namespace {

struct Record {
    DIRECTSOUNDDEVICE_TYPE Type;
    DIRECTSOUNDDEVICE_DATAFLOW Flow;
    GUID Id;
    std::string Description, Module, Interface;
};

struct Collected {
    std::vector<Record> Records;
    size_t StopAfter = 100;
};

BOOL CALLBACK Collect(PDSPROPERTY_DIRECTSOUNDDEVICE_DESCRIPTION_A_DATA d, LPVOID context) {
    auto *c = static_cast<Collected *>(context);
    c->Records.push_back({d->Type, d->DataFlow, d->DeviceId, d->Description, d->Module, d->Interface});
    return c->Records.size() < c->StopAfter;
}

BOOL CALLBACK FirstGuid(LPGUID guid, LPCSTR, LPCSTR, LPVOID context) {
    if (guid == nullptr) return TRUE;
    *static_cast<GUID *>(context) = *guid;
    return FALSE;
}

// From Vista on, the module DirectSound names: the id of the first endpoint of the direction that
// the device's wave filter streams for, else the driver's file name.
std::string ExpectedModule(DIRECTSOUNDDEVICE_DATAFLOW flow, const std::string &interfacePath) {
    for (const mmaudio::Endpoint &e : mmaudio::Endpoints(flow == DIRECTSOUNDDEVICE_DATAFLOW_RENDER)) {
        if (std::string(e.filterPath.begin(), e.filterPath.end()) == interfacePath)
            return std::string(e.id.begin(), e.id.end());
    }
    return "klevra.sys";
}

class DirectSoundPrivateTest : public AudioApiTest {
protected:
    void SetUp() override {
        m_Dsound = LoadLibraryA("dsound.dll");
        ASSERT_NE(m_Dsound, nullptr);
        auto get = reinterpret_cast<LPFNGETCLASSOBJECT>(
            reinterpret_cast<void *>(GetProcAddress(m_Dsound, "DllGetClassObject")));
        ASSERT_NE(get, nullptr);
        IClassFactory *factory = nullptr;
        EXPECT_EQ(get(CLSID_DirectSound, IID_IClassFactory, reinterpret_cast<void **>(&factory)),
                  CLASS_E_CLASSNOTAVAILABLE);
        ASSERT_EQ(get(CLSID_DirectSoundPrivate, IID_IClassFactory, reinterpret_cast<void **>(&factory)), S_OK);
        ASSERT_EQ(factory->CreateInstance(nullptr, IID_IKsPropertySet, reinterpret_cast<void **>(&m_Set)), S_OK);
        factory->Release();
    }
    void TearDown() override {
        if (m_Set) {
            EXPECT_EQ(m_Set->Release(), 0u);
        }
        FreeLibrary(m_Dsound);
    }
    HMODULE m_Dsound = nullptr;
    IKsPropertySet *m_Set = nullptr;
};

TEST_F(DirectSoundPrivateTest, EnumerationListsBothDirectionsAsTheOtherEnumerationsDo) {
    Collected c;
    DSPROPERTY_DIRECTSOUNDDEVICE_ENUMERATE_A_DATA request{&Collect, &c};
    ULONG returned = 0;
    ASSERT_EQ(m_Set->Get(DSPROPSETID_DirectSoundDevice, DSPROPERTY_DIRECTSOUNDDEVICE_ENUMERATE_A, nullptr, 0, &request,
                         sizeof request, &returned),
              S_OK);
    ASSERT_EQ(c.Records.size(), 4u) << "the analog and the digital wave filter, each playing and recording";
    GUID render{}, capture{};
    ASSERT_EQ(DirectSoundEnumerateA(&FirstGuid, &render), DS_OK);
    ASSERT_EQ(DirectSoundCaptureEnumerateA(&FirstGuid, &capture), DS_OK);
    // Playing devices first, each direction in the order the other enumerations give.
    EXPECT_EQ(c.Records[0].Flow, DIRECTSOUNDDEVICE_DATAFLOW_RENDER);
    EXPECT_EQ(c.Records[1].Flow, DIRECTSOUNDDEVICE_DATAFLOW_RENDER);
    EXPECT_EQ(c.Records[2].Flow, DIRECTSOUNDDEVICE_DATAFLOW_CAPTURE);
    EXPECT_EQ(c.Records[3].Flow, DIRECTSOUNDDEVICE_DATAFLOW_CAPTURE);
    EXPECT_TRUE(IsEqualGUID(c.Records[0].Id, render));
    EXPECT_TRUE(IsEqualGUID(c.Records[2].Id, capture));
    EXPECT_EQ(c.Records[0].Description, "AA_Wave");
    EXPECT_EQ(c.Records[2].Description, "AA_Wave");
    EXPECT_EQ(c.Records[0].Interface, c.Records[2].Interface) << "one filter plays and records";
    EXPECT_EQ(c.Records[0].Module.rfind("{0.0.0.00000000}.{", 0), 0u) << "the id of the speakers' endpoint";
    for (size_t i = 0; i < c.Records.size(); ++i) {
        const Record &r = c.Records[i];
        EXPECT_EQ(r.Type, DIRECTSOUNDDEVICE_TYPE_WDM);
        EXPECT_EQ(r.Module, ExpectedModule(r.Flow, r.Interface));
        EXPECT_EQ(r.Interface.rfind("\\\\?\\", 0), 0u) << r.Interface;
        for (size_t j = 0; j < i; ++j) EXPECT_FALSE(IsEqualGUID(r.Id, c.Records[j].Id)) << i << " and " << j;
    }

    // A callback that answers FALSE ends the enumeration.
    Collected first;
    first.StopAfter = 1;
    request.Context = &first;
    ASSERT_EQ(m_Set->Get(DSPROPSETID_DirectSoundDevice, DSPROPERTY_DIRECTSOUNDDEVICE_ENUMERATE_A, nullptr, 0, &request,
                         sizeof request, &returned),
              S_OK);
    EXPECT_EQ(first.Records.size(), 1u);
}

// Before Vista there are no endpoints: the module is the driver's file name.
TEST_F(DirectSoundPrivateTest, ModuleBeforeVistaIsTheDriversFile) {
    machine::ScopedOs xp(machine::OsVersion::kXp);
    Collected c;
    DSPROPERTY_DIRECTSOUNDDEVICE_ENUMERATE_A_DATA request{&Collect, &c};
    ULONG returned = 0;
    ASSERT_EQ(m_Set->Get(DSPROPSETID_DirectSoundDevice, DSPROPERTY_DIRECTSOUNDDEVICE_ENUMERATE_A, nullptr, 0, &request,
                         sizeof request, &returned),
              S_OK);
    ASSERT_EQ(c.Records.size(), 4u);
    for (const Record &r : c.Records) EXPECT_EQ(r.Module, "klevra.sys");
}

TEST_F(DirectSoundPrivateTest, DescriptionOfTheDefaultDevicesAndBadRequests) {
    struct Case {
        const char *Name;
        GUID Asked;
        DIRECTSOUNDDEVICE_DATAFLOW Flow;
    };
    const Case cases[] = {
        {"DefaultPlayback", DSDEVID_DefaultPlayback, DIRECTSOUNDDEVICE_DATAFLOW_RENDER},
        {"DefaultVoicePlayback", DSDEVID_DefaultVoicePlayback, DIRECTSOUNDDEVICE_DATAFLOW_RENDER},
        {"DefaultCapture", DSDEVID_DefaultCapture, DIRECTSOUNDDEVICE_DATAFLOW_CAPTURE},
        {"DefaultVoiceCapture", DSDEVID_DefaultVoiceCapture, DIRECTSOUNDDEVICE_DATAFLOW_CAPTURE},
    };
    for (const Case &c : cases) {
        DSPROPERTY_DIRECTSOUNDDEVICE_DESCRIPTION_A_DATA d{};
        d.DeviceId = c.Asked;
        ULONG returned = 0;
        ASSERT_EQ(m_Set->Get(DSPROPSETID_DirectSoundDevice, DSPROPERTY_DIRECTSOUNDDEVICE_DESCRIPTION_A, nullptr, 0, &d,
                             sizeof d, &returned),
                  S_OK)
            << c.Name;
        EXPECT_EQ(d.DataFlow, c.Flow) << c.Name;
        EXPECT_EQ(d.Type, DIRECTSOUNDDEVICE_TYPE_WDM) << c.Name;
        EXPECT_EQ(d.Module, ExpectedModule(c.Flow, d.Interface)) << c.Name;
        EXPECT_FALSE(IsEqualGUID(d.DeviceId, c.Asked)) << c.Name << ": the device's own id comes back";
    }

    DSPROPERTY_DIRECTSOUNDDEVICE_DESCRIPTION_A_DATA d{};
    d.DeviceId = CLSID_DirectSound;  // no device's id
    ULONG returned = 7;
    EXPECT_EQ(m_Set->Get(DSPROPSETID_DirectSoundDevice, DSPROPERTY_DIRECTSOUNDDEVICE_DESCRIPTION_A, nullptr, 0, &d,
                         sizeof d, &returned),
              DSERR_NODRIVER);
    EXPECT_EQ(returned, 0u);
    EXPECT_EQ(m_Set->Get(DSPROPSETID_DirectSoundDevice, 3, nullptr, 0, &d, sizeof d, &returned), E_PROP_ID_UNSUPPORTED);
    EXPECT_EQ(m_Set->Get(DSPROPSETID_DirectSoundDevice, DSPROPERTY_DIRECTSOUNDDEVICE_DESCRIPTION_A, nullptr, 0, &d,
                         sizeof d - 1, &returned),
              E_INVALIDARG);
    ULONG support = 0;
    ASSERT_EQ(m_Set->QuerySupport(DSPROPSETID_DirectSoundDevice, DSPROPERTY_DIRECTSOUNDDEVICE_ENUMERATE_A, &support),
              S_OK);
    EXPECT_EQ(support, ULONG(KSPROPERTY_SUPPORT_GET));
}

}  // namespace
}  // namespace audioapi

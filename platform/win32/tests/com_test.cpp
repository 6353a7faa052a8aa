// COM class creation with several interfaces at once (CoCreateInstanceEx).
#include <objbase.h>

#include "user_mode_fixture.h"

namespace {

// {5C0F3E21-7A4B-4C8D-9E1F-2A3B4C5D6E7F}
const CLSID kClsidMeter = {0x5C0F3E21, 0x7A4B, 0x4C8D, {0x9E, 0x1F, 0x2A, 0x3B, 0x4C, 0x5D, 0x6E, 0x7F}};
// {5C0F3E22-7A4B-4C8D-9E1F-2A3B4C5D6E7F}
const CLSID kClsidMissing = {0x5C0F3E22, 0x7A4B, 0x4C8D, {0x9E, 0x1F, 0x2A, 0x3B, 0x4C, 0x5D, 0x6E, 0x7F}};

// An object that answers IUnknown only and counts its references.
class Meter final : public IUnknown {
public:
    explicit Meter(int *alive) : alive_(alive) { ++*alive_; }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **object) override {
        *object = nullptr;
        if (!IsEqualIID(iid, IID_IUnknown)) return E_NOINTERFACE;
        *object = this;
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    ULONG STDMETHODCALLTYPE Release() override {
        ULONG r = --refs_;
        if (r == 0) {
            --*alive_;
            delete this;
        }
        return r;
    }

private:
    ULONG refs_ = 0;
    int *alive_;
};

class ComTest : public UserModeTest {
protected:
    void SetUp() override {
        UserModeTest::SetUp();
        win32::RegisterComClass(kClsidMeter, [this](IUnknown *, REFIID iid, void **object) {
            Meter *m = new Meter(&alive_);
            m->AddRef();
            HRESULT hr = m->QueryInterface(iid, object);
            m->Release();
            return hr;
        });
        ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    }
    void TearDown() override {
        CoUninitialize();
        UserModeTest::TearDown();
    }
    int alive_ = 0;
};

TEST_F(ComTest, CreateInstanceExAnswersEveryInterfaceAskedFor) {
    MULTI_QI both[2] = {{&IID_IUnknown, nullptr, E_FAIL}, {&IID_IClassFactory, nullptr, E_FAIL}};
    EXPECT_EQ(CoCreateInstanceEx(kClsidMeter, nullptr, CLSCTX_INPROC_SERVER, nullptr, 2, both), CO_S_NOTALLINTERFACES);
    EXPECT_EQ(both[0].hr, S_OK);
    ASSERT_NE(both[0].pItf, nullptr);
    EXPECT_EQ(both[1].hr, E_NOINTERFACE);
    EXPECT_EQ(both[1].pItf, nullptr);
    EXPECT_EQ(alive_, 1);
    both[0].pItf->Release();
    EXPECT_EQ(alive_, 0) << "the caller's reference was the only one left";

    MULTI_QI one[1] = {{&IID_IUnknown, nullptr, E_FAIL}};
    EXPECT_EQ(CoCreateInstanceEx(kClsidMeter, nullptr, CLSCTX_INPROC_SERVER, nullptr, 1, one), S_OK);
    one[0].pItf->Release();
    MULTI_QI none[1] = {{&IID_IClassFactory, nullptr, S_OK}};
    EXPECT_EQ(CoCreateInstanceEx(kClsidMeter, nullptr, CLSCTX_INPROC_SERVER, nullptr, 1, none), E_NOINTERFACE);
    EXPECT_EQ(alive_, 0);

    MULTI_QI missing[1] = {{&IID_IUnknown, nullptr, S_OK}};
    EXPECT_EQ(CoCreateInstanceEx(kClsidMissing, nullptr, CLSCTX_INPROC_SERVER, nullptr, 1, missing), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(missing[0].hr, REGDB_E_CLASSNOTREG);
    EXPECT_EQ(missing[0].pItf, nullptr);
    EXPECT_EQ(CoCreateInstanceEx(kClsidMeter, nullptr, CLSCTX_INPROC_SERVER, nullptr, 0, one), E_INVALIDARG);
}

}  // namespace

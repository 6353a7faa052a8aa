// Every call of the DSP-function facade on the started driver, one row each: how the driver is set
// before it (directly, not through the facade), the call, what it answers, and what the driver
// holds after it or what the call read from it. The facade reaches the driver through the device
// server and the endpoint DLL; the rows read the driver back through its own control set, its
// "Settings" and the winmm mixer.
#include <gtest/gtest.h>
#include <objbase.h>
#include <windows.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "card_machine.h"
#include "driver_control.h"
#include "driver_instance2.h"
#include "dsp_func_sdk.h"
#include "engine_records.h"
#include "klevra_control.h"
#include "mmaudio/audio_service.h"
#include "mmaudio/mmsystem.h"
#include "outside.h"
#include "vmix_func.h"

namespace {

using namespace ControlItem;
using paneltest::CardMachineTest;
using paneltest::MachineOptions;

struct NeoRecord {
    ULONG Switch;
    ULONG Mode;
    float CentreGain;  // the driver's; the server and the facade see 1 - gain
    ULONG Dimension;
};
struct VirtualizerRecord {
    UCHAR Enable;
    UCHAR Reserved[3];
    ULONG Word;
};
// Item 10: {index 0-7 a speaker or 9 the listener, field 0 position or 2 level, data}.
struct WexalRecord {
    LONG Index;
    ULONG Field;
    float X, Y, Z;
};

// What a row's steps work with.
struct Bench {
    paneltest::DriverControl *driver = nullptr;
    std::function<std::vector<int32_t>(const std::u16string &)> words;
    std::function<void(const char *name, DWORD value)> setDriverRegistry;
    std::function<void(DWORD type, DWORD value)> setMixer;
    std::function<std::vector<WPARAM>(UINT message)> take;
    HWND window = nullptr;
    int a = -7, b = -7, c = -7, d = -7, e = -7;
    float x = -7, y = -7, z = -7;
    CString text = "stale";

    int Word(const char16_t *name, size_t at = 0) const {
        const std::vector<int32_t> w = words(name);
        return at < w.size() ? w[at] : INT32_MIN;
    }
    SpeakerSettingsItem Speakers() { return driver->Get<SpeakerSettingsItem>(SpeakerSettingsProperty); }
    void SetSpeakers(LONG listenerMode, LONG config) {
        SpeakerSettingsItem s = Speakers();
        s.ListenerMode = listenerMode;
        s.SpeakerConfig = config;
        if (s.CenterBassXchg == 0xFF) s.CenterBassXchg = 0;
        driver->Set(SpeakerSettingsProperty, s);
    }
    Pl2xParam Pl2x() { return driver->Get<Pl2xParam>(Pl2xProperty); }
    void SetPl2x(int field, ULONG value) {
        Pl2xParam r = Pl2x();
        reinterpret_cast<ULONG *>(&r)[field] = value;
        driver->Set(Pl2xProperty, r);
    }
    NeoRecord Neo() { return driver->Get<NeoRecord>(NeoProperty); }
    void SetNeo(const std::function<void(NeoRecord *)> &edit) {
        NeoRecord r = Neo();
        edit(&r);
        driver->Set(NeoProperty, r);
    }
    VirtualizerRecord Virtualizer(ULONG item) { return driver->Get<VirtualizerRecord>(item); }
    void SetVirtualizer(ULONG item, UCHAR enable) {
        VirtualizerRecord r = Virtualizer(item);
        r.Enable = enable;
        driver->Set(item, r);
    }
    UCHAR SpdifMode() { return driver->Get<SpdifOutputItem>(SpDigitalOutProperty).Mode; }
    void SetSpdifMode(UCHAR mode) {
        SpdifOutputItem s = driver->Get<SpdifOutputItem>(SpDigitalOutProperty);
        s.Mode = mode;
        driver->Set(SpDigitalOutProperty, s);
    }
    WexalRecord Wexal(LONG index, ULONG field) { return driver->Query(Wexal3DProperty, WexalRecord{index, field, 0, 0, 0}); }
    void SetWexalPosition(LONG index, float px, float py, float pz) {
        driver->Set(Wexal3DProperty, WexalRecord{index, 0, px, py, pz});
    }
};

struct FacadeRow {
    const char *name;
    void (*arrange)(Bench &);  // may be null
    int (*call)(Bench &);
    int result;
    void (*verify)(Bench &);
};

// winmm's volume controls span 0-65535 over -96 dB to 0 dB.
int32_t MixerLevel(DWORD value) { return int32_t(-96 * 65536 + (96LL * 65536 * value) / 0xFFFF); }

const FacadeRow kRows[] = {
    // ---- The five switches ----
    {"SetShifterStateSet", [](Bench &b) { b.SetSpeakers(0, 4); },
     [](Bench &b) { b.a = 1; return int(CDSPFuncSDK::SetShifterState(TRUE, &b.a)); }, 1,
     [](Bench &b) {
         EXPECT_EQ(b.Speakers().ListenerMode, 1);
         EXPECT_EQ(b.Word(u"ListenerMode"), 1);
     }},
    {"SetShifterStateGet", [](Bench &b) { b.SetSpeakers(1, 4); },
     [](Bench &b) { return int(CDSPFuncSDK::SetShifterState(FALSE, &b.a)); }, 1,
     [](Bench &b) { EXPECT_EQ(b.a, 1); }},
    {"SetPrologicIIxStateSet", nullptr,
     [](Bench &b) { b.a = 1; return int(CDSPFuncSDK::SetPrologicIIxState(TRUE, &b.a)); }, 1,
     [](Bench &b) { EXPECT_EQ(b.Pl2x().Enable, 1u); }},
    {"SetPrologicIIxStateGet", [](Bench &b) { b.SetPl2x(0, 1); },
     [](Bench &b) { return int(CDSPFuncSDK::SetPrologicIIxState(FALSE, &b.a)); }, 1,
     [](Bench &b) { EXPECT_EQ(b.a, 1); }},
    {"GetPrologicIIxState", [](Bench &b) { b.SetPl2x(0, 1); },
     [](Bench &b) { return int(CDSPFuncSDK::GetPrologicIIxState(&b.a)); }, 1, [](Bench &b) { EXPECT_EQ(b.a, 1); }},
    {"SetDTSNeoStateSet", nullptr, [](Bench &b) { b.a = 1; return int(CDSPFuncSDK::SetDTSNeoState(TRUE, &b.a)); }, 1,
     [](Bench &b) { EXPECT_EQ(b.Neo().Switch, 1u); }},
    {"SetDTSNeoStateGet", [](Bench &b) { b.SetNeo([](NeoRecord *r) { r->Switch = 1; }); },
     [](Bench &b) { return int(CDSPFuncSDK::SetDTSNeoState(FALSE, &b.a)); }, 1, [](Bench &b) { EXPECT_EQ(b.a, 1); }},
    {"GetDTSNeoState", nullptr, [](Bench &b) { return int(CDSPFuncSDK::GetDTSNeoState(&b.a)); }, 1,
     [](Bench &b) { EXPECT_EQ(b.a, 0) << "off as the driver starts"; }},
    {"GetReservedUpmixState", nullptr, [](Bench &b) { return int(CDSPFuncSDK::GetReservedUpmixState(&b.a)); }, 0,
     [](Bench &b) { EXPECT_EQ(b.a, 0); }},
    {"SetDolbyHeadphoneStateSet", nullptr,
     [](Bench &b) { b.a = 1; return int(CDSPFuncSDK::SetDolbyHeadphoneState(TRUE, &b.a)); }, 1,
     [](Bench &b) {
         EXPECT_EQ(b.Virtualizer(DolbyHeadphoneProperty).Enable, 1);
         EXPECT_EQ(b.Word(u"DHEnable") & 0xFF, 1);
     }},
    {"SetDolbyHeadphoneStateGet", [](Bench &b) { b.SetVirtualizer(DolbyHeadphoneProperty, 1); },
     [](Bench &b) { return int(CDSPFuncSDK::SetDolbyHeadphoneState(FALSE, &b.a)); }, 1,
     [](Bench &b) { EXPECT_EQ(b.a, 1); }},
    {"SetDolbyVirtualSpeakerStateSet", nullptr,
     [](Bench &b) { b.a = 1; return int(CDSPFuncSDK::SetDolbyVirtualSpeakerState(TRUE, &b.a)); }, 1,
     [](Bench &b) { EXPECT_EQ(b.Virtualizer(DolbyVirtualSpeakerProperty).Enable, 1); }},
    {"SetDolbyVirtualSpeakerStateGet", [](Bench &b) { b.SetVirtualizer(DolbyVirtualSpeakerProperty, 1); },
     [](Bench &b) { return int(CDSPFuncSDK::SetDolbyVirtualSpeakerState(FALSE, &b.a)); }, 1,
     [](Bench &b) { EXPECT_EQ(b.a, 1); }},

    // ---- Sample rate and S/PDIF ----
    {"SetSampleRateSet", nullptr,
     [](Bench &b) { b.a = VT_RATE_96000; return int(CDSPFuncSDK::SetSampleRate(TRUE, &b.a)); }, 1,
     [](Bench &b) {
         ULONG format[2] = {};
         EXPECT_TRUE(b.driver->Get(OutputFormatProperty, format, sizeof format));
         EXPECT_EQ(format[0], 96000u);
     }},
    {"SetSampleRateGet",
     [](Bench &b) {
         ULONG format[2] = {44100, 0};
         EXPECT_TRUE(b.driver->Set(OutputFormatProperty, format, sizeof format));
     },
     [](Bench &b) { return int(CDSPFuncSDK::SetSampleRate(FALSE, &b.a)); }, 1,
     [](Bench &b) { EXPECT_EQ(b.a, VT_RATE_44100); }},
    {"GetSupportedSampleRates", nullptr, [](Bench &b) { return int(CDSPFuncSDK::GetSupportedSampleRates(&b.a)); }, 1,
     [](Bench &b) {
         ULONG caps[7] = {};
         EXPECT_TRUE(b.driver->Get(CardCapsProperty, caps, sizeof caps));
         int codes = 0;
         for (int code = 0; code < 4; ++code)
             if (caps[2] & (0x10u << code)) codes |= VT_RATE_44100 << code;
         EXPECT_NE(codes, 0);
         EXPECT_EQ(b.a, codes);
     }},
    {"SetSpdifStatusSet", nullptr,
     [](Bench &b) { b.a = VT_SPDIF_DTS; return int(CDSPFuncSDK::SetSpdifStatus(TRUE, &b.a)); }, 1,
     [](Bench &b) {
         EXPECT_EQ(b.SpdifMode(), kSpdifDts);
         EXPECT_EQ(b.Word(u"SpDigitalOut") & 0xFF, 32);
     }},
    {"SetSpdifStatusGet", [](Bench &b) { b.SetSpdifMode(kSpdifAc3); },
     [](Bench &b) { return int(CDSPFuncSDK::SetSpdifStatus(FALSE, &b.a)); }, 1,
     [](Bench &b) { EXPECT_EQ(b.a, VT_SPDIF_DDL); }},
    {"GetSpdifStatus", [](Bench &b) { b.SetSpdifMode(kSpdifDts); },
     [](Bench &) { return CDSPFuncSDK::GetSpdifStatus(); }, VT_SPDIF_DTS, nullptr},
    {"IsSpdifEncodeOnWithDts", [](Bench &b) { b.SetSpdifMode(kSpdifDts); },
     [](Bench &) { return int(CDSPFuncSDK::IsSpdifEncodeOn()); }, 1, nullptr},
    {"IsSpdifEncodeOnWithPcm", [](Bench &b) { b.SetSpdifMode(kSpdifPcm48); },
     [](Bench &) { return int(CDSPFuncSDK::IsSpdifEncodeOn()); }, 0, nullptr},
    {"IsSpdifStatusSupported", nullptr, [](Bench &) { return int(CDSPFuncSDK::IsSpdifStatusSupported(VT_SPDIF_DDL)); },
     1, nullptr},
    {"SetSpdifStatusAndNotify", nullptr, [](Bench &) { return int(CDSPFuncSDK::SetSpdifStatusAndNotify(VT_SPDIF_DDL)); },
     1, [](Bench &b) { EXPECT_EQ(b.SpdifMode(), kSpdifAc3); }},
    {"NotifySpdifEncodeState",
     [](Bench &b) {
         b.SetSpdifMode(kSpdifAc3);
         b.take(WM_SPDIF_ENCODE_STATE);
     },
     [](Bench &b) {
         CDSPFuncSDK::NotifySpdifEncodeState(b.window, NULL);
         return 1;
     },
     1, [](Bench &b) { EXPECT_EQ(b.take(WM_SPDIF_ENCODE_STATE), std::vector<WPARAM>{1}) << "encoding is on"; }},

    // ---- Upmix modes and pad ----
    {"SetPrologicIIxModeSet", nullptr,
     [](Bench &b) { b.a = 2; return int(CDSPFuncSDK::SetPrologicIIxMode(&b.a, TRUE)); }, 1,
     [](Bench &b) { EXPECT_EQ(b.Pl2x().Mode, 2u); }},
    {"SetPrologicIIxModeGet", [](Bench &b) { b.SetPl2x(1, 3); },
     [](Bench &b) { return int(CDSPFuncSDK::SetPrologicIIxMode(&b.a, FALSE)); }, 1,
     [](Bench &b) { EXPECT_EQ(b.a, 3); }},
    {"SetPrologicIIxPanoramaSet",
     [](Bench &b) {
         b.SetPl2x(2, 5);
         b.SetPl2x(3, 3);
     },
     [](Bench &b) { b.a = 1; return int(CDSPFuncSDK::SetPrologicIIxPanorama(&b.a, TRUE)); }, 1,
     [](Bench &b) {
         const Pl2xParam p = b.Pl2x();
         EXPECT_EQ(p.Panorama, 1u);
         EXPECT_EQ(p.Dimension, 5u) << "kept";
         EXPECT_EQ(p.CentreWidth, 3u) << "kept";
     }},
    {"SetPrologicIIxPanoramaGet", [](Bench &b) { b.SetPl2x(4, 1); },
     [](Bench &b) { return int(CDSPFuncSDK::SetPrologicIIxPanorama(&b.a, FALSE)); }, 1,
     [](Bench &b) { EXPECT_EQ(b.a, 1); }},
    {"SetDTSNeoModeSet",
     [](Bench &b) {
         b.SetNeo([](NeoRecord *r) {
             r->Mode = 2;
             r->Dimension = 9;
         });
     },
     [](Bench &b) { b.a = 1; return int(CDSPFuncSDK::SetDTSNeoMode(&b.a, TRUE)); }, 1,
     [](Bench &b) {
         EXPECT_EQ(b.Neo().Mode, 1u);
         EXPECT_EQ(b.Neo().Dimension, 7u) << "the movie mode's dimension";
     }},
    {"SetDTSNeoModeGet", [](Bench &b) { b.SetNeo([](NeoRecord *r) { r->Mode = 2; }); },
     [](Bench &b) { return int(CDSPFuncSDK::SetDTSNeoMode(&b.a, FALSE)); }, 1, [](Bench &b) { EXPECT_EQ(b.a, 2); }},
    {"GetPLIIXDimMaxValueOfTheDriver", [](Bench &b) { b.setDriverRegistry("PLIIXDimMaxValue", 20); },
     [](Bench &) { return CDSPFuncSDK::GetPLIIXDimMaxValue(); }, 20, nullptr},
    {"GetPLIIXDimMaxValueZeroIsTheDefault", [](Bench &b) { b.setDriverRegistry("PLIIXDimMaxValue", 0); },
     [](Bench &) { return CDSPFuncSDK::GetPLIIXDimMaxValue(); }, 14, nullptr},
    {"SetPrologicIIxPositionSet",
     [](Bench &b) {
         b.setDriverRegistry("PLIIXDimMaxValue", 20);
         b.SetPl2x(1, 2);
         b.SetPl2x(4, 1);
     },
     [](Bench &b) {
         b.x = 0.5f;
         b.y = 0.5f;
         return int(CDSPFuncSDK::SetPrologicIIxPosition(&b.x, &b.y, TRUE));
     },
     1,
     [](Bench &b) {
         const Pl2xParam p = b.Pl2x();
         EXPECT_EQ(p.Dimension, 10u) << "half of the driver's maximum";
         EXPECT_EQ(p.CentreWidth, 4u) << "3.5 rounds up";
         EXPECT_EQ(p.Panorama, 1u) << "kept";
     }},
    {"SetPrologicIIxPositionGet",
     [](Bench &b) {
         b.SetPl2x(1, 2);
         b.SetPl2x(2, 7);
         b.SetPl2x(3, 2);
     },
     [](Bench &b) { return int(CDSPFuncSDK::SetPrologicIIxPosition(&b.x, &b.y, FALSE)); }, 1,
     [](Bench &b) {
         EXPECT_FLOAT_EQ(b.x, 0.5f);
         EXPECT_FLOAT_EQ(b.y, 2.0f / 7);
     }},
    {"SetDTSNeoPositionSet", nullptr,
     [](Bench &b) {
         b.x = 0.25f;
         b.y = 0.25f;
         return int(CDSPFuncSDK::SetDTSNeoPosition(&b.x, &b.y, TRUE));
     },
     1,
     [](Bench &b) {
         EXPECT_EQ(b.Neo().Dimension, 4u) << "3.5 of 14 rounds up";
         EXPECT_FLOAT_EQ(b.Neo().CentreGain, 0.75f);
     }},
    {"SetDTSNeoPositionGet",
     [](Bench &b) {
         b.SetNeo([](NeoRecord *r) {
             r->CentreGain = 0.49f;  // read as 0.51
             r->Dimension = 7;
         });
     },
     [](Bench &b) { return int(CDSPFuncSDK::SetDTSNeoPosition(&b.x, &b.y, FALSE)); }, 1,
     [](Bench &b) {
         EXPECT_FLOAT_EQ(b.x, 0.5f);
         EXPECT_FLOAT_EQ(b.y, 3.0f / 7);
         EXPECT_NEAR(b.Neo().CentreGain, 4.0f / 7, 1e-6) << "3/7 written back";
     }},
    {"SetUpmixPositionWithProLogicOn",
     [](Bench &b) {
         b.SetPl2x(0, 1);
         b.SetPl2x(1, 2);
     },
     [](Bench &b) {
         b.x = 1.0f;
         b.y = 1.0f;
         return int(CDSPFuncSDK::SetUpmixPosition(&b.x, &b.y, TRUE));
     },
     1,
     [](Bench &b) {
         EXPECT_EQ(b.Pl2x().Dimension, 14u);
         EXPECT_EQ(b.Pl2x().CentreWidth, 7u);
     }},

    // ---- The virtual speaker shifter ----
    {"SetXSpeakerPositionSet", [](Bench &b) { b.SetSpeakers(1, 4); },
     [](Bench &b) {
         b.x = 1.5f;
         b.y = 9.0f;
         b.z = -2.0f;
         return int(CDSPFuncSDK::SetXSpeakerPosition(TRUE, 2, &b.x, &b.y, &b.z));
     },
     1,
     [](Bench &b) {
         EXPECT_FLOAT_EQ(b.y, 0.05f);
         const WexalRecord r = b.Wexal(2, 0);
         EXPECT_FLOAT_EQ(r.X, 1.5f);
         EXPECT_FLOAT_EQ(r.Y, 0.05f);
         EXPECT_FLOAT_EQ(r.Z, -2.0f);
     }},
    {"SetXSpeakerPositionGet",
     [](Bench &b) {
         b.SetSpeakers(1, 4);
         b.SetWexalPosition(3, 1.25f, 0.05f, -0.5f);
     },
     [](Bench &b) { return int(CDSPFuncSDK::SetXSpeakerPosition(FALSE, 3, &b.x, &b.y, &b.z)); }, 1,
     [](Bench &b) {
         EXPECT_FLOAT_EQ(b.x, 1.25f);
         EXPECT_FLOAT_EQ(b.y, 0.05f);
         EXPECT_FLOAT_EQ(b.z, -0.5f);
     }},
    {"SetXHeadPositionSet", [](Bench &b) { b.SetSpeakers(1, 4); },
     [](Bench &b) {
         b.x = 0.5f;
         b.y = 3.0f;
         b.z = 1.0f;
         return int(CDSPFuncSDK::SetXHeadPosition(TRUE, &b.x, &b.y, &b.z));
     },
     1,
     [](Bench &b) {
         EXPECT_FLOAT_EQ(b.y, 0.0f);
         const WexalRecord r = b.Wexal(9, 0);
         EXPECT_FLOAT_EQ(r.X, 0.5f);
         EXPECT_FLOAT_EQ(r.Y, 0.0f) << "the listener's height is always 0";
         EXPECT_FLOAT_EQ(r.Z, 1.0f);
     }},
    {"SetXHeadPositionGet",
     [](Bench &b) {
         b.SetSpeakers(1, 4);
         b.SetWexalPosition(9, 0.25f, 0.0f, 0.75f);
     },
     [](Bench &b) { return int(CDSPFuncSDK::SetXHeadPosition(FALSE, &b.x, &b.y, &b.z)); }, 1,
     [](Bench &b) {
         EXPECT_FLOAT_EQ(b.x, 0.25f);
         EXPECT_FLOAT_EQ(b.y, 0.0f);
         EXPECT_FLOAT_EQ(b.z, 0.75f);
     }},
    {"GetXSpeakerVolume", [](Bench &b) { b.SetSpeakers(1, 4); },
     [](Bench &b) { return int(CDSPFuncSDK::GetXSpeakerVolume(FALSE, 0, &b.a)); }, 1,
     [](Bench &b) {
         const WexalRecord r = b.Wexal(0, 2);
         LONG level;
         std::memcpy(&level, &r.X, sizeof level);
         EXPECT_EQ(b.a, level / 65536) << "the 16.16 level's whole part";
     }},

    // ---- Speakers and the output rules ----
    {"GetSpkData", [](Bench &b) { b.SetSpeakers(0, 6); }, [](Bench &b) { return int(CDSPFuncSDK::GetSpkData(&b.a)); },
     1, [](Bench &b) { EXPECT_EQ(b.a, 6); }},
    {"SetSpkData", [](Bench &b) { b.SetSpeakers(0, 4); }, [](Bench &) { return int(CDSPFuncSDK::SetSpkData(7)); }, 1,
     [](Bench &b) {
         EXPECT_EQ(b.Speakers().SpeakerConfig, 7);
         EXPECT_EQ(b.Word(u"SpeakerConfig"), 7);
     }},
    {"IsSpkDataSupported", nullptr, [](Bench &) { return int(CDSPFuncSDK::IsSpkDataSupported(6)); }, 1, nullptr},
    {"getAnalogOutputIndex", [](Bench &b) { b.SetSpeakers(0, 5); },
     [](Bench &) { return CDspFuncSupport::getAnalogOutputIndex(); }, 2,
     [](Bench &) { EXPECT_EQ(g_dwAnalogout[2], 5u) << "the four-speaker code the driver reported"; }},
    {"setAnalogOutput", [](Bench &b) { b.SetSpeakers(0, 4); }, [](Bench &) { return int(CDspFuncSupport::setAnalogOutput(3)); },
     1, [](Bench &b) { EXPECT_EQ(b.Speakers().SpeakerConfig, 6); }},
    {"getAnalogOutput", [](Bench &b) { b.SetSpeakers(0, 1); },
     [](Bench &b) { return int(CDspFuncSupport::getAnalogOutput(&b.a, &b.b, &b.c, &b.d, &b.e)); }, 1,
     [](Bench &b) {
         // Headphones on a two-channel endpoint.
         EXPECT_EQ(std::vector<int>({b.a, b.b, b.c, b.d, b.e}), std::vector<int>({1, 1, 1, 1, 0}));
     }},
    {"CheckFunctionUsable",
     [](Bench &b) {
         b.SetSpeakers(0, 1);
         b.SetVirtualizer(DolbyVirtualSpeakerProperty, 1);
     },
     [](Bench &) { return int(CDspFuncSupport::CheckFunctionUsable(1005)); }, 0,
     [](Bench &b) { EXPECT_EQ(b.Virtualizer(DolbyVirtualSpeakerProperty).Enable, 0) << "switched off"; }},
    {"IsVirtualSurroundOn",
     [](Bench &b) {
         b.SetSpdifMode(kSpdifPcm48);
         b.SetSpeakers(0, 1);
         b.SetVirtualizer(DolbyHeadphoneProperty, 0);
     },
     [](Bench &) { return int(CDspFuncSupport::IsVirtualSurroundOn()); }, 0, nullptr},
    {"IsVirtualSurroundOrShifterOn",
     [](Bench &b) {
         b.SetSpdifMode(kSpdifPcm48);
         b.SetSpeakers(1, 4);
         b.SetVirtualizer(DolbyVirtualSpeakerProperty, 0);
     },
     [](Bench &) { return int(CDspFuncSupport::IsVirtualSurroundOrShifterOn()); }, 1, nullptr},

    // ---- The card's power connector and hardware id ----
    {"IsPCIePowerPlugged", [](Bench &) { outside::SetVtAuxiliaryPower(outside::AuxiliaryPower::kPlugged); },
     [](Bench &b) { return int(CDSPFuncSDK::IsPCIePowerPlugged(&b.a)); }, 1, [](Bench &b) { EXPECT_EQ(b.a, 1); }},
    {"IsPCIePowerSupported", [](Bench &) { outside::SetVtAuxiliaryPower(outside::AuxiliaryPower::kNoConnector); },
     [](Bench &) { return int(CDSPFuncSDK::IsPCIePowerSupported()); }, 0, nullptr},
    {"GetHardwareId", nullptr, [](Bench &b) { return int(CDSPFuncSDK::GetHardwareId(&b.text)); }, 1,
     [](Bench &b) { EXPECT_EQ(std::string(b.text).rfind("VEN_", 0), 0u) << b.text; }},

    // ---- The main playback endpoint ----
    {"SetVistaMasterVolumeSet", nullptr,
     [](Bench &b) { b.a = 75; return int(CDSPFuncSDK::SetVistaMasterVolume(TRUE, &b.a)); }, 1,
     [](Bench &b) {
         EXPECT_EQ(b.Word(u"MasterVolL"), MixerLevel(0xBFFF));
         EXPECT_EQ(b.Word(u"MasterVolR"), MixerLevel(0xBFFF));
     }},
    {"SetVistaMasterVolumeGet", [](Bench &b) { b.setMixer(MIXERCONTROL_CONTROLTYPE_VOLUME, 0x4000); },
     [](Bench &b) { return int(CDSPFuncSDK::SetVistaMasterVolume(FALSE, &b.a)); }, 1,
     [](Bench &b) { EXPECT_EQ(b.a, 25); }},
    {"SetVistaMasterMuteSet", nullptr, [](Bench &b) { b.a = 1; return int(CDSPFuncSDK::SetVistaMasterMute(TRUE, &b.a)); },
     1, [](Bench &b) { EXPECT_EQ(b.Word(u"MasterMuteL"), 1); }},
    {"SetVistaMasterMuteGet", [](Bench &b) { b.setMixer(MIXERCONTROL_CONTROLTYPE_MUTE, 1); },
     [](Bench &b) { return int(CDSPFuncSDK::SetVistaMasterMute(FALSE, &b.a)); }, 1, [](Bench &b) { EXPECT_EQ(b.a, 1); }},
    {"s_VistaSetSpeakerChannel", nullptr,
     [](Bench &b) { b.a = 6; return int(CDSPFuncSDK::s_VistaSetSpeakerChannel(TRUE, &b.a)); }, 1,
     [](Bench &) {
         unsigned channels = 0;
         EXPECT_TRUE(CVMixFunc::s_VistaSetSpeakerChannel(CVMixFunc::GetMainDeviceHandle(), FALSE, &channels));
         EXPECT_EQ(channels, 6u);
     }},
    {"SetSpeakerChannelIndex", nullptr, [](Bench &) { return int(CDSPFuncSDK::SetSpeakerChannelIndex(3)); }, 1,
     [](Bench &) { EXPECT_EQ(CDSPFuncSDK::GetSpeakerChannelIndex(), 3); }},
};

std::vector<MSG> g_heard;
LRESULT CALLBACK Hear(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message >= WM_USER) g_heard.push_back({window, message, wparam, lparam, 0, {}});
    return DefWindowProcA(window, message, wparam, lparam);
}

class FacadeTable : public CardMachineTest, public ::testing::WithParamInterface<FacadeRow> {
protected:
    MachineOptions Options() const override {
        MachineOptions options;
        options.board = "D";
        options.os = machine::OsVersion::kSeven;
        return options;
    }
    void SetUp() override {
        CardMachineTest::SetUp();
        CoInitialize(NULL);
        ASSERT_NE(CDriverInstance2::GetInstance()->CheckConnection(), nullptr);
        outside::InstallKessoVmix(ProgramFolder());
        mmaudio::RefreshEndpoints();

        WNDCLASSA wc{};
        wc.lpfnWndProc = Hear;
        wc.lpszClassName = "FacadeListener";
        RegisterClassA(&wc);
        g_heard.clear();
        window_ = CreateWindowExA(0, "FacadeListener", "", WS_POPUP, 0, 0, 10, 10, NULL, NULL, NULL, NULL);
        ASSERT_NE(window_, nullptr);

        driver_ = std::make_unique<paneltest::DriverControl>();
        bench_.driver = driver_.get();
        bench_.window = window_;
        bench_.words = [this](const std::u16string &name) { return DriverSettingWords(name); };
        bench_.setDriverRegistry = [this](const char *name, DWORD value) { WriteDriverSetting(name, value); };
        bench_.setMixer = [this](DWORD type, DWORD value) { driver_->SetSpeakersMixerControl(type, value, value); };
        bench_.take = [this](UINT message) {
            RunFor(1);
            std::vector<WPARAM> taken;
            for (auto it = g_heard.begin(); it != g_heard.end();) {
                if (it->message == message) {
                    taken.push_back(it->wParam);
                    it = g_heard.erase(it);
                } else {
                    ++it;
                }
            }
            return taken;
        };
    }
    void TearDown() override {
        if (window_) DestroyWindow(window_);
        driver_.reset();
        CVMixFunc::Release();
        CDriverInstance2::Release();
        EXPECT_EQ(outside::VtDeviceObjects(), 0);
        CoUninitialize();
        outside::SetVtAuxiliaryPower(outside::AuxiliaryPower::kNoConnector);
        CardMachineTest::TearDown();
    }
    static std::u16string ProgramFolder() {
        char path[MAX_PATH] = {};
        EXPECT_GT(GetModuleFileNameA(NULL, path, MAX_PATH), 0u);
        std::string folder(path);
        folder = folder.substr(0, folder.rfind('\\'));
        return std::u16string(folder.begin(), folder.end());
    }

    HWND window_ = nullptr;
    std::unique_ptr<paneltest::DriverControl> driver_;
    Bench bench_;
};

TEST_P(FacadeTable, CallReachesTheDriver) {
    const FacadeRow &row = GetParam();
    if (row.arrange) row.arrange(bench_);
    EXPECT_EQ(row.call(bench_), row.result);
    if (row.verify) row.verify(bench_);
}

INSTANTIATE_TEST_SUITE_P(Calls, FacadeTable, ::testing::ValuesIn(kRows),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace

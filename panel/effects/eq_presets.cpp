#include "eq_presets.h"

#include "driver_instance2.h"
#include "tonvale_app.h"

const EqPresetRow EqPresetTable[kEqBuiltInPresets + 1] = {
    {"Default", "IDS_EFFECT_EQ_DEFAULT", 0, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {"Bass", "IDS_EFFECT_EQ_BASS", 1, {11.2, 7.2, 2.8, 0, 0, -5.6, -10.0, -9.6, -1.6, -1.6}},
    {"Treble", "IDS_EFFECT_EQ_TREBLE", 3, {-9.6, -10.8, -12.0, -6.0, 2.4, 7.6, 12.8, 13.2, 10.8, 14.0}},
    {"Dance", "IDS_EFFECT_EQ_DANCE", 2, {5.2, 2.0, 0, -10.0, -4.8, -0.4, 5.6, 9.6, 11.6, 11.2}},
    {"Opera", "IDS_EFFECT_EQ_LIVE", 4, {-6.0, 0, 4.4, 7.6, 9.2, 8.8, 4.8, 2.8, 2.4, 0.8}},
    {"Rock", "IDS_EFFECT_EQ_ROCK", 5, {6.0, 2.8, -8.0, -12.0, -4.4, 3.2, 8.0, 10.4, 10.0, 6.8}},
    {"S-Rock", "IDS_EFFECT_EQ_SOFTROCK", 6, {5.2, 4.8, 2.0, -2.0, -7.6, -11.6, -4.4, 0, 4.4, 8.8}},
    {"Jazz", "IDS_EFFECT_EQ_JAZZ", 7, {-8.4, 6.0, 0, 8.0, -8.0, 9.6, -1.6, 12.8, 8.4, 0.8}},
    {"Classic", "IDS_EFFECT_EQ_CLASSIC", 10, {0, 7.2, -0.8, -6.8, -12.4, -7.6, 0, 10.4, 4.4, -5.2}},
    {"Rap", "IDS_EFFECT_EQ_RAP", 9, {-12.8, -9.2, -4.0, 2.0, 7.6, 11.6, 2.4, -11.2, -2.0, 8.4}},
    {"Metal", "IDS_EFFECT_EQ_METAL", 8, {12.4, 7.2, -2.8, 4.4, 13.2, 8.0, 2.8, -2.8, 8.0, 11.6}},
    {"H-Metal", "IDS_EFFECT_EQ_VOCAL", 11, {-13.2, -8.0, 0, 5.6, 14.0, 4.4, -3.6, -7.2, -8.0, -9.6}},
    {"UserDef", "IDS_EFFECT_EQ_USERDEF", -1, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
};

namespace {

// By driver mode number.
const char *const kModeNames[kEqBuiltInPresets] = {"DEFAULT", "BASS",  "DANCE", "TREBLE", "OPERA",   "ROCK",
                                                   "SOFT ROCK", "JAZZ", "METAL", "RAP",   "CLASSIC", "HEAVY METAL"};
const char kUserDefine[] = "USER DEFINE";

}  // namespace

int EqDbToFixed(double dB) { return int(dB * 65536.0); }

CEqData::CEqData() {
    for (int &g : m_nGains) g = 0;
}

CEqData::CEqData(const CString &name, const int gains[kEqBands]) : m_strName(name) {
    for (int j = 0; j < kEqBands; ++j) m_nGains[j] = gains[j];
}

CEqData::~CEqData() {}

int FindEqDataByName(const CEqDataList *pList, const CString &name) {
    if (!pList || name.IsEmpty()) return -1;
    for (INT_PTR i = 0; i < pList->GetSize(); ++i)
        if (pList->GetAt(i)->m_strName.CompareNoCase(name) == 0) return int(i);
    return -1;
}

BOOL RemoveEqDataByName(CEqDataList *pList, const CString &name) {
    const int i = FindEqDataByName(pList, name);
    if (i < 0) return FALSE;
    delete pList->GetAt(i);
    pList->RemoveAt(i);
    return TRUE;
}

CSoundEffectInstance *CSoundEffectInstance::GetInstance() {
    static CSoundEffectInstance instance;
    return &instance;
}

CSoundEffectInstance::~CSoundEffectInstance() {}

void CSoundEffectInstance::GetPresetName(int mode, CString &name) {
    name = mode >= 0 && mode < kEqBuiltInPresets ? kModeNames[mode] : kUserDefine;
}

CString CSoundEffectInstance::GetActivePresetName() {
    CString name;
    if (theApp.GetAppMode() < 0 && theApp.GetCurrentEqName(&name)) return name;
    CDriverInstance2 *driver = CDriverInstance2::GetInstance();
    // A failed read counts as off, whatever the server left in the value.
    int on = 0;
    if (!driver->VTSUP_W_GetEqEnable(&on)) on = 0;
    int mode = -1;
    if (on) driver->VTSUP_W_GetEqMode(&mode);
    name.Empty();
    if (mode >= 0) GetPresetName(mode, name);
    return name;
}

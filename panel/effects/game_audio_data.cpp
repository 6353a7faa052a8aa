#include "game_audio_data.h"

namespace {

struct Parameter {
    const char *name;
    int maximum;
    int defaultStep;
    const char *texts[5];
};
const Parameter kTable[CWndVorn30Data::kParameters] = {
    {"Attenuation", 4, 2, {"X1.0", "X0.8", "X0.6", "X0.4", "X0.2"}},
    {"Distance", 4, 2, {"X1.0", "X1.2", "X1.5", "X2.0", "X3.0"}},
    {"Angle", 4, 2, {"30", "45", "60", "90", "120"}},
    {"Gain", 3, 1, {"+3dB", "+6dB", "+9dB", "+12dB", ""}},
};
const char *const kGainLabels[] = {"+3", "+6", "+9", "+12"};
const int kAngles[] = {30, 45, 60, 90, 120};

bool ValidParameter(int parameter) { return parameter >= 0 && parameter < CWndVorn30Data::kParameters; }

CWndVorn30Data *g_instance = NULL;

}  // namespace

CWndVorn30Data *CWndVorn30Data::GetInstance() {
    if (!g_instance) g_instance = new CWndVorn30Data;
    return g_instance;
}

void CWndVorn30Data::ReleaseInstance() {
    delete g_instance;
    g_instance = NULL;
}

CWndVorn30Data::CWndVorn30Data() {
    for (int &s : m_nSwitches) s = 1;
    ResetValues();
}

int CWndVorn30Data::GetSwitch(int which) const { return which >= 0 && which < kSwitches ? m_nSwitches[which] : 0; }

void CWndVorn30Data::SetSwitch(int which, int on) {
    if (which >= 0 && which < kSwitches) m_nSwitches[which] = on ? 1 : 0;
}

BOOL CWndVorn30Data::GetRange(int parameter, int *minimum, int *maximum) const {
    if (!ValidParameter(parameter)) return FALSE;
    *minimum = 0;
    *maximum = kTable[parameter].maximum;
    return TRUE;
}

BOOL CWndVorn30Data::GetValue(int parameter, int *step) const {
    if (!ValidParameter(parameter)) return FALSE;
    *step = m_nSteps[parameter];
    return TRUE;
}

BOOL CWndVorn30Data::SetValue(int parameter, int step) {
    if (!ValidParameter(parameter) || step < 0 || step > kTable[parameter].maximum) return FALSE;
    m_nSteps[parameter] = step;
    return TRUE;
}

void CWndVorn30Data::ResetValues() {
    for (int p = 0; p < kParameters; ++p) m_nSteps[p] = kTable[p].defaultStep;
}

CString CWndVorn30Data::GetValueText(int parameter, int step) const {
    if (!ValidParameter(parameter) || step < 0 || step > kTable[parameter].maximum) return CString();
    return kTable[parameter].texts[step];
}

CString CWndVorn30Data::GetParameterName(int parameter) {
    return ValidParameter(parameter) ? CString(kTable[parameter].name) : CString();
}

CString CWndVorn30Data::GetGainLabel(int step) { return step >= 0 && step < 4 ? CString(kGainLabels[step]) : CString(); }

int CWndVorn30Data::GetAngleDegrees(int step) { return step >= 0 && step < 5 ? kAngles[step] : 0; }

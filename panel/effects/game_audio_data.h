// The game-audio settings of this run of the control panel: the page switch, the two features'
// switches and four stepped parameters. Kept in memory only; every run starts from the defaults.
#pragma once
#include <afx.h>

class CWndVorn30Data {
public:
    enum { kSwitchPage = 0, kSwitchFennic = 1, kSwitchPirvane = 2, kSwitches = 3 };
    enum { kAttenuation = 0, kDistance = 1, kAngle = 2, kGain = 3, kParameters = 4 };

    static CWndVorn30Data *GetInstance();
    // The exit function; the next GetInstance starts from the defaults again.
    static void ReleaseInstance();

    int GetSwitch(int which) const;
    void SetSwitch(int which, int on);
    // FALSE for a parameter outside 0 to 3.
    BOOL GetRange(int parameter, int *minimum, int *maximum) const;
    BOOL GetValue(int parameter, int *step) const;
    BOOL SetValue(int parameter, int step);
    // The default steps again; the switches stay.
    void ResetValues();
    // The step's text; empty for a parameter outside 0 to 3 or a step outside its range.
    CString GetValueText(int parameter, int step) const;
    static CString GetParameterName(int parameter);
    // "+3", "+6", "+9" or "+12".
    static CString GetGainLabel(int step);
    // The sector angle of an "Angle" step in degrees.
    static int GetAngleDegrees(int step);

private:
    CWndVorn30Data();
    int m_nSwitches[kSwitches];
    int m_nSteps[kParameters];
};

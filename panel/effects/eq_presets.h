// The equaliser's preset vocabulary shared by the control panel: the twelve built-in presets in
// page order with their button texts, tooltip keys, driver mode numbers and gains; the named user
// presets the user saves; and the names the status panel shows for driver mode numbers.
#pragma once
#include <afxtempl.h>
#include <afxwin.h>

const int kEqBands = 10;
const int kEqBuiltInPresets = 12;
// The page's thirteenth button, which stands for every user-defined state.
const int kEqUserDefineRow = 12;

struct EqPresetRow {
    const char *button;
    const char *tipKey;
    int mode;  // driver mode number; -1 for the user-defined row
    double gainDb[kEqBands];
};
// Rows 0-11 are the built-in presets in page order, row 12 the "UserDef" button.
extern const EqPresetRow EqPresetTable[kEqBuiltInPresets + 1];

// dB to the driver's 16.16 fixed point, truncated toward zero (11.2 dB is 734003).
int EqDbToFixed(double dB);

// One user preset: its name and ten 16.16 dB gains in band order.
class CEqData {
public:
    CEqData();
    CEqData(const CString &name, const int gains[kEqBands]);
    virtual ~CEqData();

    CString m_strName;
    int m_nGains[kEqBands];
};

typedef CTypedPtrArray<CPtrArray, CEqData *> CEqDataList;

// The first entry whose name equals the text ignoring letter case; -1 for none, an empty text or
// no list.
int FindEqDataByName(const CEqDataList *pList, const CString &name);
// Removes and deletes the first entry of that name (letter case ignored); FALSE when none matched.
BOOL RemoveEqDataByName(CEqDataList *pList, const CString &name);

// Turns driver mode numbers into the names the status panel shows.
class CSoundEffectInstance {
public:
    static CSoundEffectInstance *GetInstance();
    virtual ~CSoundEffectInstance();

    // "USER DEFINE" for any number outside 0-11.
    void GetPresetName(int mode, CString &name);
    // The equaliser's name as the status panel shows it: the page's selection while no
    // application mode is active, else the driver's mode when its equaliser is on.
    CString GetActivePresetName();

private:
    CSoundEffectInstance() {}
};

// The video settings kept for the video-enhancement agent: one mode of a picture type, the whole
// record, and its XML file "LumarTest.xml".
#pragma once
#include <afx.h>

// Picture-type codes (the agent's Parameter codes) and mode numbers.
enum { KESSO_TYPE_PHOTO = 4, KESSO_TYPE_VIDEO = 5, KESSO_TYPE_GAME = 6 };
enum { KESSO_MODE_BASEA = 1, KESSO_MODE_BASEB = 2, KESSO_MODE_CUSTOMA = 3, KESSO_MODE_CUSTOMB = 4 };
const int KESSO_TYPE_COUNT = 3;
const int KESSO_MODE_COUNT = 4;
const int KESSO_VALUE_COUNT = 5;
const int KESSO_CUSTOM_SLOTS = 6;

class CKesso_Mode_Param {
public:
    CKesso_Mode_Param();
    virtual ~CKesso_Mode_Param() {}
    static void CloneData(const CKesso_Mode_Param *pSource, CKesso_Mode_Param *pTarget);
    // The picture values in row order: brightness, saturation, hue, contrast, sharpness.
    int &Value(int row);
    int Value(int row) const;

    int m_nType;
    int m_nMode;
    int m_nBaseOn;
    CString m_strName;
    int m_nBrightness;
    int m_nSaturation;
    int m_nHue;
    int m_nContrast;
    int m_nSharpness;
};

class CKesso_Data {
public:
    CKesso_Data() : m_nOn(0), m_nDemo(0), m_nDisplayType(1) {
        for (int i = 0; i < KESSO_TYPE_COUNT; ++i) m_nCurMode[i] = 1, m_nTypeOn[i] = 0, m_nHotkeyVal[i] = 0;
    }
    virtual ~CKesso_Data() {}
    static BOOL PrepareDefaultData(CKesso_Data *pData);
    static BOOL CloneData(const CKesso_Data *pSource, CKesso_Data *pTarget);

    int m_nOn;
    CKesso_Mode_Param m_Modes[KESSO_TYPE_COUNT][KESSO_MODE_COUNT];
    int m_nCurMode[KESSO_TYPE_COUNT];
    int m_nTypeOn[KESSO_TYPE_COUNT];
    int m_nDemo;
    int m_nHotkeyVal[KESSO_TYPE_COUNT];
    CString m_strHotkeyName[KESSO_TYPE_COUNT];
    int m_nDisplayType;  // 0 LCD TV, 1 PC monitor
};

// Names of modes: the base modes' are language texts, the custom modes' fixed.
BOOL GetBaseModeName(CString *pName, int type, int mode);
BOOL GetCustomModeName(CString *pName, int type, int mode);
BOOL GetBaseNameByIndex(CString *pName, int type, int index);
// The custom slot 0-5 of a custom mode (6 for a missing one).
int GetCustomSlot(const CKesso_Mode_Param *pMode);
// Whether a value names one of the four modes, or one of the six custom slots.
inline BOOL IsKessoMode(int mode) { return mode >= KESSO_MODE_BASEA && mode <= KESSO_MODE_CUSTOMB; }
inline BOOL IsKessoType(int type) { return type >= KESSO_TYPE_PHOTO && type <= KESSO_TYPE_GAME; }

class CKesso_Data_xml {
public:
    static BOOL Format(CString *pText, const CKesso_Data *pData);
    static BOOL ParseData(const CString &strXmlInput, CKesso_Data *pData);
    // FALSE when the file could not be written.
    static BOOL SaveToFile(const char *pszPath, const CKesso_Data *pData);
    static BOOL RestoreFromFile(const char *pszPath, CKesso_Data *pData);
};

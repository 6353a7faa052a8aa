#include "kesso_data.h"

#include <stdlib.h>

#include "tonvale_app.h"
#include "vt_log.h"
#include "xml_doc.h"

namespace {

const char *const kGroupElements[KESSO_TYPE_COUNT] = {"Type_Photo_Mode", "Type_Video_Mode", "Type_Game_Mode"};
const char *const kValueElements[KESSO_VALUE_COUNT] = {"nBrightness", "nSaturation", "nHue", "nContrast",
                                                       "nSharpness"};
const char *const kBaseNameKeys[KESSO_TYPE_COUNT][2] = {
    {"IDS_KESSO_MODE_BASEA_PHOTO", "IDS_KESSO_MODE_BASEB_PHOTO"},
    {"IDS_KESSO_MODE_BASEA_VIDEO", "IDS_KESSO_MODE_BASEB_VIDEO"},
    {"IDS_KESSO_MODE_BASEA_GAME", "IDS_KESSO_MODE_BASEB_GAME"},
};

// The next child of that name and its leading decimal number (0 when there is none). A missing
// element leaves the field as it was.
void ReadInt(CXmlDoc &doc, const char *name, int *pField) {
    if (doc.FindChildByName(name)) *pField = atoi(doc.GetChildText());
}

// Selects among the four modes or the six slots: a value out of range keeps the field.
void ReadIndex(CXmlDoc &doc, const char *name, int *pField, int low, int high) {
    int value = *pField;
    ReadInt(doc, name, &value);
    if (value >= low && value <= high)
        *pField = value;
    else
        VtLogPrintf("[kesso] %s(%d) out of range, kept %d \n", name, value, *pField);
}

}  // namespace

CKesso_Mode_Param::CKesso_Mode_Param()
    : m_nType(0),
      m_nMode(0),
      m_nBaseOn(0),
      m_nBrightness(50),
      m_nSaturation(50),
      m_nHue(50),
      m_nContrast(50),
      m_nSharpness(50) {}

int &CKesso_Mode_Param::Value(int row) {
    int *values[KESSO_VALUE_COUNT] = {&m_nBrightness, &m_nSaturation, &m_nHue, &m_nContrast, &m_nSharpness};
    return *values[row];
}

int CKesso_Mode_Param::Value(int row) const { return const_cast<CKesso_Mode_Param *>(this)->Value(row); }

void CKesso_Mode_Param::CloneData(const CKesso_Mode_Param *pSource, CKesso_Mode_Param *pTarget) {
    if (pSource == NULL || pTarget == NULL) {
        VtLogPrintf("CKesso_Mode_Param::CloneData    data null \n");
        return;
    }
    pTarget->m_nType = pSource->m_nType;
    pTarget->m_nMode = pSource->m_nMode;
    pTarget->m_nBaseOn = pSource->m_nBaseOn;
    pTarget->m_strName = pSource->m_strName;
    for (int row = 0; row < KESSO_VALUE_COUNT; ++row) pTarget->Value(row) = pSource->Value(row);
}

BOOL CKesso_Data::PrepareDefaultData(CKesso_Data *pData) {
    if (pData == NULL) {
        VtLogPrintf("CKesso_Data::PrepareDefaultData,  data null \n");
        return FALSE;
    }
    pData->m_nOn = 0;
    pData->m_nDemo = 0;
    pData->m_nDisplayType = 1;
    for (int i = 0; i < KESSO_TYPE_COUNT; ++i) {
        const int type = KESSO_TYPE_PHOTO + i;
        pData->m_nCurMode[i] = KESSO_MODE_BASEA;
        pData->m_nTypeOn[i] = 0;
        pData->m_nHotkeyVal[i] = 0;
        pData->m_strHotkeyName[i] = "";
        for (int n = 0; n < KESSO_MODE_COUNT; ++n) {
            CKesso_Mode_Param &mode = pData->m_Modes[i][n];
            mode.m_nType = type;
            mode.m_nMode = n + 1;
            mode.m_nBaseOn = n % 2;
            if (n < 2)
                GetBaseModeName(&mode.m_strName, type, n + 1);
            else
                GetCustomModeName(&mode.m_strName, type, n + 1);
        }
    }
    return TRUE;
}

BOOL CKesso_Data::CloneData(const CKesso_Data *pSource, CKesso_Data *pTarget) {
    if (pSource == NULL || pTarget == NULL) {
        VtLogPrintf("CKesso_Data::CloneData    data null \n");
        return FALSE;
    }
    pTarget->m_nOn = pSource->m_nOn;
    pTarget->m_nDemo = pSource->m_nDemo;
    pTarget->m_nDisplayType = pSource->m_nDisplayType;
    for (int i = 0; i < KESSO_TYPE_COUNT; ++i) {
        pTarget->m_nCurMode[i] = pSource->m_nCurMode[i];
        pTarget->m_nTypeOn[i] = pSource->m_nTypeOn[i];
        pTarget->m_nHotkeyVal[i] = pSource->m_nHotkeyVal[i];
        pTarget->m_strHotkeyName[i] = pSource->m_strHotkeyName[i];
        for (int n = 0; n < KESSO_MODE_COUNT; ++n)
            CKesso_Mode_Param::CloneData(&pSource->m_Modes[i][n], &pTarget->m_Modes[i][n]);
    }
    return TRUE;
}

BOOL GetBaseModeName(CString *pName, int type, int mode) {
    if (pName == NULL || !IsKessoType(type) || (mode != KESSO_MODE_BASEA && mode != KESSO_MODE_BASEB)) return FALSE;
    *pName = theApp.GetResString(kBaseNameKeys[type - KESSO_TYPE_PHOTO][mode - KESSO_MODE_BASEA]);
    return TRUE;
}

BOOL GetCustomModeName(CString *pName, int, int mode) {
    if (pName == NULL) return FALSE;
    if (mode == KESSO_MODE_CUSTOMA)
        *pName = "CustomizeA";
    else if (mode == KESSO_MODE_CUSTOMB)
        *pName = "CustomizeB";
    else
        return FALSE;
    return TRUE;
}

BOOL GetBaseNameByIndex(CString *pName, int type, int index) {
    if (index != 0 && index != 1) return FALSE;
    return GetBaseModeName(pName, type, KESSO_MODE_BASEA + index);
}

int GetCustomSlot(const CKesso_Mode_Param *pMode) {
    if (pMode == NULL) return KESSO_CUSTOM_SLOTS;
    return pMode->m_nType * 2 + pMode->m_nMode - 11;
}

BOOL CKesso_Data_xml::Format(CString *pText, const CKesso_Data *pData) {
    if (pData == NULL || pText == NULL) {
        VtLogPrintf("CKesso_Data_xml::Format,  data null \n");
        return FALSE;
    }
    CXmlDoc doc;
    doc.InsertElement("CKesso_Data", NULL, 0);
    doc.InsertIntElement("LumarOn", pData->m_nOn, XML_INSERT_CHILD);
    doc.InsertIntElement("DemoOn", pData->m_nDemo, XML_INSERT_CHILD);
    doc.InsertIntElement("LCD_Mon", pData->m_nDisplayType, XML_INSERT_CHILD);
    for (int i = 0; i < KESSO_TYPE_COUNT; ++i) {
        doc.InsertElement(kGroupElements[i], NULL, XML_INSERT_CHILD);
        doc.EnterCurrentElement();
        doc.InsertIntElement("TypeOn", pData->m_nTypeOn[i], XML_INSERT_CHILD);
        doc.InsertIntElement("CurMode", pData->m_nCurMode[i], XML_INSERT_CHILD);
        doc.InsertIntElement("HotkeyVal", pData->m_nHotkeyVal[i], XML_INSERT_CHILD);
        for (int n = 0; n < KESSO_MODE_COUNT; ++n) {
            const CKesso_Mode_Param &mode = pData->m_Modes[i][n];
            CString name;
            name.Format("Index_%d", n);
            doc.InsertElement(name, NULL, XML_INSERT_CHILD);
            doc.EnterCurrentElement();
            doc.InsertIntElement("SP_Type", mode.m_nType, XML_INSERT_CHILD);
            doc.InsertIntElement("SP_Mode", mode.m_nMode, XML_INSERT_CHILD);
            doc.InsertIntElement("SP_BaseOn", mode.m_nBaseOn, XML_INSERT_CHILD);
            doc.InsertElement("Setting_Values", NULL, XML_INSERT_CHILD);
            doc.EnterCurrentElement();
            for (int row = 0; row < KESSO_VALUE_COUNT; ++row)
                doc.InsertIntElement(kValueElements[row], mode.Value(row), XML_INSERT_CHILD);
            doc.LeaveToParent();
            doc.LeaveToParent();
        }
        doc.LeaveToParent();
    }
    *pText = doc.m_strDoc;
    return TRUE;
}

BOOL CKesso_Data_xml::SaveToFile(const char *pszPath, const CKesso_Data *pData) {
    if (pData == NULL) {
        VtLogPrintf("CKesso_Data_xml::SaveToFile,  data null \n");
        return FALSE;
    }
    CString text;
    if (!Format(&text, pData)) return FALSE;
    CXmlDoc doc;
    doc.SetTextString(text);
    // A settings file that was not written is reported, so that the caller does not take the
    // user's choices as kept.
    if (!doc.SaveToFile(pszPath)) {
        VtLogPrintf("CKesso_Data_xml::SaveToFile, write (%s) failed \n", pszPath);
        return FALSE;
    }
    return TRUE;
}

BOOL CKesso_Data_xml::RestoreFromFile(const char *pszPath, CKesso_Data *pData) {
    if (pData == NULL) {
        VtLogPrintf("CKesso_Data_xml::RestoreFromFile,  data null \n");
        return FALSE;
    }
    CXmlDoc doc;
    doc.LoadFromFile(pszPath);
    return ParseData(doc.m_strDoc, pData);
}

BOOL CKesso_Data_xml::ParseData(const CString &strXmlInput, CKesso_Data *pData) {
    if (strXmlInput.IsEmpty()) {
        VtLogPrintf("CKesso_Data_xml::ParseData,  strXmlInput empty \n");
        return FALSE;
    }
    if (pData == NULL) {
        VtLogPrintf("CKesso_Data_xml::ParseData,  data null \n");
        return FALSE;
    }
    CXmlDoc doc;
    doc.SetTextString(strXmlInput);
    doc.FindElement("CKesso_Data");
    ReadInt(doc, "LumarOn", &pData->m_nOn);
    ReadInt(doc, "DemoOn", &pData->m_nDemo);
    ReadInt(doc, "LCD_Mon", &pData->m_nDisplayType);
    for (int i = 0; i < KESSO_TYPE_COUNT; ++i) {
        if (!doc.FindChildByName(kGroupElements[i])) continue;
        doc.EnterCurrentElement();
        ReadInt(doc, "TypeOn", &pData->m_nTypeOn[i]);
        ReadIndex(doc, "CurMode", &pData->m_nCurMode[i], KESSO_MODE_BASEA, KESSO_MODE_CUSTOMB);
        ReadInt(doc, "HotkeyVal", &pData->m_nHotkeyVal[i]);
        for (int n = 0; n < KESSO_MODE_COUNT; ++n) {
            CString name;
            name.Format("Index_%d", n);
            if (!doc.FindChildByName(name)) continue;
            doc.EnterCurrentElement();
            CKesso_Mode_Param &mode = pData->m_Modes[i][n];
            ReadIndex(doc, "SP_Type", &mode.m_nType, KESSO_TYPE_PHOTO, KESSO_TYPE_GAME);
            ReadIndex(doc, "SP_Mode", &mode.m_nMode, KESSO_MODE_BASEA, KESSO_MODE_CUSTOMB);
            ReadIndex(doc, "SP_BaseOn", &mode.m_nBaseOn, 0, 1);
            if (!GetBaseModeName(&mode.m_strName, mode.m_nType, mode.m_nMode) &&
                !GetCustomModeName(&mode.m_strName, mode.m_nType, mode.m_nMode))
                mode.m_strName = "";
            if (doc.FindChildByName("Setting_Values")) {
                doc.EnterCurrentElement();
                for (int row = 0; row < KESSO_VALUE_COUNT; ++row) ReadInt(doc, kValueElements[row], &mode.Value(row));
                doc.LeaveToParent();
            }
            doc.LeaveToParent();
        }
        doc.LeaveToParent();
    }
    return TRUE;
}

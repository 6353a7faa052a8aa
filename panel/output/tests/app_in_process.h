// The application object as the program sets it up at start, for pages and dialogs run in the
// test's own process: this machine's program folder and skin, English, 96 dpi.
#pragma once
#include "tonvale_app.h"
#include "tonvale_machine.h"

namespace paneltest {

inline bool SetUpEnglishApp() {
    theApp.m_strProgramFolder = kProgramFolder.c_str();
    theApp.m_strSkinRoot = (kProgramFolder + "Skin\\").c_str();
    theApp.m_strDefaultSkinRoot = theApp.m_strSkinRoot;
    theApp.m_strFaceName = "Tahoma";
    theApp.m_nDpi = 96;
    theApp.m_dScaleX = theApp.m_dScaleY = 1.0;
    theApp.m_wPrimaryLanguage = 0x09;
    theApp.m_nLanguageIndex = -2;  // so that English is read again from this machine's file
    return theApp.LoadLanguage(0) != FALSE;
}

}  // namespace paneltest

// The control panel's application object: decides at start-up whether the program may run at all
// (device server reachable, board recognised), resolves its folders and settings file, handles
// the command-line switches, keeps one instance per product title and creates the main window;
// at exit it closes the mixer monitor and releases the process-wide objects in a fixed order.
#pragma once
#include <afxwin.h>
#include <afxcoll.h>

class CTonvaleDlg;

// The language codes by language index; a language file is "TonvaleRes" + code + ".dll".
const int kLanguageCount = 31;
extern const char LanguageTable[kLanguageCount][12];

class CTonvaleApp : public CWinApp {
public:
    CTonvaleApp();

    BOOL InitInstance() override;
    int ExitInstance() override;

    // The board (identified once at start-up) and its product title.
    BOOL IdentifyBoard();
    CString GetProductTitle();

    // Language texts. The code of the system locale's language (which sets the language index);
    // loading a language by index (-1: the system locale's), FALSE only when that index is loaded
    // already; the text of a key, empty when the key is unknown.
    CString GetResourceString();
    BOOL LoadLanguage(int index);
    CString GetResString(LPCSTR key);
    // Records the symbol font's file under the system's fonts unless a file is recorded already.
    void RegisterSymbolFont(BOOL bRegister);
    // A font of the UI face at that size (tenths of a point) as it looks at 96 DPI, whatever the
    // screen's DPI.
    BOOL CreateUIFont(CFont *pFont, int nPointSize);

    // The modal skinned dialogs now open, in opening order; the main window's panels are disabled
    // while there is one.
    void AddOpenDialog(CDialog *pDialog);
    void RemoveOpenDialog(CDialog *pDialog);
    CDialog *GetTopOpenDialog();
    void CloseOpenDialogs();

    // The application mode: the main window's when there is one, else the settings file's.
    int GetAppMode();
    BOOL SetAppMode(int mode);
    BOOL GetCurrentEqName(CString *pName);

    // The mixer monitor, which the program runs beside itself before Vista.
    void InvokeQ7Delvaro();
    void CloseDelvaroWindow();

    // Start-up steps.
    void InitFolders();
    void InitSettingsFile();
    void InitLog();
    CString GetUserAppDataFolder();
    void ShowDeviceMissingMessage();
    // The "-uninstall" switch's steps.
    void CloseRunningInstance();
    void DeleteUserDataFolders();
    void DeleteUnusedFiles(const CString &folder);

    CString m_strModulePath;
    CString m_strProgramFolder;
    CString m_strSettingsFile;
    CString m_strSkinRoot;
    CString m_strDefaultSkinRoot;
    CString m_strLanguageImageFolder;
    CString m_strHelpFolder;
    CString m_strDataFolder;
    CString m_strLanguageCode;
    CString m_strFaceName;
    CString m_strSymbolFaceName;
    int m_nDefaultFontSize;  // tenths of a point
    WCHAR m_szFaceNameW[255];
    WCHAR m_szSymbolFaceNameW[255];
    COLORREF m_crText;
    COLORREF m_crTextActive;
    COLORREF m_crTextDisabled;
    CString m_strMixerDeviceName;
    CString m_strMakerWord;
    CString m_strProductTitle;
    double m_dScaleX;
    double m_dScaleY;
    int m_nDpi;
    LANGID m_wPrimaryLanguage;
    int m_nLanguageIndex;
    CMapStringToString *m_pTextMap;
    BOOL g_bDspLocked;
    CPtrArray m_arrOpenDialogs;
    BOOL m_bUserDataMode;

private:
    CTonvaleDlg *MainDialog();
    BOOL LoadLanguageSetting();
    void Uninstall();
    void ShowRunningInstance();

    HANDLE m_hInstanceMutex;
    // Only the copy that holds the single-instance mutex runs the mixer monitor's session: a
    // second start, the Hi-Fi switch and the uninstaller leave the running copy's monitor alone.
    BOOL m_bHoldsInstanceMutex;
    ULONG_PTR m_gdiplusToken;
    BOOL m_bGdiplusStarted;
};

extern CTonvaleApp theApp;

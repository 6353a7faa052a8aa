#include "board_identification.h"

#include <afxwin.h>

#include "resource.h"
#include "vt_log.h"

namespace {

struct BoardRow {
    const char *subsysDevice;  // the subsystem device id, four hex digits
    int code;
    const char *title;
    const char *modelWord;
};

const char kGenericTitle[] = "Brenta Kesso Center";

// Searched in this order.
const BoardRow kBoards[] = {
    {"8269", kBoardQ7, kGenericTitle, NULL},
    {"82B7", kBoardQ7R, "Brenta Q7R Audio Center", NULL},
    {"8275", kBoardK4, "Brenta K4 Audio Center", "K4"},
    {"8314", kBoardKesso, kGenericTitle, "Kesso"},
    {"834F", kBoardK2, "Brenta K2 Audio Center", NULL},
    {"835E", kBoardKessoNurel, kGenericTitle, "Kesso"},
    {"835C", kBoardCorvelTrusk, "Brenta Corvel Trusk Audio Center", "Corvel Trusk"},
    {"835D", kBoardCorvelTrova, "Brenta Corvel Trova Audio Center", "Corvel Trova"},
    {"838E", kBoardM3, "Brenta M3 Audio Center", "M3"},
    {"8428", kBoardPavik, "Brenta Pavik Audio Center", "Pavik"},
    {"8467", kBoardP5, "Brenta P5 Audio Center", "P5"},
    {"8521", kBoardP5W, "Brenta P5W Audio Center", "P5W"},
    {"8522", kBoardM3R, "Brenta M3R Audio Center", "M3R"},
    {"855E", kBoardP5VZ, "Brenta P5 VZ Audio Center", "VZ"},
};

int g_nBoardTypeCode = kBoardUnknown;

const BoardRow *RowOf(int code) {
    for (const BoardRow &row : kBoards)
        if (row.code == code) return &row;
    return NULL;
}

}  // namespace

BOOL MatchBoardSubsysId(const char *instanceId, const char *vendor, int *code) {
    CString id = instanceId ? instanceId : "";
    id.MakeUpper();
    CString maker = vendor ? vendor : "";
    if (maker.GetLength() == 4) {
        for (const BoardRow &row : kBoards) {
            CString key = CString("SUBSYS_") + row.subsysDevice + maker;
            key.MakeUpper();
            if (id.Find(key) >= 0) {
                *code = row.code;
                return TRUE;
            }
        }
    }
    VtLogPrintf("Subsys not match , not in Orlant UI's id list !");
    return FALSE;
}

CString BoardMakerSubsysVendor() {
    char text[16] = {};
    if (LoadStringA(AfxGetResourceHandle(), IDS_BOARD_SUBSYS_VENDOR, text, sizeof(text)) <= 0) return CString();
    return CString(text);
}

int GetPCIDeviceType() { return g_nBoardTypeCode; }

void SetPCIDeviceType(int code) { g_nBoardTypeCode = code; }

BOOL IsKessoBoardType(int code) { return code == kBoardKesso || code == kBoardKessoNurel; }

CString ProductTitleOfBoard(int code) {
    const BoardRow *row = RowOf(code);
    return CString(row ? row->title : kGenericTitle);
}

const char *BoardModelWord(int code) {
    const BoardRow *row = RowOf(code);
    return row ? row->modelWord : NULL;
}

// Which board of the family the card is, found once at start-up from the PCI subsystem id in its
// device instance id, and what the board decides by itself: the product title (window title,
// mutex and data-folder name) and the model word of its notices.
#pragma once
#include <afx.h>

// Board type codes (BoardTypeCode); -1 until the board is identified.
enum {
    kBoardUnknown = -1,
    kBoardQ7 = 101,
    kBoardQ7R = 102,
    kBoardK4 = 103,
    kBoardK2 = 104,
    kBoardCorvelTrusk = 105,
    kBoardCorvelTrova = 106,
    kBoardM3 = 107,
    kBoardP5 = 108,
    kBoardPavik = 109,
    kBoardP5W = 110,
    kBoardM3R = 111,
    kBoardP5VZ = 112,
    kBoardKesso = 150,
    kBoardKessoNurel = 151,
};

// The first board (in table order) whose key "SUBSYS_" + subsystem device id + the board maker's
// subsystem vendor id (`vendor`, four hex digits) occurs in the device instance id, letter case
// aside. FALSE when none does.
BOOL MatchBoardSubsysId(const char *instanceId, const char *vendor, int *code);
// The board maker's subsystem vendor id, a setting of the program's resources (empty when
// missing).
CString BoardMakerSubsysVendor();

// The identified board's code (-1 before identification).
int GetPCIDeviceType();
// Keeps the identified board's code for the rest of the process.
void SetPCIDeviceType(int code);
// The two Kesso boards (the HDMI board and its Nurel edition).
BOOL IsKessoBoardType(int code);
// The product title of a board code: its own for 102 to 112, "Brenta Kesso Center" otherwise.
CString ProductTitleOfBoard(int code);
// The model word the auxiliary-power notice names the board by; NULL where the notice keeps its
// own (101, 102, 104).
const char *BoardModelWord(int code);

// The skin folder of the boards that carry their own dialog style ("SorvaUI\", "Trusk\"); FALSE
// for the boards drawn with the plain skin.
inline BOOL StyledSkinFolder(int board, CString *pFolder) {
    if (board == kBoardPavik) *pFolder = "SorvaUI\\";
    else if (board == kBoardCorvelTrusk || board == kBoardCorvelTrova) *pFolder = "Trusk\\";
    else return FALSE;
    return TRUE;
}

// The per-card list of voice-chat programs that the hook DLL reads, under the current user's key
// "Software\Kelpra\Tarquel\" plus the card's hardware id: one REG_SZ value "VOIPList<n>" per
// program, holding its full path. Other values of the key are kept. Registry failures are not
// reported; the list is then left as it was.
#pragma once
#include <afx.h>
#include <afxcoll.h>

// The card's key path; FALSE (and no path) while the card's hardware id is unknown, so that no
// list operation reaches the lists of every card.
BOOL GetTarquelAppListKey(CString *key);
// Appends the stored program paths, in the registry's order, to the list.
void GetTarquelAppList(CStringArray *list);
// Stores one program as "VOIPList" + position, creating the card's key when needed.
void AddTarquelApp(CString path, int position);
// The lowest position whose "VOIPList" value is not taken (1 when the key does not exist); 0
// while the card's hardware id is unknown.
int GetFreeTarquelAppPosition();
// Replaces every stored program by the list, numbered from 1; a missing key stays missing.
void SaveTarquelAppList(CStringArray *list);
// Removes the card's list (at uninstall), when the device server reaches the card.
void DeleteTarquelAppListKey();
// The program name between the last folder separator and the ".exe" ending; FALSE for a path
// that is not a program file or has no folder.
BOOL ParseShortName(CString path, CString *shortName);

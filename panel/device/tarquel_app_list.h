// The per-card list of voice-chat programs that the hook DLL reads, under the current user's key
// "Software\Kelpra\Tarquel\" plus the card's hardware id.
#pragma once
#include <afx.h>

// The card's key path; FALSE (and no path) while the card's hardware id is unknown, so that no
// list operation reaches the lists of every card.
BOOL GetTarquelAppListKey(CString *key);
// Removes the card's list (at uninstall), when the device server reaches the card.
void DeleteTarquelAppListKey();

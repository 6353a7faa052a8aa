// An IDspObject that hands Get and Set to a plain callback: how the adapter serves control items
// through the miniports' handler lists without an object of its own per item.
#pragma once
#include "dsp_object.h"

// Verb 1 for Get, 2 for Set; the result is the object's answer.
typedef NTSTATUS (*NodeListenerCallback)(ULONG Verb, PVOID Buffer, ULONG Size, PVOID Context);

enum CallbackListenerVerb : ULONG {
    kCallbackListenerGet = 1,
    kCallbackListenerSet = 2,
};

// The new object's IDspObject with one reference, or NULL when it cannot be made. Without a
// callback its Get and Set answer STATUS_UNSUCCESSFUL.
IDspObject *CreateCallbackListener(PVOID Context, NodeListenerCallback Callback);

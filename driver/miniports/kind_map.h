// Kind maps: where a filter's builder placed each pin (or wave-filter node), by its role. Entries
// are appended in placement order; a lookup gives the first entry of the wanted kind.
#pragma once
#include <wdm.h>

#include "pool_tags.h"

// The pool tag of the entries (and of the control nodes and their listeners).
const ULONG kTopologyPoolTag = KlevraPoolTag("TOPO");

// Roles of topology pins, shared by every topology filter.
enum TopologyPinKind : ULONG {
    PinKindWaveOutBridge = 0,  // from the wave filter's render path
    PinKindLineIn = 1,
    PinKindAuxIn = 2,
    PinKindCdIn = 3,
    PinKindMicrophone = 4,
    PinKindPcBeep = 5,
    PinKindVideoIn = 6,
    PinKindStereoMix = 7,
    PinKindMonoMix = 8,
    PinKindPhoneLine = 10,
    PinKindSpdifIn = 11,
    PinKindSpdifRenderBridge = 12,  // from the wave filter's S/PDIF render path
    PinKindLineOut = 13,
    PinKindCaptureBridge = 14,  // to the wave filter's capture path
    PinKindSpdifOut = 15,
    PinKindAltIn = 16,
    PinKindWaveInAnalog = 17,  // analog input of the wave-in device
    PinKindFrontMicrophone = 18,
};

struct KindMapEntry {
    ULONG kind;
    ULONG index;
    KindMapEntry *next;
};

// A map is a head pointer in its own block (non-paged, HeadTag), empty at first.
NTSTATUS NewKindMap(KindMapEntry ***Head, ULONG HeadTag);
// Frees every entry and the head; a NULL head is ignored.
void FreeKindMap(KindMapEntry **Head, ULONG HeadTag);

// Appends {Kind, Index} at the tail; STATUS_INSUFFICIENT_RESOURCES appends nothing.
NTSTATUS AppendKindMapEntry(KindMapEntry **Head, ULONG Index, ULONG Kind);
// The index of the first entry of that kind, -1 when there is none.
LONG FindKindMapIndex(KindMapEntry *const *Head, ULONG Kind);

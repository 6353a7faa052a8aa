// Kind maps: where a filter's builder placed each pin (or wave-filter node), by its role. Entries
// are appended in placement order; a lookup gives the first entry of the wanted kind.
#pragma once
#include <wdm.h>

#include "pool_tags.h"

// The pool tag of the entries (and of the control nodes and their listeners).
const ULONG kTopologyPoolTag = KlevraPoolTag("TOPO");

// Roles of topology pins, shared by every topology filter.
enum TopologyPinKind : ULONG {
    kPinKindWaveOutBridge = 0,  // from the wave filter's render path
    kPinKindLineIn = 1,
    kPinKindAuxIn = 2,
    kPinKindCdIn = 3,
    kPinKindMicrophone = 4,
    kPinKindPcBeep = 5,
    kPinKindVideoIn = 6,
    kPinKindStereoMix = 7,
    kPinKindMonoMix = 8,
    kPinKindPhoneLine = 10,
    kPinKindSpdifIn = 11,
    kPinKindSpdifRenderBridge = 12,  // from the wave filter's S/PDIF render path
    kPinKindLineOut = 13,
    kPinKindCaptureBridge = 14,  // to the wave filter's capture path
    kPinKindSpdifOut = 15,
    kPinKindAltIn = 16,
    kPinKindWaveInAnalog = 17,  // analog input of the wave-in device
    kPinKindFrontMicrophone = 18,
};

struct KindMapEntry {
    ULONG Kind;
    ULONG Index;
    KindMapEntry *Next;
};

// A map is a head pointer in its own block (non-paged, HeadTag), empty at first.
NTSTATUS NewKindMap(KindMapEntry ***Head, ULONG HeadTag);
// Frees every entry and the head; a NULL head is ignored.
void FreeKindMap(KindMapEntry **Head, ULONG HeadTag);

// Appends {Kind, Index} at the tail; STATUS_INSUFFICIENT_RESOURCES appends nothing.
NTSTATUS AppendKindMapEntry(KindMapEntry **Head, ULONG Index, ULONG Kind);
// The index of the first entry of that kind, -1 when there is none.
LONG FindKindMapIndex(KindMapEntry *const *Head, ULONG Kind);

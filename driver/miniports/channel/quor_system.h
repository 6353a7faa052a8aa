// CQuorSystem: the handler on channel 0 of the control router. A client proves that the device is
// this driver's (identity), that it is a client of this system (time-stamp handshake), and polls
// an activity count.
#pragma once
#include "pool_tags.h"
#include "request_interfaces.h"

const ULONG kQuorSystemPoolTag = KlevraPoolTag("QuoA");
// The handshake's shared value when the "QuorKeyLow"/"QuorKeyHigh" settings do not replace it.
const ULONG kQuorDefaultKeyLow = 0x7C1DE0A5;
const ULONG kQuorDefaultKeyHigh = 0x51554F52;
// How old a handshake's time stamp may be, in 100 ns units.
const LONG64 kQuorHandshakeWindow = 50000;

// PASSIVE_LEVEL. Registered on channel 0 of Router, one reference. STATUS_INSUFFICIENT_RESOURCES
// (and no object) when the "QuorSys" setting is 0.
NTSTATUS CreateQuorSystem(IRequestHandler **Handler, PDEVICE_OBJECT DeviceObject, PREQUESTROUTER Router);

// Kernel streaming: identifiers of properties, methods and events, data formats and ranges, pin
// descriptors and stream states. Usable from kernel and user mode (base types only).
#pragma once
#include "ntdef.h"
#include "ntstatus.h"

// Identifiers that this platform assigns itself (the classes and sets that have no published value
// the system depends on) share one family, told apart by the first field.
#define DEFINE_KS_PLATFORM_GUID(name, n) \
    DEFINE_GUID(name, 0x4B530000 + (n), 0x7A11, 0x4C56, 0x9E, 0x31, 0x6B, 0x4C, 0x45, 0x56, 0x52, 0x41)

// The wildcard in data ranges and formats.
DEFINE_GUID(KSDATAFORMAT_TYPE_WILDCARD, 0x00000000, 0x0000, 0x0000, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00);
DEFINE_GUID(KSDATAFORMAT_SUBTYPE_WILDCARD, 0x00000000, 0x0000, 0x0000, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00);
DEFINE_GUID(KSDATAFORMAT_SPECIFIER_WILDCARD, 0x00000000, 0x0000, 0x0000, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00);

// ---------------------------------------------------------------------------------------------
// Identifiers

typedef struct {
    union {
        struct {
            GUID Set;
            ULONG Id;
            ULONG Flags;
        };
        LONGLONG Alignment;
    };
} KSIDENTIFIER, *PKSIDENTIFIER;
typedef KSIDENTIFIER KSPROPERTY, *PKSPROPERTY, KSMETHOD, *PKSMETHOD, KSEVENT, *PKSEVENT;
typedef KSIDENTIFIER KSPIN_INTERFACE, *PKSPIN_INTERFACE, KSPIN_MEDIUM, *PKSPIN_MEDIUM;
static_assert(sizeof(KSIDENTIFIER) == 24, "KSIDENTIFIER x64 layout");

// Verbs of a property request (the Flags of its KSPROPERTY).
#define KSPROPERTY_TYPE_GET            0x00000001
#define KSPROPERTY_TYPE_SET            0x00000002
#define KSPROPERTY_TYPE_SETSUPPORT     0x00000100
#define KSPROPERTY_TYPE_BASICSUPPORT   0x00000200
#define KSPROPERTY_TYPE_RELATIONS      0x00000400
#define KSPROPERTY_TYPE_DEFAULTVALUES  0x00010000
#define KSPROPERTY_TYPE_TOPOLOGY       0x10000000

// Access flags answered by a basic-support request.
#define KSPROPERTY_SUPPORT_GET  0x00000001
#define KSPROPERTY_SUPPORT_SET  0x00000002

#define KSEVENT_TYPE_ENABLE        0x00000001
#define KSEVENT_TYPE_ONESHOT       0x00000002
#define KSEVENT_TYPE_BASICSUPPORT  0x00000200
#define KSEVENT_TYPE_TOPOLOGY      0x10000000

// A node-addressed request: KSPROPERTY with KSPROPERTY_TYPE_TOPOLOGY, then the node.
#define KSFILTER_NODE ((ULONG)-1)

typedef struct {
    KSPROPERTY Property;
    ULONG PinId;
    ULONG Reserved;
} KSP_PIN, *PKSP_PIN;
static_assert(sizeof(KSP_PIN) == 32, "KSP_PIN x64 layout");

typedef struct {
    KSPROPERTY Property;
    ULONG NodeId;
    ULONG Reserved;
} KSP_NODE, *PKSP_NODE;
static_assert(sizeof(KSP_NODE) == 32, "KSP_NODE x64 layout");

// ---------------------------------------------------------------------------------------------
// Basic-support descriptions

typedef struct {
    ULONG AccessFlags;
    ULONG DescriptionSize;  // this record plus the member lists that follow it
    KSIDENTIFIER PropTypeSet;
    ULONG MembersListCount;
    ULONG Reserved;
} KSPROPERTY_DESCRIPTION, *PKSPROPERTY_DESCRIPTION;
static_assert(sizeof(KSPROPERTY_DESCRIPTION) == 40, "KSPROPERTY_DESCRIPTION x64 layout");

#define KSPROPERTY_MEMBER_RANGES         0x00000001
#define KSPROPERTY_MEMBER_STEPPEDRANGES  0x00000002
#define KSPROPERTY_MEMBER_VALUES         0x00000003
#define KSPROPERTY_MEMBER_FLAG_DEFAULT   0x00000001

typedef struct {
    ULONG MembersFlags;
    ULONG MembersSize;
    ULONG MembersCount;
    ULONG Flags;
} KSPROPERTY_MEMBERSHEADER, *PKSPROPERTY_MEMBERSHEADER;
static_assert(sizeof(KSPROPERTY_MEMBERSHEADER) == 16, "KSPROPERTY_MEMBERSHEADER layout");

typedef union {
    struct {
        LONG SignedMinimum;
        LONG SignedMaximum;
    };
    struct {
        ULONG UnsignedMinimum;
        ULONG UnsignedMaximum;
    };
} KSPROPERTY_BOUNDS_LONG, *PKSPROPERTY_BOUNDS_LONG;

typedef struct {
    ULONG SteppingDelta;
    ULONG Reserved;
    KSPROPERTY_BOUNDS_LONG Bounds;
} KSPROPERTY_STEPPING_LONG, *PKSPROPERTY_STEPPING_LONG;
static_assert(sizeof(KSPROPERTY_STEPPING_LONG) == 16, "KSPROPERTY_STEPPING_LONG layout");

// Property value types named in descriptions (KSPROPTYPESETID_General ids).
#ifndef KLEVRA_VARENUM_DEFINED
#define KLEVRA_VARENUM_DEFINED
enum VARENUM { VT_EMPTY = 0, VT_I2 = 2, VT_I4 = 3, VT_BOOL = 11, VT_UI4 = 19 };
#endif

// ---------------------------------------------------------------------------------------------
// Data formats and ranges

typedef union {
    struct {
        ULONG FormatSize;  // bytes of the whole format, this header included
        ULONG Flags;
        ULONG SampleSize;
        ULONG Reserved;
        GUID MajorFormat;
        GUID SubFormat;
        GUID Specifier;
    };
    LONGLONG Alignment;
} KSDATAFORMAT, *PKSDATAFORMAT, KSDATARANGE, *PKSDATARANGE;
static_assert(sizeof(KSDATAFORMAT) == 64, "KSDATAFORMAT x64 layout");
static_assert(alignof(KSDATAFORMAT) == 8, "KSDATAFORMAT x64 alignment");

#define KSDATAFORMAT_ATTRIBUTES 0x00000002

// ---------------------------------------------------------------------------------------------
// Pins

typedef enum {
    KSPIN_DATAFLOW_IN = 1,
    KSPIN_DATAFLOW_OUT = 2,
} KSPIN_DATAFLOW, *PKSPIN_DATAFLOW;

typedef enum {
    KSPIN_COMMUNICATION_NONE = 0,
    KSPIN_COMMUNICATION_SINK = 1,
    KSPIN_COMMUNICATION_SOURCE = 2,
    KSPIN_COMMUNICATION_BOTH = 3,
    KSPIN_COMMUNICATION_BRIDGE = 4,
} KSPIN_COMMUNICATION, *PKSPIN_COMMUNICATION;

typedef struct {
    ULONG InterfacesCount;
    const KSPIN_INTERFACE *Interfaces;
    ULONG MediumsCount;
    const KSPIN_MEDIUM *Mediums;
    ULONG DataRangesCount;
    const PKSDATARANGE *DataRanges;
    KSPIN_DATAFLOW DataFlow;
    KSPIN_COMMUNICATION Communication;
    const GUID *Category;
    const GUID *Name;
    union {
        LONGLONG Reserved;
        struct {
            ULONG ConstrainedDataRangesCount;
            PKSDATARANGE *ConstrainedDataRanges;
        };
    };
} KSPIN_DESCRIPTOR, *PKSPIN_DESCRIPTOR;
typedef const KSPIN_DESCRIPTOR *PCKSPIN_DESCRIPTOR;
static_assert(sizeof(KSPIN_DESCRIPTOR) == 88, "KSPIN_DESCRIPTOR x64 layout");

typedef struct {
    ULONG PriorityClass;
    ULONG PrioritySubClass;
} KSPRIORITY, *PKSPRIORITY;

// What a pin-create request carries, followed by the KSDATAFORMAT of the connection.
typedef struct {
    KSPIN_INTERFACE Interface;
    KSPIN_MEDIUM Medium;
    ULONG PinId;
    HANDLE PinToHandle;
    KSPRIORITY Priority;
} KSPIN_CONNECT, *PKSPIN_CONNECT;
static_assert(sizeof(KSPIN_CONNECT) == 72, "KSPIN_CONNECT x64 layout");

// The name of a pin-create request on a filter handle: KSSTRING_Pin, a backslash, then the
// KSPIN_CONNECT and the connection's KSDATAFORMAT as bytes.
DEFINE_KS_PLATFORM_GUID(KSNAME_Pin, 0x0004);
#define KSSTRING_Pin L"{4B530004-7A11-4C56-9E31-6B4C45565241}"

typedef enum {
    KSSTATE_STOP = 0,
    KSSTATE_ACQUIRE = 1,
    KSSTATE_PAUSE = 2,
    KSSTATE_RUN = 3,
} KSSTATE, *PKSSTATE;

// Opaque to drivers: the port keeps the event entries a client enables.
typedef struct _KSEVENT_ENTRY KSEVENT_ENTRY, *PKSEVENT_ENTRY;

// ---------------------------------------------------------------------------------------------
// Property sets every KS object answers

DEFINE_KS_PLATFORM_GUID(KSPROPSETID_Pin, 0x0001);
typedef enum {
    KSPROPERTY_PIN_CINSTANCES = 0,
    KSPROPERTY_PIN_CTYPES = 1,
    KSPROPERTY_PIN_DATAFLOW = 2,
    KSPROPERTY_PIN_DATARANGES = 3,
    KSPROPERTY_PIN_DATAINTERSECTION = 4,
    KSPROPERTY_PIN_INTERFACES = 5,
    KSPROPERTY_PIN_MEDIUMS = 6,
    KSPROPERTY_PIN_COMMUNICATION = 7,
    KSPROPERTY_PIN_GLOBALCINSTANCES = 8,
    KSPROPERTY_PIN_NECESSARYINSTANCES = 9,
    KSPROPERTY_PIN_PHYSICALCONNECTION = 10,
    KSPROPERTY_PIN_CATEGORY = 11,
    KSPROPERTY_PIN_NAME = 12,
    KSPROPERTY_PIN_CONSTRAINEDDATARANGES = 13,
    KSPROPERTY_PIN_PROPOSEDATAFORMAT = 14,
} KSPROPERTY_PIN;

DEFINE_KS_PLATFORM_GUID(KSPROPSETID_Connection, 0x0002);
typedef enum {
    KSPROPERTY_CONNECTION_STATE = 0,
} KSPROPERTY_CONNECTION;

// The device interface classes under which the port registers its filters.
DEFINE_GUID(KSCATEGORY_AUDIO, 0x6994AD04, 0x93EF, 0x11D0, 0xA3, 0xCC, 0x00, 0xA0, 0xC9, 0x22, 0x31, 0x96);
DEFINE_GUID(KSCATEGORY_TOPOLOGY, 0xDDA54A40, 0x1E4C, 0x11D1, 0xA0, 0x50, 0x40, 0x57, 0x05, 0xC1, 0x00, 0x00);

// Property value type set of basic-support descriptions.
DEFINE_GUID(KSPROPTYPESETID_General, 0x97E99BA0, 0xBDEA, 0x11CF, 0xA5, 0xD6, 0x28, 0xDB, 0x04, 0xC1, 0x00, 0x00);

#define IOCTL_KS_PROPERTY 0x002F0003
#define IOCTL_KS_ENABLE_EVENT 0x002F0007

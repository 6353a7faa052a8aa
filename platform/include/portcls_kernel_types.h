// The kernel types that the Port Class interfaces name beyond the kernel's own headers: the DMA
// adapter and interrupt objects (opaque here), device capabilities and the DMA parameters.
#pragma once
#include "wdm.h"

struct _ADAPTER_OBJECT;
struct _KINTERRUPT;
struct _DEVICE_CAPABILITIES;
typedef struct _ADAPTER_OBJECT *PADAPTER_OBJECT;
typedef struct _KINTERRUPT *PKINTERRUPT;
typedef struct _DEVICE_CAPABILITIES DEVICE_CAPABILITIES, *PDEVICE_CAPABILITIES;

typedef enum _DMA_WIDTH { Width8Bits = 0, Width16Bits = 1, Width32Bits = 2, MaximumDmaWidth = 3 } DMA_WIDTH;
typedef enum _DMA_SPEED {
    Compatible = 0,
    TypeA = 1,
    TypeB = 2,
    TypeC = 3,
    TypeF = 4,
    MaximumDmaSpeed = 5,
} DMA_SPEED;

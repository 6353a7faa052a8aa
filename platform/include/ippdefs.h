// Signal-processing library: common types, status codes, processor selection and the memory
// callbacks through which the library allocates every object it hands out. C-style API, so
// that kernel code can include it.
#pragma once
#include <stddef.h>

typedef unsigned char Ipp8u;
typedef int Ipp32s;
typedef float Ipp32f;
typedef double Ipp64f;

typedef struct {
    Ipp32f re;
    Ipp32f im;
} Ipp32fc;

typedef struct {
    Ipp64f re;
    Ipp64f im;
} Ipp64fc;

// Zero is success, positive values are warnings (the call did its work), negative values are
// errors (the call did nothing and any out-pointer is null).
typedef int IppStatus;
enum {
    ippStsNoErr = 0,
    ippStsSqrtNegArg = 3,      // warning: some inputs were negative, their results are NaN
    ippStsBadArgErr = -5,
    ippStsSizeErr = -6,
    ippStsNullPtrErr = -8,
    ippStsMemAllocErr = -9,
    ippStsDivByZeroErr = -10,
    ippStsFftOrderErr = -15,
    ippStsFftFlagErr = -16,
    ippStsIIROrderErr = -25,
    ippStsFIRLenErr = -26,
};

typedef enum {
    ippAlgHintNone = 0,
    ippAlgHintFast = 1,
    ippAlgHintAccurate = 2,
} IppHintAlgorithm;

// Allocation callbacks supplied by the host (the driver hands pool allocators). The library
// clears what it needs cleared itself, so the (count, size) callback need not zero memory.
typedef void* (*IppMallocFunc)(size_t bytes);
typedef void* (*IppCallocFunc)(size_t count, size_t size);
typedef void (*IppFreeFunc)(void* block);

#ifdef __cplusplus
extern "C" {
#endif

// Installs the allocation callbacks: all three, or all null to remove them. Without callbacks
// every call that creates an object fails with ippStsMemAllocErr.
IppStatus ippSetMemoryCallbacks(IppMallocFunc mallocFunc, IppCallocFunc callocFunc, IppFreeFunc freeFunc);

// Picks the library's code path for the running processor. Safe to call any number of times.
IppStatus ippStaticInit(void);

#ifdef __cplusplus
}
#endif

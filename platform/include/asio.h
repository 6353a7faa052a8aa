// The ASIO driver interface's types: results, sample types, the records a host and a driver
// exchange, the host's callbacks and the message selectors. The interface's `long` is 32 bits on
// the platform it was published for; LONG keeps the records that size here.
#pragma once
#include "windef.h"

typedef LONG ASIOBool;
enum { ASIOFalse = 0, ASIOTrue = 1 };

typedef LONG ASIOError;
enum {
    ASE_OK = 0,
    ASE_SUCCESS = 0x3F4847A0,  // answer of future() for a supported selector
    ASE_NotPresent = -1000,
    ASE_HWMalfunction = -999,
    ASE_InvalidParameter = -998,
    ASE_InvalidMode = -997,
    ASE_SPNotAdvancing = -996,
    ASE_NoClock = -995,
    ASE_NoMemory = -994,
};

typedef double ASIOSampleRate;

// A 64-bit count as two 32-bit halves.
struct ASIOSamples {
    ULONG hi;
    ULONG lo;
};
struct ASIOTimeStamp {
    ULONG hi;
    ULONG lo;
};

typedef LONG ASIOSampleType;
enum {
    ASIOSTInt16MSB = 0,
    ASIOSTInt24MSB = 1,
    ASIOSTInt32MSB = 2,
    ASIOSTFloat32MSB = 3,
    ASIOSTFloat64MSB = 4,
    ASIOSTInt16LSB = 16,
    ASIOSTInt24LSB = 17,  // packed, 3 bytes
    ASIOSTInt32LSB = 18,
    ASIOSTFloat32LSB = 19,
    ASIOSTFloat64LSB = 20,
};

struct ASIODriverInfo {
    LONG asioVersion;  // host: the interface version it speaks
    LONG driverVersion;
    char name[32];
    char errorMessage[124];
    void *sysRef;  // host: its main window
};

struct ASIOClockSource {
    LONG index;
    LONG associatedChannel;
    LONG associatedGroup;
    ASIOBool isCurrentSource;
    char name[32];
};

struct ASIOChannelInfo {
    LONG channel;  // host
    ASIOBool isInput;  // host
    ASIOBool isActive;
    LONG channelGroup;
    ASIOSampleType type;
    char name[32];
};

struct ASIOBufferInfo {
    ASIOBool isInput;  // host
    LONG channelNum;   // host
    void *buffers[2];  // driver: the two halves
};

// AsioTimeInfo.flags
enum {
    kSystemTimeValid = 1,
    kSamplePositionValid = 2,
    kSampleRateValid = 4,
    kSpeedValid = 8,
    kSampleRateChanged = 0x10,
    kClockSourceChanged = 0x20,
};

struct AsioTimeInfo {
    double speed;
    ASIOTimeStamp systemTime;
    ASIOSamples samplePosition;
    ASIOSampleRate sampleRate;
    ULONG flags;
    char reserved[12];
};

struct ASIOTimeCode {
    double speed;
    ASIOSamples timeCodeSamples;
    ULONG flags;
    char future[64];
};

struct ASIOTime {
    LONG reserved[4];
    AsioTimeInfo timeInfo;
    ASIOTimeCode timeCode;
};

struct ASIOCallbacks {
    void (*bufferSwitch)(LONG doubleBufferIndex, ASIOBool directProcess);
    void (*sampleRateDidChange)(ASIOSampleRate sRate);
    LONG (*asioMessage)(LONG selector, LONG value, void *message, double *opt);
    ASIOTime *(*bufferSwitchTimeInfo)(ASIOTime *params, LONG doubleBufferIndex, ASIOBool directProcess);
};

// asioMessage selectors (driver to host)
enum {
    kAsioSelectorSupported = 1,  // value: the selector asked about
    kAsioEngineVersion = 2,
    kAsioResetRequest = 3,
    kAsioBufferSizeChange = 4,
    kAsioResyncRequest = 5,
    kAsioLatenciesChanged = 6,
    kAsioSupportsTimeInfo = 7,
    kAsioSupportsTimeCode = 8,
};

// future() selectors (host to driver)
enum {
    kAsioEnableTimeCodeRead = 1,
    kAsioDisableTimeCodeRead = 2,
    kAsioSetInputMonitor = 3,
    kAsioCanTimeInfo = 10,
    kAsioCanTimeCode = 11,
};

// The host side: the calls a host makes on the driver that asiodrivers.h's list has loaded (the
// current driver). Without a loaded driver they answer ASE_NotPresent.
ASIOError ASIOInit(ASIODriverInfo *info);
ASIOError ASIOExit(void);
ASIOError ASIOStart(void);
ASIOError ASIOStop(void);
ASIOError ASIOGetChannels(LONG *numInputChannels, LONG *numOutputChannels);
ASIOError ASIOGetLatencies(LONG *inputLatency, LONG *outputLatency);
ASIOError ASIOGetBufferSize(LONG *minSize, LONG *maxSize, LONG *preferredSize, LONG *granularity);
ASIOError ASIOCanSampleRate(ASIOSampleRate sampleRate);
ASIOError ASIOGetSampleRate(ASIOSampleRate *currentRate);
ASIOError ASIOSetSampleRate(ASIOSampleRate sampleRate);
ASIOError ASIOGetClockSources(ASIOClockSource *clocks, LONG *numSources);
ASIOError ASIOSetClockSource(LONG reference);
ASIOError ASIOGetSamplePosition(ASIOSamples *sPos, ASIOTimeStamp *tStamp);
ASIOError ASIOGetChannelInfo(ASIOChannelInfo *info);
ASIOError ASIOCreateBuffers(ASIOBufferInfo *bufferInfos, LONG numChannels, LONG bufferSize, ASIOCallbacks *callbacks);
ASIOError ASIODisposeBuffers(void);
ASIOError ASIOControlPanel(void);
ASIOError ASIOFuture(LONG selector, void *params);
ASIOError ASIOOutputReady(void);

#include "asio_drv.h"

#include <timeapi.h>

#include <cstdarg>
#include <cstring>
#include <new>

const LONG LatencyTable[kLatencyCount] = {1, 2, 4, 6, 8, 10, 20, 30, 40, 50, 60, 80};

const OutputChannel OutputChannelTable[kMaxOutputBuffers] = {
    {0, "L"}, {1, "R"}, {4, "Ls"}, {5, "Rs"}, {2, "C"}, {3, "Sub"}, {6, "Lb"}, {7, "Rb"}, {0, "L"}, {1, "R"},
};

LONG g_BitDepth = 16;
LONG g_LatencySel = 5;
LONG g_PlayWriteAheadMs = 5;
BOOL g_bBufferCreated = FALSE;

namespace {

// Host samples per half buffer go in blocks sized for the most channels and the widest sample:
// 4 inputs and 10 outputs, two halves of 4-byte samples each.
const ULONGLONG kInBlockBytesPerFrame = 2ull * kMaxInputBuffers * 4;
const ULONGLONG kOutBlockBytesPerFrame = 2ull * kMaxOutputBuffers * 4;
// Block sizes are kept as 32-bit byte counts; a buffer size whose blocks do not fit is out of memory.
const ULONGLONG kMaxBlockBytes = 0xFFFFFFFFull;

BYTE *AllocZeroed(ULONGLONG bytes) {
    BYTE *block = new (std::nothrow) BYTE[SIZE_T(bytes)];
    if (block) std::memset(block, 0, SIZE_T(bytes));
    return block;
}

}  // namespace

IUnknown *CAsioDrv::CreateInstance(IUnknown *outer, const AsioDriverDescriptor *row) {
    CAsioDrv *drv = new (std::nothrow) CAsioDrv(outer, row);
    return drv ? drv->GetNonDelegatingUnknown() : nullptr;
}

CAsioDrv::CAsioDrv(IUnknown *outer, const AsioDriverDescriptor *row) : CUnknown(row->type, outer), m_pRow(row) {
    g_BitDepth = 16;
    for (int i = 0; i < 2; ++i) m_StreamHeader[i] = AsioStreamHeader{-1, 0, 0, 0};
    m_AsioTime.timeInfo.sampleRate = m_SampleRate;
    InitializeCriticalSection(&m_Lock);
    LoadSettings();
    CalcBufferSizes();
    DWORD created = 0;
    if (ReadParamValue("BufferCreated", &created) == ERROR_SUCCESS) g_bBufferCreated = created != 0;
}

CAsioDrv::~CAsioDrv() {
    DWORD created = 0;
    if (ReadParamValue("BufferCreated", &created) == ERROR_SUCCESS) g_bBufferCreated = created != 0;
    ReleaseDriver();
    if (m_hParamsKey) {
        RegCloseKey(m_hParamsKey);
        m_hParamsKey = NULL;
    }
    if (m_bDlgOpen) CloseControlPanelDialog();
    DeleteCriticalSection(&m_Lock);
}

STDMETHODIMP CAsioDrv::NonDelegatingQueryInterface(REFIID riid, void **ppv) {
    if (!ppv) return E_POINTER;
    // The ASIO convention: the driver's class id is also the id of its IASIO interface.
    if (IsEqualIID(riid, *m_pRow->clsid)) {
        *ppv = static_cast<IASIO *>(this);
        AddRef();
        return S_OK;
    }
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

void CAsioDrv::SetErrorText(const char *format, ...) {
    va_list args;
    va_start(args, format);
    vsnprintf(m_ErrorText, sizeof m_ErrorText, format, args);
    va_end(args);
}

void CAsioDrv::ReleaseDriver() {
    stop();
    disposeBuffers();
    CloseKernelDevice();
}

void CAsioDrv::CalcBufferSizes() {
    const LONG ms = LatencyTable[g_LatencySel];
    const LONG samples = LONG(double(ms) * m_SampleRate);
    LONG preferred = (samples + 999) / 1000;
    preferred = (preferred + 3) & ~3;
    m_PrefBufferSize = preferred;
    g_PlayWriteAheadMs = ms < 5 ? 5 : ms;
    UpdateLatencies();
}

// A recorded frame reaches the host when the half it lands in is complete: one buffer. A frame the
// host writes at a switch is copied to the ring a buffer later, and then ahead of the hardware by
// the write-ahead. Hosts place recorded takes by these figures.
void CAsioDrv::UpdateLatencies() {
    m_InputLatency = m_PrefBufferSize;
    const LONGLONG output = LONGLONG(m_PrefBufferSize) + WriteAheadFrames();
    // A host may ask for any size; a huge one must not overflow.
    m_OutputLatency = output > LONGLONG(0x7FFFFFFF) ? LONG(0x7FFFFFFF) : LONG(output);
}

LONG CAsioDrv::WriteAheadFrames() const {
    DWORD rate = DWORD(m_SampleRate);
    for (int i = 0; i < 2; ++i)
        if (StreamOpen(i) && m_StreamCaps[i].direction == 0 && m_StreamFormat[i].wf.nSamplesPerSec)
            rate = m_StreamFormat[i].wf.nSamplesPerSec;
    return LONG(ULONGLONG(rate) * ULONGLONG(g_PlayWriteAheadMs) / 1000);
}

bool CAsioDrv::BuffersExist() const { return m_pInBlock || m_pOutBlock; }

void CAsioDrv::SendResetRequest() {
    // Hosts open the settings before they create buffers, when there are no callbacks yet.
    if (m_pCallbacks && m_pCallbacks->asioMessage) m_pCallbacks->asioMessage(kAsioResetRequest, 0, nullptr, nullptr);
}

ASIOBool CAsioDrv::init(void *) {
    ReleaseDriver();
    if (InitWdmDrv(m_pRow->type)) return ASIOTrue;
    CloseKernelDevice();
    return ASIOFalse;
}

void CAsioDrv::getDriverName(char *name) {
    if (name) lstrcpynA(name, m_pRow->name, 32);
}

LONG CAsioDrv::getDriverVersion() { return 1; }

void CAsioDrv::getErrorMessage(char *string) {
    if (string) lstrcpynA(string, m_ErrorText, 124);
}

ASIOError CAsioDrv::start() {
    ASIOError result = ASE_NotPresent;
    EnterCriticalSection(&m_Lock);
    do {
        // A second start while streaming must not make a second worker.
        if (m_bRunning) {
            result = ASE_OK;
            break;
        }
        m_ErrorText[0] = '\0';
        m_SkipCount = 1;
        m_bTimePeriod = timeBeginPeriod(1) == TIMERR_NOERROR;
        m_PosInHalf = 0;
        if (m_DumpFile[0] && m_DumpSwitch && !m_pDumpFile) m_pDumpFile = std::fopen(m_DumpFile, "wb");

        int withRing = 0;
        for (int i = 0; i < 2; ++i)
            if (StreamOpen(i) && m_pRing[i]) ++withRing;
        if (withRing == 0) {
            SetErrorText("[start] no available streams");
            break;
        }
        // Without its events the worker could follow nothing.
        if (!DriverEventsExist()) {
            SetErrorText("[start] no driver events");
            break;
        }
        bool ok = true;
        for (int i = 0; i < 2 && ok; ++i)
            if (StreamOpen(i) && m_pRing[i]) SetRunState(i, kAsioRun, &ok);
        if (!ok) {
            SetErrorText("[start] failed to call KernelIoCtrl");
            break;
        }
        if (!m_pCallbacks) {
            SetErrorText("[start] no callback function pointer");
            break;
        }
        m_bRunning = FALSE;
        m_LastSwitchTime = timeGetTime();
        m_SamplePosition = 0;
        m_SysTimeHi = m_SysTimeLo = 0;
        m_HalfIndex = 0;
        StartThreads();
        m_bRunning = TRUE;
        result = ASE_OK;
    } while (false);
    LeaveCriticalSection(&m_Lock);
    if (result != ASE_OK) stop();
    return result;
}

ASIOError CAsioDrv::stop() {
    EnterCriticalSection(&m_Lock);
    for (int i = 0; i < 2; ++i)
        if (StreamOpen(i)) SetRunState(i, kAsioStop, nullptr);
    m_bRunning = FALSE;
    StopThreads();
    LeaveCriticalSection(&m_Lock);
    if (m_pInBlock) std::memset(m_pInBlock, 0, m_InBlockSize);
    if (m_pOutBlock) std::memset(m_pOutBlock, 0, m_OutBlockSize);
    if (m_pDumpFile) {
        std::fclose(m_pDumpFile);
        m_pDumpFile = nullptr;
    }
    if (m_bTimePeriod) {
        timeEndPeriod(1);
        m_bTimePeriod = FALSE;
    }
    return ASE_OK;
}

ASIOError CAsioDrv::getChannels(LONG *numInputChannels, LONG *numOutputChannels) {
    if (!numInputChannels || !numOutputChannels) return ASE_InvalidParameter;
    LONG inputs = 0, outputs = 0;
    for (const AsioStreamCaps &caps : m_StreamCaps) {
        LONG &count = caps.direction == 1 ? inputs : outputs;
        if (caps.channels > count) count = caps.channels;
    }
    *numInputChannels = inputs;
    *numOutputChannels = outputs;
    return ASE_OK;
}

ASIOError CAsioDrv::getLatencies(LONG *inputLatency, LONG *outputLatency) {
    if (!inputLatency && !outputLatency) return ASE_InvalidParameter;
    UpdateLatencies();
    if (inputLatency) *inputLatency = m_InputLatency;
    if (outputLatency) *outputLatency = m_OutputLatency;
    return ASE_OK;
}

ASIOError CAsioDrv::getBufferSize(LONG *minSize, LONG *maxSize, LONG *preferredSize, LONG *granularity) {
    DWORD rate = m_StreamCaps[0].highestRate > m_StreamCaps[1].highestRate ? m_StreamCaps[0].highestRate
                                                                          : m_StreamCaps[1].highestRate;
    if (rate == 0) rate = 48000;
    const float product = float(LatencyTable[kLatencyCount - 1]) * float(rate);
    if (minSize) *minSize = m_MinBufferSize;
    if (maxSize) *maxSize = LONG(product / 1000.0);
    if (preferredSize) *preferredSize = m_PrefBufferSize;
    if (granularity) *granularity = 64;
    return ASE_OK;
}

ASIOError CAsioDrv::TestOpenStreams(ASIOSampleRate rate, bool fallback) {
    bool tested = false;
    for (int i = 0; i < 2; ++i) {
        if (!StreamOpen(i)) continue;
        const int result = TestStreamRate(i, rate, fallback);
        if (result == 0) return ASE_NoClock;
        if (result > 0) tested = true;
    }
    return tested ? ASE_OK : ASE_NoClock;
}

ASIOError CAsioDrv::canSampleRate(ASIOSampleRate sampleRate) { return TestOpenStreams(sampleRate, true); }

ASIOError CAsioDrv::getSampleRate(ASIOSampleRate *sampleRate) {
    if (!sampleRate) return ASE_InvalidParameter;
    *sampleRate = m_SampleRate;
    return ASE_OK;
}

ASIOError CAsioDrv::setSampleRate(ASIOSampleRate sampleRate) {
    const bool wasRunning = m_bRunning;
    if (wasRunning) stop();
    if (TestOpenStreams(sampleRate, false) != ASE_OK) return ASE_NoClock;
    const bool changed = sampleRate != m_SampleRate;
    m_SampleRate = sampleRate;
    if (m_hParamsKey) WriteParamValue("SamplingRate", DWORD(sampleRate));
    // The host's buffers keep the size they were made with, and the worker goes by it: the new
    // rate's sizes apply once they are gone.
    if (BuffersExist())
        m_bSizesPending = TRUE;
    else
        CalcBufferSizes();
    m_AsioTime.timeInfo.sampleRate = sampleRate;
    m_AsioTime.timeInfo.flags |= kSampleRateChanged;
    if (wasRunning) start();
    if (changed) SendResetRequest();
    return ASE_OK;
}

ASIOError CAsioDrv::getClockSources(ASIOClockSource *clocks, LONG *numSources) {
    if (!clocks || !numSources) return ASE_InvalidParameter;
    clocks->index = 0;
    clocks->associatedChannel = -1;
    clocks->associatedGroup = -1;
    clocks->isCurrentSource = ASIOTrue;
    lstrcpynA(clocks->name, "Internal", sizeof clocks->name);
    *numSources = 1;
    return ASE_OK;
}

ASIOError CAsioDrv::setClockSource(LONG reference) {
    if (reference != 0) return ASE_NotPresent;
    m_AsioTime.timeInfo.flags |= kClockSourceChanged;
    return ASE_OK;
}

ASIOError CAsioDrv::getSamplePosition(ASIOSamples *sPos, ASIOTimeStamp *tStamp) {
    if (tStamp) {
        tStamp->hi = m_SysTimeHi;
        tStamp->lo = m_SysTimeLo;
    }
    if (sPos) {
        const double twoTo32 = 4294967296.0;
        if (m_SamplePosition >= twoTo32) {
            sPos->hi = ULONG(m_SamplePosition * (1.0 / twoTo32));
            sPos->lo = ULONG(m_SamplePosition - double(sPos->hi) * twoTo32);
        } else {
            sPos->hi = 0;
            sPos->lo = ULONG(m_SamplePosition);
        }
    }
    return ASE_OK;
}

ASIOError CAsioDrv::getChannelInfo(ASIOChannelInfo *info) {
    if (!info || info->channel < 0) return ASE_InvalidParameter;
    if (info->isInput ? info->channel >= kMaxInputBuffers : info->channel >= kMaxOutputBuffers)
        return ASE_InvalidParameter;
    switch (g_BitDepth) {
    case 16: info->type = ASIOSTInt16LSB; break;
    case 24: info->type = ASIOSTInt24LSB; break;
    case 32: info->type = ASIOSTInt32LSB; break;
    default: return ASE_InvalidParameter;
    }
    info->channelGroup = 0;
    info->isActive = ASIOFalse;
    char name[300];
    if (info->isInput) {
        for (LONG k = 0; k < m_NumInBufs; ++k)
            if (m_InChannel[k] == info->channel) info->isActive = ASIOTrue;
        if (m_InputName[0])
            snprintf(name, sizeof name, "%s%02ld", m_InputName, long(info->channel));
        else
            snprintf(name, sizeof name, "IN-%02ld", long(info->channel));
    } else {
        const int slot = OutputChannelTable[info->channel].slot;
        for (LONG k = 0; k < m_NumOutBufs; ++k)
            if (m_OutSlot[k] == slot) info->isActive = ASIOTrue;
        if (m_OutputName[0])
            snprintf(name, sizeof name, "%s%02ld", m_OutputName, long(info->channel));
        else
            snprintf(name, sizeof name, "%s", OutputChannelTable[info->channel].name);
    }
    lstrcpynA(info->name, name, sizeof info->name);
    return ASE_OK;
}

ASIOError CAsioDrv::createBuffers(ASIOBufferInfo *bufferInfos, LONG numChannels, LONG bufferSize,
                                  ASIOCallbacks *callbacks) {
    // While streaming the existing buffers and rings stay as they are.
    if (m_bRunning) return ASE_InvalidParameter;
    ASIOError result = CreateBuffersUnchecked(bufferInfos, numChannels, bufferSize, callbacks);
    if (result != ASE_OK) disposeBuffers();
    return result;
}

ASIOError CAsioDrv::CreateBuffersUnchecked(ASIOBufferInfo *bufferInfos, LONG numChannels, LONG bufferSize,
                                           ASIOCallbacks *callbacks) {
    if (!bufferInfos || bufferSize < m_MinBufferSize || numChannels < 1 || numChannels > 14)
        return ASE_InvalidParameter;

    disposeBuffers();
    DWORD value = DWORD(g_BitDepth);
    if (ReadParamValue("BitDepth", &value) == ERROR_SUCCESS) g_BitDepth = LONG(value);
    ReadLatencySel();
    CalcBufferSizes();

    if (bufferSize != m_PrefBufferSize) {
        if (bufferSize % m_MinBufferSize != 0) return ASE_InvalidParameter;
        m_PrefBufferSize = bufferSize;
        UpdateLatencies();
    }

    // 64-bit arithmetic: a huge size must not wrap into a small block, and is refused before
    // either block is taken.
    const ULONGLONG inBytes = kInBlockBytesPerFrame * ULONGLONG(bufferSize);
    const ULONGLONG outBytes = kOutBlockBytesPerFrame * ULONGLONG(bufferSize);
    if (inBytes > kMaxBlockBytes || outBytes > kMaxBlockBytes) return ASE_NoMemory;
    m_pInBlock = AllocZeroed(inBytes);
    m_pOutBlock = AllocZeroed(outBytes);
    if (!m_pInBlock || !m_pOutBlock) return ASE_NoMemory;
    m_InBlockSize = SIZE_T(inBytes);
    m_OutBlockSize = SIZE_T(outBytes);
    m_NumInBufs = m_NumOutBufs = 0;

    SIZE_T halfBytes;
    switch (g_BitDepth) {
    case 16: halfBytes = SIZE_T(bufferSize) * 2; break;
    case 24: halfBytes = SIZE_T(bufferSize) * 3; break;
    case 32: halfBytes = SIZE_T(bufferSize) * 4; break;
    default: return ASE_InvalidParameter;
    }

    BYTE *nextIn = m_pInBlock, *nextOut = m_pOutBlock;
    for (LONG n = 0; n < numChannels; ++n) {
        ASIOBufferInfo &info = bufferInfos[n];
        if (info.isInput) {
            if (info.channelNum < 0 || info.channelNum >= kMaxInputBuffers || m_NumInBufs >= kMaxInputBuffers)
                return ASE_InvalidParameter;
            for (int half = 0; half < 2; ++half) {
                m_InBuf[m_NumInBufs][half] = nextIn;
                info.buffers[half] = nextIn;
                nextIn += halfBytes;
            }
            m_InChannel[m_NumInBufs++] = info.channelNum;
        } else {
            if (info.channelNum < 0 || info.channelNum >= kMaxOutputBuffers || m_NumOutBufs >= kMaxOutputBuffers)
                return ASE_InvalidParameter;
            for (int half = 0; half < 2; ++half) {
                m_OutBuf[m_NumOutBufs][half] = nextOut;
                info.buffers[half] = nextOut;
                nextOut += halfBytes;
            }
            m_OutSlot[m_NumOutBufs++] = OutputChannelTable[info.channelNum].slot;
        }
    }

    PrepareStreams();

    m_pCallbacks = callbacks;
    g_bBufferCreated = TRUE;
    WriteParamValue("BufferCreated", 1);
    NotifyDialog(kMsgBuffersCreated);
    return ASE_OK;
}

ASIOError CAsioDrv::disposeBuffers() {
    // The rings and host buffers must not go while the worker may still copy.
    if (m_bRunning) stop();
    const bool hadBlock = m_pInBlock || m_pOutBlock;
    m_pCallbacks = nullptr;
    std::memset(m_InBuf, 0, sizeof m_InBuf);
    std::memset(m_OutBuf, 0, sizeof m_OutBuf);
    std::memset(m_InChannel, 0, sizeof m_InChannel);
    std::memset(m_OutSlot, 0, sizeof m_OutSlot);
    m_NumInBufs = m_NumOutBufs = 0;
    delete[] m_pInBlock;
    delete[] m_pOutBlock;
    m_pInBlock = m_pOutBlock = nullptr;
    m_InBlockSize = m_OutBlockSize = 0;
    ReleaseStreamRings();
    if (m_bSizesPending) {
        m_bSizesPending = FALSE;
        CalcBufferSizes();
    }
    g_bBufferCreated = FALSE;
    // Only buffers this object held are its to announce as gone: the key is shared by every host
    // of the user, and one that held none would clear another's flag.
    if (hadBlock) {
        WriteParamValue("BufferCreated", 0);
        NotifyDialog(kMsgBuffersReleased);
    }
    return ASE_OK;
}

ASIOError CAsioDrv::controlPanel() {
    m_bDlgOpen = TRUE;
    DWORD value = DWORD(g_BitDepth);
    if (ReadParamValue("BitDepth", &value) == ERROR_SUCCESS) g_BitDepth = LONG(value);
    ReadLatencySel();
    const int unchanged = RunControlPanelDialog(g_hInstance, m_BitDepthSupport, LatencyTable, kLatencyCount);
    m_bDlgOpen = FALSE;
    if (m_hParamsKey) {
        WriteParamValue("BitDepth", DWORD(g_BitDepth));
        WriteParamValue("LatencySel", DWORD(g_LatencySel));
    }
    if (!unchanged) SendResetRequest();
    return ASE_OK;
}

ASIOError CAsioDrv::future(LONG selector, void *) {
    switch (selector) {
    case kAsioEnableTimeCodeRead:
    case kAsioDisableTimeCodeRead:
    case kAsioCanTimeInfo:
    case kAsioCanTimeCode: return ASE_SUCCESS;
    default: return ASE_NotPresent;
    }
}

ASIOError CAsioDrv::outputReady() { return ASE_OK; }

void CAsioDrv::OnDeviceChange(WPARAM, LPARAM) {
    stop();
    SendResetRequest();
}

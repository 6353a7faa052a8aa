// CAsioDrv: the ASIO driver object of the card, one per host that opens a driver variant.
#pragma once
#include <iasiodrv.h>
#include <mmreg.h>
#include <windows.h>

#include <cstdio>

#include "asio_stream_types.h"
#include "cunknown.h"
#include "driver_descriptor.h"

const int kLatencyCount = 12;
extern const LONG LatencyTable[kLatencyCount];  // milliseconds

struct OutputChannel {
    int slot;  // sample slot in a playback ring frame
    const char *name;
};
const int kMaxInputBuffers = 4;
const int kMaxOutputBuffers = 10;
extern const OutputChannel OutputChannelTable[kMaxOutputBuffers];

// Process-wide values shared by every driver object of the host.
extern LONG g_BitDepth;          // host sample width: 16, 24 or 32
extern LONG g_LatencySel;        // index into LatencyTable
extern LONG g_PlayWriteAheadMs;  // playback written ahead of the hardware
extern BOOL g_bBufferCreated;    // mirrors "BufferCreated"
extern HINSTANCE g_hInstance;    // this module

const UINT kMsgBuffersCreated = WM_USER + 1;
const UINT kMsgBuffersReleased = WM_USER + 2;

class CAsioDrv : public CUnknown, public IASIO {
public:
    static IUnknown *CreateInstance(IUnknown *outer, const AsioDriverDescriptor *row);

    CAsioDrv(IUnknown *outer, const AsioDriverDescriptor *row);
    ~CAsioDrv() override;

    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void **ppv) override;
    STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override { return GetOwner()->QueryInterface(riid, ppv); }
    STDMETHODIMP_(ULONG) AddRef() override { return GetOwner()->AddRef(); }
    STDMETHODIMP_(ULONG) Release() override { return GetOwner()->Release(); }

    ASIOBool init(void *sysHandle) override;
    void getDriverName(char *name) override;
    LONG getDriverVersion() override;
    void getErrorMessage(char *string) override;
    ASIOError start() override;
    ASIOError stop() override;
    ASIOError getChannels(LONG *numInputChannels, LONG *numOutputChannels) override;
    ASIOError getLatencies(LONG *inputLatency, LONG *outputLatency) override;
    ASIOError getBufferSize(LONG *minSize, LONG *maxSize, LONG *preferredSize, LONG *granularity) override;
    ASIOError canSampleRate(ASIOSampleRate sampleRate) override;
    ASIOError getSampleRate(ASIOSampleRate *sampleRate) override;
    ASIOError setSampleRate(ASIOSampleRate sampleRate) override;
    ASIOError getClockSources(ASIOClockSource *clocks, LONG *numSources) override;
    ASIOError setClockSource(LONG reference) override;
    ASIOError getSamplePosition(ASIOSamples *sPos, ASIOTimeStamp *tStamp) override;
    ASIOError getChannelInfo(ASIOChannelInfo *info) override;
    ASIOError createBuffers(ASIOBufferInfo *bufferInfos, LONG numChannels, LONG bufferSize,
                            ASIOCallbacks *callbacks) override;
    ASIOError disposeBuffers() override;
    ASIOError controlPanel() override;
    ASIOError future(LONG selector, void *opt) override;
    ASIOError outputReady() override;

    // The kernel device is being or has been removed.
    void OnDeviceChange(WPARAM event, LPARAM data);

    // Settings (asio_settings.cpp).
    void LoadSettings();
    LONG ReadParamValue(const char *name, DWORD *value);
    void WriteParamValue(const char *name, DWORD value);
    // "LatencySel" from the key, clamped to the table.
    void ReadLatencySel();

    // The settings dialog (control_panel_dialog.cpp).
    int RunControlPanelDialog(HINSTANCE instance, DWORD supportMask, const LONG *latencyTable, int count);

private:
    void ReleaseDriver();
    void CalcBufferSizes();
    void UpdateLatencies();
    // The playback write-ahead in frames at the playback stream's rate.
    LONG WriteAheadFrames() const;
    bool BuffersExist() const;
    void SetErrorText(const char *format, ...);
    void SendResetRequest();
    void NotifyDialog(UINT message);
    ASIOError CreateBuffersUnchecked(ASIOBufferInfo *bufferInfos, LONG numChannels, LONG bufferSize,
                                     ASIOCallbacks *callbacks);

    // Kernel link (kernel_link.cpp).
    int InitWdmDrv(const char *type);
    BOOL FindKernelDevice(const GUID *propertySet, char *path);
    void CloseKernelDevice();
    int KernelIoCtrl(AsioStreamHeader *header, void *payload);
    bool StreamOpen(int i) const { return m_StreamHeader[i].streamId != -1; }
    void PrepareStreams();
    int StreamPrepare(int i);
    // Tests the stream's format at a new rate; with fallback, a refused 24- or 32-bit format is
    // retried at 32 and then 16 bits. 1: accepted (the format kept), 0: refused, -1: not tested.
    int TestStreamRate(int i, ASIOSampleRate rate, bool fallback);
    // ASE_OK when every open stream takes the rate and at least one was asked.
    ASIOError TestOpenStreams(ASIOSampleRate rate, bool fallback);
    void SetRunState(int i, DWORD value, bool *ok);
    void ReleaseStreamRings();
    BOOL KsPropertySet(HANDLE handle, ULONG id, void *value, ULONG size);
    HRESULT CreateDriverEvents();
    HRESULT RegisterDriverEvent(DriverEventSlot *slot);
    HRESULT UnregisterDriverEvent(DriverEventSlot *slot);
    void CloseDriverEvents();
    bool DriverEventsExist() const;
    void CreateAsioWindow();
    static LRESULT CALLBACK AsioWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

    // Worker (worker_thread.cpp).
    void StartThreads();
    void StopThreads();
    static DWORD WINAPI BufferUpdateThread(LPVOID param);
    void UpdateBuffer();
    void CopyOutputToRing(int i, LONG frames);
    void CopyRingToInput(int i, LONG frames);
    void BufferSwitch();
    // The stream's ring takes part in the copies: it has a ring and host buffers of its direction.
    bool StreamCopies(int i) const;

    const AsioDriverDescriptor *m_pRow;

    double m_SamplePosition = 0;
    DWORD m_LastSwitchTime = 0;  // timeGetTime of the last buffer switch
    ULONG m_SysTimeHi = 0, m_SysTimeLo = 0;  // its time stamp in nanoseconds
    ASIOSampleRate m_SampleRate = 48000.0;
    DWORD m_BitDepthSupport = 1;
    ASIOCallbacks *m_pCallbacks = nullptr;
    ASIOTime m_AsioTime{};

    LONG m_InChannel[kMaxInputBuffers]{};
    LONG m_OutSlot[kMaxOutputBuffers]{};
    LONG m_MinBufferSize = 4;
    LONG m_PrefBufferSize = 64;
    LONG m_HalfIndex = 0;
    LONG m_InputLatency = 0, m_OutputLatency = 0;
    LONG m_NumInBufs = 0, m_NumOutBufs = 0;

    volatile BOOL m_bRunning = FALSE;
    volatile BOOL m_bDone = TRUE;
    BOOL m_bDlgOpen = FALSE;
    LONG m_SkipCount = 1;
    BOOL m_bTimePeriod = FALSE;
    BOOL m_bSizesPending = FALSE;  // a new rate's buffer sizes wait for the host's buffers to go

    char m_ErrorText[128]{};
    char m_DumpFile[256]{};
    char m_OutputName[256]{};
    char m_InputName[256]{};
    FILE *m_pDumpFile = nullptr;
    DWORD m_DumpSwitch = 0;

    // Kernel link.
    HANDLE m_hDevice = INVALID_HANDLE_VALUE;
    HANDLE m_hDevNotify = NULL;
    BYTE *m_pIoCtrlBuf = nullptr;
    const GUID *m_pPropertySet = nullptr;
    AsioStreamHeader m_StreamHeader[2];
    AsioStreamCaps m_StreamCaps[2]{};
    PCMWAVEFORMAT m_StreamFormat[2]{};
    AsioRingInfo m_RingInfo[2]{};
    DWORD m_RunValue[2]{};
    AsioRing *m_pRing[2]{};
    DWORD m_RingPos[2]{};
    DWORD m_RingBytes[2]{};  // the ring's data size as checked when it was mapped
    DriverEventSlot m_EventSlot[3]{};
    HANDLE m_hEvent[3]{};

    LONG m_PosInHalf = 0;

    HKEY m_hParamsKey = NULL;
    HWND m_hWnd = NULL;
    HANDLE m_hThread = NULL;
    DWORD m_SavedPriorityClass = NORMAL_PRIORITY_CLASS;
    CRITICAL_SECTION m_Lock;

    BYTE *m_pInBlock = nullptr;
    BYTE *m_pOutBlock = nullptr;
    SIZE_T m_InBlockSize = 0, m_OutBlockSize = 0;
    BYTE *m_InBuf[kMaxInputBuffers][2]{};
    BYTE *m_OutBuf[kMaxOutputBuffers][2]{};
};

// "SOFTWARE\VANTREL\{class id}\Params" under HKEY_CURRENT_USER.
bool AsioParamsKeyPath(REFCLSID clsid, char *path, DWORD size);

// Closes a settings dialog that is still open (the driver's destructor).
void CloseControlPanelDialog();

// myDirectSound and the process's list of them.
#include "direct_sound.h"

#include <ksmedia.h>

#include <mutex>
#include <new>
#include <stdint.h>
#include <string.h>

#include "direct_sound_buffer.h"
#include "hook_log.h"
#include "process_policy.h"

HRESULT(WINAPI *g_RealDirectSoundCreate)(LPCGUID, LPDIRECTSOUND *, LPUNKNOWN) = DirectSoundCreate;
HRESULT(WINAPI *g_RealDirectSoundCreate8)(LPCGUID, LPDIRECTSOUND8 *, LPUNKNOWN) = DirectSoundCreate8;
DWORD g_SpeakerConfig = DSSPEAKER_STEREO;

namespace {

const DWORD kCapsFlags = 0xF5F;
const DWORD kMinSecondaryRate = 100;
const DWORD kMaxSecondaryRate = 192000;
const LONG kMaxHardwareBuffers = 129;
const LONG kFreeHardwareAtStart = 128;
const DWORD kDescSize = sizeof(DSBUFFERDESC);
const DWORD kDesc1Size = sizeof(DSBUFFERDESC1);

struct DeviceNode {
    myDirectSound *device;
    DeviceNode *next;
};

// The focus timer walks the list on the program's message thread while other threads make and
// destroy devices.
// The lock needs no setting up: detach may be the list's first use, and nothing frees it after.
struct DirectSoundList {
    std::mutex lock;
    DeviceNode *head = NULL;
};
DirectSoundList &TheList() {
    static DirectSoundList list;
    return list;
}

void ListInsert(myDirectSound *device, DeviceNode *node) {
    DirectSoundList &list = TheList();
    list.lock.lock();
    node->device = device;
    node->next = list.head;
    list.head = node;
    list.lock.unlock();
}

void ListRemove(myDirectSound *device) {
    DirectSoundList &list = TheList();
    DeviceNode *gone = NULL;
    list.lock.lock();
    for (DeviceNode **at = &list.head; *at != NULL; at = &(*at)->next) {
        if ((*at)->device != device) continue;
        gone = *at;
        *at = gone->next;
        break;
    }
    list.lock.unlock();
    delete gone;
}

unsigned Low32(const void *pointer) { return unsigned(uintptr_t(pointer)); }

// The description's size as the program set it; the 3-D algorithm is only in the longer form.
const char *AlgorithmName(LPCDSBUFFERDESC desc) {
    return desc->dwSize >= kDescSize ? AudioGuidNameTable(&desc->guid3DAlgorithm) : "NULL";
}

// PCM, AC-3 over S/PDIF and extensible PCM are what the driver plays.
HRESULT CheckFormat(const WAVEFORMATEX *format) {
    if (format->wFormatTag == WAVE_FORMAT_PCM || format->wFormatTag == WAVE_FORMAT_DOLBY_AC3_SPDIF) return S_OK;
    if (format->wFormatTag == WAVE_FORMAT_EXTENSIBLE) {
        const WAVEFORMATEXTENSIBLE *extensible = reinterpret_cast<const WAVEFORMATEXTENSIBLE *>(format);
        if (format->cbSize >= sizeof(WAVEFORMATEXTENSIBLE) - sizeof(WAVEFORMATEX) &&
            IsEqualGUID(extensible->SubFormat, KSDATAFORMAT_SUBTYPE_PCM)) {
            return S_OK;
        }
        const ULONG *words = reinterpret_cast<const ULONG *>(&extensible->SubFormat);
        HookLogPrint("[DSI] !!! Non-pcm format !!! (0x%X 0x%X 0x%X)", unsigned(words[0]), unsigned(words[1]),
                     unsigned(words[2]));
        return E_NOTIMPL;
    }
    HookLogPrint("[DSI] !!! Non-pcm or AC3 format !!! (Tag=0x%X)", format->wFormatTag);
    return E_NOTIMPL;
}

bool ForegroundIsThisProcess() {
    HWND front = GetForegroundWindow();
    DWORD owner = 0;
    if (front != NULL) GetWindowThreadProcessId(front, &owner);
    return front != NULL && owner == GetCurrentProcessId();
}

}  // namespace

myDirectSound::myDirectSound()
    : token{0, 0},
      primaryBuffer(NULL),
      quorDevice(NULL),
      deviceGuid(GUID{}),
      lateRelease(0),
      refCount(1),
      freeHardware(kFreeHardwareAtStart),
      bufferList(NULL) {}

myDirectSound::~myDirectSound() {
    HookLogPrint("[DSI] *** myDirectSound destructor called...");
    ListRemove(this);
    ForceStopAllBuffer();
    // Buffers the program still holds outlive the device: they forget it. Held-back ones (count 0)
    // nobody can release any more, so they go now.
    BufferNode *node = bufferList;
    bufferList = NULL;
    primaryBuffer = NULL;
    while (node != NULL) {
        BufferNode *next = node->next;
        myDirectSoundBuffer *buffer = node->buffer;
        HookLogPrint("[DSI] Not released DirectSoundBuffer=0x%X", Low32(buffer));
        buffer->LeaveDevice();
        if (buffer->RefCount() == 0) buffer->Destroy();
        delete node;
        node = next;
    }
    if (quorDevice != NULL) quorDevice->Release();
}

STDMETHODIMP myDirectSound::QueryInterface(REFIID iid, void **object) {
    if (object == NULL) return E_POINTER;
    HookLogPrint("[DSI] IDirectSound::QueryInterface(%s)...", AudioGuidNameTable(&iid));
    if (IsEqualGUID(iid, IID_IDirectSound) || IsEqualGUID(iid, IID_IDirectSound8) ||
        IsEqualGUID(iid, IID_IUnknown)) {
        *object = static_cast<IDirectSound8 *>(this);
        AddRef();
        return S_OK;
    }
    *object = NULL;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) myDirectSound::AddRef() {
    HookLogPrint("[DSI] IDirectSound::AddRef()...");
    return ULONG(InterlockedIncrement(&refCount));
}

STDMETHODIMP_(ULONG) myDirectSound::Release() {
    HookLogPrint("[DSI] IDirectSound::Release()...");
    const LONG count = InterlockedDecrement(&refCount);
    if (count == 0) delete this;
    return ULONG(count < 0 ? 0 : count);
}

bool myDirectSound::Listed(const myDirectSoundBuffer *buffer) const {
    for (BufferNode *node = bufferList; node != NULL; node = node->next) {
        if (node->buffer == buffer) return true;
    }
    return false;
}

void myDirectSound::Append(myDirectSoundBuffer *buffer) {
    BufferNode *node = new (std::nothrow) BufferNode{buffer, NULL};
    if (node == NULL) return;
    BufferNode **at = &bufferList;
    while (*at != NULL) at = &(*at)->next;
    *at = node;
}

void myDirectSound::Forget(myDirectSoundBuffer *buffer) {
    if (primaryBuffer == buffer) primaryBuffer = NULL;
    for (BufferNode **at = &bufferList; *at != NULL; at = &(*at)->next) {
        if ((*at)->buffer != buffer) continue;
        BufferNode *gone = *at;
        *at = gone->next;
        delete gone;
        break;
    }
    if (bufferList == NULL) lateRelease = 0;
}

void myDirectSound::ClearDeferred3D() {
    for (BufferNode *node = bufferList; node != NULL; node = node->next) node->buffer->ClearDeferred3D();
}

void myDirectSound::SalvageHeldBack() {
    for (BufferNode *node = bufferList; node != NULL; node = node->next) {
        myDirectSoundBuffer *buffer = node->buffer;
        if (buffer->RefCount() != 0) continue;
        HookLogPrint("[DSI] Buffer waiting for release...(0x%X) %d 0x%X", Low32(buffer), int(buffer->RefCount()),
                     unsigned(buffer->Flags()));
        buffer->Destroy();
        return;
    }
}

// A new buffer of this device, on its list; NULL (logged) when there is no memory for it.
myDirectSoundBuffer *myDirectSound::NewListedBuffer() {
    myDirectSoundBuffer *buffer = new (std::nothrow) myDirectSoundBuffer();
    if (buffer == NULL) {
        HookLogPrint("[DSI] Out of memory!!!");
        return NULL;
    }
    buffer->SetDevice(this);
    Append(buffer);
    return buffer;
}

STDMETHODIMP myDirectSound::CreateSoundBuffer(LPCDSBUFFERDESC desc, LPDIRECTSOUNDBUFFER *out, IUnknown *) {
    HookLogPrint("[DSI]");
    if (desc != NULL) {
        HookLogPrint("[DSI] IDirectSound::CreateSoundBuffer()... dwBufferBytes=%d dwFlags=0x%X guid3DAlgorithm = %s",
                     int(desc->dwBufferBytes), unsigned(desc->dwFlags), AlgorithmName(desc));
    }
    if (desc == NULL || out == NULL) return E_INVALIDARG;
    *out = NULL;
    HookLogPrint("[DSI] current free buffers: %d (Foreground=0x%X)", int(freeHardware),
                 unsigned(ForegroundIsThisProcess()));

    HRESULT hr = S_OK;
    if (desc->lpwfxFormat != NULL) {
        hr = CheckFormat(desc->lpwfxFormat);
        if (FAILED(hr)) return hr;
    }
    // The counters may have gone below 0 (default-location buffers are counted without a limit).
    if (freeHardware <= 0 && (desc->dwFlags & DSBCAPS_LOCHARDWARE)) {
        HookLogPrint("[DSI] IDirectSound::CreateSoundBuffer() FreeHwMixingAllBuffers=%d!!!", int(freeHardware));
        SalvageHeldBack();
        HookLogPrint("[DSI] IDirectSound::CreateSoundBuffer() salvaged? (FreeHwMixingAllBuffers=%d)",
                     int(freeHardware));
        if (freeHardware <= 0) return E_FAIL;
    }
    if (desc->dwSize != kDescSize && desc->dwSize != kDesc1Size) return E_INVALIDARG;
    if (desc->dwFlags & DSBCAPS_PRIMARYBUFFER) {
        if (desc->lpwfxFormat != NULL) return E_INVALIDARG;
        if (primaryBuffer != NULL) {
            primaryBuffer->AddRef();
            *out = primaryBuffer;
            HookLogPrint("[DSI] IDirectSound::CreateSoundBuffer() returning 0x%X.", 0u);
            return S_OK;
        }
    } else if (desc->dwBufferBytes < DSBSIZE_MIN || desc->dwBufferBytes > DSBSIZE_MAX || desc->lpwfxFormat == NULL) {
        return E_INVALIDARG;
    }

    myDirectSoundBuffer *buffer = NewListedBuffer();
    if (buffer == NULL) return E_OUTOFMEMORY;
    hr = buffer->InitBuffer(this, desc);
    if (FAILED(hr)) {
        buffer->Destroy();
        HookLogPrint("[DSI] IDirectSound::CreateSoundBuffer() returning 0x%X.", unsigned(hr));
        return hr;
    }
    if ((buffer->Flags() & DSBCAPS_LOCHARDWARE) && !(buffer->Flags() & DSBCAPS_PRIMARYBUFFER)) {
        --freeHardware;
        buffer->CountHardware();
    }
    *out = buffer;
    HookLogPrint("[DSI] IDirectSound::CreateSoundBuffer() returning 0x%X.", unsigned(S_OK));
    return S_OK;
}

STDMETHODIMP myDirectSound::GetCaps(LPDSCAPS caps) {
    if (caps == NULL || caps->dwSize != sizeof(DSCAPS)) {
        HookLogPrint("[DSI] GetCaps() returns 0x%X [0x%X %d %d %d]", unsigned(E_INVALIDARG), 0u, 0, 0, 0);
        return E_INVALIDARG;
    }
    const DWORD free = freeHardware > 0 ? DWORD(freeHardware) : 0;
    memset(caps, 0, sizeof(*caps));
    caps->dwSize = sizeof(DSCAPS);
    caps->dwFlags = kCapsFlags;
    caps->dwMinSecondarySampleRate = kMinSecondaryRate;
    caps->dwMaxSecondarySampleRate = kMaxSecondaryRate;
    caps->dwPrimaryBuffers = 1;
    caps->dwMaxHwMixingAllBuffers = caps->dwMaxHwMixingStaticBuffers = caps->dwMaxHwMixingStreamingBuffers =
        kMaxHardwareBuffers;
    caps->dwFreeHwMixingAllBuffers = caps->dwFreeHwMixingStaticBuffers = caps->dwFreeHwMixingStreamingBuffers = free;
    caps->dwMaxHw3DAllBuffers = caps->dwMaxHw3DStaticBuffers = caps->dwMaxHw3DStreamingBuffers = kMaxHardwareBuffers;
    caps->dwFreeHw3DAllBuffers = caps->dwFreeHw3DStaticBuffers = caps->dwFreeHw3DStreamingBuffers = free;
    HookLogPrint("[DSI] GetCaps() returns 0x%X [0x%X %d %d %d]", unsigned(S_OK), unsigned(caps->dwFlags),
                 int(caps->dwMaxHwMixingAllBuffers), int(caps->dwFreeHwMixingAllBuffers),
                 int(caps->dwFreeHw3DAllBuffers));
    return S_OK;
}

STDMETHODIMP myDirectSound::DuplicateSoundBuffer(LPDIRECTSOUNDBUFFER source, LPDIRECTSOUNDBUFFER *out) {
    HookLogPrint("[DSI] IDirectSound::DuplicateSoundBuffer()...");
    if (source == NULL || out == NULL) return E_INVALIDARG;
    *out = NULL;
    myDirectSoundBuffer *original = static_cast<myDirectSoundBuffer *>(source);
    // Only this device's buffers are ours to read.
    if (!Listed(original)) return E_INVALIDARG;
    if (original == primaryBuffer || (original->Flags() & DSBCAPS_PRIMARYBUFFER)) return DSERR_INVALIDCALL;
    if (original->Store() == NULL) return DSERR_INVALIDCALL;

    myDirectSoundBuffer *buffer = NewListedBuffer();
    if (buffer == NULL) return E_OUTOFMEMORY;
    buffer->ShareStore(original->Store());
    const HRESULT hr = buffer->InitBuffer(this, original->Desc());
    if (FAILED(hr)) {
        buffer->Destroy();
        return hr;
    }
    *out = buffer;
    return S_OK;
}

STDMETHODIMP myDirectSound::SetCooperativeLevel(HWND window, DWORD level) {
    HookLogPrint("[DSI] SetCooperativeLevel(0x%X 0x%X)...", Low32(window), unsigned(level));
    if (level == DSSCL_NORMAL || level == DSSCL_PRIORITY || level == DSSCL_EXCLUSIVE) return S_OK;
    return E_NOTIMPL;
}

STDMETHODIMP myDirectSound::Compact() {
    HookLogPrint("[DSI] IDirectSound::Compact()...");
    return S_OK;
}

HRESULT myDirectSound::OpenRealDevice(LPDIRECTSOUND *real) const {
    static const GUID kNull = {};
    const LPCGUID device = IsEqualGUID(deviceGuid, kNull) ? NULL : &deviceGuid;
    return g_RealDirectSoundCreate(device, real, NULL);
}

STDMETHODIMP myDirectSound::GetSpeakerConfig(LPDWORD config) {
    HookLogPrint("[DSI] IDirectSound::GetSpeakerConfig()...");
    if (config == NULL) return E_INVALIDARG;
    LPDIRECTSOUND real = NULL;
    HRESULT hr = OpenRealDevice(&real);
    if (FAILED(hr)) return hr;
    DWORD reported = 0;
    hr = real->GetSpeakerConfig(&reported);
    real->Release();
    DWORD answer = reported;
    const bool ra3 = strncmp(g_ProcessPolicy.processName, "ra3", 3) == 0;
    if (reported == DSSPEAKER_5POINT1_SURROUND && (g_SpeakerConfig == DSSPEAKER_5POINT1 || ra3)) {
        answer = DSSPEAKER_5POINT1;
    }
    if (reported == DSSPEAKER_7POINT1_SURROUND && g_SpeakerConfig == DSSPEAKER_7POINT1) answer = DSSPEAKER_7POINT1;
    if (SUCCEEDED(hr)) *config = answer;
    HookLogPrint("[DSI] GetSpeakerConfig() returning 0x%X (0x%X)", unsigned(hr), unsigned(answer));
    return hr;
}

STDMETHODIMP myDirectSound::SetSpeakerConfig(DWORD config) {
    HookLogPrint("[DSI] IDirectSound::SetSpeakerConfig(0x%X)...", unsigned(config));
    LPDIRECTSOUND real = NULL;
    HRESULT hr = OpenRealDevice(&real);
    if (FAILED(hr)) return hr;
    if (config == DSSPEAKER_5POINT1) {
        hr = real->SetSpeakerConfig(DSSPEAKER_5POINT1_SURROUND);
        if (FAILED(hr)) hr = real->SetSpeakerConfig(DSSPEAKER_5POINT1);
    } else if (config == DSSPEAKER_7POINT1) {
        hr = real->SetSpeakerConfig(DSSPEAKER_7POINT1_SURROUND);
    } else {
        hr = real->SetSpeakerConfig(config);
    }
    real->Release();
    if (SUCCEEDED(hr)) g_SpeakerConfig = config;
    HookLogPrint("[DSI] SetSpeakerConfig() returning 0x%X", unsigned(hr));
    return hr;
}

STDMETHODIMP myDirectSound::Initialize(LPCGUID) {
    HookLogPrint("[DSI] IDirectSound::Initialize()...");
    return S_OK;
}

STDMETHODIMP myDirectSound::VerifyCertification(LPDWORD certified) {
    static const GUID kNull = {};
    LPDIRECTSOUND8 real = NULL;
    HRESULT hr = g_RealDirectSoundCreate8(IsEqualGUID(deviceGuid, kNull) ? NULL : &deviceGuid, &real, NULL);
    if (SUCCEEDED(hr)) {
        hr = real->VerifyCertification(certified);
        real->Release();
    }
    HookLogPrint("[DSI] IDirectSound8::VerifyCertification(0x%X) returns 0x%X",
                 certified != NULL && SUCCEEDED(hr) ? unsigned(*certified) : 0u, unsigned(hr));
    return hr;
}

void myDirectSound::ForceStopAllBuffer() {
    for (BufferNode *node = bufferList; node != NULL; node = node->next) {
        myDirectSoundBuffer *buffer = node->buffer;
        HookLogPrint("[DSI] ForceStopAllBuffer() Buffer = 0x%X... (Status=0x%X)", Low32(buffer),
                     unsigned(buffer->Status()));
        if (buffer->Status() != 0 && buffer->Status() != DSBSTATUS_TERMINATED) buffer->Stop();
        buffer->Control().ReleaseDma();
    }
}

HRESULT HookDirectSound(IQuorDevice *quorDevice, LPDIRECTSOUND8 *object, LPCGUID deviceGuid) {
    HookLogPrint("[DSI] HookDirectSound(0x%X 0x%X)...", Low32(quorDevice), Low32(object));
    if (object == NULL) return E_INVALIDARG;
    *object = NULL;
    myDirectSound *device = new (std::nothrow) myDirectSound();
    DeviceNode *node = new (std::nothrow) DeviceNode{device, NULL};
    if (device == NULL || node == NULL) {
        delete node;
        if (device != NULL) device->Release();
        return E_OUTOFMEMORY;
    }
    HookLogPrint("[DSI] *** myDirectSound constructed.");
    device->quorDevice = quorDevice;
    if (quorDevice != NULL) quorDevice->AddRef();
    if (deviceGuid != NULL) device->deviceGuid = *deviceGuid;
    ListInsert(device, node);
    *object = device;
    return S_OK;
}

void ForEachDirectSound(bool (*visit)(myDirectSound *device, void *context), void *context) {
    DirectSoundList &list = TheList();
    list.lock.lock();
    for (DeviceNode *node = list.head; node != NULL; node = node->next) {
        if (!visit(node->device, context)) break;
    }
    list.lock.unlock();
}

void ForceStopAllDirectSound() {
    DirectSoundList &list = TheList();
    list.lock.lock();
    DeviceNode *node = list.head;
    list.head = NULL;
    list.lock.unlock();
    while (node != NULL) {
        DeviceNode *next = node->next;
        node->device->ForceStopAllBuffer();
        delete node;
        node = next;
    }
}

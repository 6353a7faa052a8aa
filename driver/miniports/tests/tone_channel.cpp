#include "tone_channel.h"

#include <cstring>

#include "periodic_timer.h"
#include "shared_buffer.h"

namespace miniportstest {
namespace {

const ULONG kToneTag = KlevraPoolTag("Tone");
const ULONG kDefaultFrames = 256;

class ToneDma : public CRequestDma {
public:
    explicit ToneDma(PUNKNOWN Timer) : CRequestDma(NULL), m_Timer(Timer) { m_Timer->AddRef(); }
    ~ToneDma() override {
        OnRun(0);
        m_Timer->Release();
    }
    NTSTATUS OnCreate(const DmaFormatRecord *Format, ULONG *Frames, ISharedBuffer **Buffer) override {
        if (*Frames == 0) *Frames = kDefaultFrames;
        if (ULONG64(*Frames) * Format->BlockAlign > (1u << 20)) return STATUS_INVALID_PARAMETER;
        m_Frames = *Frames;
        return CreateSharedBuffer(Buffer, m_Frames * Format->BlockAlign);
    }
    NTSTATUS OnGetBuffer(ULONG *Frames, ULONG *, ULONG64 *) override {
        *Frames = m_Frames;
        return STATUS_SUCCESS;
    }
    NTSTATUS OnRun(ULONG Run) override {
        IPeriodicTimer *timer = nullptr;
        if (!NT_SUCCESS(m_Timer->QueryInterface(IID_IPeriodicTimer, reinterpret_cast<PVOID *>(&timer)))) {
            return STATUS_UNSUCCESSFUL;
        }
        NTSTATUS status = STATUS_SUCCESS;
        if (Run != 0 && !m_Ticking) {
            PeriodicTimerEntry entry = {0, this, Tick};
            status = timer->RegisterCallback(&entry, &m_Slot);
            m_Ticking = NT_SUCCESS(status);
        } else if (Run == 0 && m_Ticking) {
            timer->UnregisterCallback(m_Slot);
            m_Ticking = FALSE;
            Buffer()->SetHeaderWord0(0);
        }
        timer->Release();
        return status;
    }

private:
    static NTSTATUS Tick(PVOID Context, PVOID, PVOID) {
        auto *self = static_cast<ToneDma *>(Context);
        self->m_Position = (self->m_Position + kToneFramesPerTick) % self->m_Frames;
        self->Buffer()->SetHeaderWord1(self->m_Position);
        self->Buffer()->SetHeaderWord0(kToneRunningStatus);
        return STATUS_SUCCESS;
    }

    PUNKNOWN m_Timer;
    ULONG m_Frames = 0;
    ULONG m_Position = 0;
    ULONG m_Slot = 0;
    BOOLEAN m_Ticking = FALSE;
};

class ToneSession : public CRequestSession {
public:
    explicit ToneSession(PUNKNOWN Timer) : CRequestSession(NULL), m_Timer(Timer) { m_Timer->AddRef(); }
    ~ToneSession() override { m_Timer->Release(); }
    NTSTATUS CreateDma(PUCHAR Payload, IRequestDma **Dma) override {
        DmaFormatRecord format;
        ULONG frames;
        std::memcpy(&format, Payload + 4, sizeof(format));
        std::memcpy(&frames, Payload + 24, sizeof(frames));
        auto *dma = new (NonPagedPool, kToneTag) ToneDma(m_Timer);
        if (dma == nullptr) return STATUS_INSUFFICIENT_RESOURCES;
        dma->AddRef();
        NTSTATUS status = dma->Init(&format, frames);
        if (NT_SUCCESS(status)) status = dma->QueryInterface(IID_IRequestDma, reinterpret_cast<PVOID *>(Dma));
        dma->Release();
        return status;
    }

private:
    PUNKNOWN m_Timer;
};

class ToneChannel : public CRequestChannel {
public:
    explicit ToneChannel(PUNKNOWN Timer) : CRequestChannel(NULL), m_Timer(Timer) { m_Timer->AddRef(); }
    ~ToneChannel() override { m_Timer->Release(); }
    NTSTATUS CreateNamedSession(IRequestSession **Session, const CHAR *Name) override {
        if (std::strcmp(Name, "tone") != 0) return STATUS_OBJECT_NAME_NOT_FOUND;
        auto *session = new (NonPagedPool, kToneTag) ToneSession(m_Timer);
        if (session == nullptr) return STATUS_INSUFFICIENT_RESOURCES;
        session->AddRef();
        NTSTATUS status = session->QueryInterface(IID_IRequestSession, reinterpret_cast<PVOID *>(Session));
        session->Release();
        return status;
    }

private:
    PUNKNOWN m_Timer;
};

}  // namespace

NTSTATUS CreateToneChannel(PREQUESTCHANNEL *Channel, PREQUESTROUTER Router, ULONG Index, PUNKNOWN Timer) {
    auto *channel = new (NonPagedPool, kToneTag) ToneChannel(Timer);
    if (channel == nullptr) return STATUS_INSUFFICIENT_RESOURCES;
    channel->AddRef();
    NTSTATUS status = channel->Init(Router, Index);
    if (NT_SUCCESS(status)) status = channel->QueryInterface(IID_IRequestChannel, reinterpret_cast<PVOID *>(Channel));
    channel->Release();
    return status;
}

ULONG ToneChannelSessions(PREQUESTCHANNEL Channel) {
    return static_cast<CRequestChannel *>(Channel)->SessionCount();
}

}  // namespace miniportstest

// The link to the kernel driver: the ASIO channel's device handle and its stream requests.
#include <cstring>

#include "../driver/include/klevra_ioctl.h"
#include "asio_drv.h"

int CAsioDrv::InitWdmDrv(const char *type) {
    m_pPropertySet = m_pRow->propertySet;
    CloseKernelDevice();
    char path[MAX_PATH] = {};
    if (!FindKernelDevice(m_pPropertySet, path)) SetErrorText("Could not find kernel driver for %s", type);
    return 0;
}

BOOL CAsioDrv::FindKernelDevice(const GUID *, char *) { return FALSE; }

void CAsioDrv::CloseKernelDevice() {
    if (m_hDevice != INVALID_HANDLE_VALUE) {
        for (int i = 0; i < 2; ++i) {
            if (!StreamOpen(i)) continue;
            AsioStreamHeader header{m_StreamHeader[i].streamId, kAsioCmdClose, 0, 0};
            KernelIoCtrl(&header, nullptr);
        }
        CloseHandle(m_hDevice);
        m_hDevice = INVALID_HANDLE_VALUE;
    }
    for (int i = 0; i < 2; ++i) m_StreamHeader[i].streamId = -1;
    delete[] m_pIoCtrlBuf;
    m_pIoCtrlBuf = nullptr;
}

int CAsioDrv::KernelIoCtrl(AsioStreamHeader *header, void *payload) {
    if (m_hDevice == INVALID_HANDLE_VALUE || !m_pIoCtrlBuf || !header) return 1;
    if (header->length > kAsioMaxPayload) return 1;
    std::memset(m_pIoCtrlBuf, 0, kIoCtrlBufSize);
    std::memcpy(m_pIoCtrlBuf, header, sizeof *header);
    if (payload && header->length) std::memcpy(m_pIoCtrlBuf + sizeof *header, payload, header->length);
    const DWORD size = DWORD(sizeof *header + header->length);
    DWORD returned = 0;
    if (!DeviceIoControl(m_hDevice, IOCTL_ASIO_STREAM, m_pIoCtrlBuf, size, m_pIoCtrlBuf, size, &returned, NULL))
        return 1;
    std::memcpy(header, m_pIoCtrlBuf, sizeof *header);
    if (header->length && payload && header->op == kAsioOpGet) {
        const DWORD length = header->length > kAsioMaxPayload ? kAsioMaxPayload : header->length;
        std::memcpy(payload, m_pIoCtrlBuf + sizeof *header, length);
    }
    return 0;
}

namespace {

void Recompute(PCMWAVEFORMAT &format) {
    format.wf.nBlockAlign = WORD(format.wf.nChannels * format.wBitsPerSample / 8);
    format.wf.nAvgBytesPerSec = DWORD(format.wf.nBlockAlign) * format.wf.nSamplesPerSec;
}

}  // namespace

int CAsioDrv::TestStreamRate(int i, ASIOSampleRate rate, bool fallback) {
    PCMWAVEFORMAT trial = m_StreamFormat[i];
    trial.wf.nSamplesPerSec = DWORD(rate);
    Recompute(trial);
    if (!trial.wf.nSamplesPerSec || !trial.wf.nChannels || !trial.wBitsPerSample) return -1;
    const WORD widths[] = {trial.wBitsPerSample, 32, 16};
    const int tries = fallback && trial.wBitsPerSample != 16 ? 3 : 1;
    for (int t = 0; t < tries; ++t) {
        trial.wBitsPerSample = widths[t];
        Recompute(trial);
        AsioStreamHeader header{m_StreamHeader[i].streamId, kAsioCmdFormat, kAsioOpTest, sizeof trial};
        if (KernelIoCtrl(&header, &trial) == 0) {
            m_StreamFormat[i] = trial;
            return 1;
        }
    }
    return 0;
}

void CAsioDrv::PrepareStreams() {
    for (int i = 0; i < 2; ++i) {
        if (!StreamOpen(i)) continue;
        const bool recording = m_StreamCaps[i].direction == 1;
        const bool used = recording ? m_NumInBufs > 0 : m_NumOutBufs > 0;
        PCMWAVEFORMAT &format = m_StreamFormat[i];
        format.wf.nChannels = used ? m_StreamCaps[i].channels : 0;
        format.wBitsPerSample = WORD(g_BitDepth);
        Recompute(format);
        if (g_BitDepth == 24 || g_BitDepth == 32) {
            AsioStreamHeader header{m_StreamHeader[i].streamId, kAsioCmdFormat, kAsioOpTest, sizeof format};
            if (KernelIoCtrl(&header, &format) != 0) {
                format.wBitsPerSample = 32;
                Recompute(format);
                header = AsioStreamHeader{m_StreamHeader[i].streamId, kAsioCmdFormat, kAsioOpTest, sizeof format};
                if (KernelIoCtrl(&header, &format) != 0) {
                    format.wBitsPerSample = 16;
                    Recompute(format);
                }
            }
        }
    }
    StreamPrepare(0);
    StreamPrepare(1);
}

int CAsioDrv::StreamPrepare(int i) {
    if (i < 0 || i > 1) {
        SetErrorText("[CAsioDrv::StreamPrepare] invalid index!\n");
        return 1;
    }
    PCMWAVEFORMAT &format = m_StreamFormat[i];
    if (!StreamOpen(i) || !format.wf.nSamplesPerSec || !format.wf.nChannels || !format.wBitsPerSample) return 0;
    Recompute(format);
    AsioStreamHeader header{m_StreamHeader[i].streamId, kAsioCmdFormat, kAsioOpSet, sizeof format};
    if (KernelIoCtrl(&header, &format) != 0) {
        SetErrorText("StreamPrepare (set format) failed!\n");
        return 1;
    }
    header = AsioStreamHeader{m_StreamHeader[i].streamId, kAsioCmdRing, kAsioOpGet, sizeof m_RingInfo[i]};
    if (KernelIoCtrl(&header, &m_RingInfo[i]) != 0) {
        SetErrorText("[CAsioDrv::StreamPrepare] failed to get share buffer[%ld]!\n", long(i));
        return 1;
    }
    m_pRing[i] = reinterpret_cast<AsioRing *>(uintptr_t(m_RingInfo[i].address));
    m_RingPos[i] = 0;
    if (m_pRing[i]) {
        if (m_StreamCaps[i].direction == 0) {
            std::memset(m_pRing[i]->data, 0, m_pRing[i]->dataSize);
            if (format.wf.nAvgBytesPerSec) {
                const LONG ringMs = LONG(ULONGLONG(m_pRing[i]->dataSize) * 1000 / format.wf.nAvgBytesPerSec);
                if (ringMs < g_PlayWriteAheadMs) g_PlayWriteAheadMs = ringMs;
            }
        }
        m_RingPos[i] = m_pRing[i]->hwPosition;
    }
    return 0;
}

void CAsioDrv::SetRunState(int i, DWORD value, bool *ok) {
    m_RunValue[i] = value;
    AsioStreamHeader header{m_StreamHeader[i].streamId, kAsioCmdRunState, kAsioOpSet, sizeof value};
    if (KernelIoCtrl(&header, &value) != 0 && ok) *ok = false;
}

void CAsioDrv::ReleaseStreamRings() {
    for (int i = 0; i < 2; ++i) {
        if (StreamOpen(i)) {
            AsioRingInfo release{};
            AsioStreamHeader header{m_StreamHeader[i].streamId, kAsioCmdRing, kAsioOpSet, sizeof release};
            KernelIoCtrl(&header, &release);
        }
        m_pRing[i] = nullptr;
        m_RingPos[i] = 0;
    }
}

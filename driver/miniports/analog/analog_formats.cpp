// The analog device's format checks: what a stream may be opened with (ValidateFormat) and the
// format PortCls proposes for a client's data range (DataRangeIntersection).
#include "analog_miniport.h"
#include "miniport_formats.h"
#include "settings_store.h"

STDMETHODIMP_(NTSTATUS) CAnalogMiniport::ValidateFormat(BOOLEAN Capture, PKSDATAFORMAT Format,
                                                        PWAVEFORMATEX *WaveFormat) {
    if (WaveFormat == NULL) return STATUS_INVALID_PARAMETER;
    *WaveFormat = NULL;
    if (Format == NULL) return STATUS_INVALID_PARAMETER;

    const ULONG size = Format->FormatSize;
    const PWAVEFORMATEX wfx = LocateWaveFormat(Format);
    if (wfx == NULL) return STATUS_INVALID_PARAMETER;
    // Only a 104-byte format carries the extensible part behind the WAVEFORMATEX; an extensible tag
    // in a shorter one would make its sub-format be read past the caller's buffer.
    const bool extensible = wfx->wFormatTag == WAVE_FORMAT_EXTENSIBLE;
    if (extensible && size != kExtensibleFormatSize) return STATUS_INVALID_PARAMETER;

    if (IsEqualGUIDAligned(Format->MajorFormat, KSDATAFORMAT_TYPE_AUDIO) && IsCompressed(Format->SubFormat)) {
        if (m_CompressedOutputDisabled || wfx->wFormatTag == kWaveFormatAc3Spdif) return STATUS_INVALID_PARAMETER;
        if (!IsDeviceStereo(wfx)) return STATUS_INVALID_PARAMETER;
        *WaveFormat = wfx;
        return STATUS_SUCCESS;
    }

    if (size < kPlainFormatSize || !IsEqualGUIDAligned(Format->MajorFormat, KSDATAFORMAT_TYPE_AUDIO) ||
        !IsEqualGUIDAligned(Format->SubFormat, KSDATAFORMAT_SUBTYPE_PCM) ||
        (wfx->wFormatTag != WAVE_FORMAT_PCM && !extensible)) {
        return STATUS_INVALID_PARAMETER;
    }
    if (extensible && m_CompressedOutputDisabled &&
        IsEqualGUIDAligned(reinterpret_cast<PWAVEFORMATEXTENSIBLE>(wfx)->SubFormat,
                           KSDATAFORMAT_SUBTYPE_DOLBY_AC3_SPDIF)) {
        return STATUS_INVALID_PARAMETER;
    }

    if (!IsAcceptedPcm(Capture, wfx)) return STATUS_INVALID_PARAMETER;
    *WaveFormat = wfx;
    return STATUS_SUCCESS;
}

STDMETHODIMP_(NTSTATUS) CAnalogMiniport::DataRangeIntersection(ULONG PinId, PKSDATARANGE ClientRange,
                                                               PKSDATARANGE MyRange, ULONG OutputBufferLength,
                                                               PVOID ResultantFormat, PULONG ResultantFormatLength) {
    PAGED_CODE();
    if (ResultantFormatLength == NULL) return STATUS_NO_MATCH;
    bool compressed = false;
    bool dsound = false;
    if (!NT_SUCCESS(MatchClientRange(ClientRange, MyRange, &compressed, &dsound))) return STATUS_NO_MATCH;
    // Compressed data only on the render pin and its bridge.
    if (compressed && PinId != 4 && PinId != 5) return STATUS_NO_MATCH;

    const ULONG needed = dsound ? kDsoundExtensibleSize : kExtensibleFormatSize;
    if (OutputBufferLength == 0) {
        *ResultantFormatLength = needed;
        return STATUS_BUFFER_OVERFLOW;
    }
    if (OutputBufferLength < needed || ResultantFormat == NULL) return STATUS_BUFFER_TOO_SMALL;

    ULONG rate = 0;
    ULONG channels = 0;
    ULONG width = 0;
    SharedRangeLimits(ClientRange, MyRange, &rate, &channels, &width);
    if (PinId == 0 && channels > 2) return STATUS_NO_MATCH;

    ULONG mask = ProposalChannelMask(compressed, channels);
    if (!compressed && channels == 6 && m_OsLevel == 1) {
        // From Vista the setting chooses 5.1 with back or (by default) side speakers.
        ULONG config = 0;
        AccessSettingsBinary(m_DeviceObject, kSettingsRead, &config, sizeof(config), L"ChannelMaskConfig5POINT1");
        mask = config != 0 ? KSAUDIO_SPEAKER_5POINT1 : KSAUDIO_SPEAKER_5POINT1_SURROUND;
    }
    // A wildcard client range is answered with PCM, the only uncompressed sub-format there is. A
    // compressed format says 16 bits; its block is sized by the width chosen from the ranges, as the
    // stream will be.
    const MultichannelProposal proposal = {dsound,
                                           compressed ? &ClientRange->SubFormat : &KSDATAFORMAT_SUBTYPE_PCM,
                                           channels,
                                           mask,
                                           compressed ? 16 : width,
                                           width};
    PKSDATAFORMAT header = WriteMultichannelProposal(ResultantFormat, ClientRange, rate, proposal);
    // The plain form names the audio major format even for a wildcard range.
    header->MajorFormat = KSDATAFORMAT_TYPE_AUDIO;
    *ResultantFormatLength = needed;
    return STATUS_SUCCESS;
}

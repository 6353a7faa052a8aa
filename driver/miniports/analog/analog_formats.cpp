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
        if (!IsDeviceRate(wfx->nSamplesPerSec) || !IsWideSample(wfx->wBitsPerSample) || wfx->nChannels != 2) {
            return STATUS_INVALID_PARAMETER;
        }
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

    const ULONG rate = wfx->nSamplesPerSec;
    const ULONG bits = wfx->wBitsPerSample;
    const ULONG channels = wfx->nChannels;
    bool accepted;
    if (Capture) {
        accepted = IsDeviceRate(rate) && IsWideSample(bits) && channels == 2;
    } else {
        const bool eightBitLayout = channels == 1 || channels == 2 || channels == 3 || channels == 5 || channels == 7;
        accepted = rate >= 100 && rate <= 192000 && channels >= 1 && channels <= 8 &&
                   (IsWideSample(bits) || (bits == 8 && eightBitLayout));
    }
    if (!accepted) return STATUS_INVALID_PARAMETER;
    *WaveFormat = wfx;
    return STATUS_SUCCESS;
}

STDMETHODIMP_(NTSTATUS) CAnalogMiniport::DataRangeIntersection(ULONG PinId, PKSDATARANGE ClientRange,
                                                               PKSDATARANGE MyRange, ULONG OutputBufferLength,
                                                               PVOID ResultantFormat, PULONG ResultantFormatLength) {
    PAGED_CODE();
    if (ClientRange == NULL || MyRange == NULL || ResultantFormatLength == NULL) return STATUS_NO_MATCH;
    // Only audio ranges carry the limits; a bridge's plain range never meets a client's.
    if (MyRange->FormatSize < sizeof(KSDATARANGE_AUDIO) || ClientRange->FormatSize < sizeof(KSDATARANGE)) {
        return STATUS_NO_MATCH;
    }

    const GUID &sub = ClientRange->SubFormat;
    bool compressed = false;
    bool dsound = false;
    if (!NT_SUCCESS(MatchClientRange(ClientRange, &compressed, &dsound))) return STATUS_NO_MATCH;
    // Compressed data only on the render pin and its bridge.
    if (compressed && PinId != 4 && PinId != 5) return STATUS_NO_MATCH;

    const ULONG needed = dsound ? kDsoundExtensibleSize : kExtensibleFormatSize;
    if (OutputBufferLength == 0) {
        *ResultantFormatLength = needed;
        return STATUS_BUFFER_OVERFLOW;
    }
    if (OutputBufferLength < needed || ResultantFormat == NULL) return STATUS_BUFFER_TOO_SMALL;

    // A client range without audio limits (a plain KSDATARANGE) takes ours.
    const PKSDATARANGE_AUDIO mine = reinterpret_cast<PKSDATARANGE_AUDIO>(MyRange);
    const PKSDATARANGE_AUDIO client =
        ClientRange->FormatSize >= sizeof(KSDATARANGE_AUDIO) ? reinterpret_cast<PKSDATARANGE_AUDIO>(ClientRange) : mine;
    const ULONG rate = Smaller(client->MaximumSampleFrequency, mine->MaximumSampleFrequency);
    const ULONG channels = Smaller(client->MaximumChannels, mine->MaximumChannels);
    const ULONG width = Smaller(client->MaximumBitsPerSample, mine->MaximumBitsPerSample);
    if (PinId == 0 && channels > 2) return STATUS_NO_MATCH;

    // A wildcard client range is answered with PCM, the only uncompressed sub-format there is.
    const GUID &resultSub = compressed ? sub : KSDATAFORMAT_SUBTYPE_PCM;
    PKSDATAFORMAT header = static_cast<PKSDATAFORMAT>(ResultantFormat);
    PWAVEFORMATEXTENSIBLE wfx;
    if (dsound) {
        PKSDATAFORMAT_DSOUND ds = static_cast<PKSDATAFORMAT_DSOUND>(ResultantFormat);
        RtlZeroMemory(ds, kDsoundExtensibleSize);
        header->FormatSize = kDsoundExtensibleSize;
        header->MajorFormat = KSDATAFORMAT_TYPE_AUDIO;
        header->SubFormat = resultSub;
        header->Specifier = KSDATAFORMAT_SPECIFIER_DSOUND;
        wfx = reinterpret_cast<PWAVEFORMATEXTENSIBLE>(&ds->BufferDesc.WaveFormatEx);
    } else {
        RtlCopyMemory(header, ClientRange, sizeof(KSDATAFORMAT));
        header->FormatSize = kExtensibleFormatSize;
        header->MajorFormat = KSDATAFORMAT_TYPE_AUDIO;
        header->SubFormat = resultSub;
        header->Specifier = KSDATAFORMAT_SPECIFIER_WAVEFORMATEX;
        wfx = &reinterpret_cast<PKSDATAFORMAT_WAVEFORMATEXTENSIBLE>(ResultantFormat)->WaveFormatExt;
        RtlZeroMemory(wfx, sizeof(*wfx));
    }

    wfx->Format.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
    wfx->Format.nSamplesPerSec = rate;
    wfx->Format.nChannels = WORD(channels);
    wfx->SubFormat = resultSub;
    if (compressed) {
        wfx->Format.wBitsPerSample = 16;
        wfx->dwChannelMask = 0;
    } else {
        wfx->Format.wBitsPerSample = WORD(width);
        if (channels == 4) {
            wfx->dwChannelMask = 0x33;
        } else if (channels == 8) {
            wfx->dwChannelMask = 0x63F;
        } else if (channels == 6) {
            wfx->dwChannelMask = 0x3F;
            if (m_OsLevel == 1) {
                ULONG config = 0;
                AccessSettingsBinary(m_DeviceObject, kSettingsRead, &config, sizeof(config),
                                     L"ChannelMaskConfig5POINT1");
                wfx->dwChannelMask = config != 0 ? 0x3F : 0x60F;
            }
        } else {
            wfx->dwChannelMask = 3;
        }
    }
    // The block is sized by the width chosen from the ranges, as the stream will be.
    wfx->Format.nBlockAlign = WORD(channels * width / 8);
    wfx->Format.nAvgBytesPerSec = wfx->Format.nBlockAlign * rate;
    wfx->Format.cbSize = sizeof(WAVEFORMATEXTENSIBLE) - sizeof(WAVEFORMATEX);
    wfx->Samples.wValidBitsPerSample = Smaller<WORD>(wfx->Format.wBitsPerSample, 24);
    header->SampleSize = wfx->Format.nBlockAlign;
    *ResultantFormatLength = needed;
    return STATUS_SUCCESS;
}

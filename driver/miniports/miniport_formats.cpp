#include "miniport_formats.h"

NTSTATUS IntersectStereoPcm(PKSDATARANGE ClientRange, PKSDATARANGE MyRange, ULONG OutputBufferLength,
                            PVOID ResultantFormat, PULONG ResultantFormatLength, BOOLEAN Vista) {
    if (ClientRange == NULL || MyRange == NULL || ResultantFormatLength == NULL) return STATUS_INVALID_PARAMETER;
    if (!IsEqualGUIDAligned(ClientRange->MajorFormat, KSDATAFORMAT_TYPE_AUDIO) ||
        !IsEqualGUIDAligned(ClientRange->SubFormat, KSDATAFORMAT_SUBTYPE_PCM))
        return STATUS_INVALID_PARAMETER;
    // Only audio ranges carry the limits that the result is made of.
    if (MyRange->FormatSize < sizeof(KSDATARANGE_AUDIO) || ClientRange->FormatSize < sizeof(KSDATARANGE_AUDIO))
        return STATUS_NO_MATCH;

    const bool dsound = IsEqualGUIDAligned(ClientRange->Specifier, KSDATAFORMAT_SPECIFIER_DSOUND);
    // Before Vista the DirectSound form is 90 bytes: the buffer description with a plain
    // WAVEFORMATEX, so that the fill never runs past the size reported to the caller.
    const bool plainDsound = dsound && !Vista;
    const ULONG needed = dsound ? (plainDsound ? kDsoundFormatSize : kDsoundExtensibleSize) : kExtensibleFormatSize;
    if (OutputBufferLength == 0) {
        *ResultantFormatLength = needed;
        return STATUS_BUFFER_OVERFLOW;
    }
    if (OutputBufferLength < needed || ResultantFormat == NULL) return STATUS_BUFFER_TOO_SMALL;

    const PKSDATARANGE_AUDIO mine = reinterpret_cast<PKSDATARANGE_AUDIO>(MyRange);
    const PKSDATARANGE_AUDIO client = reinterpret_cast<PKSDATARANGE_AUDIO>(ClientRange);
    const ULONG rate = Smaller(client->MaximumSampleFrequency, mine->MaximumSampleFrequency);
    const ULONG bits = Smaller(client->MaximumBitsPerSample, mine->MaximumBitsPerSample);

    PKSDATAFORMAT header = static_cast<PKSDATAFORMAT>(ResultantFormat);
    PWAVEFORMATEX wfx;
    RtlZeroMemory(ResultantFormat, needed);
    RtlCopyMemory(header, ClientRange, sizeof(KSDATAFORMAT));
    header->FormatSize = needed;
    if (dsound) {
        header->Specifier = KSDATAFORMAT_SPECIFIER_DSOUND;
        wfx = &static_cast<PKSDATAFORMAT_DSOUND>(ResultantFormat)->BufferDesc.WaveFormatEx;
    } else {
        header->Specifier = KSDATAFORMAT_SPECIFIER_WAVEFORMATEX;
        wfx = &static_cast<PKSDATAFORMAT_WAVEFORMATEXTENSIBLE>(ResultantFormat)->WaveFormatExt.Format;
    }
    wfx->nChannels = 2;
    wfx->nSamplesPerSec = rate;
    wfx->wBitsPerSample = WORD(bits);
    wfx->nBlockAlign = WORD(bits * 2 / 8);
    wfx->nAvgBytesPerSec = rate * wfx->nBlockAlign;
    if (plainDsound) {
        wfx->wFormatTag = WAVE_FORMAT_PCM;
        wfx->cbSize = 0;
    } else {
        PWAVEFORMATEXTENSIBLE extensible = reinterpret_cast<PWAVEFORMATEXTENSIBLE>(wfx);
        wfx->wFormatTag = WAVE_FORMAT_EXTENSIBLE;
        wfx->cbSize = sizeof(WAVEFORMATEXTENSIBLE) - sizeof(WAVEFORMATEX);
        extensible->Samples.wValidBitsPerSample = WORD(Vista ? bits : 16);
        extensible->dwChannelMask = KSAUDIO_SPEAKER_STEREO;
        extensible->SubFormat = KSDATAFORMAT_SUBTYPE_PCM;
    }
    header->SampleSize = wfx->nBlockAlign;
    *ResultantFormatLength = needed;
    return STATUS_SUCCESS;
}

NTSTATUS MatchClientRange(PKSDATARANGE ClientRange, PKSDATARANGE MyRange, bool *Compressed, bool *Dsound) {
    if (ClientRange == NULL || MyRange == NULL) return STATUS_NO_MATCH;
    if (MyRange->FormatSize < sizeof(KSDATARANGE_AUDIO) || ClientRange->FormatSize < sizeof(KSDATARANGE)) {
        return STATUS_NO_MATCH;
    }
    const GUID &sub = ClientRange->SubFormat;
    *Compressed = IsCompressed(sub);
    if (!*Compressed && !IsEqualGUIDAligned(sub, KSDATAFORMAT_SUBTYPE_PCM) &&
        !IsEqualGUIDAligned(sub, KSDATAFORMAT_SUBTYPE_WILDCARD)) {
        return STATUS_NO_MATCH;
    }
    if (!IsEqualGUIDAligned(ClientRange->MajorFormat, KSDATAFORMAT_TYPE_AUDIO) &&
        !IsEqualGUIDAligned(ClientRange->MajorFormat, KSDATAFORMAT_TYPE_WILDCARD)) {
        return STATUS_NO_MATCH;
    }
    if (IsEqualGUIDAligned(ClientRange->Specifier, KSDATAFORMAT_SPECIFIER_WAVEFORMATEX) ||
        IsEqualGUIDAligned(ClientRange->Specifier, KSDATAFORMAT_SPECIFIER_WILDCARD)) {
        *Dsound = false;
    } else if (IsEqualGUIDAligned(ClientRange->Specifier, KSDATAFORMAT_SPECIFIER_DSOUND)) {
        *Dsound = true;
    } else {
        return STATUS_NO_MATCH;
    }
    return STATUS_SUCCESS;
}

void SharedRangeLimits(PKSDATARANGE ClientRange, PKSDATARANGE MyRange, ULONG *Rate, ULONG *Channels, ULONG *Width) {
    const PKSDATARANGE_AUDIO mine = reinterpret_cast<PKSDATARANGE_AUDIO>(MyRange);
    const PKSDATARANGE_AUDIO client =
        ClientRange->FormatSize >= sizeof(KSDATARANGE_AUDIO) ? reinterpret_cast<PKSDATARANGE_AUDIO>(ClientRange) : mine;
    *Rate = Smaller(client->MaximumSampleFrequency, mine->MaximumSampleFrequency);
    *Channels = Smaller(client->MaximumChannels, mine->MaximumChannels);
    *Width = Smaller(client->MaximumBitsPerSample, mine->MaximumBitsPerSample);
}

PKSDATAFORMAT WriteMultichannelProposal(PVOID Result, PKSDATARANGE ClientRange, ULONG Rate,
                                        const MultichannelProposal &Proposal) {
    PKSDATAFORMAT header = static_cast<PKSDATAFORMAT>(Result);
    PWAVEFORMATEXTENSIBLE wfx;
    if (Proposal.Dsound) {
        PKSDATAFORMAT_DSOUND ds = static_cast<PKSDATAFORMAT_DSOUND>(Result);
        RtlZeroMemory(ds, kDsoundExtensibleSize);
        header->FormatSize = kDsoundExtensibleSize;
        header->MajorFormat = KSDATAFORMAT_TYPE_AUDIO;
        header->SubFormat = *Proposal.SubFormat;
        header->Specifier = KSDATAFORMAT_SPECIFIER_DSOUND;
        wfx = reinterpret_cast<PWAVEFORMATEXTENSIBLE>(&ds->BufferDesc.WaveFormatEx);
    } else {
        RtlCopyMemory(header, ClientRange, sizeof(KSDATAFORMAT));
        header->FormatSize = kExtensibleFormatSize;
        header->SubFormat = *Proposal.SubFormat;
        header->Specifier = KSDATAFORMAT_SPECIFIER_WAVEFORMATEX;
        wfx = &static_cast<PKSDATAFORMAT_WAVEFORMATEXTENSIBLE>(Result)->WaveFormatExt;
        RtlZeroMemory(wfx, sizeof(*wfx));
    }
    wfx->Format.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
    wfx->Format.nSamplesPerSec = Rate;
    wfx->Format.nChannels = WORD(Proposal.Channels);
    wfx->Format.wBitsPerSample = WORD(Proposal.Bits);
    wfx->SubFormat = *Proposal.SubFormat;
    wfx->dwChannelMask = Proposal.ChannelMask;
    wfx->Format.nBlockAlign = WORD(Proposal.Channels * Proposal.BlockBits / 8);
    wfx->Format.nAvgBytesPerSec = wfx->Format.nBlockAlign * Rate;
    wfx->Format.cbSize = sizeof(WAVEFORMATEXTENSIBLE) - sizeof(WAVEFORMATEX);
    wfx->Samples.wValidBitsPerSample = Smaller<WORD>(wfx->Format.wBitsPerSample, 24);
    header->SampleSize = wfx->Format.nBlockAlign;
    return header;
}

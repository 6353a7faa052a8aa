// What a wave miniport's DataRangeIntersection answers a client's stereo PCM range: its size
// first when asked with no buffer, too small a buffer refused, then the format in exactly the
// size it reported, extensible or (DirectSound form) the one a DirectSound client takes.
#pragma once
#include <gtest/gtest.h>

#include <portcls.h>

#include <vector>

namespace miniportstest {

struct StereoIntersection {
    bool dsound;  // the pin's DirectSound range
    ULONG size;
    WORD tag, validBits;
    ULONG rate, bits;
};

inline void ExpectStereoIntersection(IMiniportWaveCyclic *miniport, KSDATARANGE_AUDIO &client, PKSDATARANGE mine,
                                     const StereoIntersection &want) {
    ULONG size = 0;
    EXPECT_EQ(miniport->DataRangeIntersection(0, &client.DataRange, mine, 0, nullptr, &size), STATUS_BUFFER_OVERFLOW);
    EXPECT_EQ(size, want.size);
    std::vector<BYTE> out(200, 0xEE);
    EXPECT_EQ(miniport->DataRangeIntersection(0, &client.DataRange, mine, want.size - 1, out.data(), &size),
              STATUS_BUFFER_TOO_SMALL);
    ASSERT_EQ(miniport->DataRangeIntersection(0, &client.DataRange, mine, ULONG(out.size()), out.data(), &size),
              STATUS_SUCCESS);
    EXPECT_EQ(size, want.size);
    EXPECT_EQ(out[want.size], 0xEE) << "nothing written past the reported size";
    const auto *header = reinterpret_cast<const KSDATAFORMAT *>(out.data());
    EXPECT_EQ(header->FormatSize, want.size);
    const WAVEFORMATEX *wfx = want.dsound
                                  ? &reinterpret_cast<const KSDATAFORMAT_DSOUND *>(out.data())->BufferDesc.WaveFormatEx
                                  : reinterpret_cast<const WAVEFORMATEX *>(out.data() + sizeof(KSDATAFORMAT));
    EXPECT_EQ(wfx->wFormatTag, want.tag);
    EXPECT_EQ(wfx->nChannels, 2);
    EXPECT_EQ(wfx->nSamplesPerSec, want.rate);
    EXPECT_EQ(wfx->wBitsPerSample, want.bits);
    EXPECT_EQ(wfx->nBlockAlign, want.bits * 2 / 8);
    EXPECT_EQ(wfx->nAvgBytesPerSec, want.rate * want.bits * 2 / 8);
    EXPECT_EQ(header->SampleSize, want.bits * 2 / 8);
    if (want.tag == WAVE_FORMAT_EXTENSIBLE) {
        const auto *x = reinterpret_cast<const WAVEFORMATEXTENSIBLE *>(wfx);
        EXPECT_EQ(x->Samples.wValidBitsPerSample, want.validBits);
        EXPECT_EQ(x->dwChannelMask, ULONG(KSAUDIO_SPEAKER_STEREO));
    }
}

}  // namespace miniportstest

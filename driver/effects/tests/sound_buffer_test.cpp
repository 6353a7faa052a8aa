#include "sound_buffer_test_support.h"

using namespace buftest;

namespace {

class SoundBuffer : public BufferFixture {};

TEST_F(SoundBuffer, MixingRateFollowsRateDimensionAndMaximum) {
    struct Case {
        ULONG rate, is3D, maxRate, mixRate;
    } cases[] = {
        {8000, 0, 192000, 11025},  {11025, 0, 192000, 11025}, {16000, 0, 192000, 22050}, {44100, 0, 192000, 44100},
        {48000, 0, 192000, 48000}, {48000, 1, 192000, 44100}, {32000, 1, 192000, 44100}, {96000, 0, 48000, 48000},
        {96000, 0, 96000, 96000},  {96000, 0, 192000, 96000}, {192000, 0, 96000, 96000}, {192000, 0, 192000, 192000},
    };
    for (const Case &c : cases) {
        Build(c.maxRate);
        const WAVEFORMATEXTENSIBLE format = MakeFormat(2, 16, c.rate);
        CSoundBuffer *buffer = nullptr;
        ASSERT_EQ(Create(&format.Format, NewStream(4), c.is3D, &buffer), S_OK);
        // A 3-D buffer gets its voice when it first plays.
        ASSERT_EQ(buffer->Play(), S_OK);
        ASSERT_NE(LatestVoice(), nullptr);
        EXPECT_EQ(LatestVoice()->format.nSamplesPerSec, c.mixRate) << c.rate << " Hz, 3-D " << c.is3D;
        EXPECT_EQ(LatestVoice()->is3D, c.is3D);
        TearDown();
        SetUp();
    }
}

TEST_F(SoundBuffer, MixingChannelsFollowTheLayout) {
    Build();
    struct Case {
        ULONG channels, mask, mixChannels;
    } cases[] = {
        {1, ULONG(-1), 1}, {2, ULONG(-1), 2}, {2, 0x3, 2},   {2, 0, 2},     {2, 0xC, 6},
        {3, ULONG(-1), 6}, {4, 0x33, 4},      {4, 0x603, 4}, {4, 0x107, 6}, {5, ULONG(-1), 6},
        {6, 0x3F, 6},      {7, ULONG(-1), 8}, {8, 0x63F, 8},
    };
    for (const Case &c : cases) {
        const WAVEFORMATEXTENSIBLE format = MakeFormat(c.channels, 16, 48000, c.mask);
        CSoundBuffer *buffer = nullptr;
        ASSERT_EQ(Create(&format.Format, NewStream(c.channels * 2), 0, &buffer), S_OK);
        ASSERT_NE(LatestVoice(), nullptr);
        EXPECT_EQ(LatestVoice()->format.nChannels, c.mixChannels) << c.channels << " channels, mask " << c.mask;
        // The filter mixes in 32-bit containers and says so in the written-back format.
        EXPECT_EQ(buffer->MixFormat().Format.wBitsPerSample, 32);
        EXPECT_EQ(buffer->MixFormat().Format.nBlockAlign, c.mixChannels * 4);
    }
}

TEST_F(SoundBuffer, PlayStopFollowTheStateTable) {
    Build();
    const WAVEFORMATEXTENSIBLE format = MakeFormat(2, 16, 44100);
    FakeStream *stream = NewStream(4);
    CSoundBuffer *buffer = nullptr;
    ASSERT_EQ(Create(&format.Format, stream, 0, &buffer), S_OK);
    FakeVoice *voice = LatestVoice();
    EXPECT_EQ(stream->engineBuffer, static_cast<PUNKNOWN>(static_cast<PVOICECONTROL>(buffer)));
    EXPECT_EQ(buffer->State(), SOUND_BUFFER_CREATED);
    EXPECT_EQ(buffer->StopReason(), STOP_REASON_STOPPED);
    EXPECT_EQ(buffer->HasVoice(), 1u);

    struct Step {
        const char *op;
        HRESULT result;
        ULONG state, reason, starts, stops;
    } steps[] = {
        {"play", S_OK, SOUND_BUFFER_PLAYING, STOP_REASON_PLAYING, 1, 0},
        {"play", S_OK, SOUND_BUFFER_PLAYING, STOP_REASON_PLAYING, 1, 0},
        {"stop", S_OK, SOUND_BUFFER_STOPPED, STOP_REASON_STOPPED, 1, 1},
        {"stop", S_OK, SOUND_BUFFER_STOPPED, STOP_REASON_STOPPED, 1, 1},
        {"play", S_OK, SOUND_BUFFER_PLAYING, STOP_REASON_PLAYING, 2, 1},
    };
    for (const Step &s : steps) {
        const HRESULT hr = std::strcmp(s.op, "play") == 0 ? buffer->Play() : buffer->Stop();
        EXPECT_EQ(hr, s.result) << s.op;
        EXPECT_EQ(buffer->State(), s.state) << s.op;
        EXPECT_EQ(buffer->StopReason(), s.reason) << s.op;
        EXPECT_EQ(voice->log.starts, s.starts) << s.op;
        EXPECT_EQ(voice->log.stops, s.stops) << s.op;
    }
    // Stop straight after creation goes to stopped too.
    CSoundBuffer *other = nullptr;
    ASSERT_EQ(Create(&format.Format, NewStream(4), 0, &other), S_OK);
    EXPECT_EQ(other->Stop(), S_OK);
    EXPECT_EQ(other->State(), SOUND_BUFFER_STOPPED);
}

TEST_F(SoundBuffer, FormatChangeWhilePlayingIsRefusedAndRebindsWhenStopped) {
    Build();
    const WAVEFORMATEXTENSIBLE format = MakeFormat(2, 16, 44100);
    CSoundBuffer *buffer = nullptr;
    ASSERT_EQ(Create(&format.Format, NewStream(4), 0, &buffer), S_OK);
    PBUFFERREBIND rebind = nullptr;
    ASSERT_EQ(buffer->QueryInterface(IID_IBufferRebind, reinterpret_cast<void **>(&rebind)), S_OK);
    ASSERT_EQ(buffer->Play(), S_OK);
    const ULONG first = LatestVoice()->serial;

    const WAVEFORMATEXTENSIBLE mono22 = MakeFormat(1, 8, 22050);
    EXPECT_EQ(rebind->Rebind(&mono22.Format), HRESULT(0x88780032));
    EXPECT_EQ(buffer->Format().Format.nChannels, 2);
    EXPECT_EQ(Factory().made.size(), 1u);

    ASSERT_EQ(buffer->Stop(), S_OK);
    EXPECT_EQ(rebind->Rebind(&mono22.Format), S_OK);
    ASSERT_EQ(Factory().made.size(), 2u);
    EXPECT_NE(LatestVoice()->serial, first);
    EXPECT_EQ(Factory().alive, std::set<ULONG>({LatestVoice()->serial})) << "the old voice went with the rebind";
    EXPECT_EQ(LatestVoice()->format.nSamplesPerSec, 22050u);
    EXPECT_EQ(LatestVoice()->format.nChannels, 1);
    EXPECT_EQ(buffer->Frequency(), 22050u);
    EXPECT_EQ(Factory().live, 1) << "the old voice went with the rebind";
    rebind->Release();
}

TEST_F(SoundBuffer, PlayWithoutAVoiceFailsByDimension) {
    // One 3-D voice; 2-D buffers wait for Play (option "reuse stopped").
    Build(192000, 1, ULONG(-1));
    const WAVEFORMATEXTENSIBLE format = MakeFormat(2, 16, 44100);
    CSoundBuffer *flat = nullptr;
    ASSERT_EQ(Create(&format.Format, NewStream(4), 0, &flat), S_OK);
    EXPECT_EQ(flat->HasVoice(), 0u);
    Factory().refuse = true;
    EXPECT_EQ(flat->Play(), E_FAIL);
    EXPECT_EQ(flat->State(), SOUND_BUFFER_CREATED);
    Factory().refuse = false;

    const WAVEFORMATEXTENSIBLE mono = MakeFormat(1, 16, 44100);
    CSoundBuffer *loud = nullptr, *quiet = nullptr;
    ASSERT_EQ(Create(&mono.Format, NewStream(2), 1, &quiet), S_OK);
    ASSERT_EQ(Create(&mono.Format, NewStream(2), 1, &loud), S_OK);
    ASSERT_EQ(quiet->Play(), S_OK);
    // Equal audibility is not enough to take the only 3-D voice.
    EXPECT_EQ(loud->Play(), HRESULT(0x8878000A));
    EXPECT_EQ(loud->StopReason(), STOP_REASON_NO_VOICE);
    EXPECT_EQ(quiet->State(), SOUND_BUFFER_PLAYING);

    // Below 8/9 of the newcomer's level the playing buffer loses its voice.
    ULONG low[2] = {0xE000, 0xE000};
    quiet->SetVolume(low);
    EXPECT_EQ(loud->Play(), S_OK);
    EXPECT_EQ(quiet->State(), SOUND_BUFFER_STOPPED);
    EXPECT_EQ(quiet->StopReason(), STOP_REASON_STOLEN);
    ULONG position = 0;
    EXPECT_EQ(quiet->GetPosition(&position), E_NOTIMPL);
    EXPECT_EQ(position, quiet->WorkBufferBytes());
    EXPECT_EQ(Factory().live, 1);
}

TEST_F(SoundBuffer, VolumesAreStoredAndForwarded) {
    Build();
    const WAVEFORMATEXTENSIBLE format = MakeFormat(2, 16, 48000);
    CSoundBuffer *buffer = nullptr;
    ASSERT_EQ(Create(&format.Format, NewStream(4), 0, &buffer), S_OK);
    FakeVoice *voice = LatestVoice();
    voice->log = VoiceLog();

    ULONG pair[2] = {0, 0x8000};
    EXPECT_EQ(buffer->SetVolume(pair), S_OK);
    EXPECT_EQ(buffer->ChannelVolume(0), 0u);
    EXPECT_EQ(buffer->ChannelVolume(1), 0x8000u);
    ASSERT_EQ(voice->log.volumes.size(), 1u);
    EXPECT_EQ(voice->log.volumes[0], std::make_pair(ULONG(0), ULONG(0x8000)));

    EXPECT_EQ(buffer->SetChannelVolume(-1, 0), S_OK);
    EXPECT_EQ(buffer->ChannelVolume(0), 1u);
    EXPECT_EQ(buffer->ChannelVolume(1), 1u);
    ASSERT_EQ(voice->log.channelVolumes.size(), 1u);
    EXPECT_EQ(voice->log.channelVolumes[0], std::make_pair(LONG(-1), ULONG(1)));
    EXPECT_EQ(buffer->SetChannelVolume(8, 0x100), E_INVALIDARG);

    // Seven channels mix as eight: volumes 4 and 5 move to 6 and 7, volume 6 goes to 4 and 5.
    const WAVEFORMATEXTENSIBLE seven = MakeFormat(7, 16, 48000);
    CSoundBuffer *wide = nullptr;
    ASSERT_EQ(Create(&seven.Format, NewStream(14), 0, &wide), S_OK);
    FakeVoice *wideVoice = LatestVoice();
    struct Case {
        LONG index;
        std::vector<LONG> sent;
    } cases[] = {{0, {0}}, {3, {3}}, {4, {6}}, {5, {7}}, {6, {4, 5}}};
    for (const Case &c : cases) {
        wideVoice->log = VoiceLog();
        EXPECT_EQ(wide->SetChannelVolume(c.index, 0x1234), S_OK);
        std::vector<LONG> sent;
        for (auto &call : wideVoice->log.channelVolumes) sent.push_back(call.first);
        EXPECT_EQ(sent, c.sent) << "index " << c.index;
    }
}

TEST_F(SoundBuffer, PreparePushesStoredVolumesToANewVoice) {
    Build(192000, 129, ULONG(-1));
    const WAVEFORMATEXTENSIBLE format = MakeFormat(2, 16, 48000);
    CSoundBuffer *buffer = nullptr;
    ASSERT_EQ(Create(&format.Format, NewStream(4), 0, &buffer), S_OK);
    ASSERT_EQ(LatestVoice(), nullptr);
    buffer->SetChannelVolume(0, 0x1000);
    buffer->SetChannelVolume(1, 0x2000);
    ASSERT_EQ(buffer->Play(), S_OK);
    ASSERT_NE(LatestVoice(), nullptr);
    std::vector<std::pair<LONG, ULONG>> expected = {{0, 0x1000}, {1, 0x2000}};
    EXPECT_EQ(LatestVoice()->log.channelVolumes, expected);
    EXPECT_EQ(LatestVoice()->log.starts, 1u);
}

TEST_F(SoundBuffer, StepFollowsFrequencyWithinTheClamps) {
    Build();
    struct Case {
        ULONG rate, frequency, step;
    } cases[] = {
        {48000, 48000, 0x10000}, {48000, 24000, 0x8000},   {48000, 96000, 0x20000}, {48000, 200000, 0x40000},
        {48000, 0, 0},           {11025, 200000, 0xA0000}, {44100, 22050, 0x8000},
    };
    for (const Case &c : cases) {
        const WAVEFORMATEXTENSIBLE format = MakeFormat(1, 16, c.rate);
        CSoundBuffer *buffer = nullptr;
        ASSERT_EQ(Create(&format.Format, NewStream(2), 0, &buffer), S_OK);
        EXPECT_EQ(buffer->SetFrequency(c.frequency), S_OK);
        std::vector<float> out(SoundBufferBlockFrames(buffer->MixingRate()));
        graphtest::AtDispatch dispatch;
        LatestVoice()->source->ReadBlock(out.data(), ULONG(out.size()));
        EXPECT_EQ(buffer->Step(), c.step) << c.rate << " Hz at " << c.frequency;
    }
}

TEST_F(SoundBuffer, PositionScalesTheSinkPositionByFrequencyAndFrame) {
    Build();
    const WAVEFORMATEXTENSIBLE format = MakeFormat(2, 16, 48000);
    CSoundBuffer *buffer = nullptr;
    ASSERT_EQ(Create(&format.Format, NewStream(4), 0, &buffer), S_OK);
    LatestVoice()->position = 44100;
    ULONG position = 0;
    EXPECT_EQ(buffer->GetPosition(&position), S_OK);
    EXPECT_EQ(position, 4u * 48000u);
    buffer->SetFrequency(22050);
    EXPECT_EQ(buffer->GetPosition(&position), S_OK);
    EXPECT_EQ(position, 4u * 22050u);
}

TEST_F(SoundBuffer, RebuildingTheGraphGivesBuffersNewVoicesAndRestartsPlayers) {
    Build();
    const WAVEFORMATEXTENSIBLE format = MakeFormat(2, 16, 48000);
    CSoundBuffer *buffer = nullptr;
    ASSERT_EQ(Create(&format.Format, NewStream(4), 0, &buffer), S_OK);
    ASSERT_EQ(buffer->Play(), S_OK);
    const ULONG first = LatestVoice()->serial;
    EXPECT_EQ(filter->Voices2DInUse(), 1u);
    ASSERT_EQ(control->SetSpeakerConfig(6), S_OK);
    ASSERT_EQ(Factory().made.size(), 2u);
    EXPECT_NE(LatestVoice()->serial, first);
    EXPECT_EQ(Factory().alive, std::set<ULONG>({LatestVoice()->serial})) << "the first voice is gone";
    EXPECT_EQ(LatestVoice()->log.starts, 1u);
    EXPECT_EQ(buffer->State(), SOUND_BUFFER_PLAYING);
    EXPECT_EQ(filter->Voices2DInUse(), 1u);
    EXPECT_EQ(Factory().live, 1);
}

TEST_F(SoundBuffer, CreationRefusesFormatsAndAnswersNoVoice) {
    Build();
    struct Case {
        ULONG channels, bits, is3D;
        HRESULT result;
    } cases[] = {
        {2, 12, 0, HRESULT(0x8878000A)},
        {3, 16, 1, HRESULT(0x8878000A)},
        {1, 24, 1, HRESULT(0x8878000A)},
        {2, 24, 0, S_OK},
        {1, 8, 1, S_OK},
    };
    for (const Case &c : cases) {
        const WAVEFORMATEXTENSIBLE format = MakeFormat(c.channels, c.bits, 44100);
        CSoundBuffer *buffer = nullptr;
        EXPECT_EQ(Create(&format.Format, NewStream(c.channels * c.bits / 8), c.is3D, &buffer), c.result)
            << c.channels << " x " << c.bits << " 3-D " << c.is3D;
    }
    Factory().refuse = true;
    const WAVEFORMATEXTENSIBLE format = MakeFormat(2, 16, 44100);
    CSoundBuffer *buffer = nullptr;
    EXPECT_EQ(Create(&format.Format, NewStream(4), 0, &buffer), HRESULT(0x8878000A));
    EXPECT_EQ(filter->BufferCount(), 2u) << "a refused buffer leaves the list";
}

}  // namespace

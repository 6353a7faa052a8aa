// RIFF files through mmio: a WAV written chunk by chunk reads back the same, ffprobe reads it too,
// and a damaged file answers "chunk not found" instead of reading past its parent.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "audio_api_fixture.h"

namespace audioapi {
namespace {

class MmioTest : public AudioApiTest {
protected:
    static constexpr char kPath[] = "C:\\Windows\\tone.wav";
    std::string Host() { return session_->Root().HostPath(u"C:\\Windows\\tone.wav")->string(); }

    void WriteWav(const WAVEFORMATEX &format, const std::vector<int16_t> &samples) {
        HMMIO file = mmioOpenA(const_cast<LPSTR>(kPath), nullptr, MMIO_CREATE | MMIO_WRITE);
        ASSERT_NE(file, nullptr);
        MMCKINFO riff{}, fmt{}, data{};
        riff.fccType = mmioFOURCC('W', 'A', 'V', 'E');
        ASSERT_EQ(mmioCreateChunk(file, &riff, MMIO_CREATERIFF), MMSYSERR_NOERROR);
        fmt.ckid = mmioFOURCC('f', 'm', 't', ' ');
        ASSERT_EQ(mmioCreateChunk(file, &fmt, 0), MMSYSERR_NOERROR);
        ASSERT_EQ(mmioWrite(file, reinterpret_cast<const char *>(&format), 16), 16);
        ASSERT_EQ(mmioAscend(file, &fmt, 0), MMSYSERR_NOERROR);
        data.ckid = mmioFOURCC('d', 'a', 't', 'a');
        ASSERT_EQ(mmioCreateChunk(file, &data, 0), MMSYSERR_NOERROR);
        const LONG bytes = LONG(samples.size() * 2);
        ASSERT_EQ(mmioWrite(file, reinterpret_cast<const char *>(samples.data()), bytes), bytes);
        ASSERT_EQ(mmioAscend(file, &data, 0), MMSYSERR_NOERROR);
        ASSERT_EQ(mmioAscend(file, &riff, 0), MMSYSERR_NOERROR);
        EXPECT_EQ(riff.cksize, DWORD(4 + 8 + 16 + 8 + bytes));
        ASSERT_EQ(mmioClose(file, 0), MMSYSERR_NOERROR);
    }
};

TEST_F(MmioTest, WavWrittenByChunksReadsBackAndFfprobeAgrees) {
    const WAVEFORMATEX format = Pcm16(1, 44100);
    const std::vector<int16_t> samples = Sine(440, 0.5, 4410, 1, 0, 44100);
    WriteWav(format, samples);

    HMMIO file = mmioOpenA(const_cast<LPSTR>(kPath), nullptr, MMIO_READ | MMIO_ALLOCBUF);
    ASSERT_NE(file, nullptr);
    MMCKINFO riff{}, chunk{};
    riff.fccType = mmioFOURCC('W', 'A', 'V', 'E');
    ASSERT_EQ(mmioDescend(file, &riff, nullptr, MMIO_FINDRIFF), MMSYSERR_NOERROR);
    chunk.ckid = mmioFOURCC('f', 'm', 't', ' ');
    ASSERT_EQ(mmioDescend(file, &chunk, &riff, MMIO_FINDCHUNK), MMSYSERR_NOERROR);
    WAVEFORMATEX read{};
    ASSERT_EQ(chunk.cksize, 16u);
    ASSERT_EQ(mmioRead(file, reinterpret_cast<char *>(&read), 16), 16);
    EXPECT_EQ(std::memcmp(&read, &format, 16), 0);
    ASSERT_EQ(mmioAscend(file, &chunk, 0), MMSYSERR_NOERROR);
    chunk.ckid = mmioFOURCC('d', 'a', 't', 'a');
    ASSERT_EQ(mmioDescend(file, &chunk, &riff, MMIO_FINDCHUNK), MMSYSERR_NOERROR);
    ASSERT_EQ(chunk.cksize, samples.size() * 2);
    std::vector<int16_t> back(samples.size());
    ASSERT_EQ(mmioRead(file, reinterpret_cast<char *>(back.data()), LONG(chunk.cksize)), LONG(chunk.cksize));
    EXPECT_EQ(back, samples);
    // Nothing else in the form: a search for a missing chunk stops at the parent's end.
    ASSERT_EQ(mmioAscend(file, &chunk, 0), MMSYSERR_NOERROR);
    MMCKINFO missing{};
    missing.ckid = mmioFOURCC('c', 'u', 'e', ' ');
    EXPECT_EQ(mmioDescend(file, &missing, &riff, MMIO_FINDCHUNK), MMRESULT(MMIOERR_CHUNKNOTFOUND));
    ASSERT_EQ(mmioClose(file, 0), MMSYSERR_NOERROR);
    EXPECT_EQ(mmioClose(file, 0), MMSYSERR_INVALHANDLE) << "closed once";

    if (std::system("command -v ffprobe >/dev/null 2>&1") != 0) GTEST_SKIP() << "no ffprobe";
    const std::string command = "ffprobe -v error -show_entries stream=codec_name,sample_rate,channels,duration_ts "
                                "-of default=noprint_wrappers=1 '" + Host() + "'";
    FILE *probe = popen(command.c_str(), "r");
    ASSERT_NE(probe, nullptr);
    std::string text;
    char line[256];
    while (fgets(line, sizeof line, probe)) text += line;
    EXPECT_EQ(pclose(probe), 0);
    EXPECT_NE(text.find("codec_name=pcm_s16le"), std::string::npos) << text;
    EXPECT_NE(text.find("sample_rate=44100"), std::string::npos) << text;
    EXPECT_NE(text.find("channels=1"), std::string::npos) << text;
    EXPECT_NE(text.find("duration_ts=4410"), std::string::npos) << text;
}

TEST_F(MmioTest, ChunkSizeBeyondItsParentIsNotFollowed) {
    WriteWav(Pcm16(), Sine(1000, 0.5, 100));
    // The fmt chunk claims more bytes than the form holds.
    HMMIO file = mmioOpenA(const_cast<LPSTR>(kPath), nullptr, MMIO_READWRITE);
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(mmioSeek(file, 16, SEEK_SET), 16);
    const DWORD huge = 0x7FFFFFF0;
    ASSERT_EQ(mmioWrite(file, reinterpret_cast<const char *>(&huge), 4), 4);
    ASSERT_EQ(mmioSeek(file, 0, SEEK_SET), 0);
    MMCKINFO riff{}, data{};
    riff.fccType = mmioFOURCC('W', 'A', 'V', 'E');
    ASSERT_EQ(mmioDescend(file, &riff, nullptr, MMIO_FINDRIFF), MMSYSERR_NOERROR);
    data.ckid = mmioFOURCC('d', 'a', 't', 'a');
    EXPECT_EQ(mmioDescend(file, &data, &riff, MMIO_FINDCHUNK), MMRESULT(MMIOERR_CHUNKNOTFOUND));
    ASSERT_EQ(mmioClose(file, 0), MMSYSERR_NOERROR);
    EXPECT_EQ(mmioOpenA(const_cast<LPSTR>("C:\\Windows\\none.wav"), nullptr, MMIO_READ), nullptr);
}

}  // namespace
}  // namespace audioapi

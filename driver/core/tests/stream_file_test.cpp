// The kernel stream file and the WAV writer on the machine's file system: blocks handed over at
// DISPATCH_LEVEL land in the file in order at their own offsets, whatever order the system work
// items run in, and the finished file has the stream's format, its sizes and the maker's chunk.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <ksmedia.h>

#include "adapter_fixture.h"
#include "km/control.h"
#include "stream_file.h"

namespace {

using Bytes = std::vector<uint8_t>;

uint32_t Le32(const Bytes &b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

WAVEFORMATEXTENSIBLE Extensible() {
    WAVEFORMATEXTENSIBLE f = {};
    f.Format.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
    f.Format.nChannels = 2;
    f.Format.nSamplesPerSec = 48000;
    f.Format.wBitsPerSample = 16;
    f.Format.nBlockAlign = 4;
    f.Format.nAvgBytesPerSec = 192000;
    f.Format.cbSize = 22;
    f.Samples.wValidBitsPerSample = 16;
    f.dwChannelMask = 3;
    f.SubFormat = KSDATAFORMAT_SUBTYPE_PCM;
    return f;
}

class StreamFile : public adaptertest::AdapterMachine {
protected:
    ~StreamFile() override { km::workitems::SetReverseOrder(false); }
    Bytes FileBytes(const std::u16string &name) {
        const auto host = root_->HostPath(name);
        std::ifstream in(*host, std::ios::binary);
        return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    void WriteFile(const std::u16string &name, const Bytes &content) {
        const auto host = root_->HostPath(name);
        std::filesystem::create_directories(host->parent_path());
        std::ofstream(*host, std::ios::binary).write(reinterpret_cast<const char *>(content.data()), content.size());
    }
    // WriteStream as the playback tap calls it, from a DPC.
    static NTSTATUS StreamAtDispatch(CStreamFile *file, const Bytes &block) {
        KIRQL old;
        KeRaiseIrql(DISPATCH_LEVEL, &old);
        const NTSTATUS status = file->WriteStream(block.data(), ULONG(block.size()));
        KeLowerIrql(old);
        return status;
    }
};

struct LayoutCase {
    const char *name;
    bool extensible;
    bool reverse;  // the work items run in the reverse of their queuing order
};

class WaveLayout : public StreamFile, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(WaveLayout, StreamedBlocksLandInOrderBetweenTheHeaderAndTheMakersChunk) {
    const LayoutCase &c = GetParam();
    if (c.reverse) {
        // The knob does reverse: of two items queued together the second runs first.
        std::vector<int> ran;
        struct Probe {
            std::vector<int> *ran;
            int id;
            PIO_WORKITEM item;
        };
        Probe probes[2] = {{&ran, 1, IoAllocateWorkItem(nullptr)}, {&ran, 2, IoAllocateWorkItem(nullptr)}};
        km::workitems::SetReverseOrder(true);
        for (Probe &p : probes) {
            IoQueueWorkItem(
                p.item,
                [](PDEVICE_OBJECT, PVOID context) {
                    auto *probe = static_cast<Probe *>(context);
                    probe->ran->push_back(probe->id);
                    IoFreeWorkItem(probe->item);
                },
                DelayedWorkQueue, &p);
        }
        scheduler_.Advance(2 * machine::kMillisecond);
        ASSERT_EQ(ran, std::vector<int>({2, 1}));
        km::workitems::SetReverseOrder(true);
    }

    WAVEFORMATEXTENSIBLE format = Extensible();
    if (!c.extensible) {
        format.Format.wFormatTag = WAVE_FORMAT_PCM;
        format.Format.cbSize = 0;
    }
    const ULONG f = c.extensible ? 40 : 18;
    {
        CWaveFileWriter writer(nullptr);
        ASSERT_EQ(writer.OpenWave(L"\\DosDevices\\C:\\dump.wav", TRUE, &format.Format), STATUS_SUCCESS);
        for (int block = 0; block < 10; ++block)
            ASSERT_EQ(StreamAtDispatch(&writer, Bytes(1000, uint8_t(block + 1))), STATUS_SUCCESS) << block;
        ASSERT_EQ(writer.Finish(), STATUS_SUCCESS);
        ULONGLONG total = 0;
        ASSERT_EQ(writer.GetTotal(&total), STATUS_SUCCESS);
    }
    EXPECT_EQ(km::pool::LiveBlocks(kStreamFilePoolTag), 0u);

    const Bytes file = FileBytes(u"C:\\dump.wav");
    ASSERT_EQ(file.size(), 28 + f + 10000 + 44);
    EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "RIFF");
    EXPECT_EQ(Le32(file, 4), 10000 + 24 + f + 40);
    EXPECT_EQ(std::string(file.begin() + 8, file.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(Le32(file, 16), f);
    EXPECT_EQ(std::memcmp(file.data() + 20, &format, f), 0) << "the stream's format as given";
    EXPECT_EQ(std::string(file.begin() + 20 + f, file.begin() + 24 + f), "data");
    EXPECT_EQ(Le32(file, 24 + f), 10000u);
    for (size_t i = 0; i < 10000; ++i) ASSERT_EQ(file[28 + f + i], i / 1000 + 1) << "byte " << i;
    EXPECT_EQ(std::string(file.end() - 44, file.end()),
              std::string("LIST\x24\0\0\0INFOICOP\x18\0\0\0", 20) + "Vantrel Electronics Inc.");
}

INSTANTIATE_TEST_SUITE_P(Formats, WaveLayout,
                         ::testing::Values(LayoutCase{"Pcm", false, false}, LayoutCase{"Extensible", true, false},
                                           LayoutCase{"ExtensibleWorkItemsReversed", true, true}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(StreamFile, AStreamedBlockMustFitABlockAndAnErrorStopsTheStream) {
    WAVEFORMATEXTENSIBLE format = Extensible();
    CWaveFileWriter writer(nullptr);
    ASSERT_EQ(writer.OpenWave(L"\\??\\C:\\dump.wav", TRUE, &format.Format), STATUS_SUCCESS);
    EXPECT_EQ(StreamAtDispatch(&writer, Bytes(kStreamFileBlockSize + 1, 7)), STATUS_UNSUCCESSFUL);
    EXPECT_EQ(StreamAtDispatch(&writer, Bytes()), STATUS_UNSUCCESSFUL);
    ASSERT_EQ(StreamAtDispatch(&writer, Bytes(kStreamFileBlockSize, 9)), STATUS_SUCCESS);
    ASSERT_EQ(writer.Finish(), STATUS_SUCCESS);
    const Bytes file = FileBytes(u"C:\\dump.wav");
    EXPECT_EQ(Le32(file, 64), kStreamFileBlockSize) << "only the block that fitted";
    EXPECT_EQ(file.size(), 68 + kStreamFileBlockSize + 44);
    // A finished file takes no more blocks.
    EXPECT_EQ(StreamAtDispatch(&writer, Bytes(10, 1)), STATUS_UNSUCCESSFUL);
}

TEST_F(StreamFile, AFileThatCannotBeCreatedLeavesTheWriterClosed) {
    WAVEFORMATEXTENSIBLE format = Extensible();
    CWaveFileWriter writer(nullptr);
    EXPECT_FALSE(NT_SUCCESS(writer.OpenWave(L"\\DosDevices\\C:\\no such folder\\dump.wav", TRUE, &format.Format)));
    EXPECT_FALSE(writer.IsOpen());
    EXPECT_EQ(StreamAtDispatch(&writer, Bytes(10, 1)), STATUS_UNSUCCESSFUL);
    EXPECT_EQ(km::pool::LiveBlocks(kStreamFilePoolTag), 0u);
}

TEST_F(StreamFile, ReadingSkipsChunksBeforeTheDataAndStreamsTheAudio) {
    // RIFF, fmt (16-bit stereo PCM), a LIST chunk, then data: 3 blocks' worth of a byte ramp.
    const WAVEFORMATEX pcm = {WAVE_FORMAT_PCM, 2, 8000, 32000, 4, 16, 0};
    const size_t audio = 3 * kStreamFileBlockSize;
    Bytes file;
    auto append = [&file](const void *bytes, size_t count) {
        const size_t at = file.size();
        file.resize(at + count);
        std::memcpy(file.data() + at, bytes, count);
    };
    append("RIFF\0\0\0\0WAVEfmt \x12\0\0\0", 20);
    append(&pcm, 18);
    append("LIST\x06\0\0\0INFOxy", 14);
    const uint8_t data[8] = {'d', 'a', 't', 'a', uint8_t(audio), uint8_t(audio >> 8), uint8_t(audio >> 16), 0};
    append(data, sizeof(data));
    for (size_t i = 0; i < audio; ++i) file.push_back(uint8_t(i * 7));
    WriteFile(u"C:\\in.wav", file);

    CWaveFileWriter reader(nullptr);
    UCHAR format[kWaveFormatAreaBytes];
    std::memset(format, 0xAA, sizeof(format));
    ASSERT_EQ(reader.OpenWave(L"\\DosDevices\\C:\\in.wav", FALSE, reinterpret_cast<PWAVEFORMATEX>(format)),
              STATUS_SUCCESS);
    EXPECT_EQ(std::memcmp(format, &pcm, 18), 0);
    EXPECT_EQ(format[18], 0) << "the rest of the 40-byte area is clear";
    // Read in odd pieces across block ends; the work items refill blocks ahead meanwhile.
    Bytes got;
    while (got.size() < 2 * kStreamFileBlockSize) {
        Bytes piece(3001);
        KIRQL old;
        KeRaiseIrql(DISPATCH_LEVEL, &old);
        const NTSTATUS status = reader.ReadStream(piece.data(), ULONG(piece.size()));
        KeLowerIrql(old);
        ASSERT_EQ(status, STATUS_SUCCESS) << got.size();
        got.insert(got.end(), piece.begin(), piece.end());
        scheduler_.Advance(machine::kMillisecond);
    }
    for (size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], i < audio ? uint8_t(i * 7) : 0) << "byte " << i;
}

}  // namespace

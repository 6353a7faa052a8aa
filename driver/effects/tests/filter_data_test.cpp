#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "effects_data_files.h"
#include "filter_data.h"
#include "km/control.h"

namespace {

using fxdata::Bytes;

// The key file and driver share, kept here on its own so that the test decodes independently.
constexpr char kKey[] = "Klevra room filters: 13 sets!";
constexpr size_t kOffset = 24752;

Bytes Scramble(Bytes stream) {
    for (size_t i = 0; i < stream.size(); ++i) stream[i] ^= uint8_t(uint8_t(kKey[i % 29]) + i / 29);
    return stream;
}

// A data file: any bytes up to the offset, then the blocks scrambled as one stream.
Bytes DataFile(const std::vector<Bytes> &blocks) {
    Bytes plain;
    for (const Bytes &b : blocks) plain.insert(plain.end(), b.begin(), b.end());
    Bytes file(kOffset, 0x5A);
    const Bytes scrambled = Scramble(plain);
    file.insert(file.end(), scrambled.begin(), scrambled.end());
    return file;
}

uint32_t Le32(const uint8_t *p) {
    return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24;
}
int16_t Le16(const uint8_t *p) {
    return int16_t(p[0] | p[1] << 8);
}

// A block of `size` bytes whose header states `statedSize` and whose body is a pattern of `seed`.
Bytes Block(uint32_t size, uint8_t seed, uint32_t statedSize = 0) {
    Bytes b(size);
    for (uint32_t i = 0; i < size; ++i) b[i] = uint8_t(seed * 31 + i * 7);
    const uint32_t stated = statedSize ? statedSize : size;
    b[0] = 2;
    for (int i = 0; i < 4; ++i) b[1 + i] = uint8_t(stated >> (8 * i));
    return b;
}

std::vector<Bytes> Blocks(uint32_t size) {
    std::vector<Bytes> blocks;
    for (uint8_t i = 0; i < kFilterDataBlocks; ++i) blocks.push_back(Block(size + i, i));
    return blocks;
}

Bytes Held(const CFilterData &set, ULONG i) {
    const auto *p = static_cast<const uint8_t *>(set.Blocks[i]);
    return Bytes(p, p + Le32(p + 1));
}

class FilterDataTest : public ::testing::Test {
protected:
    void TearDown() override { set_.Free(); }

    bool Empty() const {
        return std::all_of(std::begin(set_.Blocks), std::end(set_.Blocks), [](PVOID b) { return b == nullptr; });
    }

    fxdata::Machine machine_;
    CFilterData set_ = {};
};

// ---- The generated file --------------------------------------------------------------------

TEST_F(FilterDataTest, GeneratedFileInTheSystemFolderLoadsTheBlocksTheGeneratorWrote) {
    const Bytes file = fxdata::GeneratedFile("VtlFltr.dll");
    const Bytes plain = fxdata::GeneratedFile("effects_blocks.plain");
    ASSERT_GT(file.size(), kOffset);
    ASSERT_FALSE(plain.empty());
    // The file holds the plain blocks scrambled from the offset on, and nothing after them.
    EXPECT_EQ(Scramble(Bytes(file.begin() + kOffset, file.end())), plain);

    machine_.InstallInSystemFolder("VtlFltr.dll", file);
    ASSERT_EQ(set_.Load("VtlFltr.dll"), 1u);
    size_t at = 0;
    for (ULONG i = 0; i < kFilterDataBlocks; ++i) {
        ASSERT_NE(set_.Blocks[i], nullptr) << "block " << i;
        const uint32_t size = Le32(&plain[at + 1]);
        ASSERT_LE(at + size, plain.size());
        EXPECT_EQ(Held(set_, i), Bytes(plain.begin() + at, plain.begin() + at + size)) << "block " << i;
        at += size;
    }
    EXPECT_EQ(at, plain.size());
    EXPECT_EQ(km::pool::LiveBlocks(kFilterDataPoolTag), kFilterDataBlocks);
    EXPECT_EQ(km::pool::LiveBytes(kFilterDataPoolTag), plain.size());

    PVOID copy[kFilterDataBlocks];
    EXPECT_EQ(set_.CopyBlocks(copy), 1u);
    EXPECT_TRUE(std::equal(std::begin(copy), std::end(copy), std::begin(set_.Blocks)));
    set_.Free();
    EXPECT_TRUE(Empty());
    EXPECT_EQ(km::pool::LiveBlocks(kFilterDataPoolTag), 0u);
}

// Reads the coefficient stream as the virtualisers do: little-endian bits, zeros past the end.
class StreamReader {
public:
    StreamReader(const Bytes &block, size_t start) : block_(block), bit_(start * 8) {}
    uint32_t Bits(int n) {
        uint32_t v = 0;
        for (int k = 0; k < n; ++k, ++bit_) {
            const size_t byte = bit_ / 8;
            if (byte < block_.size() && (block_[byte] >> (bit_ % 8) & 1)) v |= 1u << k;
        }
        return v;
    }
    std::vector<double> Chunk(int maxWidth, int exponent) {
        std::vector<double> taps;
        for (int g = 0; g < 32; ++g) {
            const int w = int(Bits(5));
            const int m = std::min(w, maxWidth);
            for (int i = 0; i < 16; ++i) {
                int64_t raw = m ? Bits(m) : 0;
                if (m && raw >= (int64_t(1) << (m - 1))) raw -= int64_t(1) << m;
                taps.push_back(std::ldexp(double(raw), w - m - (exponent - 1)));
            }
        }
        return taps;
    }
    size_t BitPosition() const { return bit_; }

private:
    const Bytes &block_;
    size_t bit_;
};

struct DecodedBlock {
    std::vector<std::vector<double>> tail[2];  // [ear][partition]
    std::vector<double> early[5][2];           // [channel][ear], 1024 taps
};

DecodedBlock Decode(const Bytes &block, size_t *endBit) {
    DecodedBlock d;
    const uint8_t presence = block[11];
    const int labelBytes = int8_t(block[69]) + 1;
    StreamReader in(block, 70 + labelBytes);
    if (presence & 1) {
        for (auto &ear : d.tail)
            for (int j = 0; j < 12; ++j) ear.push_back(in.Chunk(block[12], block[13]));
    }
    const uint8_t channelBits[5] = {2, 4, 2, 8, 16};
    for (int k = 0; k < 5; ++k) {
        if (!(presence & channelBits[k])) continue;
        for (auto &ear : d.early[k]) {
            ear = in.Chunk(block[12], block[13]);
            const std::vector<double> second = in.Chunk(block[12], block[13]);
            ear.insert(ear.end(), second.begin(), second.end());
        }
    }
    *endBit = in.BitPosition();
    return d;
}

double Energy(const std::vector<double> &taps, size_t from, size_t to) {
    double e = 0;
    for (size_t n = from; n < to; ++n) e += taps[n] * taps[n];
    return e;
}

size_t Onset(const std::vector<double> &taps) {
    double peak = 0;
    for (double v : taps) peak = std::max(peak, std::fabs(v));
    size_t n = 0;
    while (std::fabs(taps[n]) < peak / 2) ++n;
    return n;
}

TEST_F(FilterDataTest, GeneratedBlocksAreValidRoomFiltersForEveryKeyTheVirtualisersAskFor) {
    machine_.InstallInSystemFolder("KessoFltr.dll", fxdata::GeneratedFile("KessoFltr.dll"));
    ASSERT_EQ(set_.Load("KessoFltr.dll"), 1u);

    struct Expected {
        uint8_t key, rateCode, presence;
    };
    // Headphone rooms 1-3 and speaker modes 5-6 at 48000 and 44100 Hz, the matrix-only keys 0 and 4
    // at any rate, and room 1 again for every other rate.
    const Expected expected[kFilterDataBlocks] = {
        {1, 0, 0x1F}, {2, 0, 0x1F}, {3, 0, 0x1F}, {5, 0, 0x1E},   {6, 0, 0x1F},   {1, 1, 0x1F},  {2, 1, 0x1F},
        {3, 1, 0x1F}, {5, 1, 0x1E}, {6, 1, 0x1F}, {0, 255, 0x00}, {4, 255, 0x00}, {1, 255, 0x1F}};
    const int16_t foldDown[10] = {16384, 0, 11585, 11585, 0, 16384, 11585, 0, 0, 11585};

    for (ULONG i = 0; i < kFilterDataBlocks; ++i) {
        SCOPED_TRACE("block " + std::to_string(i));
        const Bytes b = Held(set_, i);
        ASSERT_GE(b.size(), 71u);
        EXPECT_EQ(b[0], 2);
        EXPECT_EQ(b[9], expected[i].key);
        EXPECT_EQ(b[10], expected[i].rateCode);
        EXPECT_EQ(b[11], expected[i].presence);
        int previous = 256;
        for (int j = 0; j < 12; ++j) {
            const int width = Le16(&b[24 + 2 * j]);
            EXPECT_GE(width, 0);
            EXPECT_LE(width, previous) << "partition " << j;
            previous = width;
        }
        for (int k = 0; k < 10; ++k) EXPECT_EQ(Le16(&b[48 + 2 * k]), foldDown[k]) << "matrix " << k;
        const int labelBytes = int8_t(b[69]) + 1;
        EXPECT_GE(labelBytes, 1);
        EXPECT_LE(labelBytes, 68);

        // The stream holds exactly its chunks: it ends in the block's last byte, nothing read as 0.
        size_t endBit = 0;
        Decode(b, &endBit);
        const size_t streamStart = size_t(70 + labelBytes);
        if (b[11] == 0) {
            EXPECT_EQ(b.size(), streamStart);
        } else {
            EXPECT_LE(endBit, b.size() * 8);
            EXPECT_GT(endBit, (b.size() - 1) * 8);
        }
    }
    // Every key a virtualiser can ask for has a block at 48000 Hz or at any rate, and the first
    // block with key 1 is the one at 48000 Hz that they start with.
    for (uint8_t key = 0; key <= 6; ++key) {
        EXPECT_TRUE(
            std::any_of(std::begin(expected), std::end(expected),
                        [&](const Expected &e) { return e.key == key && (e.rateCode == 0 || e.rateCode == 255); }))
            << "key " << int(key);
    }
}

TEST_F(FilterDataTest, GeneratedHeadphoneRoomPlaysEachLoudspeakerFromItsSide) {
    machine_.InstallInSystemFolder("VtlFltr.dll", fxdata::GeneratedFile("VtlFltr.dll"));
    ASSERT_EQ(set_.Load("VtlFltr.dll"), 1u);
    size_t endBit;
    const DecodedBlock room = Decode(Held(set_, 0), &endBit);  // key 1 at 48000 Hz

    // Left loudspeaker (-30 degrees): the left ear hears it first (the interaural delay of a head
    // is about 0.26 ms, 12.5 samples) and louder; the right loudspeaker the other way round.
    const auto &left = room.early[0];
    const auto &right = room.early[2];
    EXPECT_GE(Onset(left[1]) - Onset(left[0]), 9u);
    EXPECT_LE(Onset(left[1]) - Onset(left[0]), 16u);
    EXPECT_GT(Energy(left[0], 0, 96), 2 * Energy(left[1], 0, 96));
    EXPECT_EQ(Onset(right[0]) - Onset(right[1]), Onset(left[1]) - Onset(left[0]));
    EXPECT_GT(Energy(right[1], 0, 96), 2 * Energy(right[0], 0, 96));
    // The centre reaches both ears alike; surrounds from behind are dimmer on the far side too.
    for (size_t n = 0; n < 1024; ++n) ASSERT_NEAR(room.early[1][0][n], room.early[1][1][n], 1e-4) << n;
    EXPECT_GT(Energy(room.early[3][0], 0, 96), Energy(room.early[3][1], 0, 96));

    // The tail dies away: its last partitions are far below its first in both ears.
    for (const auto &ear : room.tail) {
        const double first = Energy(ear[0], 0, 512);
        EXPECT_GT(first, 0.0);
        EXPECT_LT(Energy(ear[10], 0, 512), first / 100);
    }
}

// ---- Where the file is looked for ------------------------------------------------------------

TEST_F(FilterDataTest, LoadsAFullNameItselfAndABareNameFromTheSystemFolder) {
    machine_.Install("C:\\ProgramData\\Room.dat", DataFile(Blocks(40)));
    ASSERT_EQ(set_.Load("\\??\\C:\\ProgramData\\Room.dat"), 1u);
    EXPECT_EQ(Held(set_, 3), Blocks(40)[3]);
    set_.Free();

    // A bare name only exists in the system folder (matched without case).
    machine_.InstallInSystemFolder("kessofltr.DLL", DataFile(Blocks(50)));
    ASSERT_EQ(set_.Load("KessoFltr.dll"), 1u);
    EXPECT_EQ(Held(set_, 12), Blocks(50)[12]);
}

TEST_F(FilterDataTest, MissingFileOrNoNameLoadsNothing) {
    const uint64_t mark = km::pool::Mark();
    EXPECT_EQ(set_.Load("VtlFltr.dll"), 0u);
    EXPECT_EQ(set_.Load(nullptr), 0u);
    // The file in System32 is not where the loader looks.
    machine_.Install("C:\\Windows\\System32\\VtlFltr.dll", DataFile(Blocks(40)));
    EXPECT_EQ(set_.Load("VtlFltr.dll"), 0u);
    EXPECT_TRUE(Empty());
    EXPECT_EQ(km::pool::LeakReport(mark), "");

    PVOID copy[kFilterDataBlocks];
    std::fill(std::begin(copy), std::end(copy), reinterpret_cast<PVOID>(0x1234));
    EXPECT_EQ(set_.CopyBlocks(copy), 0u);
    for (PVOID p : copy) EXPECT_EQ(p, nullptr);
}

TEST_F(FilterDataTest, NamesUpTo72CharactersFitTheSystemFolderPath) {
    const std::string longest = std::string(68, 'n') + ".dll";
    const std::string tooLong = std::string(69, 'n') + ".dll";
    machine_.InstallInSystemFolder(longest, DataFile(Blocks(40)));
    machine_.InstallInSystemFolder(tooLong, DataFile(Blocks(40)));
    EXPECT_EQ(set_.Load(tooLong.c_str()), 0u);
    EXPECT_TRUE(Empty());
    EXPECT_EQ(set_.Load(longest.c_str()), 1u);
}

TEST_F(FilterDataTest, SecondLoadOfALoadedSetReadsNothing) {
    machine_.InstallInSystemFolder("VtlFltr.dll", DataFile(Blocks(40)));
    ASSERT_EQ(set_.Load("VtlFltr.dll"), 1u);
    const CFilterData before = set_;
    machine_.Remove("C:\\Windows\\System\\VtlFltr.dll");
    const uint64_t allocations = km::pool::AllocationCount();
    EXPECT_EQ(set_.Load("VtlFltr.dll"), 1u);
    EXPECT_EQ(km::pool::AllocationCount(), allocations);
    EXPECT_TRUE(std::equal(std::begin(set_.Blocks), std::end(set_.Blocks), std::begin(before.Blocks)));
}

// ---- Descrambling -----------------------------------------------------------------------------

TEST_F(FilterDataTest, KeyPositionAndPassCountRunOnAcrossBlocks) {
    // Thirteen identical blocks of 700 bytes: each lies at another key position, so their file
    // bytes differ, and the stream (9100 bytes) passes through the key more than 256 times.
    std::vector<Bytes> blocks(kFilterDataBlocks, Block(700, 9));
    const Bytes file = DataFile(blocks);
    ASSERT_NE(Bytes(file.begin() + kOffset, file.begin() + kOffset + 700),
              Bytes(file.begin() + kOffset + 700, file.begin() + kOffset + 1400));
    machine_.InstallInSystemFolder("VtlFltr.dll", file);
    ASSERT_EQ(set_.Load("VtlFltr.dll"), 1u);
    for (ULONG i = 0; i < kFilterDataBlocks; ++i) EXPECT_EQ(Held(set_, i), blocks[i]) << "block " << i;
}

TEST_F(FilterDataTest, LastBlockCutShortKeepsItsStatedSizeWithZerosWhereTheFileEnds) {
    std::vector<Bytes> blocks = Blocks(200);
    const size_t stated = blocks[12].size();
    blocks[12].resize(stated - 90);
    machine_.InstallInSystemFolder("VtlFltr.dll", DataFile(blocks));
    ASSERT_EQ(set_.Load("VtlFltr.dll"), 1u);
    Bytes expected = blocks[12];
    expected.resize(stated, 0);
    EXPECT_EQ(Held(set_, 12), expected);
    EXPECT_EQ(Held(set_, 11), blocks[11]);
}

// ---- Files that cannot be loaded ----------------------------------------------------------------

struct BrokenFile {
    const char *name;
    Bytes file;
};

std::vector<BrokenFile> BrokenFiles() {
    std::vector<BrokenFile> cases;
    cases.push_back({"shorter than the offset", Bytes(kOffset - 100, 0)});
    // The last header is cut after its size field: its size is known, the header is not whole.
    std::vector<Bytes> inLastHeader = Blocks(40);
    inLastHeader.back().resize(6);
    cases.push_back({"ends inside the last header", DataFile(inLastHeader)});
    std::vector<Bytes> twelve = Blocks(40);
    twelve.pop_back();
    cases.push_back({"holds twelve blocks", DataFile(twelve)});
    std::vector<Bytes> overrun = Blocks(40);
    overrun[4] = Block(40, 4, 5000);  // the blocks after it are read as its body
    cases.push_back({"a block runs past the end", DataFile(overrun)});
    std::vector<Bytes> tiny = Blocks(40);
    tiny[3] = Block(40, 3, 10);
    cases.push_back({"a header states less than itself", DataFile(tiny)});
    // As the last block it would be taken, cut short, were its size believed.
    std::vector<Bytes> tooBig = Blocks(40);
    tooBig[12] = Block(40, 12, kFilterDataMaxBlockSize + 1);
    cases.push_back({"a header states more than the format can hold", DataFile(tooBig)});
    return cases;
}

TEST_F(FilterDataTest, BrokenFilesAreRefusedAndLeaveNothingAllocated) {
    for (const BrokenFile &c : BrokenFiles()) {
        SCOPED_TRACE(c.name);
        machine_.InstallInSystemFolder("VtlFltr.dll", c.file);
        const uint64_t mark = km::pool::Mark();
        EXPECT_EQ(set_.Load("VtlFltr.dll"), 0u);
        EXPECT_TRUE(Empty());
        EXPECT_EQ(km::pool::LeakReport(mark), "");
        set_.Free();
    }
    // The largest block the format allows is still taken.
    std::vector<Bytes> largest = Blocks(40);
    largest[12] = Block(kFilterDataMaxBlockSize, 12);
    machine_.InstallInSystemFolder("VtlFltr.dll", DataFile(largest));
    EXPECT_EQ(set_.Load("VtlFltr.dll"), 1u);
    EXPECT_EQ(Held(set_, 12), largest[12]);
}

// ---- Pool exhaustion ----------------------------------------------------------------------------

TEST_F(FilterDataTest, PoolFailureAtTheSeventhBlockFreesTheSixBefore) {
    machine_.InstallInSystemFolder("VtlFltr.dll", DataFile(Blocks(40)));
    uint64_t before = km::pool::AllocationCount();
    ASSERT_EQ(set_.Load("VtlFltr.dll"), 1u);
    const uint64_t perLoad = km::pool::AllocationCount() - before;  // the names, then 13 blocks
    set_.Free();

    const uint64_t mark = km::pool::Mark();
    km::pool::FailNthAllocation(perLoad - kFilterDataBlocks + 7);
    before = km::pool::AllocationCount();
    EXPECT_EQ(set_.Load("VtlFltr.dll"), 0u);
    km::pool::ClearFaults();
    EXPECT_EQ(km::pool::AllocationCount() - before, perLoad - 6);  // nothing tried after the 7th
    EXPECT_TRUE(Empty());
    EXPECT_EQ(km::pool::LeakReport(mark), "");
}

TEST_F(FilterDataTest, EveryPoolFailureLeavesTheSetEitherWholeOrEmpty) {
    machine_.InstallInSystemFolder("VtlFltr.dll", DataFile(Blocks(40)));
    for (uint64_t n = 1;; ++n) {
        ASSERT_LT(n, 40u) << "the load never got through";
        const uint64_t mark = km::pool::Mark();
        const uint64_t injected = km::pool::InjectedFailures();
        km::pool::FailNthAllocation(n);
        const ULONG loaded = set_.Load("VtlFltr.dll");
        km::pool::ClearFaults();
        const bool hit = km::pool::InjectedFailures() != injected;
        if (loaded) {
            EXPECT_EQ(km::pool::LiveBlocks(kFilterDataPoolTag), kFilterDataBlocks) << "allocation " << n;
            set_.Free();
        } else {
            EXPECT_TRUE(hit) << "allocation " << n;
            EXPECT_TRUE(Empty()) << "allocation " << n;
        }
        EXPECT_EQ(km::pool::LeakReport(mark), "") << "allocation " << n;
        if (!hit) break;
    }
}

TEST_F(FilterDataTest, LoadingAboveApcLevelStopsTheMachine) {
    machine_.InstallInSystemFolder("VtlFltr.dll", DataFile(Blocks(40)));
    EXPECT_DEATH(
        {
            KIRQL old;
            KeRaiseIrql(DISPATCH_LEVEL, &old);
            set_.Load("VtlFltr.dll");
        },
        "PAGED_CODE\\(\\) in Load");
}

}  // namespace

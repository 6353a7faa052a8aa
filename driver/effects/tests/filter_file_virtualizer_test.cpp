// The filter-file virtualiser against a plain time-domain convolution with the filters its blocks
// hold: blocks encoded here from known taps, and the blocks of the generated data file decoded
// here on their own.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "effects_data_files.h"
#include "dsp_memory.h"
#include "engine_owner.h"
#include "engine_owner_stub.h"
#include "engine_params.h"
#include "filter_data.h"
#include "filter_file_virtualizer.h"
#include "km/control.h"
#include "stage_stand_in.h"
#include <winerror.h>

namespace {

using fxdata::Bytes;

constexpr size_t kBlock = 512;
constexpr size_t kEarlyTaps = 1024;
constexpr size_t kTailTaps = 12 * 512;
constexpr int kLeft = 0, kRight = 1;
// Engine planes.
enum Plane { FL, FR, RL, RR, C, LFE, kPlanes };

// ---- Blocks ------------------------------------------------------------------------------------

// What a block holds, as the listener hears it: filters in output units per input unit.
struct Filters {
    uint8_t key = 1;
    uint8_t rateCode = 0;
    uint8_t presence = 0x1F;
    int exponent = 15;  // coefficient = raw * 2^-(exponent - 1)
    std::array<int16_t, 5> sends{};
    std::array<int16_t, 12> widths{};
    std::array<int16_t, 10> matrix{};
    std::array<std::array<std::vector<int32_t>, 2>, 5> early;  // raw, kEarlyTaps each (empty: absent)
    std::array<std::vector<int32_t>, 2> tail;                  // raw, kTailTaps each (empty: absent)
    std::string label = "test block";

    double Coefficient(int32_t raw) const { return std::ldexp(double(raw), 1 - exponent); }
};

class BitWriter {
public:
    void Put(uint32_t value, int width) {
        for (int i = 0; i < width; ++i) {
            if (bits_ % 8 == 0) bytes.push_back(0);
            bytes.back() |= uint8_t(((value >> i) & 1) << (bits_ % 8));
            ++bits_;
        }
    }
    Bytes bytes;

private:
    size_t bits_ = 0;
};

// One chunk of 512 raw values: groups of 16 with the smallest two's-complement width.
void PutChunk(BitWriter &w, const int32_t *raw) {
    for (size_t g = 0; g < kBlock; g += 16) {
        int width = 0;
        for (size_t i = 0; i < 16; ++i) {
            while (raw[g + i] < -(1 << width >> 1) || raw[g + i] >= (width ? 1 << (width - 1) : 1)) ++width;
        }
        ASSERT_LE(width, 16);
        w.Put(uint32_t(width), 5);
        for (size_t i = 0; i < 16; ++i) w.Put(uint32_t(raw[g + i]), width);
    }
}

Bytes Encode(const Filters &f) {
    Bytes b(11, 0);
    b[0] = 2;
    b[9] = f.key;
    b[10] = f.rateCode;
    b.push_back(f.presence);
    b.push_back(16);
    b.push_back(uint8_t(f.exponent));
    auto put16 = [&b](int16_t v) {
        b.push_back(uint8_t(v));
        b.push_back(uint8_t(uint16_t(v) >> 8));
    };
    for (int16_t v : f.sends) put16(v);
    for (int16_t v : f.widths) put16(v);
    for (int16_t v : f.matrix) put16(v);
    b.push_back(0);
    b.push_back(uint8_t(f.label.size() - 1));
    b.insert(b.end(), f.label.begin(), f.label.end());
    BitWriter w;
    if (f.presence & 1) {
        for (int ear = 0; ear < 2; ++ear)
            for (size_t j = 0; j < 12; ++j) PutChunk(w, &f.tail[ear][j * kBlock]);
    }
    const uint8_t bits[5] = {2, 4, 2, 8, 16};
    for (int k = 0; k < 5; ++k) {
        if (!(f.presence & bits[k])) continue;
        for (int ear = 0; ear < 2; ++ear) {
            PutChunk(w, &f.early[k][ear][0]);
            PutChunk(w, &f.early[k][ear][kBlock]);
        }
    }
    b.insert(b.end(), w.bytes.begin(), w.bytes.end());
    const uint32_t size = uint32_t(b.size());
    for (int i = 0; i < 4; ++i) b[1 + i] = uint8_t(size >> (8 * i));
    return b;
}

// The generated file's blocks, read back without the driver's parser.
Filters Decode(const uint8_t *p) {
    const uint32_t size = p[1] | p[2] << 8 | p[3] << 16 | uint32_t(p[4]) << 24;
    auto at = [&](size_t i) { return i < size ? p[i] : uint8_t(0); };
    auto i16 = [&](size_t i) { return int16_t(at(i) | at(i + 1) << 8); };
    Filters f;
    f.key = at(9);
    f.rateCode = at(10);
    f.presence = at(11);
    const int maxWidth = at(12);
    f.exponent = at(13);
    for (int i = 0; i < 5; ++i) f.sends[i] = i16(14 + 2 * i);
    for (int i = 0; i < 12; ++i) f.widths[i] = i16(24 + 2 * i);
    for (int i = 0; i < 10; ++i) f.matrix[i] = i16(48 + 2 * i);
    size_t bit = 8 * (70 + size_t(int8_t(at(69)) + 1));
    auto get = [&](int width) {
        uint32_t v = 0;
        for (int i = 0; i < width; ++i, ++bit) v |= uint32_t((at(bit / 8) >> (bit % 8)) & 1) << i;
        return v;
    };
    // Raw values at the block's exponent: a group wider than the maximum keeps its scale in the raw.
    auto chunk = [&](std::vector<int32_t> &out) {
        for (size_t g = 0; g < kBlock; g += 16) {
            const int w = int(get(5));
            const int m = std::min(w, maxWidth);
            for (int i = 0; i < 16; ++i) {
                int64_t raw = m ? int64_t(get(m)) : 0;
                if (m && (raw >> (m - 1))) raw -= int64_t(1) << m;
                out.push_back(int32_t(raw * (int64_t(1) << (w - m))));
            }
        }
    };
    if (f.presence & 1)
        for (int ear = 0; ear < 2; ++ear)
            for (int j = 0; j < 12; ++j) chunk(f.tail[ear]);
    const uint8_t bits[5] = {2, 4, 2, 8, 16};
    for (int k = 0; k < 5; ++k) {
        if (!(f.presence & bits[k])) continue;
        for (int ear = 0; ear < 2; ++ear) chunk(f.early[k][ear]), chunk(f.early[k][ear]);
    }
    return f;
}

// A room of random taps: every part present, full-width tail partitions.
Filters RandomRoom(uint8_t key, uint32_t seed, uint8_t presence = 0x1F) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int32_t> tap(-3000, 3000);
    Filters f;
    f.key = key;
    f.presence = presence;
    f.widths.fill(256);
    f.sends = {4000, 9000, -6000, 12000, 16384};
    const uint8_t bits[5] = {2, 4, 2, 8, 16};
    for (int k = 0; k < 5; ++k) {
        if (!(presence & bits[k])) continue;
        for (int ear = 0; ear < 2; ++ear) {
            f.early[k][ear].resize(kEarlyTaps);
            for (int32_t &v : f.early[k][ear]) v = tap(random);
        }
    }
    if (presence & 1) {
        for (int ear = 0; ear < 2; ++ear) {
            f.tail[ear].resize(kTailTaps);
            for (size_t n = 0; n < kTailTaps; ++n) f.tail[ear][n] = int32_t(tap(random) * std::exp(-double(n) / 2000));
        }
    }
    return f;
}

Filters MatrixBlock(uint8_t key, std::array<int16_t, 10> matrix) {
    Filters f;
    f.key = key;
    f.rateCode = 255;
    f.presence = 0;
    f.matrix = matrix;
    return f;
}

// A room that only delays the front left channel into the left ear by Delay frames.
Filters DelayRoom(uint8_t key, size_t delay) {
    Filters f;
    f.key = key;
    f.presence = 2;
    f.exponent = 1;
    for (int k : {0, 2})
        for (int ear = 0; ear < 2; ++ear) f.early[k][ear].assign(kEarlyTaps, 0);
    f.early[0][kLeft][delay] = 1;
    return f;
}

// ---- The listener's reference ------------------------------------------------------------------

using Frames5 = std::vector<std::array<double, 5>>;

// Left, centre, right, left surround, right surround in 16-bit units, as the virtualiser mixes the
// engine planes for the mode.
Frames5 VirtualSpeakers(const std::array<std::vector<float>, kPlanes> &planes, ULONG mode) {
    Frames5 x(planes[FL].size());
    for (size_t t = 0; t < x.size(); ++t) {
        const double bass = mode == kSpeakerModeHeadphones ? planes[LFE][t] : 0.0;
        x[t] = {planes[FL][t] + bass, planes[C][t], planes[FR][t] + bass, planes[RL][t], planes[RR][t]};
    }
    return x;
}

std::vector<double> Convolve(const Filters &f, const Frames5 &x, int ear) {
    std::vector<double> out(x.size(), 0.0);
    const bool matrixOnly = f.key == 0 || f.key == 4;
    for (int k = 0; k < 5; ++k) {
        if (matrixOnly) {
            for (size_t t = 0; t < x.size(); ++t) out[t] += f.matrix[2 * k + ear] / 16384.0 * x[t][k];
            continue;
        }
        if (f.early[k][ear].empty()) continue;
        for (size_t m = 0; m < kEarlyTaps; ++m) {
            const double h = f.Coefficient(f.early[k][ear][m]);
            if (h == 0) continue;
            for (size_t t = m; t < x.size(); ++t) out[t] += h * x[t - m][k];
        }
    }
    if (matrixOnly || f.tail[ear].empty()) return out;
    std::vector<double> feed(x.size(), 0.0);
    for (size_t t = 0; t < x.size(); ++t)
        for (int k = 0; k < 5; ++k) feed[t] += f.sends[k] / 16384.0 * x[t][k];
    for (size_t m = 0; m < kTailTaps; ++m) {
        const double h = f.Coefficient(f.tail[ear][m]);
        if (h == 0) continue;
        for (size_t t = kEarlyTaps + m; t < x.size(); ++t) out[t] += h * feed[t - kEarlyTaps - m];
    }
    return out;
}

// Error energy against the reference's, in dB; the output trails the reference by Delay frames.
double ErrorDb(const std::vector<float> &out, const std::vector<double> &reference, size_t delay) {
    double error = 0, energy = 0;
    for (size_t t = 0; t + delay < out.size(); ++t) {
        error += std::pow(out[t + delay] - reference[t], 2);
        energy += reference[t] * reference[t];
    }
    return 10 * std::log10(error / energy);
}

std::array<std::vector<float>, kPlanes> Noise(size_t frames, uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> level(-12000.0f, 12000.0f);
    std::array<std::vector<float>, kPlanes> planes;
    for (std::vector<float> &p : planes) {
        p.resize(frames);
        for (float &v : p) v = level(random);
    }
    return planes;
}

// ---- Fixture -----------------------------------------------------------------------------------

// What the virtualiser asks of its owner: the parameter block.
class Owner final : public enginetest::OwnerStub {
public:
    ULONG ActiveSpeakerConfig() const override { return params->SpeakerMode; }
    ULONG MaxOutputChannels() const override { return 2; }
};

class FilterFileVirtualizerTest : public ::testing::Test {
protected:
    FilterFileVirtualizerTest() {
        InstallDspMemoryCallbacks();
        owner_.params->SpeakerMode = kSpeakerModeHeadphones;
        owner_.params->DHEnable = 1;
        owner_.params->DVSEnable = 1;
    }
    ~FilterFileVirtualizerTest() override {
        if (virtualizer_) virtualizer_->Destroy();
        set_.Free();
        // The parameter block is the owner's, made before the mark.
        EXPECT_EQ(km::pool::LeakReport(mark_), "");
    }

    // Thirteen blocks: the given ones first, the rest filled with copies of the last.
    void Hold(const std::vector<Bytes> &blocks) {
        set_.Free();
        for (ULONG i = 0; i < kFilterDataBlocks; ++i) {
            const Bytes &b = blocks[std::min<size_t>(i, blocks.size() - 1)];
            set_.Blocks[i] = ExAllocatePoolWithTag(NonPagedPool, b.size(), kFilterDataPoolTag);
            std::memcpy(set_.Blocks[i], b.data(), b.size());
        }
    }
    void HoldGenerated() { fxdata::HoldGeneratedBlocks(&set_); }
    const uint8_t *Block(ULONG i) const { return static_cast<const uint8_t *>(set_.Blocks[i]); }

    bool Create() {
        virtualizer_ = static_cast<CFilterFileVirtualizer *>(kDriverStageMakers.CreateVirtualizer(&set_, &owner_));
        return virtualizer_ != nullptr;
    }

    // Plays the planes through the virtualiser in calls of CallFrames; the front pair it leaves.
    std::array<std::vector<float>, 2> Play(std::array<std::vector<float>, kPlanes> planes, ULONG callFrames) {
        for (size_t at = 0; at + callFrames <= planes[0].size(); at += callFrames) {
            PFLOAT p[8];
            for (int i = 0; i < kPlanes; ++i) p[i] = &planes[i][at];
            p[6] = p[7] = nullptr;
            virtualizer_->Process(p, callFrames);
        }
        return {planes[FL], planes[FR]};
    }

    Owner owner_;
    uint64_t mark_ = km::pool::Mark();
    CFilterData set_ = {};
    CFilterFileVirtualizer *virtualizer_ = nullptr;
};

// ---- Convolution -------------------------------------------------------------------------------

struct RoomCase {
    const char *name;
    ULONG mode;          // engine speaker mode
    int generatedBlock;  // block of the generated file, or -1 for a random room
    uint8_t presence;    // of the random room
    ULONG boost;         // "DolbyBoost3dB"
};

class FilterFileVirtualizerRoom : public FilterFileVirtualizerTest, public ::testing::WithParamInterface<RoomCase> {};

TEST_P(FilterFileVirtualizerRoom, OutputIsTheDirectConvolutionWithTheBlockWithin80dB) {
    const RoomCase &c = GetParam();
    Filters room;
    if (c.generatedBlock < 0) {
        room = RandomRoom(7, 99, c.presence);
        Hold({Encode(RandomRoom(1, 5)), Encode(room)});
    } else {
        HoldGenerated();
        room = Decode(Block(ULONG(c.generatedBlock)));
        for (int16_t w : room.widths) ASSERT_EQ(w, 256) << "the generated tail is played whole";
    }
    owner_.params->SpeakerMode = c.mode;
    owner_.params->DolbyBoost3dB = c.boost;
    ASSERT_TRUE(Create());
    virtualizer_->SetRoomAndMode(room.key, 48000);

    // Long enough for the whole tail (7168 taps) to be heard.
    const size_t frames = 18 * kBlock;
    const auto planes = Noise(frames, 3);
    const auto out = Play(planes, 128);
    EXPECT_EQ(virtualizer_->CurrentKey(), room.key);
    const Frames5 x = VirtualSpeakers(planes, c.mode);
    const double gain = c.boost ? 2.0 : 1.0;
    for (int ear : {kLeft, kRight}) {
        std::vector<double> reference = Convolve(room, x, ear);
        for (double &v : reference) v *= gain;
        EXPECT_LT(ErrorDb(out[ear], reference, 384), -80.0) << "ear " << ear;
    }
}

INSTANTIATE_TEST_SUITE_P(Rooms, FilterFileVirtualizerRoom,
                         ::testing::Values(RoomCase{"RandomRoomOnHeadphones", kSpeakerModeHeadphones, -1, 0x1F, 0},
                                           RoomCase{"RandomRoomOnSpeakersWithoutLfe", kSpeakerModeStereo, -1, 0x1F, 0},
                                           RoomCase{"BoostDoublesTheLevel", kSpeakerModeHeadphones, -1, 0x1F, 1},
                                           RoomCase{"NoTailWithoutBit0", kSpeakerModeHeadphones, -1, 0x1E, 0},
                                           RoomCase{"FrontPairOnlyThroughTheTailWithoutBit1", kSpeakerModeHeadphones,
                                                    -1, 0x1D, 0},
                                           RoomCase{"GeneratedStudioRoom", kSpeakerModeHeadphones, 0, 0, 0},
                                           RoomCase{"GeneratedConcertHall", kSpeakerModeHeadphones, 2, 0, 0},
                                           RoomCase{"GeneratedSpeakersAt30Degrees", kSpeakerModeStereo, 4, 0, 0}),
                         [](const ::testing::TestParamInfo<RoomCase> &info) { return std::string(info.param.name); });

TEST_F(FilterFileVirtualizerTest, NarrowTailPartitionsDropTheirOuterBins) {
    // A tail that is a single tap at the start of partition 0; with width 0 it is not heard at all.
    Filters room = RandomRoom(1, 4, 0x01);
    for (auto &ear : room.tail) std::fill(ear.begin(), ear.end(), 0);
    room.tail[kLeft][0] = 8192;
    room.sends = {16384, 0, 0, 0, 0};
    Filters silent = room;
    silent.key = 2;
    silent.widths.fill(0);
    // A damaged block's widths beyond the spectrum's half cover it whole and no further.
    Filters overwide = room;
    overwide.key = 3;
    overwide.widths.fill(1000);
    Hold({Encode(room), Encode(silent), Encode(overwide)});
    ASSERT_TRUE(Create());
    const auto planes = Noise(6 * kBlock, 8);
    const auto heard = Play(planes, 512);
    std::vector<double> reference = Convolve(room, VirtualSpeakers(planes, kSpeakerModeHeadphones), kLeft);
    EXPECT_LT(ErrorDb(heard[kLeft], reference, 0), -80.0);

    virtualizer_->SetRoomAndMode(2, 48000);
    const auto dropped = Play(planes, 512);
    for (int ear : {kLeft, kRight})
        for (float v : dropped[ear]) ASSERT_EQ(v, 0.0f);

    virtualizer_->SetRoomAndMode(3, 48000);
    EXPECT_LT(ErrorDb(Play(planes, 512)[kLeft], reference, 0), -80.0);
}

// ---- Latency and the matrix keys ---------------------------------------------------------------

TEST_F(FilterFileVirtualizerTest, OutputTrails512LessTheRenderBlock) {
    const struct {
        ULONG callFrames;
        size_t latency;
    } cases[] = {{128, 384}, {256, 256}, {512, 0}};
    Hold({Encode(DelayRoom(1, 0))});
    for (const auto &c : cases) {
        SCOPED_TRACE(c.callFrames);
        if (virtualizer_) virtualizer_->Destroy();
        ASSERT_TRUE(Create());
        std::array<std::vector<float>, kPlanes> planes;
        for (auto &p : planes) p.assign(4 * kBlock, 0.0f);
        planes[FL][0] = 1000.0f;
        planes[FL][700] = -2000.0f;
        const auto out = Play(planes, c.callFrames);
        for (size_t t = 0; t < out[kLeft].size(); ++t) {
            const float expected = t == c.latency ? 1000.0f : t == 700 + c.latency ? -2000.0f : 0.0f;
            ASSERT_NEAR(out[kLeft][t], expected, 1e-3) << "frame " << t;
            ASSERT_NEAR(out[kRight][t], 0.0f, 1e-3) << "frame " << t;
        }
    }
}

TEST_F(FilterFileVirtualizerTest, Keys0And4PlayTheDirectMatrix) {
    const Filters keys[] = {
        MatrixBlock(0, {16384, 0, 11585, 11585, 0, 16384, 11585, 0, 0, 11585}),
        MatrixBlock(4, {8192, -4096, 0, 16384, -16384, 2048, 300, 0, 0, -700}),
    };
    Hold({Encode(RandomRoom(1, 1)), Encode(keys[0]), Encode(keys[1])});
    ASSERT_TRUE(Create());
    const auto planes = Noise(4 * kBlock, 2);
    for (const Filters &key : keys) {
        for (ULONG mode : {kSpeakerModeHeadphones, kSpeakerModeStereo}) {
            SCOPED_TRACE(testing::Message() << "key " << int(key.key) << " mode " << mode);
            owner_.params->SpeakerMode = mode;
            virtualizer_->SetRoomAndMode(key.key, 44100);
            const auto out = Play(planes, 128);
            EXPECT_EQ(virtualizer_->CurrentKey(), key.key);
            const Frames5 x = VirtualSpeakers(planes, mode);
            for (int ear : {kLeft, kRight}) EXPECT_LT(ErrorDb(out[ear], Convolve(key, x, ear), 384), -100.0);
        }
    }
}

// ---- Switching ---------------------------------------------------------------------------------

TEST_F(FilterFileVirtualizerTest, DisabledModePassesThePlanesUnchanged) {
    Hold({Encode(RandomRoom(1, 1))});
    ASSERT_TRUE(Create());
    const struct { ULONG mode, dh, dvs; } cases[] = {{kSpeakerModeHeadphones, 0, 1}, {kSpeakerModeStereo, 1, 0}};
    for (const auto &c : cases) {
        owner_.params->SpeakerMode = c.mode;
        owner_.params->DHEnable = c.dh;
        owner_.params->DVSEnable = c.dvs;
        const auto planes = Noise(2 * kBlock, 4);
        const auto out = Play(planes, 256);
        EXPECT_EQ(out[0], planes[FL]) << "mode " << c.mode;
        EXPECT_EQ(out[1], planes[FR]) << "mode " << c.mode;
    }
}

TEST_F(FilterFileVirtualizerTest, ARoomChangeStartsAfreshAndAnUnknownKeyKeepsTheDefaultRoom) {
    const Filters studio = RandomRoom(1, 11), hall = RandomRoom(2, 12);
    Hold({Encode(studio), Encode(hall)});
    ASSERT_TRUE(Create());
    Play(Noise(6 * kBlock, 5), 512);

    // The change: the old room's tail is not heard afterwards.
    const auto planes = Noise(16 * kBlock, 6);
    virtualizer_->SetRoomAndMode(2, 48000);
    auto out = Play(planes, 512);
    const Frames5 x = VirtualSpeakers(planes, kSpeakerModeHeadphones);
    EXPECT_LT(ErrorDb(out[kLeft], Convolve(hall, x, kLeft), 0), -80.0);

    // Key 9 at 48 kHz has no block: after the reload the studio plays again.
    virtualizer_->SetRoomAndMode(9, 48000);
    out = Play(planes, 512);
    EXPECT_EQ(virtualizer_->CurrentKey(), 1);
    EXPECT_LT(ErrorDb(out[kRight], Convolve(studio, x, kRight), 0), -80.0);
}

// ---- Refused data --------------------------------------------------------------------------------

TEST_F(FilterFileVirtualizerTest, ADataSetWithAnInvalidOrMissingBlockIsRefused) {
    const Bytes good = Encode(RandomRoom(1, 1));
    Bytes badFormat = Encode(RandomRoom(3, 2));
    badFormat[0] = 3;
    Bytes badRate = Encode(RandomRoom(3, 2));
    badRate[10] = 4;
    Filters other = RandomRoom(1, 3);
    other.rateCode = 1;  // key 1 only at 44.1 kHz
    const struct {
        const char *name;
        std::vector<Bytes> blocks;
        int missing;  // slot left empty, or -1
    } cases[] = {
        {"format other than 2", {good, badFormat}, -1},
        {"unknown rate code", {good, good, good, badRate}, -1},
        {"no key 1 at 48 kHz or any rate", {Encode(other)}, -1},
        {"a missing block", {good}, 6},
        {"no blocks at all", {good}, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Hold(c.blocks);
        if (c.missing >= 0) {
            ExFreePoolWithTag(set_.Blocks[c.missing], kFilterDataPoolTag);
            set_.Blocks[c.missing] = nullptr;
        }
        EXPECT_FALSE(Create());
    }
    EXPECT_FALSE(kDriverStageMakers.CreateVirtualizer(nullptr, &owner_));
}

Bytes ScrambledFile(const std::vector<Bytes> &blocks) {
    const char key[] = "Klevra room filters: 13 sets!";
    Bytes file(24752, 0);
    size_t i = 0;
    for (const Bytes &b : blocks)
        for (uint8_t v : b) file.push_back(uint8_t(v ^ uint8_t(uint8_t(key[i % 29]) + i / 29))), ++i;
    return file;
}

TEST_F(FilterFileVirtualizerTest, ATruncatedFileLeavesNoDataSetAndACutBodyPlaysAsZeros) {
    fxdata::Machine machine;
    const Filters studio = RandomRoom(1, 21), hall = RandomRoom(2, 22);
    std::vector<Bytes> blocks(kFilterDataBlocks, Encode(studio));
    blocks.back() = Encode(hall);
    Bytes file = ScrambledFile(blocks);

    // Cut inside the header of block 7: the loader refuses the file, nothing can be virtualised.
    Bytes headerCut(file.begin(), file.begin() + std::ptrdiff_t(24752 + 7 * blocks[0].size() + 5));
    machine.InstallInSystemFolder("VtlFltr.dll", headerCut);
    ASSERT_EQ(set_.Load("VtlFltr.dll"), 0u);
    EXPECT_FALSE(Create());

    // Cut inside the last block's coefficients: the set loads, the lost coefficients are zero.
    file.resize(file.size() - blocks.back().size() / 3);
    machine.InstallInSystemFolder("VtlFltr.dll", file);
    ASSERT_EQ(set_.Load("VtlFltr.dll"), 1u);
    const Filters heard = Decode(Block(kFilterDataBlocks - 1));
    ASSERT_NE(heard.early, hall.early) << "the cut reaches the coefficients";
    ASSERT_TRUE(Create());
    virtualizer_->SetRoomAndMode(2, 48000);
    const auto planes = Noise(16 * kBlock, 9);
    const auto out = Play(planes, 256);
    const Frames5 x = VirtualSpeakers(planes, kSpeakerModeHeadphones);
    for (int ear : {kLeft, kRight}) EXPECT_LT(ErrorDb(out[ear], Convolve(heard, x, ear), 256), -80.0);
}

}  // namespace

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "dc_cancel.h"

namespace {

class DcCanceller : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(CreateDcCanceller(&object_, nullptr), STATUS_SUCCESS); }
    void TearDown() override { EXPECT_EQ(object_->Release(), 0u); }
    void Bits(USHORT bits) {
        DspFormatHead head{1, 2, 48000, 0, 0, bits};
        ASSERT_EQ(object_->Set(&head, sizeof(head), nullptr), STATUS_SUCCESS);
    }
    IDspObject *object_ = nullptr;
};

TEST_F(DcCanceller, RemovesAConstantOffset) {
    Bits(16);
    std::vector<int16_t> block(2 * 4800);
    for (size_t i = 0; i < block.size(); ++i) block[i] = int16_t(i % 2 ? -2000 : 1000);
    std::vector<int16_t> first = block;
    object_->Process(first.data(), 4800);
    EXPECT_EQ(first[0], 1000);  // 999.529 rounds to 1000: the step passes, then decays
    EXPECT_EQ(first[1], -1999);
    for (int k = 0; k < 20; ++k) {  // two seconds at 48 kHz
        std::vector<int16_t> next = block;
        object_->Process(next.data(), 4800);
        first = next;
    }
    EXPECT_EQ(first[first.size() - 2], 0);
    EXPECT_EQ(first[first.size() - 1], 0);
}

TEST_F(DcCanceller, FollowsItsDifferenceEquation) {
    Bits(32);
    std::vector<int32_t> block(2 * 512);
    for (size_t i = 0; i < block.size(); ++i) block[i] = int32_t(uint32_t(i * 2654435761u)) / 4 + (1 << 28);
    std::vector<int32_t> out = block;
    object_->Process(out.data(), 256);
    object_->Process(out.data() + 512, 256);
    for (int ch = 0; ch < 2; ++ch) {
        float x1 = 0, y1 = 0;
        for (size_t i = 0; i < 512; ++i) {
            float x = float(block[2 * i + ch]);
            float y = 0.99905795f * y1 + 0.999529f * (x - x1);
            x1 = x;
            y1 = y;
            ASSERT_EQ(out[2 * i + ch], int32_t(std::llround(double(y)))) << ch << ":" << i;
        }
    }
}

TEST_F(DcCanceller, ResetClearsTheStateAndSetChecksItsSize) {
    Bits(16);
    int16_t a[] = {1000, 1000, 1000, 1000};
    object_->Process(a, 2);
    EXPECT_EQ(object_->Reset(), STATUS_SUCCESS);
    int16_t b[] = {1000, 1000};
    object_->Process(b, 1);
    EXPECT_EQ(b[0], 1000);  // a fresh step again
    DspFormatHead head{1, 2, 48000, 0, 0, 16};
    EXPECT_EQ(object_->Set(&head, 18, nullptr), STATUS_UNSUCCESSFUL);
    EXPECT_EQ(object_->SetValues(nullptr, nullptr, 0), STATUS_NOT_IMPLEMENTED);
    EXPECT_EQ(object_->Get(&head, sizeof(head), nullptr), STATUS_NOT_IMPLEMENTED);
}

TEST_F(DcCanceller, SaturatesAtTheSampleLimits) {
    Bits(16);
    int16_t frames[] = {-32768, 32767, 32767, -32768};
    object_->Process(frames, 2);
    // The second frame swings by a full range: the filter's output exceeds what 16 bits hold.
    EXPECT_EQ(frames[2], 32767);
    EXPECT_EQ(frames[3], -32768);
}

}  // namespace

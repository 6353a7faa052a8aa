#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "counting_allocator.h"
#include "ipps.h"

namespace {

class Memory : public ::testing::Test {
protected:
    void SetUp() override { CountingAllocator::Install(); }
    void TearDown() override { CountingAllocator::Remove(); }
};

// Creates one of everything the library hands out and frees it again.
struct Objects {
    IppsFFTSpec_C_32fc* f32 = nullptr;
    IppsFFTSpec_C_64fc* f64 = nullptr;
    IppsFIRState_32f* fir = nullptr;
    IppsIIRState_64f* iir = nullptr;
    IppStatus s32, s64, sFir, sIir;

    Objects() {
        static const float taps[101] = {1.0f};
        static const double bq[12] = {1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0};
        s32 = ippsFFTInitAlloc_C_32fc(&f32, 9, IPP_FFT_NODIV_BY_ANY, ippAlgHintAccurate);
        s64 = ippsFFTInitAlloc_C_64fc(&f64, 7, IPP_FFT_DIV_FWD_BY_N, ippAlgHintAccurate);
        sFir = ippsFIRInitAlloc_32f(&fir, taps, 101, nullptr);
        sIir = ippsIIRInitAlloc_BiQuad_64f(&iir, bq, 2, nullptr);
    }
    ~Objects() {
        if (f32) ippsFFTFree_C_32fc(f32);
        if (f64) ippsFFTFree_C_64fc(f64);
        if (fir) ippsFIRFree_32f(fir);
        if (iir) ippsIIRFree_64f(iir);
    }
};

TEST_F(Memory, EveryObjectComesFromTheHostCallbacksAndGoesBack) {
    {
        Objects o;
        EXPECT_EQ(o.s32, ippStsNoErr);
        EXPECT_EQ(o.s64, ippStsNoErr);
        EXPECT_EQ(o.sFir, ippStsNoErr);
        EXPECT_EQ(o.sIir, ippStsNoErr);
        EXPECT_EQ(CountingAllocator::outstanding, 4);
        EXPECT_GE(CountingAllocator::mallocCalls, 1);
        EXPECT_GE(CountingAllocator::callocCalls, 1);
        // Handed-out objects are aligned for vector code when the host's blocks are.
        for (const void* p : {(const void*)o.f32, (const void*)o.f64, (const void*)o.fir, (const void*)o.iir})
            EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
    }
    EXPECT_EQ(CountingAllocator::outstanding, 0);
    EXPECT_EQ(CountingAllocator::freeCalls, 4);
}

TEST_F(Memory, RefusedAllocationFailsTheCreationAndLeaksNothing) {
    CountingAllocator::failAfter = 0;
    {
        Objects o;
        EXPECT_EQ(o.s32, ippStsMemAllocErr);
        EXPECT_EQ(o.s64, ippStsMemAllocErr);
        EXPECT_EQ(o.sFir, ippStsMemAllocErr);
        EXPECT_EQ(o.sIir, ippStsMemAllocErr);
        EXPECT_EQ(o.f32, nullptr);
        EXPECT_EQ(o.f64, nullptr);
        EXPECT_EQ(o.fir, nullptr);
        EXPECT_EQ(o.iir, nullptr);
    }
    EXPECT_EQ(CountingAllocator::outstanding, 0);
    // Two succeed, then the host runs dry: the first two objects are made and freed normally.
    CountingAllocator::failAfter = 2;
    {
        Objects o;
        EXPECT_EQ(o.s32, ippStsNoErr);
        EXPECT_EQ(o.s64, ippStsNoErr);
        EXPECT_EQ(o.sFir, ippStsMemAllocErr);
        EXPECT_EQ(o.sIir, ippStsMemAllocErr);
    }
    EXPECT_EQ(CountingAllocator::outstanding, 0);
}

TEST_F(Memory, WithoutCallbacksNothingIsCreated) {
    CountingAllocator::Remove();
    Objects o;
    EXPECT_EQ(o.s32, ippStsMemAllocErr);
    EXPECT_EQ(o.sFir, ippStsMemAllocErr);
    EXPECT_EQ(o.fir, nullptr);
}

// A second host allocator that only counts its own frees.
int g_otherFrees = 0;
void* OtherMalloc(size_t n) { return std::malloc(n); }
void* OtherCalloc(size_t c, size_t s) { return std::calloc(c, s); }
void OtherFree(void* p) { ++g_otherFrees; std::free(p); }

TEST_F(Memory, ObjectGoesBackToTheAllocatorThatMadeItAfterReRegistration) {
    const float taps[3] = {1, 2, 3};
    IppsFIRState_32f* fir = nullptr;
    ASSERT_EQ(ippsFIRInitAlloc_32f(&fir, taps, 3, nullptr), ippStsNoErr);
    ASSERT_EQ(ippSetMemoryCallbacks(OtherMalloc, OtherCalloc, OtherFree), ippStsNoErr);
    ippsFIRFree_32f(fir);
    EXPECT_EQ(CountingAllocator::outstanding, 0);
    EXPECT_EQ(g_otherFrees, 0);
}

TEST_F(Memory, RegistrationTakesAllThreeCallbacksOrNone) {
    EXPECT_EQ(ippSetMemoryCallbacks(CountingAllocator::Malloc, nullptr, CountingAllocator::Free), ippStsNullPtrErr);
    // The refused call left the installed set alone.
    const float taps[1] = {1};
    IppsFIRState_32f* fir = nullptr;
    ASSERT_EQ(ippsFIRInitAlloc_32f(&fir, taps, 1, nullptr), ippStsNoErr);
    ippsFIRFree_32f(fir);
    EXPECT_EQ(CountingAllocator::outstanding, 0);
    EXPECT_EQ(ippStaticInit(), ippStsNoErr);
    EXPECT_EQ(ippStaticInit(), ippStsNoErr);
}

}  // namespace

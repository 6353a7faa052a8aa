#include "ac3_test_support.h"

using namespace ac3test;

TEST(Ac3Decode, Smoke)
{
    ASSERT_TRUE(FfmpegPresent());
    const double freq[6] = {440, 1000, 2500, 60, 5000, 0};
    Encoded e = EncodeSignal(6, 20, [&](int ch, int n) {
        if (freq[ch] == 0) return int16_t(0);
        return static_cast<int16_t>(std::lround(8192 * std::sin(2 * kPi * freq[ch] * n / 48000)));
    });
    const std::string path = TempPath("smoke.ac3");
    WriteAc3File(e, path);
    Decoded d = DecodeWithFfmpeg(path, 6);
    std::printf("status %d log [%s] frames %d\n", d.status, d.log.c_str(), d.Frames());
    for (int ch = 0; ch < 6; ++ch) {
        std::printf("ch %d rms %f\n", ch, Rms(d, ch, 10000, 15000));
        for (int k = 0; k < 6; ++k) if (freq[k] > 0) {
            ToneFit t = FitTone(d, ch, freq[k], 10000, 15000);
            std::printf("   f %g amp %f snr %f\n", freq[k], t.amplitude, t.SnrDb());
        }
    }
}

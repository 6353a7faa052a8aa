// A converter under test with its output ring, and the tone measurements.
#pragma once
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <vector>

#include "src.h"

struct ConverterRig {
    IDspObject *object = nullptr;
    SrcOutputDescriptor ring{};
    std::vector<uint8_t> storage;
    NTSTATUS setStatus = STATUS_SUCCESS;

    ConverterRig(ULONG inRate, ULONG inBits, ULONG outRate, ULONG outBits, LONG ringBytes, size_t guard = 0) {
        storage.assign(size_t(ringBytes) + guard, 0xA5);
        ring.RingBase = storage.data();
        ring.RingSize = ringBytes;
        ring.Format.nSamplesPerSec = outRate;
        ring.Format.wBitsPerSample = USHORT(outBits);
        ring.Format.nChannels = 2;
        if (CreateSampleRateConverter(&object, nullptr) != STATUS_SUCCESS) return;
        SrcConfigRecord config{};
        config.Output = &ring;
        config.Input.wFormatTag = 1;
        config.Input.nChannels = 2;
        config.Input.nSamplesPerSec = inRate;
        config.Input.wBitsPerSample = USHORT(inBits);
        config.Input.nBlockAlign = USHORT(inBits / 4);
        setStatus = object->Set(&config, sizeof(config), nullptr);
    }
    ~ConverterRig() {
        if (object) object->Release();
    }
};

// Streams 16-bit stereo through a rig whose ring is drained after every block; returns the
// output bytes in order.
inline std::vector<uint8_t> Stream(ConverterRig &rig, const std::vector<int16_t> &interleaved,
                                   const std::vector<size_t> &blocks) {
    std::vector<uint8_t> out;
    size_t frame = 0, b = 0;
    const size_t frames = interleaved.size() / 2;
    while (frame < frames) {
        size_t n = blocks[b++ % blocks.size()];
        if (n > frames - frame) n = frames - frame;
        LONG before = rig.ring.WriteOffset;
        rig.object->Process(const_cast<int16_t *>(&interleaved[2 * frame]), ULONG(n));
        LONG after = rig.ring.WriteOffset;
        LONG length = (after - before + rig.ring.RingSize) % rig.ring.RingSize;
        for (LONG i = 0; i < length; ++i) out.push_back(rig.storage[size_t((before + i) % rig.ring.RingSize)]);
        frame += n;
    }
    return out;
}

inline std::vector<int16_t> Tone(double rate, double hz, double amplitude, size_t frames) {
    std::vector<int16_t> s(frames * 2);
    for (size_t i = 0; i < frames; ++i) {
        double v = std::round(amplitude * std::sin(2 * M_PI * hz * double(i) / rate));
        s[2 * i] = int16_t(v);
        s[2 * i + 1] = int16_t(v);
    }
    return s;
}

struct ToneFit {
    double plainSnr;   // against the tone at its nominal amplitude (phase fitted)
    double fittedSnr;  // against the least-squares tone (amplitude and phase fitted)
    double gain;
};

// One channel of 16-bit stereo output, after skipping the filters' settling.
inline ToneFit FitTone(const std::vector<uint8_t> &bytes, double rate, double hz, double amplitude, size_t skip) {
    std::vector<double> x;
    for (size_t i = 0; i + 3 < bytes.size(); i += 4) {
        int16_t v;
        memcpy(&v, &bytes[i], 2);
        x.push_back(v);
    }
    x.erase(x.begin(), x.begin() + long(skip));
    // Whole periods only, so that the sine and cosine are orthogonal over the span.
    size_t period = size_t(std::llround(rate / std::gcd(long(rate), long(hz))));
    size_t n = x.size() / period * period;
    double a = 0, b = 0;
    for (size_t i = 0; i < n; ++i) {
        double w = 2 * M_PI * hz * double(i) / rate;
        a += x[i] * std::sin(w);
        b += x[i] * std::cos(w);
    }
    a *= 2.0 / double(n);
    b *= 2.0 / double(n);
    double fitted = std::hypot(a, b);
    double pa = a / fitted * amplitude, pb = b / fitted * amplitude;
    double sig = 0, errFit = 0, errPlain = 0;
    for (size_t i = 0; i < n; ++i) {
        double w = 2 * M_PI * hz * double(i) / rate;
        double s = std::sin(w), c = std::cos(w);
        sig += std::pow(amplitude * s, 2);
        errFit += std::pow(x[i] - (a * s + b * c), 2);
        errPlain += std::pow(x[i] - (pa * s + pb * c), 2);
    }
    return {10 * std::log10(sig / errPlain), 10 * std::log10(sig / errFit), fitted / amplitude};
}

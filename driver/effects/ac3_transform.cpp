#include "ac3_transform.h"

#include <math.h>

namespace ac3 {

namespace {

constexpr double kPi = 3.14159265358979323846;

UCHAR ReverseBits(ULONG value, ULONG bits) {
    ULONG r = 0;
    for (ULONG b = 0; b < bits; ++b) {
        r = (r << 1) | ((value >> b) & 1);
    }
    return static_cast<UCHAR>(r);
}

Complex Multiply(Complex a, Complex b) {
    return {a.Re * b.Re - a.Im * b.Im, a.Re * b.Im + a.Im * b.Re};
}

// The FFT's stages on data already in bit-reversed order.
void Butterflies(const TransformTables *tables, Complex *data, ULONG points) {
    const ULONG twiddleStep = 128 / points;
    for (ULONG half = 1; half < points; half *= 2) {
        const ULONG step = (points / (2 * half)) * twiddleStep;
        for (ULONG start = 0; start < points; start += 2 * half) {
            for (ULONG j = 0; j < half; ++j) {
                const Complex t = Multiply(data[start + j + half], tables->FftTwiddle[j * step]);
                const Complex u = data[start + j];
                data[start + j] = {u.Re + t.Re, u.Im + t.Im};
                data[start + j + half] = {u.Re - t.Re, u.Im - t.Im};
            }
        }
    }
}

// DCT-IV of length m = 2p through a p-point FFT:
// X[2k] = Re(post[k] FFT(pre[n] (v[2n] + i v[m-1-2n]))[k]), X[m-1-2k] = -Im(...).
void DctIv(const TransformTables *tables, const Complex *pre, const Complex *post, const double *v, ULONG m,
           double scale, double *out, ULONG outStride) {
    const ULONG p = m / 2;
    Complex z[128];
    // Pre-twiddled straight into the FFT's bit-reversed input order.
    const UCHAR *reverse = p == 128 ? tables->BitReverse128 : tables->BitReverse64;
    for (ULONG n = 0; n < p; ++n) {
        z[reverse[n]] = Multiply({v[2 * n], v[m - 1 - 2 * n]}, pre[n]);
    }
    Butterflies(tables, z, p);
    for (ULONG k = 0; k < p; ++k) {
        const Complex y = Multiply(z[k], post[k]);
        out[(2 * k) * outStride] = scale * y.Re;
        out[(m - 1 - 2 * k) * outStride] = -scale * y.Im;
    }
}

}  // namespace

void InitTransformTables(TransformTables *tables) {
    for (ULONG k = 0; k < 64; ++k) {
        tables->FftTwiddle[k] = {cos(2 * kPi * k / 128), -sin(2 * kPi * k / 128)};
    }
    for (ULONG n = 0; n < 128; ++n) {
        tables->BitReverse128[n] = ReverseBits(n, 7);
    }
    for (ULONG n = 0; n < 64; ++n) {
        tables->BitReverse64[n] = ReverseBits(n, 6);
    }
    // For a DCT-IV of length m: pre[n] = e^(-i pi n/m), post[k] = e^(-i pi (4k+1)/(4m)).
    for (ULONG n = 0; n < 128; ++n) {
        tables->LongPre[n] = {cos(kPi * n / 256), -sin(kPi * n / 256)};
        tables->LongPost[n] = {cos(kPi * (4 * n + 1) / 1024), -sin(kPi * (4 * n + 1) / 1024)};
    }
    for (ULONG n = 0; n < 64; ++n) {
        tables->ShortPre[n] = {cos(kPi * n / 128), -sin(kPi * n / 128)};
        tables->ShortPost[n] = {cos(kPi * (4 * n + 1) / 512), -sin(kPi * (4 * n + 1) / 512)};
    }
}

void ForwardFft(const TransformTables *tables, Complex *data, ULONG points) {
    const UCHAR *reverse = points == 128 ? tables->BitReverse128 : tables->BitReverse64;
    for (ULONG n = 0; n < points; ++n) {
        const ULONG r = reverse[n];
        if (r > n) {
            const Complex t = data[n];
            data[n] = data[r];
            data[r] = t;
        }
    }
    Butterflies(tables, data, points);
}

void LongTransform(const TransformTables *tables, const double *x, double *out) {
    // Fold the 512 samples onto the 256-point DCT-IV: with quarters a, b, c, d the input is
    // (-c reversed - d, a - b reversed).
    constexpr ULONG m = 256;
    double v[m];
    for (ULONG j = 0; j < m / 2; ++j) {
        v[j] = -x[3 * m / 2 - 1 - j] - x[3 * m / 2 + j];
    }
    for (ULONG j = m / 2; j < m; ++j) {
        v[j] = x[j - m / 2] - x[3 * m / 2 - 1 - j];
    }
    // Twice -2/N with N = 512.
    DctIv(tables, tables->LongPre, tables->LongPost, v, m, -4.0 / 512, out, 1);
}

void ShortTransforms(const TransformTables *tables, const double *x, double *out) {
    constexpr ULONG m = 128;
    double v[m];
    // First half, alpha -1: a plain 256-to-128 fold.
    for (ULONG j = 0; j < m; ++j) {
        v[j] = x[j] - x[2 * m - 1 - j];
    }
    DctIv(tables, tables->ShortPre, tables->ShortPost, v, m, -4.0 / 256, out, 2);
    // Second half, alpha +1: the extra quarter-period phase turns the fold around.
    const double *y = x + 2 * m;
    for (ULONG j = 0; j < m; ++j) {
        v[j] = -y[m - 1 - j] - y[m + j];
    }
    DctIv(tables, tables->ShortPre, tables->ShortPost, v, m, -4.0 / 256, out + 1, 2);
}

namespace {

// All sections advance together sample by sample, so their recursions overlap in the pipeline;
// each section computes exactly what it would alone.
template <ULONG kSections>
void Cascade(const BiquadCoefficients *c, BiquadState *state, double *samples, ULONG count) {
    BiquadState st[kSections];
    for (ULONG s = 0; s < kSections; ++s) {
        st[s] = state[s];
    }
    for (ULONG i = 0; i < count; ++i) {
        double x = samples[i];
        for (ULONG s = 0; s < kSections; ++s) {
            const double y =
                c[s].B0 * x + c[s].B1 * st[s].X1 + c[s].B2 * st[s].X2 - c[s].A1 * st[s].Y1 - c[s].A2 * st[s].Y2;
            st[s].X2 = st[s].X1;
            st[s].X1 = x;
            st[s].Y2 = st[s].Y1;
            st[s].Y1 = y;
            x = y;
        }
        samples[i] = x;
    }
    for (ULONG s = 0; s < kSections; ++s) {
        state[s] = st[s];
    }
}

}  // namespace

void BiquadCascadeChannels(const BiquadCoefficients *c, BiquadState *const *states, double *const *samples,
                           ULONG channels, ULONG count) {
    constexpr ULONG kMaxChannels = 6;
    BiquadState st[kMaxChannels][2];
    for (ULONG k = 0; k < channels; ++k) {
        st[k][0] = states[k][0];
        st[k][1] = states[k][1];
    }
    for (ULONG i = 0; i < count; ++i) {
        for (ULONG k = 0; k < channels; ++k) {
            double x = samples[k][i];
            for (ULONG s = 0; s < 2; ++s) {
                BiquadState &q = st[k][s];
                const double y = c[s].B0 * x + c[s].B1 * q.X1 + c[s].B2 * q.X2 - c[s].A1 * q.Y1 - c[s].A2 * q.Y2;
                q.X2 = q.X1;
                q.X1 = x;
                q.Y2 = q.Y1;
                q.Y1 = y;
                x = y;
            }
            samples[k][i] = x;
        }
    }
    for (ULONG k = 0; k < channels; ++k) {
        states[k][0] = st[k][0];
        states[k][1] = st[k][1];
    }
}

void BiquadCascade(const BiquadCoefficients *coefficients, BiquadState *state, ULONG sections, double *samples,
                   ULONG count) {
    switch (sections) {
        case 2:
            Cascade<2>(coefficients, state, samples, count);
            return;
        case 4:
            Cascade<4>(coefficients, state, samples, count);
            return;
        default:
            for (ULONG s = 0; s < sections; ++s) {
                Cascade<1>(coefficients + s, state + s, samples, count);
            }
    }
}

}  // namespace ac3

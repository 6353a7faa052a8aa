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

typedef double DoubleLanes __attribute__((vector_size(16)));

inline DoubleLanes Load2(const double *p) {
    DoubleLanes v;
    __builtin_memcpy(&v, p, sizeof(v));
    return v;
}

inline void Store2(double *p, DoubleLanes v) {
    __builtin_memcpy(p, &v, sizeof(v));
}

// The FFT's stages on data already in bit-reversed order, real and imaginary parts apart. The
// first two stages need no multiplications (their twiddles are 1 and -i) and go together; in the
// others two butterflies side by side share each step.
void Butterflies(const TransformTables *tables, double *re, double *im, ULONG points) {
    for (ULONG s = 0; s < points; s += 4) {
        const double r0 = re[s] + re[s + 1], i0 = im[s] + im[s + 1];
        const double r1 = re[s] - re[s + 1], i1 = im[s] - im[s + 1];
        const double r2 = re[s + 2] + re[s + 3], i2 = im[s + 2] + im[s + 3];
        const double r3 = re[s + 2] - re[s + 3], i3 = im[s + 2] - im[s + 3];
        re[s] = r0 + r2;
        im[s] = i0 + i2;
        re[s + 2] = r0 - r2;
        im[s + 2] = i0 - i2;
        // (r3 + i i3) times -i
        re[s + 1] = r1 + i3;
        im[s + 1] = i1 - r3;
        re[s + 3] = r1 - i3;
        im[s + 3] = i1 + r3;
    }
    const double *twiddleRe = tables->StageTwiddleRe;
    const double *twiddleIm = tables->StageTwiddleIm;
    for (ULONG half = 4; half < points; half *= 2) {
        for (ULONG start = 0; start < points; start += 2 * half) {
            double *ur = re + start, *ui = im + start, *br = re + start + half, *bi = im + start + half;
            for (ULONG j = 0; j < half; j += 2) {
                const DoubleLanes wr = Load2(twiddleRe + j), wi = Load2(twiddleIm + j);
                const DoubleLanes xr = Load2(br + j), xi = Load2(bi + j);
                const DoubleLanes tr = xr * wr - xi * wi, ti = xr * wi + xi * wr;
                const DoubleLanes vr = Load2(ur + j), vi = Load2(ui + j);
                Store2(ur + j, vr + tr);
                Store2(ui + j, vi + ti);
                Store2(br + j, vr - tr);
                Store2(bi + j, vi - ti);
            }
        }
        twiddleRe += half;
        twiddleIm += half;
    }
}

// DCT-IV of length m = 2p through a p-point FFT:
// X[2k] = Re(post[k] FFT(pre[n] (v[2n] + i v[m-1-2n]))[k]), X[m-1-2k] = -Im(...).
void DctIv(const TransformTables *tables, const Complex *pre, const Complex *post, const double *v, ULONG m,
           double scale, double *out, ULONG outStride) {
    const ULONG p = m / 2;
    double re[128], im[128];
    // Pre-twiddled straight into the FFT's bit-reversed input order.
    const UCHAR *reverse = p == 128 ? tables->BitReverse128 : tables->BitReverse64;
    for (ULONG n = 0; n < p; ++n) {
        const Complex z = Multiply({v[2 * n], v[m - 1 - 2 * n]}, pre[n]);
        re[reverse[n]] = z.Re;
        im[reverse[n]] = z.Im;
    }
    Butterflies(tables, re, im, p);
    for (ULONG k = 0; k < p; ++k) {
        const Complex y = Multiply({re[k], im[k]}, post[k]);
        out[(2 * k) * outStride] = scale * y.Re;
        out[(m - 1 - 2 * k) * outStride] = -scale * y.Im;
    }
}

}  // namespace

void InitTransformTables(TransformTables *tables) {
    // Stage by stage from the butterflies of span 4: twiddle j of a stage of span h is e^(-i pi j / h).
    ULONG at = 0;
    for (ULONG half = 4; half < 128; half *= 2) {
        for (ULONG j = 0; j < half; ++j, ++at) {
            tables->StageTwiddleRe[at] = cos(kPi * j / half);
            tables->StageTwiddleIm[at] = -sin(kPi * j / half);
        }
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

// One step of a section: its output for input x, the section's memory moved on.
inline double SectionStep(const BiquadCoefficients &c, BiquadState &st, double x) {
    const double y = c.B0 * x + c.B1 * st.X1 + c.B2 * st.X2 - c.A1 * st.Y1 - c.A2 * st.Y2;
    st.X2 = st.X1;
    st.X1 = x;
    st.Y2 = st.Y1;
    st.Y1 = y;
    return y;
}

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
        for (ULONG s = 0; s < kSections; ++s) x = SectionStep(c[s], st[s], x);
        samples[i] = x;
    }
    for (ULONG s = 0; s < kSections; ++s) {
        state[s] = st[s];
    }
}

}  // namespace

namespace {

inline DoubleLanes Broadcast(double v) {
    return DoubleLanes{v, v};
}

// Two channels in the two lanes of each value; every lane computes what the channel would alone.
void CascadeTwoChannels(const BiquadCoefficients *c, BiquadState *first, BiquadState *second, double *a, double *b,
                        ULONG count) {
    DoubleLanes x1[2], x2[2], y1[2], y2[2];
    for (ULONG s = 0; s < 2; ++s) {
        x1[s] = DoubleLanes{first[s].X1, second[s].X1};
        x2[s] = DoubleLanes{first[s].X2, second[s].X2};
        y1[s] = DoubleLanes{first[s].Y1, second[s].Y1};
        y2[s] = DoubleLanes{first[s].Y2, second[s].Y2};
    }
    const DoubleLanes b0[2] = {Broadcast(c[0].B0), Broadcast(c[1].B0)},
                      b1[2] = {Broadcast(c[0].B1), Broadcast(c[1].B1)},
                      b2[2] = {Broadcast(c[0].B2), Broadcast(c[1].B2)},
                      a1[2] = {Broadcast(c[0].A1), Broadcast(c[1].A1)},
                      a2[2] = {Broadcast(c[0].A2), Broadcast(c[1].A2)};
    for (ULONG i = 0; i < count; ++i) {
        DoubleLanes x = {a[i], b[i]};
        for (ULONG s = 0; s < 2; ++s) {
            const DoubleLanes y = b0[s] * x + b1[s] * x1[s] + b2[s] * x2[s] - a1[s] * y1[s] - a2[s] * y2[s];
            x2[s] = x1[s];
            x1[s] = x;
            y2[s] = y1[s];
            y1[s] = y;
            x = y;
        }
        a[i] = x[0];
        b[i] = x[1];
    }
    for (ULONG s = 0; s < 2; ++s) {
        first[s] = {x1[s][0], x2[s][0], y1[s][0], y2[s][0]};
        second[s] = {x1[s][1], x2[s][1], y1[s][1], y2[s][1]};
    }
}

}  // namespace

namespace {

// Four sections a sample apart: in each step section s takes sample i - s, which section s - 1
// finished in the step before, so the four recursions of a step do not wait on one another. Each
// section computes exactly what it would in the sample-by-sample cascade.
void CascadeStaggered4(const BiquadCoefficients *c, BiquadState *state, double *samples, ULONG count) {
    BiquadState st[4];
    for (ULONG s = 0; s < 4; ++s) {
        st[s] = state[s];
    }
    double handed[4] = {};  // what each section gave out in the last step
    auto section = [&](ULONG s, double x) { return SectionStep(c[s], st[s], x); };
    for (ULONG t = 0; t < count + 3; ++t) {
        double out[4] = {};
        if (t >= 3) out[3] = section(3, handed[2]);
        if (t >= 2 && t < count + 2) out[2] = section(2, handed[1]);
        if (t >= 1 && t < count + 1) out[1] = section(1, handed[0]);
        if (t < count) out[0] = section(0, samples[t]);
        if (t >= 3) samples[t - 3] = out[3];
        handed[2] = out[2];
        handed[1] = out[1];
        handed[0] = out[0];
    }
    for (ULONG s = 0; s < 4; ++s) {
        state[s] = st[s];
    }
}

}  // namespace

void BiquadCascadeChannels(const BiquadCoefficients *c, BiquadState *const *states, double *const *samples,
                           ULONG channels, ULONG count) {
    ULONG k = 0;
    for (; k + 2 <= channels; k += 2)
        CascadeTwoChannels(c, states[k], states[k + 1], samples[k], samples[k + 1], count);
    if (k < channels) Cascade<2>(c, states[k], samples[k], count);
}

void BiquadCascade(const BiquadCoefficients *coefficients, BiquadState *state, ULONG sections, double *samples,
                   ULONG count) {
    switch (sections) {
        case 2:
            Cascade<2>(coefficients, state, samples, count);
            return;
        case 4:
            CascadeStaggered4(coefficients, state, samples, count);
            return;
        default:
            for (ULONG s = 0; s < sections; ++s) {
                Cascade<1>(coefficients + s, state + s, samples, count);
            }
    }
}

}  // namespace ac3

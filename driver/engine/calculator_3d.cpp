#include "calculator_3d.h"

#include <math.h>

#include "engine_params.h"
#include "reverb_math.h"

namespace {

BOOLEAN Differs(const Ds3dVector &A, const Ds3dVector &B) {
    return A.X != B.X || A.Y != B.Y || A.Z != B.Z;
}

float Dot(const Ds3dVector &A, const Ds3dVector &B) {
    return A.X * B.X + A.Y * B.Y + A.Z * B.Z;
}

float Length(const Ds3dVector &V) {
    return sqrtf(Dot(V, V));
}

// The ratio approximation of an angle from two magnitudes: 0 when Near is 0, 45 at equal values,
// towards 90 as Far vanishes against Near.
float RatioAngle(float Near, float Far) {
    if (Far <= Near) return Near == 0.0f ? 0.0f : 90.0f - 45.0f * Far / Near;
    return 45.0f * Near / Far;
}

// Rounding by a step: away from zero by half a step, then to whole steps toward zero.
LONG RoundByStep(float Value, LONG Step, float Half) {
    const double v = Value >= 0.0f ? double(Value) + Half : double(Value) - Half;
    LONG t = RoundedLevel(v);
    return t / Step * Step;
}

// A 16.16 value of x: add 0.5, truncate, one less when negative.
LONG Fixed16(double X) {
    return RoundedLevel(X * 65536.0);
}

}  // namespace

C3DCalculator::C3DCalculator(const CEngineParams *Params, C3DListener *HeadRelative)
    : m_Applied(Ds3dBufferDefaults),
      m_Requested(Ds3dBufferDefaults),
      m_ChangeBits(0),
      m_Direction{0.0f, 0.0f, 0.0f},
      m_Projected{0.0f, 0.0f, 0.0f},
      m_Distance(0.0),
      m_Azimuth(0.0f),
      m_Elevation(0.0f),
      m_DistanceAttenuation(0.0f),
      m_ConeAttenuation(0.0f),
      m_LinearGain(1.0f),
      m_ConeMeasure(0.0f),
      m_QuantizedAzimuth(0),
      m_QuantizedElevation(0),
      m_Gain(0xFFFF),
      m_Doppler(0x10000),
      m_FrontWeight(0x10000),
      m_RearWeight(0),
      m_Params(Params),
      m_HeadRelative(HeadRelative) {
    // The first calculation then sees a change to normal mode and recomputes everything.
    m_Applied.Mode = DS3D_MODE_HEAD_RELATIVE;
}

C3DCalculator::~C3DCalculator() {}

// Steps 1 to 3: the requested record into the applied one. FALSE when a disabled buffer stays
// disabled.
BOOLEAN C3DCalculator::TakeRequest(C3DListener **Listener) {
    Ds3dBufferRecord &a = m_Applied;
    const Ds3dBufferRecord &r = m_Requested;
    ULONG bits = 0;
    if (Differs(r.Position, a.Position)) {
        bits = CHANGES_POSITION;
        a.Position = r.Position;
    }
    if (r.Mode == a.Mode) {
        if (r.Mode == DS3D_MODE_DISABLED) {
            m_ChangeBits = bits;
            return FALSE;
        }
        if (r.Mode == DS3D_MODE_HEAD_RELATIVE) *Listener = m_HeadRelative;
    } else {
        if (r.Mode == DS3D_MODE_NORMAL) {
            bits |= CHANGES_FORCED;
        } else if (r.Mode == DS3D_MODE_HEAD_RELATIVE) {
            bits |= CHANGES_POSITION;
            *Listener = m_HeadRelative;
        } else if (r.Mode == DS3D_MODE_DISABLED) {
            a.Position = (*Listener)->Current().Position;
            a.Velocity = (*Listener)->Current().Velocity;
            bits |= CHANGES_POSITION;
        }
        a.Mode = r.Mode;
    }
    if (Differs(r.Velocity, a.Velocity)) bits |= CHANGES_MOTION, a.Velocity = r.Velocity;
    if (r.InsideConeAngle != a.InsideConeAngle) bits |= CHANGES_CONE, a.InsideConeAngle = r.InsideConeAngle;
    if (r.OutsideConeAngle != a.OutsideConeAngle) bits |= CHANGES_CONE, a.OutsideConeAngle = r.OutsideConeAngle;
    if (Differs(r.ConeOrientation, a.ConeOrientation)) bits |= CHANGES_CONE_AXIS, a.ConeOrientation = r.ConeOrientation;
    if (r.ConeOutsideVolume != a.ConeOutsideVolume) bits |= CHANGES_CONE, a.ConeOutsideVolume = r.ConeOutsideVolume;
    if (r.MinDistance != a.MinDistance) bits |= CHANGES_DISTANCE_LAW, a.MinDistance = r.MinDistance;
    if (r.MaxDistance != a.MaxDistance) bits |= CHANGES_DISTANCE_LAW, a.MaxDistance = r.MaxDistance;
    m_ChangeBits = bits;
    return TRUE;
}

void C3DCalculator::ComputeDirection(const C3DListener &L) {
    const Ds3dListenerRecord &l = L.Current();
    const Ds3dVector &d = m_Direction;
    const float f = Dot(d, l.Front);
    const float g = Dot(d, L.Right());
    const float u = Dot(d, l.Top);
    m_Projected = {g, 0.0f, f};
    if (m_Distance == 0.0) {
        m_Elevation = 0.0f;
        m_Azimuth = 0.0f;
        return;
    }
    const float h = sqrtf(f * f + g * g);
    m_Elevation = RatioAngle(fabsf(u), h);
    if (u < 0.0f) m_Elevation = -m_Elevation;
    float azimuth = RatioAngle(fabsf(g), fabsf(f));
    if (f < 0.0f) azimuth = 180.0f - azimuth;
    if (g < 0.0f) azimuth = -azimuth;
    if (azimuth == -180.0f) azimuth = 180.0f;
    m_Azimuth = azimuth;
}

BOOLEAN C3DCalculator::Calculate(C3DListener *Listener) {
    C3DListener *listener = Listener;
    if (!TakeRequest(&listener)) return FALSE;
    Ds3dBufferRecord &a = m_Applied;
    const C3DListener &L = *listener;
    const Ds3dListenerRecord &l = L.Current();
    ULONG bits = m_ChangeBits | L.ChangeBits();
    m_ChangeBits = bits;
    if (bits == 0) return FALSE;

    if (bits & CHANGE_RELATIVE_POSITION) {
        const double x = double(a.Position.X) - l.Position.X;
        const double y = double(a.Position.Y) - l.Position.Y;
        const double z = double(a.Position.Z) - l.Position.Z;
        const double length = sqrt(x * x + y * y + z * z);
        m_Distance = length;
        if (length > 0.0) {
            m_Direction = {float(x / length), float(y / length), float(z / length)};
        } else {
            m_Direction = {0.0f, 0.0f, 0.0f};
        }
    }
    if (bits & CHANGE_DIRECTION) ComputeDirection(L);
    if (bits & CHANGE_CONE_MEASURE) {
        // The cone axis as a unit vector: a longer one would skew the measure. A zero axis faces
        // forward, as the default does.
        Ds3dVector o = a.ConeOrientation;
        const float length = Length(o);
        if (length > 0.0f) {
            o = {o.X / length, o.Y / length, o.Z / length};
        } else {
            o = {0.0f, 0.0f, 1.0f};
        }
        const Ds3dVector &d = m_Direction;
        const float p = Length({o.X - d.X, o.Y - d.Y, o.Z - d.Z});
        const float q = Length({o.X + d.X, o.Y + d.Y, o.Z + d.Z});
        m_ConeMeasure = p <= q ? 4.0f * (90.0f - 45.0f * p / q) : 4.0f * 45.0f * q / p;
    }
    if (bits & CHANGE_CONE_ATTENUATION) {
        const float inside = float(a.InsideConeAngle);
        const float outside = float(a.OutsideConeAngle);
        if (m_ConeMeasure <= inside) {
            m_ConeAttenuation = 0.0f;
        } else if (m_ConeMeasure >= outside) {
            m_ConeAttenuation = float(a.ConeOutsideVolume);
        } else {
            m_ConeAttenuation = (m_ConeMeasure - inside) / (outside - inside) * float(a.ConeOutsideVolume);
        }
    }
    if (bits & CHANGE_DOPPLER) {
        const Ds3dVector rel = {a.Velocity.X - l.Velocity.X, a.Velocity.Y - l.Velocity.Y, a.Velocity.Z - l.Velocity.Z};
        const float v = Dot(rel, m_Direction);
        float factor = 1.0f - v * l.DopplerFactor * l.DistanceFactor / SPEED_OF_SOUND;
        if (factor > DOPPLER_FACTOR_MAX) factor = DOPPLER_FACTOR_MAX;
        LONG fixed = Fixed16(factor);
        if (!(fixed >= DOPPLER_FACTOR_MIN)) fixed = DOPPLER_FACTOR_MIN;
        m_Doppler = fixed;
    }
    if (!(bits & (CHANGE_DIRECTION | CHANGE_DISTANCE_ATTENUATION | CHANGE_GAIN | CHANGE_DOPPLER))) return FALSE;

    QuantizeDirection(m_Azimuth, m_Elevation, &m_QuantizedAzimuth, &m_QuantizedElevation);
    ComputeFrontRearWeights(m_Azimuth, m_Elevation, float(m_Distance * l.DistanceFactor), &m_FrontWeight,
                            &m_RearWeight);

    if (bits & CHANGE_DISTANCE_ATTENUATION) {
        if (!(a.MinDistance >= 0.01f)) a.MinDistance = 0.01f;
        const double minimum = a.MinDistance;
        const double maximum = a.MaxDistance;
        if (m_Distance <= minimum || !(maximum > minimum)) {
            m_DistanceAttenuation = 0.0f;
        } else {
            // A negative rolloff would take the logarithm of a negative number.
            double k = double(m_Params->RolloffScale) * double(l.RolloffFactor);
            if (!(k > 0.0)) k = 0.0;
            const double D = m_Distance < maximum ? m_Distance : maximum;
            m_DistanceAttenuation = float(-2000.0 * log10(k * (D / minimum - 1.0) + 1.0));
        }
    }
    if (bits & CHANGE_GAIN) {
        float linear = float(LinearOf(double(m_ConeAttenuation) + double(m_DistanceAttenuation)));
        if (!(linear >= 0.0f)) linear = 0.0f;
        m_LinearGain = linear;
        LONG gain = RoundedLevel(double(linear) * 65535.0);
        if (gain > 0xFFFF) gain = 0xFFFF;
        m_Gain = ULONG(gain < 0 ? 0 : gain);
    }
    return TRUE;
}

void C3DCalculator::QuantizeDirection(float Azimuth, float Elevation, LONG *QuantizedAzimuth,
                                      LONG *QuantizedElevation) {
    const LONG e = RoundByStep(Elevation, 6, 3.0f);
    *QuantizedElevation = e;
    if (e == -90 || e == 90) {
        *QuantizedAzimuth = 0;
        return;
    }
    const LONG magnitude = e < 0 ? -e : e;
    LONG a;
    if (magnitude > 60) {
        a = RoundByStep(Azimuth, 12, 6.0f);
    } else if (magnitude > 30) {
        a = RoundByStep(Azimuth, 6, 3.0f);
    } else {
        a = RoundByStep(Azimuth, 3, 1.5f);
    }
    if (a < -177) a += 360;
    *QuantizedAzimuth = a;
}

void C3DCalculator::ComputeFrontRearWeights(float Azimuth, float Elevation, float ScaledDistance, ULONG *Front,
                                            ULONG *Rear) {
    float w = ((1.0f - fabsf(Elevation) / 90.0f) * (fabsf(Azimuth) / 90.0f - 1.0f) + 1.0f) * 0.5f;
    w = ClampFloat(w, 0.25f, 0.75f);
    if (ScaledDistance < 0.5f) w = (w - 0.5f) * ScaledDistance * 2.0f + 0.5f;
    const LONG f = RoundedLevel((0.75 - double(w)) * 131072.0);
    *Front = ULONG(f);
    *Rear = ULONG(65536 - f);
}

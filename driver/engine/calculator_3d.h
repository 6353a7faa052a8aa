// The 3-D calculation of one sound buffer: from its DS3D record and its listener, the azimuth and
// elevation (exact and quantised), the gain of the distance law and the sound cone, the Doppler
// factor and the front/rear split that the buffer's voice needs. It compares the record as
// requested with the one last applied and recomputes only what a change touched. Angles come from
// ratio approximations, without trigonometry.
//
// PASSIVE_LEVEL under the miniport's mutex; no lock of its own.
#pragma once
#include <wdm.h>

#include "listener_3d.h"

class CEngineParams;

// Doppler factors below this (16.16) would stop or reverse playback.
constexpr LONG DOPPLER_FACTOR_MIN = 0x1000;
constexpr float DOPPLER_FACTOR_MAX = 10.0f;
constexpr float SPEED_OF_SOUND = 342.0f;  // m/s

class C3DCalculator {
public:
    // Params: the engine block whose RolloffFactor scales every distance law. HeadRelative: the
    // filter's default listener, which head-relative buffers are calculated against.
    C3DCalculator(const CEngineParams *Params, C3DListener *HeadRelative);
    virtual ~C3DCalculator();
    C3DCalculator(const C3DCalculator &) = delete;
    C3DCalculator &operator=(const C3DCalculator &) = delete;

    // TRUE when anything that reaches the voice changed (direction, distance attenuation, gain or
    // Doppler).
    virtual BOOLEAN Calculate(C3DListener *Listener);

    static void QuantizeDirection(float Azimuth, float Elevation, LONG *QuantizedAzimuth, LONG *QuantizedElevation);
    static void ComputeFrontRearWeights(float Azimuth, float Elevation, float ScaledDistance, ULONG *Front,
                                        ULONG *Rear);

    // Written by the buffer property handlers.
    Ds3dBufferRecord &Requested() { return m_Requested; }
    const Ds3dBufferRecord &Applied() const { return m_Applied; }
    ULONG ChangeBits() const { return m_ChangeBits; }
    const Ds3dVector &Direction() const { return m_Direction; }
    const Ds3dVector &ProjectedDirection() const { return m_Projected; }
    double Distance() const { return m_Distance; }
    float Azimuth() const { return m_Azimuth; }
    float Elevation() const { return m_Elevation; }
    float DistanceAttenuation() const { return m_DistanceAttenuation; }
    float ConeAttenuation() const { return m_ConeAttenuation; }
    float LinearGain() const { return m_LinearGain; }
    float ConeMeasure() const { return m_ConeMeasure; }
    LONG QuantizedAzimuth() const { return m_QuantizedAzimuth; }
    LONG QuantizedElevation() const { return m_QuantizedElevation; }
    ULONG Gain() const { return m_Gain; }
    // The buffer scales the gain by its reverb source's direct level.
    void SetGain(ULONG Gain) { m_Gain = Gain; }
    LONG DopplerFactor() const { return m_Doppler; }
    ULONG FrontWeight() const { return m_FrontWeight; }
    ULONG RearWeight() const { return m_RearWeight; }

private:
    BOOLEAN TakeRequest(C3DListener **Listener);
    void ComputeDirection(const C3DListener &L);

    Ds3dBufferRecord m_Applied;
    Ds3dBufferRecord m_Requested;
    ULONG m_ChangeBits;
    Ds3dVector m_Direction;  // unit vector from the listener to the source
    Ds3dVector m_Projected;  // (right component, 0, front component)
    double m_Distance;
    float m_Azimuth;
    float m_Elevation;
    float m_DistanceAttenuation;
    float m_ConeAttenuation;
    float m_LinearGain;
    float m_ConeMeasure;
    LONG m_QuantizedAzimuth;
    LONG m_QuantizedElevation;
    ULONG m_Gain;
    LONG m_Doppler;  // 16.16
    ULONG m_FrontWeight;
    ULONG m_RearWeight;
    const CEngineParams *m_Params;
    C3DListener *m_HeadRelative;
};

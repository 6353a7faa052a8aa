// Post-processing of the front pair on two loudspeakers: a tone-shaping filter set with a bass
// addition and a fixed make-up gain, then a compressor and a look-ahead peak limiter. Set value 0
// leaves the samples as they are (limited to the 16-bit range).
#pragma once
#include <wdm.h>

class CStereoPostFilter {
public:
    static constexpr ULONG kMaxFrames = 1024;
    static constexpr ULONG kDelayLength = 64;  // power of two, above the hold length

    // PASSIVE_LEVEL. Null without memory.
    static CStereoPostFilter *Create();
    // PASSIVE_LEVEL. Frees the object (the output stream goes).
    void Destroy();

    CStereoPostFilter(const CStereoPostFilter &) = delete;
    CStereoPostFilter &operator=(const CStereoPostFilter &) = delete;

    // DISPATCH_LEVEL. Planes at 16-bit scale, in place. Index picks the filter set (0 or 1); 2 or
    // more returns at once. Returns 0.
    ULONG Process(ULONG Rate, PFLOAT Left, PFLOAT Right, ULONG Frames, LONG Set, ULONG Index);

    // The compressor's gain-reduction state (dB) and the limiter's ceiling (full scale 1).
    double GainReductionDb() const { return m_Reduction; }
    double Ceiling() const { return m_Ceiling; }

private:
    // Direct-form second-order section over doubles, one state per channel.
    struct Biquad {
        double B[3];
        double A[2];
        double X[2][2];
        double Y[2][2];
        void Clear();
        double Run(ULONG Channel, double X0);
    };

    CStereoPostFilter();
    ~CStereoPostFilter() = default;

    void Reinitialise(ULONG Rate);
    void SetUpBass(ULONG Rate, double Cutoff, double GainDb);
    void RunChunk(PFLOAT Left, PFLOAT Right, ULONG Frames, LONG Set, ULONG Index);
    void Compress(ULONG Frames);

    ULONG m_Rate;
    // Tone-shaping set filters, index 0 and 1.
    Biquad m_SetFilters[2];
    BOOLEAN m_HasSetFilter[2];
    // Bass unit.
    Biquad m_BassSections[2];
    double m_Cutoff;
    double m_Resonance;
    double m_BassGain;
    double m_Corrections;
    ULONG m_BassDelay;
    BOOLEAN m_DelayCompensated;
    float m_DryDelay[2][1024];
    ULONG m_DryIndex;
    // Compressor.
    double m_Power;
    double m_Reduction;
    double m_Smoothing;
    double m_ThresholdDb;
    double m_Ratio;
    double m_Attack;
    double m_Release;
    // Limiter.
    double m_Ceiling;
    ULONG m_Hold;
    double m_HeldPeak;
    ULONG m_HoldCounter;
    double m_Envelope;
    double m_EnvelopeAttack;
    double m_EnvelopeRelease;
    double m_Delay[2][kDelayLength];
    ULONG m_DelayIndex;
    float m_Work[2][kMaxFrames];
};

// PASSIVE_LEVEL. What fills the output stream's two-speaker post-filter slot: this driver leaves
// the slot empty and answers null.
CStereoPostFilter *CreateStereoPostFilterStage();

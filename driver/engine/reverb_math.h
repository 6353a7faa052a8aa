// Level arithmetic shared by the 3-D and reverb classes. Every float that becomes an integer goes
// through here, so NaN and infinities cannot reach a conversion.
#pragma once
#include <wdm.h>

#include <math.h>

// Adds 0.5, truncates toward zero and subtracts 1 from a negative result.
inline LONG RoundedLevel(double Value) {
    if (!(Value > -1.0e9)) Value = -1.0e9;  // NaN and -inf too
    if (Value > 1.0e9) Value = 1.0e9;
    LONG t = LONG(Value + 0.5);
    if (t < 0) t -= 1;
    return t;
}

// A linear value in millibels, rounded.
inline LONG MillibelsOf(double Linear) {
    return RoundedLevel(2000.0 * log10(Linear));
}

inline double LinearOf(double Millibels) {
    return pow(10.0, Millibels / 2000.0);
}

// NaN clamps to the low end.
inline float ClampFloat(float Value, float Low, float High) {
    if (!(Value >= Low)) return Low;
    return Value > High ? High : Value;
}

inline LONG ClampLevel(LONG Value, LONG Low, LONG High) {
    return Value < Low ? Low : Value > High ? High : Value;
}

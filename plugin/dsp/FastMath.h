#pragma once

// Saturation of the drives: tanh as a rational function, without the library's exp.

#include <cmath>

namespace kv
{
// tanh(x) by an odd rational minimax approximation of degree 13/6 on |x| <= 7.905, where tanh
// reaches 1 in float precision. Largest error against the exact function about 4e-7 (the
// voice test checks 1e-6 over the whole range); odd and bounded by 1 like tanh.
inline float fastTanh (float x) noexcept
{
    constexpr float limit = 7.90531110763549805f;
    if (! (std::abs (x) < limit))  // beyond it (and for NaN) exactly +-1, whatever the compiler's rounding
        return x < 0.0f ? -1.0f : 1.0f;
    const float x2 = x * x;

    constexpr float a1 = 4.89352455891786e-03f, a3 = 6.37261928875436e-04f, a5 = 1.48572235717979e-05f,
                    a7 = 5.12229709037114e-08f, a9 = -8.60467152213735e-11f, a11 = 2.00018790482477e-13f,
                    a13 = -2.76076847742355e-16f;
    constexpr float b0 = 4.89352518554385e-03f, b2 = 2.26843463243900e-03f, b4 = 1.18534705686654e-04f,
                    b6 = 1.19825839466702e-06f;

    // Both polynomials in x^2 by Estrin's scheme: pairs of terms side by side instead of one long
    // chain of multiply-adds, since the drives sit on the voice's critical path.
    const float x4 = x2 * x2, x8 = x4 * x4;
    const float p = x * (((a1 + a3 * x2) + (a5 + a7 * x2) * x4) + ((a9 + a11 * x2) + a13 * x4) * x8);
    const float q = (b0 + b2 * x2) + (b4 + b6 * x2) * x4;
    return p / q;
}
} // namespace kv

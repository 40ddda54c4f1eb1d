#pragma once

// The triangle's harmonics, written once for the oscillator section and its tests: the gains of
// its odd harmonics, and the whole sum of them over one cycle as a table of cubic segments.

namespace kv
{
inline constexpr int kMaxTriangleHarmonic = 31;
inline constexpr int kNumTriangleTerms = (kMaxTriangleHarmonic + 1) / 2;

// Gains of the odd harmonics 1, 3, ... 31 of the triangle: the ideal series +-1/k^2 up to the
// 9th, softened by 0.72 from the 11th up, all scaled by 8 / pi^2.
struct TriangleGains
{
    float gain[kNumTriangleTerms] {};

    constexpr TriangleGains()
    {
        for (int i = 0; i < kNumTriangleTerms; ++i)
        {
            const int k = 2 * i + 1;
            const double sign = (i % 2 == 0) ? 1.0 : -1.0;
            gain[i] = (float) (0.8105694 * sign * (k >= 11 ? 0.72 : 1.0) / (double) (k * k));
        }
    }
};
inline constexpr TriangleGains kTriangleGains;

// The triangle with all sixteen harmonics, sum of gain_i sin(2 pi (2i + 1) phase), over one cycle
// in 1024 segments. Segment j covers phases j/1024 .. (j+1)/1024 as c0 + c1 t + c2 t^2 + c3 t^3
// in t = 1024 phase - j, the cubic through the sum's values and slopes at both ends; segment 1024
// repeats segment 0, for a phase of exactly 1. The cubics stay within about 1e-8 of the sum;
// evaluated in floats, within one float step of it (6e-8), as close as a float sum of the sixteen
// sines gets (the oscillator test checks it at every phase).
//
// Worked out by the compiler in double precision, with its own sine series, so that every build
// and processor reads the same table; once, in TriangleTable.cpp, where it is a constant.
struct TriangleSegments
{
    static constexpr int kSegments = 1024;
    alignas (16) float coefficients[(kSegments + 1) * 4] {};

    static constexpr double kPi = 3.14159265358979323846;

    // sin(x) and cos(x) for |x| <= pi by their series, to about 1e-16.
    static constexpr double sine (double x)
    {
        double term = x, sum = x;
        for (int n = 1; n < 30; ++n)
        {
            term *= -x * x / (double) ((2 * n) * (2 * n + 1));
            sum += term;
        }
        return sum;
    }
    static constexpr double cosine (double x)
    {
        double term = 1.0, sum = 1.0;
        for (int n = 1; n < 30; ++n)
        {
            term *= -x * x / (double) ((2 * n - 1) * (2 * n));
            sum += term;
        }
        return sum;
    }

    constexpr TriangleSegments()
    {
        constexpr int n = kSegments;
        // sin and cos of 2 pi m / n; harmonic k at point j is entry (k j) mod n.
        double sines[n] {}, cosines[n] {};
        for (int m = 0; m < n; ++m)
        {
            const double angle = 2.0 * kPi * (double) (2 * m <= n ? m : m - n) / (double) n;
            sines[m] = sine (angle);
            cosines[m] = cosine (angle);
        }
        // The sum and its slope per segment at each point.
        double value[n] {}, slope[n] {};
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < kNumTriangleTerms; ++i)
            {
                const int k = 2 * i + 1;
                const int m = (k * j) % n;
                value[j] += (double) kTriangleGains.gain[i] * sines[m];
                slope[j] += (double) kTriangleGains.gain[i] * 2.0 * kPi * (double) k / (double) n * cosines[m];
            }
        for (int j = 0; j <= n; ++j)
        {
            const int a = j % n, b = (j + 1) % n;
            const double f0 = value[a], f1 = value[b], d0 = slope[a], d1 = slope[b];
            coefficients[4 * j + 0] = (float) f0;
            coefficients[4 * j + 1] = (float) d0;
            coefficients[4 * j + 2] = (float) (3.0 * (f1 - f0) - 2.0 * d0 - d1);
            coefficients[4 * j + 3] = (float) (2.0 * (f0 - f1) + d0 + d1);
        }
    }
};
extern const TriangleSegments kTriangleSegments;
} // namespace kv

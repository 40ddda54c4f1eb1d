#pragma once

// Measures of rendered sound shared by the sound tests: level and peak, octave-band energies, spectral
// centroid, and the "burst" that tells a click: the largest RMS over 2 ms of the output after
// a steep high-pass at 8 kHz, where a smooth change leaves next to nothing. Also the measures of
// a single hit: its decay, its pitch where it has one, and its loudness (EBU R128 momentary,
// through libebur128).

#include <juce_dsp/juce_dsp.h>
#include <ebur128.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace test
{
inline double toDb (double x) { return 20.0 * std::log10 (std::max (x, 1.0e-12)); }

inline double rmsOf (const std::vector<float>& x, size_t from = 0, size_t to = (size_t) -1)
{
    to = std::min (to, x.size());
    if (to <= from)
        return 0.0;
    double sum = 0.0;
    for (size_t i = from; i < to; ++i)
        sum += (double) x[i] * x[i];
    return std::sqrt (sum / (double) (to - from));
}

inline float peakOf (const std::vector<float>& x, size_t from = 0, size_t to = (size_t) -1)
{
    float m = 0.0f;
    for (size_t i = from; i < std::min (to, x.size()); ++i)
        m = std::max (m, std::abs (x[i]));
    return m;
}

// Fourth-order Butterworth high-pass or low-pass (two biquads, bilinear transform).
inline std::vector<float> butterworth (const std::vector<float>& x, double cutoff, double rate, bool highPassed)
{
    std::vector<double> y (x.begin(), x.end());
    const double k = std::tan (juce::MathConstants<double>::pi * cutoff / rate);
    for (const double q : { 0.54119610, 1.30656296 })
    {
        const double norm = 1.0 / (1.0 + k / q + k * k);
        const double b0 = highPassed ? norm : k * k * norm, b1 = highPassed ? -2.0 * norm : 2.0 * b0, b2 = b0;
        const double a1 = 2.0 * (k * k - 1.0) * norm, a2 = (1.0 - k / q + k * k) * norm;
        double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
        for (auto& s : y)
        {
            const double in = s;
            const double out = b0 * in + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
            x2 = x1; x1 = in; y2 = y1; y1 = out;
            s = out;
        }
    }
    return { y.begin(), y.end() };
}

inline std::vector<float> highPass (const std::vector<float>& x, double cutoff, double rate)
{
    return butterworth (x, cutoff, rate, true);
}

inline std::vector<float> lowPass (const std::vector<float>& x, double cutoff, double rate)
{
    return butterworth (x, cutoff, rate, false);
}

// Largest RMS over 2 ms windows (hop 0.25 ms) of the signal high-passed at 8 kHz, between
// `from` and `to`, in dBFS.
inline double burstDb (const std::vector<float>& x, double rate, size_t from = 0, size_t to = (size_t) -1)
{
    const auto h = highPass (x, 8000.0, rate);
    to = std::min (to, h.size());
    const auto window = (size_t) std::lround (0.002 * rate);
    const auto hop = std::max<size_t> (1, window / 8);
    double worst = 0.0;
    for (size_t start = from; start + window <= to; start += hop)
        worst = std::max (worst, rmsOf (h, start, start + window));
    return toDb (worst);
}

// Power spectrum (Welch, Hann windows of 8192 with half overlap), scaled so that the bins add
// up to the mean square of the signal.
struct Spectrum
{
    double binHz = 0.0;
    std::vector<double> power;
};

inline Spectrum powerSpectrum (const std::vector<float>& x, double rate)
{
    constexpr int order = 13, size = 1 << order;
    juce::dsp::FFT fft (order);
    std::vector<float> frame (2 * size);
    Spectrum result;
    result.binHz = rate / size;
    result.power.assign (size / 2 + 1, 0.0);

    double windowSquares = 0.0;
    std::vector<float> window (size);
    for (int i = 0; i < size; ++i)
    {
        window[(size_t) i] = (float) (0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * i / size));
        windowSquares += (double) window[(size_t) i] * window[(size_t) i];
    }

    int frames = 0;
    for (size_t start = 0; start + size <= x.size(); start += size / 2, ++frames)
    {
        std::fill (frame.begin(), frame.end(), 0.0f);
        for (int i = 0; i < size; ++i)
            frame[(size_t) i] = x[start + (size_t) i] * window[(size_t) i];
        fft.performFrequencyOnlyForwardTransform (frame.data(), true);
        for (int b = 0; b <= size / 2; ++b)
        {
            const double m = frame[(size_t) b];
            result.power[(size_t) b] += (b == 0 || b == size / 2 ? 1.0 : 2.0) * m * m;
        }
    }
    for (auto& p : result.power)
        p /= std::max (1, frames) * windowSquares * size;
    return result;
}

// The whole signal in one transform, zero-padded to a power of two: the squared magnitudes,
// unscaled (for comparing renders of the same length with each other).
inline Spectrum wholeSpectrum (const std::vector<float>& x, double rate)
{
    int order = 1;
    while ((1 << order) < (int) x.size())
        ++order;
    const int size = 1 << order;
    juce::dsp::FFT fft (order);
    std::vector<float> data ((size_t) (2 * size), 0.0f);
    std::copy (x.begin(), x.end(), data.begin());
    fft.performFrequencyOnlyForwardTransform (data.data(), true);

    Spectrum result;
    result.binHz = rate / size;
    result.power.resize ((size_t) size / 2);
    for (size_t b = 0; b < result.power.size(); ++b)
        result.power[b] = (double) data[b] * (double) data[b];
    return result;
}

// Energies in dB of octave bands from `lowestEdge` up, each twice as wide as the one below, the
// last one ending at `top`.
inline std::vector<double> octaveBandEnergiesDb (const Spectrum& s, double lowestEdge, double top)
{
    std::vector<double> bands;
    for (double low = lowestEdge; low < top; low *= 2.0)
    {
        const double high = std::min (top, 2.0 * low);
        double sum = 0.0;
        for (size_t b = 0; b < s.power.size(); ++b)
        {
            const double f = (double) b * s.binHz;
            if (f >= low && f < high)
                sum += s.power[b];
        }
        bands.push_back (10.0 * std::log10 (std::max (sum, 1.0e-24)));
    }
    return bands;
}

// Ten octave bands centred on 31.25 Hz ... 16 kHz, the top one ending at 20 kHz; energies in dB.
inline constexpr int kOctaveBands = 10;

inline std::array<double, kOctaveBands> octaveBandsDb (const Spectrum& s)
{
    const auto energies = octaveBandEnergiesDb (s, 31.25 / std::sqrt (2.0), 20000.0);
    std::array<double, kOctaveBands> bands {};
    std::copy_n (energies.begin(), kOctaveBands, bands.begin());
    return bands;
}

// Spectral centroid of the audible range (up to 20 kHz), in Hz.
inline double centroidHz (const Spectrum& s)
{
    double weighted = 0.0, total = 0.0;
    for (size_t b = 1; b < s.power.size(); ++b)
    {
        const double f = (double) b * s.binHz;
        if (f > 20000.0)
            break;
        weighted += f * s.power[b];
        total += s.power[b];
    }
    return total > 0.0 ? weighted / total : 0.0;
}

// Seconds until the signal's peak over 5 ms windows stays `belowDb` under the whole peak.
inline double decaySeconds (const std::vector<float>& x, double rate, double belowDb = 40.0)
{
    const double threshold = peakOf (x) * std::pow (10.0, -belowDb / 20.0);
    const auto hop = std::max<size_t> (1, (size_t) (0.005 * rate));
    size_t last = 0;
    for (size_t start = 0; start < x.size(); start += hop)
    {
        const auto end = std::min (x.size(), start + hop);
        if (peakOf ({ x.begin() + (std::ptrdiff_t) start, x.begin() + (std::ptrdiff_t) end }) >= threshold)
            last = end;
    }
    return (double) last / rate;
}

// The pitch of `length` samples from `start`, by normalised autocorrelation, for periods from
// 0.5 ms up to the window's length: the shortest period that correlates nearly as well as the
// best one (not its multiples), refined between lags. 0 where no period correlates by at least
// `clarity` (noise, a mixture of partials, silence).
inline double pitchHz (const std::vector<float>& x, size_t start, size_t length, double rate, double clarity = 0.8)
{
    if (start + 2 * length > x.size())
        return 0.0;
    const auto minLag = (size_t) std::ceil (rate / 2000.0);
    std::vector<double> r (length + 1, 0.0);
    double best = 0.0;
    for (size_t lag = minLag; lag <= length; ++lag)
    {
        double xy = 0.0, xx = 0.0, yy = 0.0;
        for (size_t i = start; i < start + length; ++i)
        {
            xy += (double) x[i] * x[i + lag];
            xx += (double) x[i] * x[i];
            yy += (double) x[i + lag] * x[i + lag];
        }
        r[lag] = xx > 0.0 && yy > 0.0 ? xy / std::sqrt (xx * yy) : 0.0;
        best = std::max (best, r[lag]);
    }
    if (best < clarity)
        return 0.0;

    for (size_t lag = minLag + 1; lag < length; ++lag)
        if (r[lag] >= 0.9 * best && r[lag] >= r[lag - 1] && r[lag] >= r[lag + 1])
        {
            const double a = r[lag - 1], b = r[lag], c = r[lag + 1];
            const double denominator = a - 2.0 * b + c;
            const double shift = denominator != 0.0 ? juce::jlimit (-0.5, 0.5, 0.5 * (a - c) / denominator) : 0.0;
            return rate / ((double) lag + shift);
        }
    return 0.0;
}

// The largest momentary loudness (400 ms windows, every 100 ms) of a stereo or mono buffer, in
// LUFS; the windows run on into silence past the end, so a short hit is measured whole.
inline double maxMomentaryLoudness (const juce::AudioBuffer<float>& audio, double rate)
{
    const auto channels = (unsigned) std::min (2, audio.getNumChannels());
    auto* state = ebur128_init (channels, (unsigned long) rate, EBUR128_MODE_M);
    if (state == nullptr)
        return -HUGE_VAL;

    const int hop = (int) (rate / 10.0);
    const int total = audio.getNumSamples() + (int) (rate / 2.0);
    std::vector<float> frames ((size_t) hop * channels);
    double loudest = -HUGE_VAL;
    for (int start = 0; start < total; start += hop)
    {
        const int n = std::min (hop, total - start);
        for (int i = 0; i < n; ++i)
            for (unsigned ch = 0; ch < channels; ++ch)
                frames[(size_t) i * channels + ch] = start + i < audio.getNumSamples() ? audio.getSample ((int) ch, start + i) : 0.0f;
        ebur128_add_frames_float (state, frames.data(), (size_t) n);
        double momentary = 0.0;
        if (ebur128_loudness_momentary (state, &momentary) == EBUR128_SUCCESS)
            loudest = std::max (loudest, momentary);
    }
    ebur128_destroy (&state);
    return loudest;
}
} // namespace test

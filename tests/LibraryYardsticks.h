#pragma once

// The yardsticks of the factory library: what a drummer hears in one hit of a sound (note 60,
// full velocity), measured from the rendered sound and held to figures a drummer would agree
// with, by category:
//
//   Clap   3-4 bursts of noise (peaks of the 1 ms RMS envelope with real dips between them)
//          8-14 ms apart, the band centred at 0.8-1.4 kHz, a final decay after the last burst
//          and a tail of about 100 ms (more for a roomy clap).
//   Snare  the noise (above 1.5 kHz) about as strong as the body (below) in the first 50 ms and
//          lasting about as long; two body partials near 150-250 and 280-400 Hz (a piccolo: a
//          pair a fifth to an octave apart higher up). Brushes are noise; rims are judged as rims.
//   Tom    -20 dB within 100-250 ms (a tom tagged "long" may ring to 700 ms), a pitch bend of a
//          few semitones at most between the stroke and 85 ms.
//   Clave  about 2.5 kHz, -20 dB by 15-45 ms.     Rim (tag "rim")  -20 dB by 40 ms, bright.
//
// Also the promises of names and tags (a sound tagged "wide" differs left from right, "gated"
// holds and then cuts, ...), and the distance between two sounds over time and frequency
// (third-octave bands in 20 ms frames, the mean difference in dB where either sounds), which
// keeps near-copies out of the library.
//
// Used by LibraryYardsticksTest and by tools/presets' pulskar_yardsticks, which writes the
// figures per sound into docs/sound-library.md.

#include "SoundMeasures.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cmath>
#include <functional>
#include <map>
#include <numeric>
#include <string>
#include <vector>

namespace test::yardsticks
{
// ----- measures ---------------------------------------------------------------------------------

// RMS envelope in dB: windows of `window` seconds every `hop` seconds, frame i covering
// [i * hop, i * hop + window).
struct Envelope
{
    double hop = 0.001;
    std::vector<double> db;

    double timeOf (size_t frame) const { return (double) frame * hop; }
    double peak() const { return db.empty() ? -240.0 : *std::max_element (db.begin(), db.end()); }
    size_t peakFrame() const { return (size_t) (std::max_element (db.begin(), db.end()) - db.begin()); }

    // Seconds until the envelope stays `below` dB under its peak (the end of the last frame above).
    double fallSeconds (double below) const
    {
        const double threshold = peak() - below;
        for (size_t i = db.size(); i-- > 0;)
            if (db[i] >= threshold)
                return timeOf (i + 1);
        return 0.0;
    }

    // Seconds from `frame` until the envelope first lies `below` dB under that frame's level.
    double fallFrom (size_t frame, double below) const
    {
        for (size_t i = frame; i < db.size(); ++i)
            if (db[i] <= db[frame] - below)
                return timeOf (i - frame);
        return timeOf (db.size() - frame);
    }
};

inline Envelope envelopeDb (const std::vector<float>& x, double rate, double window, double hop)
{
    Envelope e;
    e.hop = hop;
    const auto w = std::max<size_t> (1, (size_t) std::lround (window * rate));
    const auto h = std::max<size_t> (1, (size_t) std::lround (hop * rate));
    std::vector<double> sums (x.size() + 1, 0.0);
    for (size_t i = 0; i < x.size(); ++i)
        sums[i + 1] = sums[i] + (double) x[i] * x[i];
    for (size_t start = 0; start < x.size(); start += h)
    {
        const auto end = std::min (x.size(), start + w);
        e.db.push_back (10.0 * std::log10 (std::max ((sums[end] - sums[start]) / (double) w, 1.0e-24)));
    }
    return e;
}

// Squared magnitudes of a Hann-windowed stretch of the signal, zero-padded to 2^order.
inline Spectrum stretchSpectrum (const std::vector<float>& x, size_t start, size_t length, double rate, int order = 15)
{
    const int size = 1 << order;
    length = std::min ({ length, (size_t) size, x.size() > start ? x.size() - start : (size_t) 0 });
    juce::dsp::FFT fft (order);
    std::vector<float> data ((size_t) (2 * size), 0.0f);
    for (size_t i = 0; i < length; ++i)
    {
        const double w = 0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * ((double) i + 0.5) / (double) length);
        data[i] = (float) (x[start + i] * w);
    }
    fft.performFrequencyOnlyForwardTransform (data.data(), true);
    Spectrum s;
    s.binHz = rate / size;
    s.power.resize ((size_t) size / 2);
    for (size_t b = 0; b < s.power.size(); ++b)
        s.power[b] = (double) data[b] * data[b];
    return s;
}

inline double energyBetween (const Spectrum& s, double low, double high)
{
    double sum = 0.0;
    for (size_t b = 1; b < s.power.size(); ++b)
    {
        const double f = (double) b * s.binHz;
        if (f >= low && f < high)
            sum += s.power[b];
    }
    return sum;
}

// The strongest frequency between `low` and `high`, refined between bins; 0 for silence.
inline double strongestHz (const Spectrum& s, double low, double high)
{
    size_t best = 0;
    for (size_t b = 1; b + 1 < s.power.size(); ++b)
    {
        const double f = (double) b * s.binHz;
        if (f >= low && f < high && (best == 0 || s.power[b] > s.power[best]))
            best = b;
    }
    if (best == 0 || s.power[best] <= 0.0)
        return 0.0;
    const double a = std::log (s.power[best - 1] + 1e-30), b = std::log (s.power[best] + 1e-30),
                 c = std::log (s.power[best + 1] + 1e-30);
    const double d = a - 2.0 * b + c;
    return ((double) best + (d != 0.0 ? juce::jlimit (-0.5, 0.5, 0.5 * (a - c) / d) : 0.0)) * s.binHz;
}

// The two strongest peaks between `low` and `high` at least `apart` Hz from each other, lower
// first (0 where there is none), in a spectrum smoothed over `smooth` Hz.
inline std::pair<double, double> twoPeaksHz (const Spectrum& s, double low, double high, double apart, double smooth = 20.0)
{
    const auto half = std::max<size_t> (1, (size_t) (0.5 * smooth / s.binHz));
    std::vector<double> smoothed (s.power.size(), 0.0);
    for (size_t b = half; b + half < s.power.size(); ++b)
        for (size_t k = b - half; k <= b + half; ++k)
            smoothed[b] += s.power[k];

    std::vector<std::pair<double, double>> peaks; // (power, Hz)
    for (size_t b = half + 1; b + half + 1 < smoothed.size(); ++b)
    {
        const double f = (double) b * s.binHz;
        if (f >= low && f < high && smoothed[b] > smoothed[b - 1] && smoothed[b] >= smoothed[b + 1])
            peaks.emplace_back (smoothed[b], f);
    }
    std::sort (peaks.rbegin(), peaks.rend());
    if (peaks.empty())
        return { 0.0, 0.0 };
    const double first = peaks.front().second;
    double second = 0.0;
    for (const auto& p : peaks)
        if (std::abs (p.second - first) >= apart && p.first >= peaks.front().first * 0.0631) // within 12 dB
        {
            second = p.second;
            break;
        }
    if (second == 0.0)
        return { first, 0.0 };
    return { std::min (first, second), std::max (first, second) };
}

// Bursts of a clap in its first 80 ms: peaks of the 3 ms RMS envelope (every 0.25 ms) within 15 dB
// of the loudest, each parted from the one before by a dip at least 12 dB under the lower of the
// two and by at least 5 ms. The flicker of band-passed noise makes dips too, but brief ones: over
// 3 ms they stay shallow, where the gap between two bursts (the burst gone in about a quarter of
// the spacing) stays deep.
struct Bursts
{
    std::vector<double> times; // seconds
    std::vector<size_t> frames;
    Envelope envelope;

    int count() const { return (int) times.size(); }
    double spacingMs() const
    {
        if (times.size() < 2)
            return 0.0;
        std::vector<double> gaps;
        for (size_t i = 1; i < times.size(); ++i)
            gaps.push_back (1000.0 * (times[i] - times[i - 1]));
        std::sort (gaps.begin(), gaps.end());
        return gaps[(gaps.size() - 1) / 2];
    }
};

inline Bursts findBursts (const std::vector<float>& x, double rate)
{
    Bursts b;
    b.envelope = envelopeDb (x, rate, 0.003, 0.00025);
    const auto& e = b.envelope.db;
    const double top = b.envelope.peak();
    const auto reach = (size_t) 12; // 3 ms either side
    for (size_t i = 0; i < std::min (e.size(), (size_t) 320); ++i)
    {
        if (e[i] < top - 15.0)
            continue;
        const auto from = i >= reach ? i - reach : 0, to = std::min (e.size(), i + reach + 1);
        if (*std::max_element (e.begin() + (std::ptrdiff_t) from, e.begin() + (std::ptrdiff_t) to) > e[i])
            continue;
        if (! b.frames.empty())
        {
            const auto last = b.frames.back();
            if (i == last)
                continue;
            const double dip = *std::min_element (e.begin() + (std::ptrdiff_t) last, e.begin() + (std::ptrdiff_t) i + 1);
            const bool apart = b.envelope.timeOf (i - last) >= 0.005;
            if (! apart || std::min (e[last], e[i]) - dip < 12.0)
            {
                if (! apart && e[i] > e[last])
                    b.frames.back() = i; // the same burst, its peak found later
                continue;
            }
        }
        b.frames.push_back (i);
    }
    for (auto f : b.frames)
        b.times.push_back (b.envelope.timeOf (f));
    return b;
}

// Third-octave bands (one band below 63 Hz) in 20 ms frames (40 ms Hann windows) over the first
// second: dB of each band's energy.
struct TimeFrequency
{
    static constexpr int frames = 50;
    std::vector<std::vector<double>> db; // [frame][band]
};

inline TimeFrequency timeFrequency (const std::vector<float>& x, double rate)
{
    std::vector<double> edges { 20.0 };
    for (double f = 63.0; f < 16000.0; f *= std::pow (2.0, 1.0 / 3.0))
        edges.push_back (f);
    edges.push_back (20000.0);

    TimeFrequency t;
    const auto hop = (size_t) std::lround (0.02 * rate), window = 2 * hop;
    for (int frame = 0; frame < TimeFrequency::frames; ++frame)
    {
        const auto start = (size_t) frame * hop;
        const auto s = start < x.size() ? stretchSpectrum (x, start, window, rate, 11) : Spectrum { rate / 2048, std::vector<double> (1024, 0.0) };
        std::vector<double> bands;
        for (size_t k = 0; k + 1 < edges.size(); ++k)
            bands.push_back (10.0 * std::log10 (std::max (energyBetween (s, edges[k], edges[k + 1]), 1.0e-20)));
        t.db.push_back (std::move (bands));
    }
    return t;
}

// The mean difference in dB over the cells where either sound lies within 50 dB of the louder
// one's loudest cell; quieter cells count at that floor.
inline double distanceDb (const TimeFrequency& a, const TimeFrequency& b)
{
    double top = -400.0;
    for (const auto* m : { &a, &b })
        for (const auto& frame : m->db)
            top = std::max (top, *std::max_element (frame.begin(), frame.end()));
    const double floor = top - 50.0;
    double sum = 0.0;
    int cells = 0;
    for (size_t f = 0; f < a.db.size() && f < b.db.size(); ++f)
        for (size_t k = 0; k < a.db[f].size(); ++k)
        {
            const double x = std::max (a.db[f][k], floor), y = std::max (b.db[f][k], floor);
            if (x > floor || y > floor)
            {
                sum += std::abs (x - y);
                ++cells;
            }
        }
    return cells > 0 ? sum / cells : 0.0;
}

// ----- the figures of one sound ------------------------------------------------------------------

struct Figures
{
    std::string name, category, tags;
    bool original = false; // one of the thirteen first sounds: measured, never re-made
    double fall20 = 0.0, fall40 = 0.0; // seconds until the 5 ms RMS stays 20 / 40 dB under its peak
    double centroid = 0.0;             // Hz, first 100 ms
    double mainHz = 0.0;               // strongest frequency of the first 30 ms, 100 Hz - 12 kHz
    double sideDb = -240.0;            // left minus right against left plus right, whole sound
    // clap
    int bursts = 0;
    double spacingMs = 0.0, bandHz = 0.0, finalDecayMs = 0.0, tailMs = 0.0;
    // snare
    double noiseToBodyDb = 0.0, noiseLength = 0.0, bodyLength = 0.0, partialLow = 0.0, partialHigh = 0.0;
    // tom and pitch
    double earlyHz = 0.0, lateHz = 0.0, bendSemitones = 0.0;
    // promises
    double holdSeconds = 0.0, cutSeconds = 0.0; // a gate: within 6 dB of the peak this long, then 20 dB down in this
    int pauses = 0;                             // dips 20 dB under the peak between sounding stretches
    double riseDropDb = 0.0;                    // how far the level falls while the pitch rises
    TimeFrequency map;

    bool hasTag (const std::string& tag) const
    {
        return juce::StringArray::fromTokens (juce::String (tags), " ", "").contains (juce::String (tag));
    }
};

inline bool isRim (const Figures& f) { return f.hasTag ("rim") && (f.category == "Snare" || f.category == "Percussion"); }
inline bool isClave (const Figures& f) { return f.category == "Percussion" && juce::String (f.name).containsIgnoreCase ("clave"); }

inline Figures measure (const juce::AudioBuffer<float>& audio, double rate)
{
    Figures f;
    const int n = audio.getNumSamples();
    const int right = audio.getNumChannels() - 1;
    std::vector<float> mono ((size_t) n), side ((size_t) n);
    for (int i = 0; i < n; ++i)
    {
        mono[(size_t) i] = 0.5f * (audio.getSample (0, i) + audio.getSample (right, i));
        side[(size_t) i] = 0.5f * (audio.getSample (0, i) - audio.getSample (right, i));
    }
    f.sideDb = toDb (rmsOf (side)) - toDb (rmsOf (mono));

    const auto env = envelopeDb (mono, rate, 0.005, 0.001);
    f.fall20 = env.fallSeconds (20.0);
    f.fall40 = env.fallSeconds (40.0);

    f.centroid = centroidHz (stretchSpectrum (mono, 0, (size_t) (0.1 * rate), rate));
    f.mainHz = strongestHz (stretchSpectrum (mono, 0, (size_t) (0.03 * rate), rate), 100.0, 12000.0);

    // Clap: bursts, their band, the decay after the last one.
    const auto bursts = findBursts (mono, rate);
    f.bursts = bursts.count();
    f.spacingMs = bursts.spacingMs();
    {
        std::vector<double> third;
        const auto s = stretchSpectrum (mono, 0, (size_t) (0.15 * rate), rate);
        double best = -1.0;
        for (double centre = 125.0; centre < 16000.0; centre *= std::pow (2.0, 1.0 / 3.0))
        {
            const double e = energyBetween (s, centre / std::pow (2.0, 1.0 / 6.0), centre * std::pow (2.0, 1.0 / 6.0));
            if (e > best)
            {
                best = e;
                f.bandHz = centre;
            }
        }
    }
    if (! bursts.frames.empty())
    {
        // From the last burst's peak: the final decay to -20 dB, the tail to -40 dB (5 ms RMS).
        const auto lastFrame = std::min (env.db.size() - 1, (size_t) std::lround (bursts.times.back() / env.hop));
        size_t top = lastFrame;
        for (size_t i = lastFrame; i < std::min (env.db.size(), lastFrame + 4); ++i)
            if (env.db[i] > env.db[top])
                top = i;
        f.finalDecayMs = 1000.0 * env.fallFrom (top, 20.0);
        f.tailMs = 1000.0 * env.fallFrom (top, 40.0);
    }

    // Snare: noise above 1.5 kHz against the body below it in the first 50 ms; how long each lasts
    // (to 30 dB under its own peak); the two strongest body partials of the first 80 ms.
    {
        const auto s = stretchSpectrum (mono, 0, (size_t) (0.05 * rate), rate);
        f.noiseToBodyDb = 10.0 * std::log10 (std::max (energyBetween (s, 1500.0, 20000.0), 1e-30)
                                             / std::max (energyBetween (s, 20.0, 1500.0), 1e-30));
        f.noiseLength = envelopeDb (highPass (mono, 1500.0, rate), rate, 0.005, 0.001).fallSeconds (30.0);
        f.bodyLength = envelopeDb (lowPass (mono, 1000.0, rate), rate, 0.005, 0.001).fallSeconds (30.0);
        const auto body = twoPeaksHz (stretchSpectrum (mono, 0, (size_t) (0.08 * rate), rate), 100.0, 1000.0, 60.0);
        f.partialLow = body.first;
        f.partialHigh = body.second;
    }

    // Pitch of the stroke (2-32 ms) and at 85 ms (70-100 ms).
    f.earlyHz = strongestHz (stretchSpectrum (mono, (size_t) (0.002 * rate), (size_t) (0.03 * rate), rate), 30.0, 5000.0);
    f.lateHz = strongestHz (stretchSpectrum (mono, (size_t) (0.07 * rate), (size_t) (0.03 * rate), rate), 30.0, 5000.0);
    if (f.earlyHz > 0.0 && f.lateHz > 0.0)
        f.bendSemitones = 12.0 * std::log2 (f.earlyHz / f.lateHz);

    // A gate: from the peak, how long the level stays within 6 dB of it, then how fast it falls 20 dB more.
    {
        const auto p = env.peakFrame();
        size_t i = p;
        while (i < env.db.size() && env.db[i] >= env.db[p] - 6.0)
            ++i;
        f.holdSeconds = env.timeOf (i - p);
        size_t j = i;
        while (j < env.db.size() && env.db[j] > env.db[p] - 26.0)
            ++j;
        f.cutSeconds = env.timeOf (j - i);
    }

    // Pauses: stretches 20 dB under the peak between stretches within 10 dB of it.
    {
        const double top = env.peak();
        bool sounding = false, paused = false;
        for (const double level : env.db)
        {
            if (level >= top - 10.0)
            {
                if (paused)
                    ++f.pauses;
                sounding = true;
                paused = false;
            }
            else if (sounding && level <= top - 20.0)
                paused = true;
        }
    }

    // While the pitch rises (50 ms frames, strongest frequency), how far the level falls below its
    // loudest: the level where the pitch has come 90 % of its way up.
    {
        std::vector<double> pitch, level;
        const auto hop = (size_t) (0.05 * rate);
        for (size_t start = 0; start + hop <= mono.size() && start < (size_t) (3.0 * rate); start += hop)
        {
            pitch.push_back (strongestHz (stretchSpectrum (mono, start, hop, rate, 14), 40.0, 8000.0));
            level.push_back (toDb (rmsOf (mono, start, start + hop)));
        }
        const auto loudest = std::max_element (level.begin(), level.end());
        if (! pitch.empty() && loudest != level.end())
        {
            const auto highest = (size_t) (std::max_element (pitch.begin(), pitch.end()) - pitch.begin());
            const double rise = pitch[highest] > 0.0 && pitch.front() > 0.0 ? std::log2 (pitch[highest] / pitch.front()) : 0.0;
            size_t at = highest;
            for (size_t i = 0; i <= highest; ++i)
                if (pitch[i] > 0.0 && pitch.front() > 0.0 && std::log2 (pitch[i] / pitch.front()) >= 0.9 * rise)
                {
                    at = i;
                    break;
                }
            f.riseDropDb = *loudest - level[at];
        }
    }

    f.map = timeFrequency (mono, rate);
    return f;
}

// ----- the yardsticks ----------------------------------------------------------------------------

struct Check
{
    std::string yardstick; // what is asked, e.g. "bursts 3-4"
    bool met = false;
    std::string figure;    // what was measured
};

inline std::string number (double v, int decimals = 0) { return juce::String (v, decimals).toStdString(); }

// The yardsticks of a sound's category and tags, with what it measured.
inline std::vector<Check> checksOf (const Figures& f)
{
    std::vector<Check> c;
    const auto ms = [] (double seconds) { return number (1000.0 * seconds) + " ms"; };
    if (isRim (f))
    {
        c.push_back ({ "rim: -20 dB by 40 ms", f.fall20 <= 0.04, ms (f.fall20) });
        c.push_back ({ "rim: bright (centroid >= 1 kHz)", f.centroid >= 1000.0, number (f.centroid) + " Hz" });
    }
    else if (isClave (f))
    {
        c.push_back ({ "clave: 2.2-2.8 kHz", f.mainHz >= 2200.0 && f.mainHz <= 2800.0, number (f.mainHz) + " Hz" });
        c.push_back ({ "clave: -20 dB at 15-45 ms", f.fall20 >= 0.015 && f.fall20 <= 0.045, ms (f.fall20) });
    }
    else if (f.category == "Clap")
    {
        c.push_back ({ "bursts 3-4", f.bursts >= 3 && f.bursts <= 4, number (f.bursts) });
        c.push_back ({ "spacing 8-14 ms", f.spacingMs >= 8.0 && f.spacingMs <= 14.0, number (f.spacingMs, 1) + " ms" });
        c.push_back ({ "band 0.8-1.4 kHz", f.bandHz >= 790.0 && f.bandHz <= 1420.0, number (f.bandHz) + " Hz" });
        c.push_back ({ "final decay 8-150 ms", f.finalDecayMs >= 8.0 && f.finalDecayMs <= 150.0, number (f.finalDecayMs) + " ms" });
        c.push_back ({ "tail 60-500 ms", f.tailMs >= 60.0 && f.tailMs <= 500.0, number (f.tailMs) + " ms" });
    }
    else if (f.category == "Snare" && f.hasTag ("brush"))
    {
        c.push_back ({ "brush: noise over body", f.noiseToBodyDb >= 0.0, number (f.noiseToBodyDb, 1) + " dB" });
    }
    else if (f.category == "Snare")
    {
        c.push_back ({ "noise within -4..+6 dB of body", f.noiseToBodyDb >= -4.0 && f.noiseToBodyDb <= 6.0,
                       number (f.noiseToBodyDb, 1) + " dB" });
        c.push_back ({ "noise lasts >= 0.75 x body", f.bodyLength > 0.0 && f.noiseLength >= 0.75 * f.bodyLength,
                       ms (f.noiseLength) + " / " + ms (f.bodyLength) });
        const bool piccolo = f.hasTag ("piccolo");
        const bool partials = piccolo ? f.partialLow >= 250.0 && f.partialHigh >= 1.4 * f.partialLow && f.partialHigh <= 2.1 * f.partialLow
                                      : f.partialLow >= 140.0 && f.partialLow <= 260.0 && f.partialHigh >= 270.0 && f.partialHigh <= 420.0;
        c.push_back ({ piccolo ? "piccolo: two partials above 250 Hz" : "partials ~150-250 and ~280-400 Hz", partials,
                       number (f.partialLow) + " + " + number (f.partialHigh) + " Hz" });
    }
    else if (f.category == "Tom")
    {
        const bool isLong = f.hasTag ("long");
        c.push_back ({ isLong ? "long tom: -20 dB at 250-700 ms" : "-20 dB at 100-250 ms",
                       isLong ? f.fall20 >= 0.25 && f.fall20 <= 0.7 : f.fall20 >= 0.1 && f.fall20 <= 0.25, ms (f.fall20) });
        c.push_back ({ "bend <= 4 semitones", std::abs (f.bendSemitones) <= 4.0, number (f.bendSemitones, 1) + " st" });
    }

    // Promises of the tags.
    if (f.hasTag ("wide"))
        c.push_back ({ "wide: left differs from right", f.sideDb >= -20.0, number (f.sideDb, 1) + " dB side" });
    if (f.hasTag ("gated"))
        c.push_back ({ "gated: holds >= 50 ms, then -20 dB within 40 ms", f.holdSeconds >= 0.05 && f.cutSeconds <= 0.04,
                       ms (f.holdSeconds) + " + " + ms (f.cutSeconds) });
    if (f.hasTag ("beeping"))
        c.push_back ({ "beeping: pauses", f.pauses >= 2, number (f.pauses) + " pauses" });
    if (f.hasTag ("riser"))
        c.push_back ({ "riser: falls <= 6 dB while it rises", f.riseDropDb <= 6.0, number (f.riseDropDb, 1) + " dB" });
    return c;
}

// Promises between two sounds, by name: (what is promised, the two names, the measure, which way).
struct Promise
{
    std::string what, first, second;
    std::function<double (const Figures&)> measure;
    bool firstLarger = true;
};

inline std::vector<Promise> promises()
{
    const auto pitch = [] (const Figures& f) { return f.mainHz; };
    const auto length = [] (const Figures& f) { return f.fall40; };
    return { { "Agogo High sounds above Agogo Low", "Agogo High", "Agogo Low", pitch, true },
             { "Temple Block (low) sounds below Woodblock", "Temple Block", "Woodblock", pitch, false },
             { "Pew (tiny) is shorter than Zap", "Pew", "Zap", length, false },
             { "Pew (tiny) is shorter than Laser", "Pew", "Laser", length, false },
             { "Dry Clap (short) is shorter than Analog Clap", "Dry Clap", "Analog Clap", length, false },
             { "Tight Kick (short) is shorter than Sub Boom Kick (long)", "Tight Kick", "Sub Boom Kick", length, false } };
}

// Single-linkage groups of sounds closer than `within` dB.
inline int groupsWithin (const std::vector<std::vector<double>>& distance, double within)
{
    std::vector<size_t> parent (distance.size());
    std::iota (parent.begin(), parent.end(), 0);
    const std::function<size_t (size_t)> root = [&] (size_t i) { return parent[i] == i ? i : parent[i] = root (parent[i]); };
    for (size_t a = 0; a < distance.size(); ++a)
        for (size_t b = a + 1; b < distance.size(); ++b)
            if (distance[a][b] < within)
                parent[root (a)] = root (b);
    int groups = 0;
    for (size_t i = 0; i < parent.size(); ++i)
        groups += root (i) == i ? 1 : 0;
    return groups;
}
} // namespace test::yardsticks

namespace test::yardsticks
{
// The thirteen sounds from before the library: measured and shown, never re-made.
inline bool isOriginal (const std::string& name)
{
    static const std::vector<std::string> names { "Brush Hat", "Closed HH", "Cowbell", "False Drive Kick", "Filter KiCK",
                                                  "Jazzy Base", "Melodi", "Other HH", "Perc Seq", "Snare",
                                                  "Transistor 2", "Visionaire Kick", "What" };
    return std::find (names.begin(), names.end(), name) != names.end();
}

// The whole library measured: each sound's figures and checks, and the distances between sounds.
struct Library
{
    std::vector<Figures> sounds;
    std::vector<std::vector<Check>> checks;
    std::vector<std::vector<double>> distance;

    void add (Figures f)
    {
        f.original = isOriginal (f.name);
        checks.push_back (checksOf (f));
        sounds.push_back (std::move (f));
    }

    void measureDistances()
    {
        distance.assign (sounds.size(), std::vector<double> (sounds.size(), 0.0));
        for (size_t a = 0; a < sounds.size(); ++a)
            for (size_t b = a + 1; b < sounds.size(); ++b)
                distance[a][b] = distance[b][a] = distanceDb (sounds[a].map, sounds[b].map);
    }

    // The nearest other sound and its distance.
    std::pair<size_t, double> nearest (size_t i) const
    {
        std::pair<size_t, double> best { i, 1.0e9 };
        for (size_t j = 0; j < sounds.size(); ++j)
            if (j != i && distance[i][j] < best.second)
                best = { j, distance[i][j] };
        return best;
    }

    const Figures* find (const std::string& name) const
    {
        for (const auto& f : sounds)
            if (f.name == name)
                return &f;
        return nullptr;
    }
};

inline std::string line (const char* format, ...)
{
    char text[1024];
    va_list args;
    va_start (args, format);
    std::vsnprintf (text, sizeof (text), format, args);
    va_end (args);
    return text;
}

// Per category: how many sounds, how many meet each yardstick, the key figures (medians).
inline std::string categoryTable (const Library& library, const std::vector<std::string>& categories)
{
    std::string out = line ("%-11s %3s  %-58s %s\n", "category", "n", "yardstick: met / measured (first sounds included)", "key figures (median)");
    for (const auto& category : categories)
    {
        std::map<std::string, std::pair<int, int>> tally;
        std::vector<std::string> order;
        std::vector<double> fall20, nearestDb, spacing, band, tail, noiseToBody, bend;
        int n = 0;
        for (size_t i = 0; i < library.sounds.size(); ++i)
        {
            const auto& f = library.sounds[i];
            if (f.category != category)
                continue;
            ++n;
            fall20.push_back (1000.0 * f.fall20);
            spacing.push_back (f.spacingMs);
            band.push_back (f.bandHz);
            tail.push_back (f.tailMs);
            noiseToBody.push_back (f.noiseToBodyDb);
            bend.push_back (f.bendSemitones);
            if (! library.distance.empty())
                nearestDb.push_back (library.nearest (i).second);
            for (const auto& c : library.checks[i])
            {
                if (tally.find (c.yardstick) == tally.end())
                    order.push_back (c.yardstick);
                auto& t = tally[c.yardstick];
                t.second++;
                t.first += c.met ? 1 : 0;
            }
        }
        const auto median = [] (std::vector<double> v)
        {
            if (v.empty())
                return 0.0;
            std::sort (v.begin(), v.end());
            return v[v.size() / 2];
        };
        std::string figures = line ("-20 dB %.0f ms, nearest sound %.1f dB", median (fall20), median (nearestDb));
        if (category == "Clap")
            figures += line (", spacing %.1f ms, band %.0f Hz, tail %.0f ms", median (spacing), median (band), median (tail));
        else if (category == "Snare")
            figures += line (", noise against body %.1f dB", median (noiseToBody));
        else if (category == "Tom")
            figures += line (", bend %.1f semitones", median (bend));
        out += line ("%-11s %3d  %-58s %s\n", category.c_str(), n, order.empty() ? "-" : "", figures.c_str());
        for (const auto& y : order)
            out += line ("%-11s %3s    %-56s %d / %d\n", "", "", y.c_str(), tally[y].first, tally[y].second);
    }
    return out;
}

// Per sound: its yardsticks and figures, and its nearest neighbour.
inline std::string soundTable (const Library& library)
{
    std::string out;
    for (size_t i = 0; i < library.sounds.size(); ++i)
    {
        const auto& f = library.sounds[i];
        std::string checks;
        for (const auto& c : library.checks[i])
            checks += (checks.empty() ? "" : "; ") + c.yardstick + " " + (c.met ? "ok " : "NOT ") + c.figure;
        const auto near = library.distance.empty() ? std::pair<size_t, double> { i, 0.0 } : library.nearest (i);
        out += line ("%-20s %-10s%s -20 dB %4.0f ms, -40 dB %4.0f ms, %5.0f Hz, nearest %-18s %4.1f dB | %s\n", f.name.c_str(),
                     f.category.c_str(), f.original ? "*" : " ", 1000.0 * f.fall20, 1000.0 * f.fall40, f.mainHz,
                     library.sounds[near.first].name.c_str(), near.second, checks.c_str());
    }
    return out;
}
} // namespace test::yardsticks

// Prints one hash of the oscillator section's output over every wave of both oscillators, with and
// without FM and hard sync, at low, high and beyond-Nyquist increments. Built for arm64 and for
// x86-64 (with the fused four-float section, or the plain one when asked), so that the two
// platforms' sections can be compared to the bit.

#include "dsp/Oscillators.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

int main (int argc, char** argv)
{
    kv::KVOscillators section;
   #if defined(__x86_64__)
    const bool plain = argc > 1 && std::strcmp (argv[1], "--plain") == 0;
    if (! section.useKernel (plain ? kv::KVOscillators::Kernel::plain : kv::KVOscillators::Kernel::fusedFour))
    {
        std::puts ("no fused section on this processor");
        return 77;
    }
   #else
    (void) argc;
    (void) argv;
   #endif

    std::uint64_t hash = 14695981039346656037ull;
    const float invRate = 1.0f / 384000.0f;
    for (int wave1 = 0; wave1 < 4; ++wave1)
        for (int wave2 = 0; wave2 < 3; ++wave2)
            for (const bool sync : { false, true })
                for (const float fm : { 0.0f, 0.3f, 1.0f })
                    for (const float increment : { 0.0007f, 0.013f, 0.09f, 0.7f })
                    {
                        auto oscillators = section;
                        kv::KVOscillators::Settings settings;
                        settings.vco1Wave = wave1;
                        settings.vco2Wave = wave2;
                        settings.hardSync = sync;
                        settings.vco1Level = 0.7f;
                        settings.vco2Level = 0.5f;
                        const float vco2Hz = 9000.0f * increment + 150.0f;
                        for (int i = 0; i < 600; ++i)
                        {
                            if (i == 300)
                                oscillators.resetMetalPhases();
                            const float inc1 = increment * (1.0f + 0.5f * (float) (i % 97) / 97.0f);
                            const float out = oscillators.render (settings, inc1, vco2Hz, fm * vco2Hz, invRate);
                            std::uint32_t bits;
                            std::memcpy (&bits, &out, sizeof (bits));
                            hash = (hash ^ bits) * 1099511628211ull;
                        }
                    }
    std::printf ("%016llx\n", (unsigned long long) hash);
    return 0;
}

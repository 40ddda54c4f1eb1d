// The framework's SIMD constants for the fingerprint program, which links the oscillator section
// without the rest of the framework.

#include <juce_dsp/juce_dsp.h>

#if defined(__aarch64__)
 #include <juce_dsp/native/juce_neon_SIMDNativeOps.cpp>
#else
 #include <juce_dsp/native/juce_sse_SIMDNativeOps.cpp>
#endif

namespace juce
{
this_will_fail_to_link_if_some_of_your_compile_units_are_built_in_release_mode::
    this_will_fail_to_link_if_some_of_your_compile_units_are_built_in_release_mode() noexcept {}
} // namespace juce

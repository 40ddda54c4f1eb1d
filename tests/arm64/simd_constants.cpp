// The framework's SIMD constants for the fingerprint program, which links the oscillator section
// without the rest of the framework.

#include <juce_dsp/juce_dsp.h>

// JUCE 8 renamed these files.
#if defined(__aarch64__)
 #if __has_include(<juce_dsp/native/juce_SIMDNativeOps_neon.cpp>)
  #include <juce_dsp/native/juce_SIMDNativeOps_neon.cpp>
 #else
  #include <juce_dsp/native/juce_neon_SIMDNativeOps.cpp>
 #endif
#else
 #if __has_include(<juce_dsp/native/juce_SIMDNativeOps_sse.cpp>)
  #include <juce_dsp/native/juce_SIMDNativeOps_sse.cpp>
 #else
  #include <juce_dsp/native/juce_sse_SIMDNativeOps.cpp>
 #endif
#endif

namespace juce
{
this_will_fail_to_link_if_some_of_your_compile_units_are_built_in_release_mode::
    this_will_fail_to_link_if_some_of_your_compile_units_are_built_in_release_mode() noexcept {}
} // namespace juce

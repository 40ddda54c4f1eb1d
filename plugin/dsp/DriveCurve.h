#pragma once

// The drives' transfer curve. Up to 1.01 a drive is a plain gain (x d); from 1.05 on it
// saturates as tanh(x d) / tanh(d), normalised so that a full-scale input maps to 1. The
// normalisation lifts small signals by d / tanh(d), 2.3 dB just above 1.01, so between the two
// drives the curve blends from the gain into the saturation (a smoothstep in the drive): turning
// a drive or modulating it through the threshold changes the level gradually instead of in one
// sample.

namespace kv
{
inline constexpr float kDriveLinearUpTo = 1.01f;
inline constexpr float kDriveSaturatedFrom = 1.05f;

// `linear` is x d, `saturated` tanh(x d) / tanh(d); only called for d above kDriveLinearUpTo.
inline float blendDrive (float linear, float saturated, float d) noexcept
{
    if (d >= kDriveSaturatedFrom)
        return saturated;
    const float t = (d - kDriveLinearUpTo) / (kDriveSaturatedFrom - kDriveLinearUpTo);
    const float w = t * t * (3.0f - 2.0f * t);
    return linear + w * (saturated - linear);
}
} // namespace kv

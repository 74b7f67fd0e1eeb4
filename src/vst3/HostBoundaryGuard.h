#pragma once

// The module hands the host the framework's audio component and edit controller only behind a
// guard that checks what the host passes in before the framework's wrapper reads it: saved
// state, processing set-up, block sizes and normalised parameter values.

#include <pluginterfaces/base/funknown.h>

namespace quilven::vst3
{
/** Takes over the reference to an object the framework's factory created for the class
    `classId`. A component or a controller comes back behind its guard; anything else comes back
    as it is. */
Steinberg::FUnknown* guardFrameworkObject (Steinberg::FUnknown* created, const Steinberg::TUID classId);
} // namespace quilven::vst3

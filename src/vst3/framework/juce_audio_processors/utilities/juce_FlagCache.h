// The framework's header, made safe to include twice: it has no include guard of its own, and
// src/vst3/Vst3Wrapper.cpp needs it (for the buffer mapper's header) before the framework's
// wrapper includes it again.
#pragma once
#pragma GCC system_header // for #include_next
#include_next <juce_audio_processors/utilities/juce_FlagCache.h>

#pragma once

// What the LV2 plug-in looks like to a host, written down once for the module's guard, the
// description the build writes and the tests: the ports in the order the framework's LV2
// wrapper numbers them, the URIs it derives from the plug-in's URI and the atom buffer size.

#include "presets/FactoryPresets.h"
#include "processor/ParameterTable.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace quilven::lv2
{
/** Hosts store this in every session: it never changes (set once, in CMakeLists.txt). */
constexpr const char* pluginUri = QUILVEN_LV2_URI;

/** The framework's ports: stereo audio in and out, an atom port each way, the latency output and
    the free-wheeling input. The framework's own "enabled" input comes next; it is left out of
    the description so that the power switch stays the one switch a host finds. */
enum Port : std::uint32_t
{
    audioInLeft,
    audioInRight,
    audioOutLeft,
    audioOutRight,
    controlIn,
    notifyOut,
    latencyOut,
    freeWheelingIn,
    portCount
};

/** Room in each atom port's buffer: every parameter's patch:Set at once and much more. */
constexpr std::uint32_t atomBufferSize = 8192 + 72 * parameterTable.size();

/** A parameter's URI (the plug-in's URI, a colon, its ID), as the framework's wrapper maps it. */
inline std::string parameterUri (const ParameterRow& row) { return std::string (pluginUri) + ":" + row.id; }

/** The key under which the framework's wrapper saves the processor's state, as atom:String. */
inline std::string stateKeyUri() { return std::string (pluginUri) + ":StateString"; }

/** A factory preset's URI, after its file name. */
inline std::string presetUri (const FactoryPreset& preset) { return std::string (pluginUri) + "/presets/" + preset.slug; }

inline std::string uiUri() { return std::string (pluginUri) + ":UI"; }
} // namespace quilven::lv2

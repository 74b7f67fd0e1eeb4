#pragma once

// The VST3 plug-in compatibility interface, which the framework's bundled SDK predates: a host
// asks it which older plug-in classes this plug-in replaces.

#include <pluginterfaces/base/funknown.h>
#include <pluginterfaces/base/ibstream.h>

#include <cstring>

namespace Steinberg
{
/** Writes a UTF-8 JSON5 array of {"New": "<class ID>", "Old": ["<class ID>", ...]} objects. */
class IPluginCompatibility : public FUnknown
{
public:
    virtual tresult PLUGIN_API getCompatibilityJSON (IBStream* stream) = 0;

    static const FUID iid;
};

DECLARE_CLASS_IID (IPluginCompatibility, 0x4AFD4B6A, 0x35D7C240, 0xA5C31414, 0xFB7D15E6)
} // namespace Steinberg

namespace quilven::vst3
{
/** Category of the factory class that creates the compatibility object. */
inline constexpr const char* pluginCompatibilityClass = "Plugin Compatibility Class";

/** SDK version the plug-in's classes report to hosts. */
inline constexpr const char* sdkVersionString = "VST 3.7.11";

/** Class ID of the compatibility object: the words ABCDEF01 and C0DEF00D, then the manufacturer
    and plug-in codes, laid out by the SDK's UID macro as the framework's own class IDs are, so
    that it prints as the same GUID on every platform (ABCDEF01C0DEF00D followed by the codes). */
inline void makeCompatibilityClassId (Steinberg::TUID out, Steinberg::uint32 manufacturerCode,
                                      Steinberg::uint32 pluginCode)
{
    const Steinberg::TUID id = INLINE_UID (0xABCDEF01, 0xC0DEF00D, manufacturerCode, pluginCode);
    std::memcpy (out, id, sizeof (Steinberg::TUID));
}
} // namespace quilven::vst3

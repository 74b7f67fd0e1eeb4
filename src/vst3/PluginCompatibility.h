#pragma once

// The VST3 plug-in compatibility interface, which the framework's bundled SDK predates: a host
// asks it which older plug-in classes this plug-in replaces.

#include <pluginterfaces/base/funknown.h>
#include <pluginterfaces/base/ibstream.h>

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

/** Class ID of the compatibility object: AB CD EF 01 C0 DE F0 0D, then the manufacturer and
    plug-in codes, byte for byte. */
inline void makeCompatibilityClassId (Steinberg::TUID out, Steinberg::uint32 manufacturerCode,
                                      Steinberg::uint32 pluginCode)
{
    const unsigned char prefix[] = { 0xAB, 0xCD, 0xEF, 0x01, 0xC0, 0xDE, 0xF0, 0x0D };

    for (int i = 0; i < 8; ++i)
        out[i] = static_cast<char> (prefix[i]);

    for (int i = 0; i < 4; ++i)
    {
        out[8 + i] = static_cast<char> ((manufacturerCode >> (24 - 8 * i)) & 0xff);
        out[12 + i] = static_cast<char> ((pluginCode >> (24 - 8 * i)) & 0xff);
    }
}
} // namespace quilven::vst3

// The factory presets' VST3 preset files as the build wrote them, loaded through the built
// bundle's own interfaces as a host loads a preset: the file's component state handed to the
// component, then to the controller, which must then show exactly the values of the table row.

#include "support/RawBundle.h"
#include "presets/FactoryPresets.h"

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <public.sdk/source/common/memorystream.h>

#include <gtest/gtest.h>

#include <cstring>

using namespace Steinberg;

namespace
{
std::int64_t readInt64 (const char* at)
{
    std::int64_t value = 0;
    std::memcpy (&value, at, sizeof (value)); // little-endian, as the file format and this machine
    return value;
}

/** The "Comp" chunk of a VST3 preset file and the class ID it names, or nothing. */
struct PresetFile
{
    std::string classId;
    std::vector<char> componentState;
};

std::optional<PresetFile> readPresetFile (const juce::File& file)
{
    juce::MemoryBlock data;

    if (! file.loadFileAsData (data) || data.getSize() < 48 || std::memcmp (data.getData(), "VST3", 4) != 0)
        return std::nullopt;

    const auto* bytes = static_cast<const char*> (data.getData());
    const auto listOffset = readInt64 (bytes + 40);

    if (listOffset < 48 || (size_t) listOffset + 8 > data.getSize() || std::memcmp (bytes + listOffset, "List", 4) != 0)
        return std::nullopt;

    std::int32_t count = 0;
    std::memcpy (&count, bytes + listOffset + 4, sizeof (count));

    for (std::int32_t i = 0; i < count; ++i)
    {
        const auto* entry = bytes + listOffset + 8 + i * 20;

        if (entry + 20 > bytes + data.getSize())
            return std::nullopt;

        const auto offset = readInt64 (entry + 4), size = readInt64 (entry + 12);

        if (std::memcmp (entry, "Comp", 4) == 0 && offset >= 0 && size >= 0 && (size_t) (offset + size) <= data.getSize())
            return PresetFile { std::string (bytes + 8, 32), std::vector<char> (bytes + offset, bytes + offset + size) };
    }

    return std::nullopt;
}
} // namespace

TEST (PresetFiles, EveryPresetFileLoadsIntoTheBundleWithExactlyItsTableValues)
{
    quilven::test::Module module;
    ASSERT_NE (module.factory, nullptr);
    PClassInfo componentClass;
    ASSERT_EQ (module.factory->getClassInfo (0, &componentClass), kResultOk);
    char classId[33] {};
    FUID::fromTUID (componentClass.cid).toString (classId);

    for (const auto& preset : quilven::factoryPresets)
    {
        SCOPED_TRACE (preset.name);
        const auto file = readPresetFile (juce::File (QUILVEN_VST3_PRESETS_DIR).getChildFile (juce::String (preset.name) + ".vstpreset"));
        ASSERT_TRUE (file.has_value());
        EXPECT_EQ (file->classId, classId);

        quilven::test::RawPlugin plugin (module);
        ASSERT_NE (plugin.component, nullptr);
        MemoryStream state (const_cast<char*> (file->componentState.data()), (TSize) file->componentState.size());
        ASSERT_EQ (plugin.component->setState (&state), kResultOk);
        state.seek (0, IBStream::kIBSeekSet, nullptr);
        plugin.controller->setComponentState (&state); // the SDK's base answers "not implemented" after the framework's work

        for (std::size_t i = 0; i < quilven::parameterTable.size(); ++i)
            EXPECT_EQ ((float) plugin.controller->getParamNormalized (quilven::test::hostParameterId (quilven::parameterTable[i].id)),
                       preset.value (i))
                << quilven::parameterTable[i].id;
    }
}

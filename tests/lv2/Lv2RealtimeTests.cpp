// The built LV2 plug-in's run, driven through lilv as a host drives it, with every heap allocation
// and every mutex lock of this process counted (tests/support/CountingHooks.h). No run may
// allocate, and none may take a lock but the framework's callback lock and, in a block that
// changes a parameter, the locks the framework takes to notify that parameter's listeners.

#include "lv2/BuiltLv2Bundle.h"
#include "support/CountingHooks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>
#include <set>
#include <string>

namespace
{
using namespace quilven;

using quilven::test::builtBundle;
using quilven::test::Counting;
using quilven::test::Counts;
using quilven::test::HostSetup;
using quilven::test::Lv2Instance;

enum class Material { loud, silence, subnormal, fullScale };

void fill (Lv2Instance& plugin, std::uint32_t frames, Material material, std::mt19937& random)
{
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);

    for (std::uint32_t i = 0; i < frames; ++i)
    {
        const float sample = material == Material::loud      ? 0.8f * noise (random)
                           : material == Material::subnormal ? 1.0e-40f * noise (random)
                           : material == Material::fullScale ? (i % 2 == 0 ? 1.0f : -1.0f)
                                                             : 0.0f;
        plugin.inLeft[i] = sample;
        plugin.inRight[i] = -sample;
    }
}

/** Runs one block, counting inside the plug-in's run only. */
Counts countedRun (Lv2Instance& plugin, std::uint32_t frames)
{
    Counts counts;
    plugin.run (frames, [&] (auto&& call) {
        Counting scope (counts);
        call();
    });
    return counts;
}

std::set<const void*> mutexesOf (const Counts& counts)
{
    return std::set<const void*> (counts.mutexes.begin(), counts.mutexes.begin() + counts.distinctMutexes);
}
} // namespace

TEST (Lv2Realtime, RunNeitherAllocatesNorTakesOtherLocks)
{
    constexpr std::uint32_t block = 512;
    Lv2Instance plugin (builtBundle(), HostSetup { 48000.0, (std::int32_t) block });
    ASSERT_TRUE (plugin.isCreated());
    plugin.activate();
    std::mt19937 random (17);

    // The first block reports every value; a plain block takes the callback lock alone.
    fill (plugin, block, Material::loud, random);
    countedRun (plugin, block);
    const auto plain = countedRun (plugin, block);
    ASSERT_EQ (plain.distinctMutexes, 1);
    const void* callbackLock = plain.mutexes[0];

    // What a change of each parameter takes besides.
    std::map<std::string, std::set<const void*>> changeLocks;

    for (const auto& row : parameterTable)
    {
        plugin.setParameter (row.id, row.isSwitch ? 0.0 : 0.25);
        const auto counts = countedRun (plugin, block);
        EXPECT_EQ (counts.allocations, 0) << row.id;
        changeLocks[row.id] = mutexesOf (counts);
        EXPECT_TRUE (changeLocks[row.id].count (callbackLock)) << row.id;
    }

    plugin.setParameter ("dbEnable", 1.0);
    countedRun (plugin, block);

    struct Stretch { Material material; int blocks; bool automate; };
    const Stretch stretches[] {
        { Material::loud, 300, true },
        { Material::silence, 2000, false },
        { Material::subnormal, 200, true },
        { Material::fullScale, 50, true },
        { Material::loud, 100, false },
    };

    std::uniform_int_distribution<std::size_t> knob (1, knobCount);
    std::uniform_int_distribution<std::uint32_t> length (1, block);
    long blocks = 0;

    for (const auto& stretch : stretches)
    {
        for (int i = 0; i < stretch.blocks; ++i, ++blocks)
        {
            const char* changed = nullptr;

            if (stretch.automate)
            {
                changed = parameterTable[knob (random)].id;
                plugin.setParameter (changed, std::uniform_real_distribution<double> (0.0, 1.0) (random));
            }

            const auto frames = length (random);
            fill (plugin, frames, stretch.material, random);
            const auto counts = countedRun (plugin, frames);
            ASSERT_EQ (counts.allocations, 0) << "block " << blocks;

            for (const auto* mutex : mutexesOf (counts))
                ASSERT_TRUE (mutex == callbackLock || (changed != nullptr && changeLocks[changed].count (mutex)))
                    << "block " << blocks << " took a lock it may not";
        }
    }

    // Deactivating and activating again happens off the audio thread; the blocks after it
    // (which report every value again) still neither allocate nor lock.
    plugin.deactivate();
    plugin.activate();

    for (int i = 0; i < 3; ++i)
    {
        fill (plugin, block, Material::loud, random);
        const auto counts = countedRun (plugin, block);
        EXPECT_EQ (counts.allocations, 0);
        EXPECT_EQ (mutexesOf (counts), std::set<const void*> { callbackLock });
    }
}

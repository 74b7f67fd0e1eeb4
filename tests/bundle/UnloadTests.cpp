// Unloading the built bundle while its editor's update check waits on a server that never
// answers: through the module's exit function (ModuleExit, ExitDll), as hosts do, and without it.
//
// The built bundle asks the maker's address, which lies on a domain reserved for examples and
// is never looked up; each test loads a copy of the bundle whose address (one string constant)
// points at a silent local server instead, as a build configured with that address would.

#include "support/RawBundle.h"
#include "support/LoopbackServer.h"
#include "support/UpdateChecks.h"

#include <pluginterfaces/gui/iplugview.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <optional>
#include <thread>

using namespace Steinberg;
using quilven::test::LoopbackServer;

namespace
{
using quilven::test::bundle;

/** A copy of the bundle in `folder` whose update requests go to `address`, which must not be
    longer than the built-in one. Empty if the built-in address was not found. The address
    keeps a trailing slash (which the module trims) so that no string the linker merged into
    the tail of the built-in one can read as a domain suffix of the local host. */
juce::File bundleAsking (const juce::String& address, const juce::File& folder)
{
    const auto copy = folder.getChildFile (bundle.getFileName());
    bundle.copyDirectoryTo (copy);

    juce::MemoryBlock binary;
    quilven::test::moduleBinaryIn (copy).loadFileAsData (binary);

    const juce::String builtIn (JucePlugin_ManufacturerWebsite);
    const auto replacement = address + "/";
    const auto length = builtIn.getNumBytesAsUTF8() + 1;

    if (replacement.getNumBytesAsUTF8() >= length)
        return {};

    auto* bytes = static_cast<char*> (binary.getData());
    int found = 0;

    for (size_t i = 0; i + length <= binary.getSize(); ++i)
    {
        if (std::memcmp (bytes + i, builtIn.toRawUTF8(), length) == 0)
        {
            std::memset (bytes + i, 0, length);
            std::memcpy (bytes + i, replacement.toRawUTF8(), replacement.getNumBytesAsUTF8());
            ++found;
        }
    }

    if (found == 0 || ! quilven::test::moduleBinaryIn (copy).replaceWithData (binary.getData(), binary.getSize()))
        return {};

    return copy;
}

/** A host's session with the module: loaded and entered, one effect with its controller
    connected, and the editor view created, which starts the update check. */
class HostSession
{
public:
    explicit HostSession (const juce::File& bundleCopy) : binary (quilven::test::moduleBinaryIn (bundleCopy)), module (bundleCopy)
    {
        if (plugin->isComplete())
            view = plugin->controller->createView (Vst::ViewType::kEditor);
    }

    bool viewOpen() const { return view != nullptr; }

    /** Closes the view and lets go of every object, as a host does before unloading. */
    void closeEverything()
    {
        if (view != nullptr)
            view->release();

        view = nullptr;
        plugin.reset();
        module.releaseFactory();
    }

    bool callModuleExit() { return module.exit(); }
    void unload() { module.close(); }
    bool stillLoaded() const { return quilven::test::isModuleLoaded (binary); }

private:
    juce::File binary;
    quilven::test::Module module;
    std::unique_ptr<quilven::test::RawPlugin> plugin = std::make_unique<quilven::test::RawPlugin> (module);
    IPlugView* view = nullptr;
};

/** A server that takes the update request and never answers. */
struct SilentServer
{
    LoopbackServer server { [] (const LoopbackServer::Request&) { return std::optional<juce::String>(); } };

    bool asked() const
    {
        return quilven::test::waitUntil ([this] { return server.requestCount() == 1; }, std::chrono::seconds (3));
    }
};

std::chrono::milliseconds since (std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::steady_clock::now() - start);
}
} // namespace

/** A host that opened the editor of a bundle asking a silent server, whose update check reached
    the server, and that has then closed everything, as before unloading the module. */
class Unload : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (folder.getFile().createDirectory());
        const auto copy = bundleAsking (silent.server.address(), folder.getFile());
        ASSERT_TRUE (copy.isDirectory());

        threadsBefore = quilven::test::threadsInProcess();
        host = std::make_unique<HostSession> (copy);
        ASSERT_TRUE (host->viewOpen());
        ASSERT_TRUE (silent.asked()) << "the editor's update check reached the server";
        host->closeEverything();
    }

    const juce::TemporaryFile folder;
    SilentServer silent;
    std::optional<int> threadsBefore;
    std::unique_ptr<HostSession> host;
};

TEST_F (Unload, ModuleExitCancelsTheWaitingCheckAndTheModuleGoesWithNoThreadLeft)
{
    const auto exitStarted = std::chrono::steady_clock::now();
    EXPECT_TRUE (host->callModuleExit());
    // The check's own time-out is 3 s: a prompt return means it was cancelled, not waited out.
    EXPECT_LT (since (exitStarted), std::chrono::milliseconds (2500));
    EXPECT_EQ (quilven::test::threadsInProcess(), threadsBefore) << "every thread of the module has been joined";

    // Each check's thread holds the module until it is joined.
    host->unload();
    EXPECT_FALSE (host->stillLoaded()) << "nothing holds the module once its threads are joined";
}

TEST_F (Unload, AHostThatSkipsModuleExitDoesNotHangAndTheCheckEndsInTheModuleKeptLoaded)
{
    const auto unloadStarted = std::chrono::steady_clock::now();
    host->unload();
    EXPECT_LT (since (unloadStarted), std::chrono::milliseconds (1000)) << "unloading waited for the check";

    // The waiting check still runs code of the module, which therefore stays mapped; the
    // check then gives up on the silent server by its own time-out (3 s) and its thread ends
    // there, in code still mapped, where a crash would end this test.
    EXPECT_TRUE (host->stillLoaded());
    std::this_thread::sleep_for (std::chrono::milliseconds (4500));
    EXPECT_TRUE (host->stillLoaded());
    EXPECT_EQ (quilven::test::threadsInProcess(), threadsBefore) << "the check's thread has ended";
}

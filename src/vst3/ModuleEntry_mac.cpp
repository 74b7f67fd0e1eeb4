// macOS: the bundle's exit function is bundleExit; bundleEntry stays the framework's own.

#include "vst3/ModuleEntry.h"

extern "C" bool JuceBundleExit();

extern "C" __attribute__ ((visibility ("default"))) bool bundleExit()
{
    quilven::update::cancelAndJoinAllChecks();
    return JuceBundleExit();
}

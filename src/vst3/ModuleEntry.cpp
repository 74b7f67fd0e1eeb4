// The module's exit function, one per platform: hosts call it before they unload the module,
// from their own code and outside the system's loader lock, which makes it the one place where
// the update checks' threads may be cancelled and joined (never a static destructor or
// DllMain). The framework's own entry and exit functions, renamed by the build
// (cmake/Vst3Factory.cmake), do the rest.
//
// A host that enters the module more than once and shuts it down once per entry gets pending
// checks cancelled at each shutdown; a cancelled check leaves its editor as if up to date.

#include "update/UpdateCheck.h"

#if JUCE_WINDOWS
extern "C" bool JuceInitDll();
extern "C" bool JuceExitDll();

extern "C" __declspec (dllexport) bool InitDll()
{
    return JuceInitDll();
}

extern "C" __declspec (dllexport) bool ExitDll()
{
    quilven::update::cancelAndJoinAllChecks();
    return JuceExitDll();
}
#elif JUCE_MAC
extern "C" bool JuceBundleExit();

extern "C" __attribute__ ((visibility ("default"))) bool bundleExit()
{
    quilven::update::cancelAndJoinAllChecks();
    return JuceBundleExit();
}
#else
extern "C" bool JuceModuleExit();

extern "C" __attribute__ ((visibility ("default"))) bool ModuleExit()
{
    quilven::update::cancelAndJoinAllChecks();
    return JuceModuleExit();
}
#endif

// Windows: the DLL's entry and exit functions are InitDll and ExitDll, both exported from here
// (the build takes the framework's export marks off its own).

#include "vst3/ModuleEntry.h"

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

// Linux: the module's exit function is ModuleExit; ModuleEntry stays the framework's own.

#include "vst3/ModuleEntry.h"

extern "C" bool JuceModuleExit();

extern "C" __attribute__ ((visibility ("default"))) bool ModuleExit()
{
    quilven::update::cancelAndJoinAllChecks();
    return JuceModuleExit();
}

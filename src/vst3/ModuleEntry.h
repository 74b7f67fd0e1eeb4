#pragma once

// The module's exit function, one file per platform (ModuleEntry_<platform>.cpp): hosts call it
// before they unload the module, from their own code and outside the system's loader lock,
// which makes it the one place where the update checks' threads may be cancelled and joined
// (never a static destructor or DllMain). The framework's own entry and exit functions, renamed
// by the build (cmake/Vst3Factory.cmake), do the rest.
//
// A host that enters the module more than once and shuts it down once per entry gets pending
// checks cancelled at each shutdown; a cancelled check leaves its editor as if up to date.

#include "update/UpdateCheck.h"

#pragma once

// Forced into the framework's VST3 wrapper on Windows only. The wrapper marks its factory
// function for export with the SDK's attribute; renamed so that the module's own factory can wrap
// it, it must not stay an entry point, and the linker cannot take back an export the code asks
// for. Emptying the attribute for the wrapper alone leaves the module's own GetPluginFactory and
// the wrapper's InitDll and ExitDll, which carry their attribute in full, as the only exports.

#include <pluginterfaces/base/fplatform.h>

#undef SMTG_EXPORT_SYMBOL
#define SMTG_EXPORT_SYMBOL

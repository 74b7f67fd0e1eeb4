// Linux and macOS: the module that holds this code is opened once more by its own path; the
// dynamic loader counts the reference and unmaps the module only when every one is closed.

#include "update/ModuleReference.h"

#include <dlfcn.h>

namespace quilven::update
{
namespace
{
void codeOfThisModule() {}
} // namespace

ModuleReference::ModuleReference()
{
    Dl_info info {};

    if (dladdr (reinterpret_cast<void*> (&codeOfThisModule), &info) != 0 && info.dli_fname != nullptr)
        handle = dlopen (info.dli_fname, RTLD_NOW | RTLD_NOLOAD);
}

ModuleReference::~ModuleReference()
{
    if (handle != nullptr)
        dlclose (handle);
}
} // namespace quilven::update

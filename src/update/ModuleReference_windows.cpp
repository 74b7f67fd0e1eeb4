// Windows: the DLL that holds this code, found by an address inside it; the loader counts the
// reference as it counts LoadLibrary's.

#include "update/ModuleReference.h"

#include <windows.h>

namespace quilven::update
{
namespace
{
void codeOfThisModule() {}
} // namespace

ModuleReference::ModuleReference()
{
    HMODULE module = nullptr;

    if (GetModuleHandleExW (GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                            reinterpret_cast<LPCWSTR> (&codeOfThisModule), &module))
        handle = module;
}

ModuleReference::~ModuleReference()
{
    if (handle != nullptr)
        FreeLibrary (static_cast<HMODULE> (handle));
}
} // namespace quilven::update

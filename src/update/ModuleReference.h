#pragma once

namespace quilven::update
{
/** A reference to the loaded module (shared object, DLL or bundle) that holds this code, of
    the same kind as the host's own: while one is held the system keeps the module mapped, even
    after the host has let go of it. Taken and released outside the system's loader lock only
    (never from a static destructor or DllMain). Holds nothing where the system cannot give one,
    as for code linked into an executable. Each platform has its own file,
    ModuleReference_<platform>.cpp. */
class ModuleReference
{
public:
    ModuleReference();
    ~ModuleReference();

    ModuleReference (const ModuleReference&) = delete;
    ModuleReference& operator= (const ModuleReference&) = delete;

private:
    void* handle = nullptr;
};
} // namespace quilven::update

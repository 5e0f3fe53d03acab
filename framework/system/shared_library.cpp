#include "framework/system/shared_library.h"

#include <dlfcn.h>

bool SharedLibrary::Open()
{
    if (handle != nullptr)
        return true;
    // Global: the library's own dependencies resolve against what is loaded, and a second open
    // of the same file finds this one. Never closed: its functions stay in use until the end.
    handle = ::dlopen(fileName, RTLD_NOW | RTLD_GLOBAL);
    if (handle == nullptr) {
        const char* reason = ::dlerror();
        error.assign(fileName).append(" cannot be opened");
        if (reason != nullptr)
            error.assign(reason);
    }
    return handle != nullptr;
}

void* SharedLibrary::Find(const char* symbol) const { return handle != nullptr ? ::dlsym(handle, symbol) : nullptr; }

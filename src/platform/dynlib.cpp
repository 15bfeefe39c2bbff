/*
 * Opens, looks up and closes shared libraries through dlopen and dlsym, passing null instead of
 * calling them when the name, symbol or handle is null. RTLD_NOW resolves every symbol at open
 * time, so a library with unresolved dependencies fails to open.
 */
#include "platform/dynlib.h"

#include <dlfcn.h>

void* dynlib_open(const char* name) { return name ? dlopen(name, RTLD_NOW | RTLD_LOCAL) : nullptr; }

void* dynlib_symbol(void* library, const char* symbol) { return library && symbol ? dlsym(library, symbol) : nullptr; }

void dynlib_close(void* library)
{
    if (library)
        dlclose(library);
}

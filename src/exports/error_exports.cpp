// The last-error text.
#include "zepcore.h"

#include "core/last_error.h"

extern "C" {

ZEP_EXPORT void ZEP_API ZEP_SetLastError(const char* text) { set_last_error(text); }

ZEP_EXPORT const char* ZEP_API ZEP_GetLastError(void) { return last_error(); }

} // extern "C"

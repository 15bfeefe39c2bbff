// The shared library's own translation unit; the exports live beside it by family.
#include "zepcore.h"

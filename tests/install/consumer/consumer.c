/* An outside host built against an installed zepcore: paints a pixel, reads it back, and
 * prints the engine's version and the file the library was loaded from. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>

#include <zepcore.h>

int main(void)
{
    ZEP_CreateImage(NULL, 8, 4, 16, 0);
    if (!ZEP_CreateLayer(1, 8, 4))
        return 1;
    ZEP_SetLayer(1);
    ZEP_ClearLayer(1, 10, 20, 30, 255);
    int32_t colour = ZEP_GetColorAtLayer(3, 2, 1);
    ZEP_DeleteImage();

    Dl_info info;
    if (!dladdr((void*)ZEP_HostVersion, &info) || !info.dli_fname)
        return 2;
    printf("version %s\ncolour %08x\nlibrary %s\n", ZEP_HostVersion(), (unsigned)colour, info.dli_fname);
    return 0;
}

// Brush shapes and the texture plane.
#include "zepcore.h"

#include "brush/shape.h"
#include "core/guard.h"

extern "C" {

// The builders and create_texture carry their own guards: ZEP_SetTool and the layer table
// reach them too.
ZEP_EXPORT void ZEP_API ZEP_SetBrushShape(const char* path, int32_t shapeAngle) { build_brush_shape(path, shapeAngle); }

ZEP_EXPORT void ZEP_API ZEP_SetBrushShape_ORIGINAL(const char* path, int32_t shapeAngle)
{
    build_brush_shape_original(path, shapeAngle);
}

ZEP_EXPORT void ZEP_API ZEP_UnloadBrushShape(void)
{
    guarded_void("ZEP_UnloadBrushShape Excpt", [] { free_loaded_shape(); });
}

ZEP_EXPORT int32_t ZEP_API ZEP_CreateTexture(int32_t layer) { return create_texture(layer) ? 1 : 0; }

ZEP_EXPORT void ZEP_API ZEP_DeleteTexture(void)
{
    guarded_void("DeleteTexture Excpt", [] { delete_texture(); });
}

} // extern "C"

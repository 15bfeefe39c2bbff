#pragma once
#include <cstdint>

#include "brush/blend_buffer.h"
#include "brush/dab.h"
#include "brush/image_brush.h"
#include "brush/shape.h"
#include "brush/tool_state.h"
#include "compose/merge_params.h"
#include "compose/view.h"
#include "core/canvas.h"
#include "core/last_error.h"
#include "core/noise.h"
#include "devices/scanner_state.h"
#include "devices/tablet_context.h"
#include "devices/tablet_state.h"
#include "imaging/effect_state.h"
#include "imaging/font_record.h"
#include "imaging/ipl_buffers.h"
#include "imaging/own_filter_state.h"
#include "io/export_state.h"
#include "io/staging.h"
#include "io/video_state.h"
#include "layers/layer_table.h"
#include "layers/spline.h"
#include "mask/mask.h"
#include "platform/window.h"
#include "script/lua_host.h"
#include "script/recorder_state.h"
#include "undo/undo.h"

constexpr int kStartDirSize = 1024;
constexpr int32_t kGritTableLength = 1000000;

// All engine state, one static record: every pointer null and every number zero at load,
// except the defaults each block gives its own fields.
struct EngineState {
    MergeRenderParams merge;
    TabletSettings tabletSettings;
    VideoWriterState video;
    OwnFilterContext ownFilters;
    char startDir[kStartDirSize] = {};
    MaskDisplayOptions maskDisplay;
    int32_t randomSeed = 0;
    char lastError[kLastErrorSize] = {};
    BrushModeFlags brushModes;
    PixelVariation pixelVariation;
    ImageBrushState imageBrush;
    NoiseTable gritA; // modulus 255
    NoiseTable gritB; // modulus 254
    StagingPicture staging;
    CanvasGeometry canvas;
    ViewState view;
    LayerTable layers;
    BlendBuffers blendBuffers;
    UndoState undo;
    DabBuffers dabs;
    BrushShapeState brushShape;
    SelectionState selection;
    TracingState tracing;
    IplBuffers ipl;
    ToolFonts fonts;
    ToolState tool;
    uint8_t displayChanged = 0;
    EffectState effects;
    LuaHostState lua;
    ScriptRecorderState recorder;
    TabletContext tablet;
    ScannerState scanner;
    ExportState exports;
    SplinePoints spline;
    PlatformHandles platform;
};

// The whole record. Whoever takes it may change anything, so every call counts as a change the
// display must see (it keeps composites between calls); code that only reads takes
// engine_read() instead.
EngineState& engine();
const EngineState& engine_read();

// One layer's slot (the number must be in range): counts as a change to that layer only.
LayerSlot& layer_slot(int32_t layer);

// What may have changed since the last call.
struct StateChanges {
    static constexpr int kWords = (kLayerCount + 63) / 64;
    bool any = false;
    uint64_t layers[kWords] = {};

    bool layer(int32_t n) const { return any || (layers[n / 64] >> (n % 64) & 1) != 0; }
};
StateChanges take_state_changes();

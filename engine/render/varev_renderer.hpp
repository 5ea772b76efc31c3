#pragma once

// The renderer's face to its host: the configuration and the entry points.
//
// Calling order: varev_renderer_init once, varev_renderer_draw_to_pass once
// per display frame, varev_renderer_shutdown once, all on the host's
// rendering thread. The other varev_renderer_* calls may come between init
// and shutdown from any thread; each takes the state mutex itself.

#include "engine/interaction/authoring_connection.hpp"
#include "engine/interaction/drop_preview.hpp"
#include "engine/interaction/live_edit_patches.hpp"
#include "engine/interaction/snapshot_loading.hpp"
#include "engine/render/state/renderer_callbacks.hpp"
#include "libs/varev/gfx.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace tovel::runtime {

// The host callbacks come with the configuration as its RendererHostCallbacks part.
struct VarevRendererConfig : RendererHostCallbacks {
    std::string authoring_address = "127.0.0.1:50051";
    std::string project_id;
    std::string scene_uri = "demo/hello_world.usda";
    std::string workspace;
    std::string client_id = "varev-runtime";
    std::string auth_token;
    bool tool_mode = false;
    bool simulation_playing = true;
    bool auto_connect = true;
    bool debug_overlay = false;
    bool free_camera = false;
    bool apply_authoring_previews = false;
    bool host_submits_transform_commits = false;
    bool touch_input = false;
    std::uint8_t global_illumination_mode = 0;
    bool surface_patch_debug = false;
};

// `environment` describes the host's device (default colour and depth
// formats, sample count); width and height are the drawable's pixel size,
// clamped to at least 1.
void varev_renderer_init(const VarevRendererConfig& config, const sg_environment& environment, int width, int height);
// One frame into the host's pass; `dt` is the host-measured time since the
// previous frame in seconds.
void varev_renderer_draw_to_pass(const sg_pass& pass, int width, int height, float dt);
void varev_renderer_shutdown();

// Whether the next frame may show anything new; a host that draws only then
// keeps an idle viewport from drawing (what asks is in
// engine/render/state/frame_demand.hpp). The first frame is always due.
[[nodiscard]] bool varev_renderer_frame_due();
// For a host change the renderer cannot see (its events, a new drawable
// size): the next frame is due.
void varev_renderer_request_frame();
// A host about to sleep with no frame due: the next request for a frame, from
// any thread, calls `wake(context)` once, so the host draws it at once; nullptr
// disarms. The waker must outlive its arming.
struct VarevFrameWaker {
    void (*wake)(void* context);
    void* context;
};
void varev_renderer_arm_frame_waker(const VarevFrameWaker* waker);


// Completion of a cooked-font fetch the renderer asked the host for: the
// asset id and content hash as decimal text (missing text counts as 0), the
// payload's uncompressed size and the compressed bytes. Takes the state lock;
// a blob whose hash differs from the one requested is dropped and the
// request stays.
void varev_renderer_complete_font_blob_fetch(const char* asset_id, const char* content_hash,
                                             std::uint64_t uncompressed_size, const std::uint8_t* bytes,
                                             std::size_t length);
// The built-in font is compiled in: nothing to do.
void varev_renderer_complete_builtin_ui_font_fetch(const std::uint8_t* bytes, std::size_t length);

} // namespace tovel::runtime

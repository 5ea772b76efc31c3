/*
 * Turns measured frame times into a quality level, and a level into pass sizes. The controller
 * smooths the frame times it accepts, compares them with a target that short display intervals can
 * lower, and moves one level at a time through a fixed table that fills its settings. The plan
 * builder keeps no state: it combines those settings with the frame's extent and switches into six
 * passes. The stored capabilities cap the shadow size, so a controller must be reset when the
 * device changes.
 */
#include "engine/render/frame/render_quality.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

namespace tovel::runtime {

namespace {

struct LevelRow {
    float scene_scale;
    float occlusion_scale;
    std::uint32_t shadow_size;
};
// Indexed by level. The limit 3 in apply_level, record_frame and the pinned-level parser is the
// last index here, so a change in length must reach all of them.
constexpr LevelRow kLevels[4] = {{1.0f, 0.5f, 2048}, {0.875f, 0.5f, 1536}, {0.75f, 0.4f, 1024}, {0.625f, 0.33f, 768}};

// Six significant digits, independent of the locale: 16.666666666666668 becomes 16.6667, and a
// float 0.33 widened to double still prints as 0.33.
void append_number(std::string& out, double value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 6);
    out.append(buffer, result.ptr);
}

void append_bool(std::string& out, bool value) { out += value ? "true" : "false"; }

// Rounds to the nearest pixel but never to zero: 1366 at 0.625 is 853.75 and gives 854, while 1 at
// 0.33 rounds to 0 and gives 1.
std::uint32_t nearest_extent(std::uint32_t extent, float scale) {
    const double scaled = std::round(static_cast<double>(extent) * static_cast<double>(scale));
    return std::max<std::uint32_t>(static_cast<std::uint32_t>(scaled), 1);
}

} // namespace

const char* renderer_backend_name(RendererBackend backend) {
    switch (backend) {
    case RendererBackend::metal: return "metal";
    case RendererBackend::d3d11: return "d3d11";
    case RendererBackend::webgpu: return "webgpu";
    case RendererBackend::opengl: return "opengl";
    default: return "unknown";
    }
}

const char* native_ray_tracing_api_name(NativeRayTracingApi api) {
    return api == NativeRayTracingApi::metalrt ? "metalrt" : "none";
}

RenderQualityController::RenderQualityController(const RendererCapabilities& capabilities) { reset(capabilities); }

std::optional<std::uint32_t> pinned_render_quality_level(const char* text) {
    // The order of the tests matters: text[1] is read after text[0] has proved to be a digit, so
    // an empty string is not read past its end. "10" fails on its second character.
    if (text == nullptr || text[0] < '0' || text[0] > '3' || text[1] != '\0') return std::nullopt;
    return static_cast<std::uint32_t>(text[0] - '0');
}

// Capabilities are stored first because apply_level caps the shadow map with them. The environment
// is read again on every reset, so a pin holds until the next one.
void RenderQualityController::reset(const RendererCapabilities& capabilities) {
    capabilities_ = capabilities;
    smoothed_frame_ms_ = kDefaultTargetFrameMs;
    target_frame_ms_ = kDefaultTargetFrameMs;
    pending_target_frame_ms_ = kDefaultTargetFrameMs;
    pending_target_samples_ = 0;
    over_budget_frames_ = 0;
    under_budget_frames_ = 0;
    pinned_level_ = pinned_render_quality_level(std::getenv("TOVEL_RENDER_QUALITY_LEVEL"));
    apply_level(pinned_level_.value_or(0));
}

// Levels above 3 become 3. The frame counters and the pin are left alone, so record_frame clears
// its own counter when it steps.
void RenderQualityController::apply_level(std::uint32_t level) {
    level_ = std::min<std::uint32_t>(level, 3);
    const LevelRow& row = kLevels[level_];
    settings_.scene_resolution_scale = row.scene_scale;
    settings_.ambient_occlusion_resolution_scale = row.occlusion_scale;
    // With a texture limit of 1024, levels 0 to 2 all get a 1024 shadow map and level 3 keeps 768.
    settings_.shadow_map_size = std::min(row.shadow_size, capabilities_.maximum_texture_dimension);
    settings_.hardware_ray_queries_active = 0;
}

void RenderQualityController::record_frame(double cpu_ms, std::optional<double> gpu_ms,
                                           std::optional<double> display_interval_ms) {
    if (pinned_level_) return;
    double sample = cpu_ms;
    // The slower side sets the cost of a frame. A GPU time that is absent, not finite or shorter
    // leaves the CPU time in place.
    if (gpu_ms && std::isfinite(*gpu_ms) && *gpu_ms > cpu_ms) sample = *gpu_ms;
    if (!std::isfinite(sample) || sample <= 0.0 || sample > 1000.0) return;

    if (display_interval_ms && std::isfinite(*display_interval_ms) && *display_interval_ms >= 4.0 &&
        *display_interval_ms <= 250.0) {
        const double interval = *display_interval_ms;
        double candidate = kDefaultTargetFrameMs;
        // Picks the target for the display: an interval of 8.3 gives 8.33 ms (120 Hz), and
        // anything above 12.2 keeps the default.
        if (interval <= 7.6) {
            candidate = 6.944444444444445;
        } else if (interval <= 9.4) {
            candidate = 8.333333333333334;
        } else if (interval <= 12.2) {
            candidate = 11.11111111111111;
        }
        // The target can only fall until the next reset. One interval that asks for no shorter
        // target drops the run being counted, so 24 agreeing samples must come without such a
        // break.
        if (candidate >= target_frame_ms_) {
            pending_target_frame_ms_ = target_frame_ms_;
            pending_target_samples_ = 0;
        } else if (std::fabs(candidate - pending_target_frame_ms_) <= 0.1) {
            ++pending_target_samples_;
            if (pending_target_samples_ >= 24 && pending_target_frame_ms_ < target_frame_ms_) {
                target_frame_ms_ = pending_target_frame_ms_;
                // Pulls the average down to the new target, so that time gathered under the old,
                // longer target does not count as over budget at once.
                smoothed_frame_ms_ = std::min(pending_target_frame_ms_, smoothed_frame_ms_);
                over_budget_frames_ = 0;
                under_budget_frames_ = 0;
                pending_target_samples_ = 0;
            }
        } else {
            pending_target_frame_ms_ = candidate;
            pending_target_samples_ = 1;
        }
        // A frame that costs 5 ms but is shown 16.7 ms after the last one counts as 16.7 ms.
        sample = std::max(sample, interval);
    }
    if (!std::isnormal(sample) || sample <= 0.0 || sample > 1000.0) return;

    // Each sample moves the average by a twentieth of the gap. From 16.67, one 100 ms frame lifts
    // it to 20.83; steady 16.67 ms frames then bring it under 18.67 after 15 over-budget frames,
    // short of the 18 that lower quality.
    smoothed_frame_ms_ += 0.05 * (sample - smoothed_frame_ms_);
    if (smoothed_frame_ms_ > 1.12 * target_frame_ms_) {
        ++over_budget_frames_;
        under_budget_frames_ = 0;
        if (over_budget_frames_ >= 18 && level_ < 3) {
            apply_level(level_ + 1);
            over_budget_frames_ = 0;
        }
    } else if (smoothed_frame_ms_ < 1.08 * target_frame_ms_) {
        // The limit lies above the target because a frame paced by the display never samples below
        // its interval; a limit under the target could keep quality from recovering. Raising
        // quality takes 240 frames in a row against 18 for lowering it, which damps swings between
        // levels.
        ++under_budget_frames_;
        over_budget_frames_ = 0;
        if (under_budget_frames_ >= 240 && level_ > 0) {
            under_budget_frames_ = 0;
            apply_level(level_ - 1);
        }
    } else {
        // Between 1.08 and 1.12 times the target (18.00 to 18.67 ms at the default) both runs
        // start over and the level holds.
        over_budget_frames_ = 0;
        under_budget_frames_ = 0;
    }
}

std::string RenderQualityController::diagnostics_json() const {
    std::string out = "{\"schemaVersion\":1,\"backend\":\"";
    out += renderer_backend_name(capabilities_.backend);
    out += "\",\"unifiedMemory\":";
    append_bool(out, capabilities_.unified_memory);
    out += ",\"hardwareRayQueriesAvailable\":";
    append_bool(out, capabilities_.hardware_ray_queries_available);
    out += ",\"nativeRayTracingApi\":\"";
    out += native_ray_tracing_api_name(capabilities_.native_ray_tracing_api);
    out += "\",\"hardwareRayQueriesActive\":";
    append_bool(out, settings_.hardware_ray_queries_active != 0);
    out += ",\"concurrentCompute\":";
    append_bool(out, capabilities_.concurrent_compute);
    out += ",\"timestampQueries\":";
    append_bool(out, capabilities_.timestamp_queries);
    out += ",\"qualityLevel\":";
    append_number(out, level_);
    out += ",\"targetFrameMs\":";
    append_number(out, target_frame_ms_);
    out += ",\"targetRefreshHz\":";
    // The target starts at the default and is replaced only by the fixed candidates, so the
    // divisor is never zero; 8.33 ms reads as 120.
    append_number(out, 1000.0 / target_frame_ms_);
    out += ",\"smoothedFrameMs\":";
    append_number(out, smoothed_frame_ms_);
    out += ",\"sceneResolutionScale\":";
    append_number(out, settings_.scene_resolution_scale);
    out += ",\"ambientOcclusionResolutionScale\":";
    append_number(out, settings_.ambient_occlusion_resolution_scale);
    out += ",\"shadowMapSize\":";
    append_number(out, settings_.shadow_map_size);
    out += ",\"policy\":\"one-scene-one-material-model-adaptive-pass-budgets\"}";
    return out;
}

const RenderPassPlan& RenderFramePlan::pass(RenderPassKind kind) const {
    const auto index = static_cast<std::uint32_t>(kind);
    if (index >= passes.size()) throw std::out_of_range("render pass kind out of range");
    return passes[index];
}

// The array positions must match the values of RenderPassKind, since pass() indexes by them. For
// 1920x1080 at level 1 with a scaled scene, occlusion gets 960x540, the scene 1680x945 and the
// display pass 1920x1080.
RenderFramePlan build_render_frame_plan(const RenderFramePlanInput& input, const RenderQualitySettings& settings) {
    const std::uint32_t w = std::max<std::uint32_t>(input.width, 1);
    const std::uint32_t h = std::max<std::uint32_t>(input.height, 1);
    const float s = std::clamp(settings.scene_resolution_scale, 0.1f, 1.0f);
    const float a = std::clamp(settings.ambient_occlusion_resolution_scale, 0.1f, 1.0f);
    RenderFramePlan plan;
    plan.passes[0] = {input.ambient_occlusion, nearest_extent(w, a), nearest_extent(h, a), 1};
    plan.passes[1] = {input.shadows, settings.shadow_map_size, settings.shadow_map_size, 1};
    // The scene pass is enabled in both cases; without scaling it draws at full extent and the
    // display pass is switched off.
    plan.passes[2] = input.scaled_scene ? RenderPassPlan{true, nearest_extent(w, s), nearest_extent(h, s), 1}
                                        : RenderPassPlan{true, w, h, 1};
    plan.passes[3] = {input.scaled_scene, w, h, 1};
    plan.passes[4] = {input.mask_composite, w, h, 1};
    plan.passes[5] = {input.overlay, w, h, 1};
    plan.settings = settings;
    return plan;
}

} // namespace tovel::runtime

/*
 * Gathers what the renderer reports about itself: counters, start-up timings, capability JSON and
 * a check of the UI layout. Values guarded by the state lock or the diagnostics mutex are copied
 * out first, and the JSON is built after the lock is released. Start-up times travel as
 * steady-clock nanoseconds and become milliseconds since the connection began only when written.
 * The layout check works from the world it is given and takes no lock itself, so that world must
 * not change during the call.
 */
#include "engine/render/renderer_diagnostics.hpp"

#include "engine/assets/mesh_cache.hpp"
#include "engine/assets/mesh_colliders.hpp"
#include "engine/assets/texture_requests.hpp"
#include "engine/interaction/runtime_control.hpp"
#include "engine/render/frame/renderer_quality_state.hpp"
#include "engine/render/state/runtime_app_state.hpp"
#include "engine/render/state/timed_state_lock.hpp"
#include "engine/state/performance_trace.hpp"
#include "libs/base/json_escape.hpp"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <unordered_map>
#include <vector>

namespace tovel::runtime {

namespace {

// The longest 64-bit value takes 20 characters with its sign, so the buffer cannot run out.
void append_int(std::string& out, std::int64_t v) {
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, v);
    out.append(buffer, result.ptr);
}

// Six decimals without an exponent: 0.4 becomes 0.400000. The largest finite float has 39 digits
// before the point, so values of that range fit the buffer.
void append_fixed6(std::string& out, double v) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed, 6);
    out.append(buffer, result.ptr);
}

// Whole milliseconds from the origin, or nothing.
std::optional<std::int64_t> mark_ms(std::int64_t origin, std::optional<std::int64_t> mark) {
    // An origin of 0 means no connection has started. A mark earlier than the origin is dropped
    // instead of giving a negative time. The division truncates, so 1,999,999 ns reads as 1 ms.
    if (origin == 0 || !mark || *mark < origin) return std::nullopt;
    return (*mark - origin) / 1'000'000;
}

// Writes the comma after the value, so another member must follow in the object. The key goes out
// unescaped and has to be plain text.
void append_mark(std::string& out, const char* key, std::optional<std::int64_t> ms) {
    out += '"';
    out += key;
    out += "\":";
    if (ms) {
        append_int(out, *ms);
    } else {
        out += "null";
    }
    out += ',';
}

// The budget is inclusive and is compared after truncation: 300.9 ms arrives as 300 and passes a
// budget of 300, while 301 misses.
const char* verdict(std::optional<std::int64_t> ms, std::int64_t budget) {
    if (!ms) return "pending";
    return *ms <= budget ? "pass" : "miss";
}

// One entry per entity, however many draw commands it has. The rectangle comes from its first
// command that is large enough; eligible means that at least one such command has kind 0 or 1,
// which the overlap check requires.
struct Element {
    StableEntityId entity;
    std::optional<StableEntityId> parent;
    std::string path;
    Rect rect;
    bool eligible = false;
};

} // namespace

VarevRenderStats varev_renderer_render_stats() {
    VarevRenderStats stats;
    {
        // Covers the item list, the mesh cache and the residency totals together, so these counts
        // belong to one moment. The scope ends before the published values are read, which keeps
        // the hold short.
        TimedStateLock lock("render-stats", StateAccess::reads);
        const RuntimeAppState& state = renderer_state();
        stats.render_item_count = static_cast<std::uint32_t>(state.render_items.size());
        for (const RenderItem& item : state.render_items) {
            if (item.is_mesh) stats.mesh_item_count += 1;
            // Counted apart from is_mesh, so the pending count is not derived from the mesh count.
            if (item.mesh_pending) stats.pending_mesh_item_count += 1;
        }
        stats.cached_mesh_count = static_cast<std::uint32_t>(mesh_residency().mesh_cache.size());
        stats.view_revision = state.view_revision;
        const RuntimeResourceTotals totals = state.resource_residency.totals();
        stats.resident_resource_count = totals.resident_count;
        stats.referenced_resource_count = totals.referenced_count;
        stats.resident_cpu_bytes = totals.cpu_bytes;
        stats.resident_gpu_bytes = totals.gpu_bytes;
    }
    // These values are loaded one by one without the state lock, so a reader may see some from one
    // frame and some from the next.
    const RendererStatsSnapshot& s = renderer_stats_snapshot();
    stats.quality_level = s.quality_level.load();
    stats.scene_resolution_scale = s.scene_scale.load();
    stats.smoothed_frame_ms = s.smoothed_frame_ms.load();
    stats.hardware_ray_queries_available = s.hardware_ray_queries_available.load();
    stats.hardware_ray_queries_active = s.hardware_ray_queries_active.load();
    stats.global_illumination_mode = s.global_illumination_mode.load();
    stats.global_illumination_provider_available = s.global_illumination_provider_available.load();
    stats.global_illumination_resident_bytes = s.global_illumination_resident_bytes.load();
    stats.global_illumination_encoded_commands = s.global_illumination_encoded_commands.load();
    return stats;
}

namespace {

// The steady clock's epoch has no calendar meaning; the result is useful only as a difference from
// another mark of the same clock.
std::int64_t steady_ns(std::chrono::steady_clock::time_point at) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(at.time_since_epoch()).count();
}

// Keeps an absent mark absent, so that it ends up as null in the JSON and not as time 0.
std::optional<std::int64_t> steady_ns(const std::optional<std::chrono::steady_clock::time_point>& at) {
    if (!at) return std::nullopt;
    return steady_ns(*at);
}

} // namespace

// Takes no lock itself: the caller holds the state lock while the state and the residency records
// are read.
RendererStartupMarks renderer_startup_marks_locked(const RuntimeAppState& state) {
    RendererStartupMarks marks;
    // A default time point is "never": the origin and the snapshot read 0.
    if (state.connect_started_at != std::chrono::steady_clock::time_point{}) {
        marks.connect_started_at_ns = steady_ns(state.connect_started_at);
    }
    if (state.snapshot_loaded_at != std::chrono::steady_clock::time_point{}) {
        marks.snapshot_applied_ns = steady_ns(state.snapshot_loaded_at);
    }
    marks.first_visual_request_ns = steady_ns(mesh_residency().first_visual_request_at);
    marks.first_visible_geometry_ns = steady_ns(mesh_residency().first_visible_geometry_at);
    marks.first_textured_geometry_ns = steady_ns(texture_residency().first_textured_geometry_at);
    marks.physics_ready_ns = steady_ns(collider_residency().physics_ready_at);
    return marks;
}

// The provider captures nothing and looks the state up on each request, so it does not depend on
// the lifetime of anything here. It gives up the state lock before the JSON is built, so that lock
// is not held while the diagnostics mutex is taken.
void install_renderer_profile_capabilities() {
    set_renderer_profile_capabilities_provider([] {
        RendererStartupMarks marks;
        {
            TimedStateLock lock("runtime-control");
            marks = renderer_startup_marks_locked(renderer_state());
        }
        return renderer_profile_capabilities_json(marks);
    });
}

// With an origin of 1,000,000,000 ns, a visual request at 1,250,000,000 reads 250 and passes;
// textured geometry at 1,600,000,000 reads 600 and misses.
std::string startup_marks_json(const RendererStartupMarks& marks) {
    const std::int64_t origin = marks.connect_started_at_ns;
    // The snapshot and the origin use 0 for "not yet", where the other marks use an empty
    // optional.
    const std::optional<std::int64_t> snapshot =
        marks.snapshot_applied_ns == 0 ? std::nullopt : mark_ms(origin, marks.snapshot_applied_ns);
    const auto visual = mark_ms(origin, marks.first_visual_request_ns);
    const auto textured = mark_ms(origin, marks.first_textured_geometry_ns);
    std::string out = "{";
    append_mark(out, "snapshotMs", snapshot);
    append_mark(out, "firstVisualRequestMs", visual);
    append_mark(out, "firstVisibleGeometryMs", mark_ms(origin, marks.first_visible_geometry_ns));
    append_mark(out, "firstTexturedGeometryMs", textured);
    append_mark(out, "physicsReadyMs", mark_ms(origin, marks.physics_ready_ns));
    // The budgets are written into the text here and passed to verdict below; both places must
    // change together, or the report contradicts itself.
    out += "\"firstVisualRequestBudgetMs\":300,\"firstTexturedGeometryBudgetMs\":500,\"firstVisualRequestBudget\":\"";
    out += verdict(visual, 300);
    out += "\",\"firstTexturedGeometryBudget\":\"";
    out += verdict(textured, 500);
    out += "\"}";
    return out;
}

std::string renderer_profile_capabilities_json(const RendererStartupMarks& marks) {
    std::string quality;
    std::string gi;
    {
        RendererDiagnosticsSnapshots& d = renderer_diagnostics();
        const std::lock_guard lock(d.mutex);
        // Copies, because another thread may replace these strings as soon as the mutex is
        // released.
        quality = d.render_quality;
        gi = d.surface_gi;
    }
    std::string out = "{\"schemaVersion\":2,\"performance\":";
    out += performance_capture_capabilities_json();
    out += ",\"renderer\":";
    // The stored text is inserted as it is and must already be JSON. Nothing published yet becomes
    // an empty object, which keeps the whole document parseable.
    out += quality.empty() ? "{}" : quality;
    out += ",\"surfaceGi\":";
    out += gi.empty() ? "{}" : gi;
    out += ",\"startup\":";
    out += startup_marks_json(marks);
    out += '}';
    return out;
}

// First folds the draw commands into one element per entity, then looks for elements outside the
// viewport, then compares pairs of siblings. The pair loop grows with the square of the element
// count.
std::string ui_layout_capture_diagnostics_json(const RuntimeWorld& world, int viewport_width, int viewport_height) {
    std::vector<Element> elements;
    std::unordered_map<StableEntityId, std::size_t> index;
    for (const UiDrawCommand& command : world.ui_system.draw_commands) {
        const Rect& r = command.layout.rect;
        if (r.width <= 1.0f || r.height <= 1.0f) continue;
        const bool eligible = command.kind == 0 || command.kind == 1;
        // A later command of the same entity can make it eligible but does not change its
        // rectangle.
        if (const auto found = index.find(command.entity); found != index.end()) {
            if (eligible) elements[found->second].eligible = true;
            continue;
        }
        Element e;
        e.entity = command.entity;
        e.parent = world.entity_registry.parent(command.entity);
        const std::optional<std::string> path = world.entity_registry.entity_path(command.entity);
        if (path) {
            e.path = *path;
        } else {
            e.path = "entity:";
            append_int(e.path, static_cast<std::int64_t>(command.entity.value));
        }
        e.rect = r;
        e.eligible = eligible;
        // The size before the push is the position the element is about to take.
        index.emplace(command.entity, elements.size());
        elements.push_back(std::move(e));
    }

    // One limit for both kinds of issue. Out-of-bounds issues are collected first, so 32 of them
    // leave no room for overlaps, and issueCount never exceeds 32.
    constexpr std::size_t kMaxIssues = 32;
    std::vector<std::string> issues;
    for (const Element& e : elements) {
        // The largest distance past any edge, or 0 when inside. In a 1280 wide viewport, x 1200
        // with width 100 gives 20; an x of -5 gives 5. Up to one pixel is tolerated.
        const double overflow = std::max({-static_cast<double>(std::min(e.rect.x, e.rect.y)),
                                          static_cast<double>(e.rect.x + e.rect.width) - viewport_width,
                                          static_cast<double>(e.rect.y + e.rect.height) - viewport_height, 0.0});
        if (overflow > 1.0 && issues.size() < kMaxIssues) {
            std::string issue = "{\"kind\":\"outOfBounds\",\"path\":\"";
            append_json_escaped(issue, e.path);
            issue += "\",\"overflowPixels\":";
            append_fixed6(issue, overflow);
            issue += '}';
            issues.push_back(std::move(issue));
        }
    }
    for (std::size_t i = 0; i < elements.size() && issues.size() < kMaxIssues; ++i) {
        const Element& a = elements[i];
        if (!a.eligible) continue;
        for (std::size_t j = i + 1; j < elements.size() && issues.size() < kMaxIssues; ++j) {
            const Element& b = elements[j];
            // Only siblings are compared, since a child normally lies over its parent. Two
            // elements without a parent compare equal and so count as siblings.
            if (!b.eligible || a.parent != b.parent) continue;
            const double m = std::min(static_cast<double>(a.rect.width) * a.rect.height,
                                      static_cast<double>(b.rect.width) * b.rect.height);
            if (m <= 0.0) continue;
            // Clamped at zero on each axis: for rectangles apart on both axes, two negative
            // lengths would multiply into a positive area.
            const double w = std::max(std::min(static_cast<double>(a.rect.x + a.rect.width), static_cast<double>(b.rect.x + b.rect.width)) -
                                          std::max(static_cast<double>(a.rect.x), static_cast<double>(b.rect.x)),
                                      0.0);
            const double h = std::max(std::min(static_cast<double>(a.rect.y + a.rect.height), static_cast<double>(b.rect.y + b.rect.height)) -
                                          std::max(static_cast<double>(a.rect.y), static_cast<double>(b.rect.y)),
                                      0.0);
            // Measured against the smaller element, so a small one fully covered by a large one
            // gives 1. A 100x100 at the origin and a 50x50 at (80, 0) share 20x50, which is 1000 /
            // 2500 = 0.4.
            const double fraction = w * h / m;
            if (fraction < 0.1) continue;
            std::string issue = "{\"kind\":\"siblingOverlap\",\"paths\":[\"";
            append_json_escaped(issue, a.path);
            issue += "\",\"";
            append_json_escaped(issue, b.path);
            issue += "\"],\"overlapFraction\":";
            append_fixed6(issue, fraction);
            issue += '}';
            issues.push_back(std::move(issue));
        }
    }

    std::string out = "{\"checked\":true,\"viewportWidth\":";
    append_int(out, viewport_width);
    out += ",\"viewportHeight\":";
    append_int(out, viewport_height);
    out += ",\"elementCount\":";
    append_int(out, static_cast<std::int64_t>(elements.size()));
    out += ",\"issueCount\":";
    append_int(out, static_cast<std::int64_t>(issues.size()));
    out += ",\"issues\":[";
    for (std::size_t i = 0; i < issues.size(); ++i) {
        if (i != 0) out += ',';
        out += issues[i];
    }
    out += "]}";
    return out;
}

} // namespace tovel::runtime

// What the view state costs after an edit, on a world of 50,500 entities
// against one of 500: both hold the same 500 boxes, the larger one 50,000
// empty transforms besides (a crowd of nested Xforms, as large scenes hold).
// The whole refresh (what a snapshot load, a world settings or texture edit
// or a running simulation still asks for) shows how much the entities that draw nothing
// weigh on it; the edit (one box's transform set through the live-edit path,
// the world's pose composition and the view refresh it makes) should weigh
// what it changed, not the world.

#include "engine/interaction/authoring_previews.hpp"
#include "engine/interaction/live_edit_patches.hpp"
#include "engine/interaction/property_preview.hpp"
#include "engine/interaction/view_state.hpp"
#include "engine/render/bench/render_bench_support.hpp"
#include "engine/render/state/runtime_app_state.hpp"
#include "engine/assets/tests/asset_record_test_support.hpp"
#include "engine/world/tests/world_test_support.hpp"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>

namespace tovel::runtime {
namespace {

using Clock = std::chrono::steady_clock;

// The boxes, then `crowd` transforms in chains of ten under one root each.
CookedSceneSnapshot crowd_scene(std::size_t crowd) {
    CookedSceneSnapshot scene = bench::box_grid_scene(500);
    std::uint64_t next = 1'000'000;
    for (std::size_t i = 0; i < crowd; ++i) {
        const std::uint64_t id = next++;
        CookedEntity entity = tovel::test::cooked(id, {tovel::test::record_of(tovel::test::transform_at(0, 1, 0))},
                                                  std::nullopt, "/World/Crowd/Block_" + std::to_string(i / 10) +
                                                                    "/Item_" + std::to_string(i % 10));
        if (i % 10 != 0) entity.parent_id = StableEntityId{id - 1};
        scene.entities.push_back(std::move(entity));
    }
    return scene;
}

// A world loaded with `scene`, the simulation off, its view built as the
// frame after a load leaves it.
std::unique_ptr<RuntimeAppState> loaded_state(const CookedSceneSnapshot& scene) {
    auto state = std::make_unique<RuntimeAppState>();
    state->world.set_simulation_enabled(false);
    state->apply_authoring_previews = true;
    state->world.load_snapshot(scene);
    refresh_view_state_locked(*state);
    state->view_state_dirty = false;
    return state;
}

// Seconds per whole refresh of a world loaded with `scene`, over `refreshes`.
double refresh_seconds(const CookedSceneSnapshot& scene, int refreshes) {
    const auto state = loaded_state(scene);
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < refreshes; ++i) refresh_view_state_locked(*state);
    return std::chrono::duration<double>(Clock::now() - start).count() / refreshes;
}

// Seconds per live edit of `edits` patches, the i-th filled by `fill(patch,
// i)`, applied one after another to a world loaded with `scene`; negative
// when the world refuses one.
template <class Fill>
double patch_seconds(const CookedSceneSnapshot& scene, int edits, Fill fill) {
    const auto state = loaded_state(scene);
    std::vector<LiveEditPatch> patches(static_cast<std::size_t>(edits));
    for (int i = 0; i < edits; ++i) {
        LiveEditPatch& patch = patches[static_cast<std::size_t>(i)];
        patch.base_revision = state->world.applier.revision + static_cast<std::uint64_t>(i);
        patch.revision = patch.base_revision + 1;
        fill(patch, i);
    }
    const Clock::time_point start = Clock::now();
    for (const LiveEditPatch& patch : patches) {
        if (!apply_live_edit_patch_locked(*state, patch)) return -1.0;
    }
    return std::chrono::duration<double>(Clock::now() - start).count() / edits;
}

// Seconds per live edit (a transform set on one box, then the refresh the
// patch path makes) of a world loaded with `scene`, over `edits`.
double edit_seconds(const CookedSceneSnapshot& scene, int edits) {
    return patch_seconds(scene, edits, [](LiveEditPatch& patch, int i) {
        patch.replace_components.push_back({bench::box_grid_entity(250), tovel::test::record_of(tovel::test::transform_at(
                                                                              static_cast<float>(i % 7), 0.5f, 1.0f))});
    });
}

// The renderer's world loaded with `scene`, the simulation off and its view
// built, as the frame after a load leaves it.
RuntimeAppState& loaded_renderer_state(const CookedSceneSnapshot& scene) {
    RuntimeAppState& shown = renderer_state();
    std::lock_guard lock(shown.mutex);
    shown.interaction.property_previews = {};
    shown.world.set_simulation_enabled(false);
    shown.world.load_snapshot(scene);
    refresh_view_state_locked(shown);
    shown.view_state_dirty = false;
    shown.simulation_input_pending = false;
    return shown;
}

// Seconds per colour previewed on one box of the renderer's world loaded
// with `scene`, as an inspector drag sends them, over `previews`.
double preview_seconds(const CookedSceneSnapshot& scene, int previews) {
    RuntimeAppState& shown = loaded_renderer_state(scene);
    std::string path;
    {
        std::lock_guard lock(shown.mutex);
        path = shown.world.entity_registry.entity_path(bench::box_grid_entity(250)).value_or("");
    }
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < previews; ++i) {
        const std::string value = std::to_string(0.1 * (i % 9)) + ",0.5,0.5";
        varev_renderer_property_preview(path, "RenderShape", "color", value, false);
    }
    return std::chrono::duration<double>(Clock::now() - start).count() / previews;
}

constexpr std::uint64_t kEditedMaterial = 900'000'001;
constexpr std::uint64_t kOtherMaterial = 900'000'002;
constexpr std::size_t kEditedMaterialBoxes = 50;

CookedAssetBlob material_blob(std::uint64_t id, const std::string& name, float red) {
    Material material;
    material.name = name;
    material.base_color = {red, 0.5f, 0.5f, 1.0f};
    return test::material_asset(StableAssetId{id}, std::hash<std::string>{}(name + std::to_string(red)) | 1u,
                                material);
}

// `boxes` boxes, the first 50 bound to one material (the edited one), every
// other to a second.
CookedSceneSnapshot bound_box_scene(std::size_t boxes) {
    CookedSceneSnapshot scene = bench::box_grid_scene(boxes);
    scene.assets.push_back(material_blob(kEditedMaterial, "Edited", 0.1f));
    scene.assets.push_back(material_blob(kOtherMaterial, "Other", 0.9f));
    for (std::size_t i = 0; i < boxes; ++i) {
        const bool edited = i < kEditedMaterialBoxes;
        scene.entities[i].components.push_back(tovel::test::record_of(
            MaterialBinding{StableAssetId{edited ? kEditedMaterial : kOtherMaterial},
                            edited ? "/World/Looks/Edited" : "/World/Looks/Other"}));
    }
    return scene;
}

constexpr std::uint64_t kEditedTexture = 900'000'003;

// The same boxes, the edited material drawing with a base colour texture.
CookedSceneSnapshot textured_box_scene(std::size_t boxes) {
    CookedSceneSnapshot scene = bound_box_scene(boxes);
    Material textured;
    textured.name = "Edited";
    textured.base_color_texture_id = StableAssetId{kEditedTexture};
    for (CookedAssetBlob& asset : scene.assets) {
        if (asset.asset_id == StableAssetId{kEditedMaterial}) {
            asset = test::material_asset(StableAssetId{kEditedMaterial}, 0x7e47u, textured);
        }
    }
    scene.assets.push_back(test::asset_record(kEditedTexture, AssetKind::texture, 1));
    return scene;
}

// Seconds per new content of that texture (an image saved again, imported
// anew), as the server sends it, over `edits`.
double texture_edit_seconds(const CookedSceneSnapshot& scene, int edits) {
    return patch_seconds(scene, edits, [](LiveEditPatch& patch, int i) {
        patch.replace_assets.push_back(
            test::asset_record(kEditedTexture, AssetKind::texture, 2 + static_cast<std::uint64_t>(i)));
    });
}

// Seconds per commit of the edited material's new value, as the server sends
// it (the material's asset made again), over `edits`.
double material_edit_seconds(const CookedSceneSnapshot& scene, int edits) {
    return patch_seconds(scene, edits, [](LiveEditPatch& patch, int i) {
        patch.replace_assets.push_back(material_blob(kEditedMaterial, "Edited", 0.01f * static_cast<float>(i % 90)));
    });
}

// Seconds per frame of a colour drag on the edited material in the
// renderer's world loaded with `scene`: each frame one previewed value, then
// the refresh the next frame makes, over `frames`.
double material_preview_seconds(const CookedSceneSnapshot& scene, int frames) {
    RuntimeAppState& shown = loaded_renderer_state(scene);
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < frames; ++i) {
        const std::string value = std::to_string(0.1 * (i % 9)) + ",0.5,0.5";
        varev_renderer_property_preview("/World/Looks/Edited", "Material", "baseColor", value, false);
        std::lock_guard lock(shown.mutex);
        refresh_view_for_frame_locked(shown);
    }
    return std::chrono::duration<double>(Clock::now() - start).count() / frames;
}

// Another client's drag of one box, as its previews arrive: the preview
// with the next sequence number, at `x`.
AuthoringPreviewPatch drag_preview(const RuntimeAppState& state, std::uint64_t sequence, float x) {
    AuthoringPreviewPatch preview;
    preview.session_id = "drag";
    preview.source_client_id = "another-client";
    preview.base_revision = state.world.applier.revision;
    preview.sequence = sequence;
    preview.phase = AuthoringPreviewPhase::update;
    preview.replace_components.push_back(
        {bench::box_grid_entity(10), tovel::test::record_of(tovel::test::transform_at(x, 1.0f, 0.0f))});
    return preview;
}

// Seconds per frame while another client drags a box: each frame one
// preview arrives and the view's poses follow it, over `frames`.
double drag_frame_seconds(const CookedSceneSnapshot& scene, int frames) {
    const auto state = loaded_state(scene);
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < frames; ++i) {
        if (!apply_authoring_preview_locked(*state, drag_preview(*state, static_cast<std::uint64_t>(i + 1),
                                                                 0.01f * static_cast<float>(i)),
                                            PreviewApplySource::remote)) {
            return -1.0;
        }
        refresh_runtime_transforms_locked(*state);
    }
    return std::chrono::duration<double>(Clock::now() - start).count() / frames;
}

// Seconds per live edit of another box while that drag is shown, over `edits`.
double edit_during_drag_seconds(const CookedSceneSnapshot& scene, int edits) {
    const auto state = loaded_state(scene);
    if (!apply_authoring_preview_locked(*state, drag_preview(*state, 1, 2.0f), PreviewApplySource::remote)) return -1.0;
    const StableEntityId box = bench::box_grid_entity(250);
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < edits; ++i) {
        LiveEditPatch patch;
        patch.base_revision = state->world.applier.revision;
        patch.revision = patch.base_revision + 1;
        patch.replace_components.push_back(
            {box, tovel::test::record_of(tovel::test::transform_at(static_cast<float>(i % 7), 0.5f, 1.0f))});
        if (!apply_live_edit_patch_locked(*state, patch)) return -1.0;
    }
    return std::chrono::duration<double>(Clock::now() - start).count() / edits;
}

// One timed run of a row: its time is the large world's.
#define VIEW_REFRESH_BENCHMARK(name) BENCHMARK(name)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond)

// Rounds of a row among drawn boxes: fewer on the large world, whose whole
// refreshes (where a row still makes them) take a hundred times longer.
int drawn_rounds(bool small) { return small ? 400 : 40; }

// Times `seconds_of` on the small and the large world and reports both with
// their ratio under `ratio_name`.
template <class SecondsOf>
void compare_worlds(benchmark::State& state, const char* ratio_name, const CookedSceneSnapshot& small,
                    const CookedSceneSnapshot& large, SecondsOf seconds_of) {
    for (auto _ : state) {
        const double small_seconds = seconds_of(small, true);
        const double large_seconds = seconds_of(large, false);
        if (small_seconds < 0.0 || large_seconds < 0.0) {
            state.SkipWithError("patch refused");
            return;
        }
        state.SetIterationTime(large_seconds);
        state.counters["small_ms"] = small_seconds * 1000.0;
        state.counters["large_ms"] = large_seconds * 1000.0;
        state.counters[ratio_name] = large_seconds / small_seconds;
    }
}

// The whole refresh: what every edit cost before it followed its change, and
// what loads, script and font edits and a running simulation still cost.
void ViewRefreshFiftyThousandAgainstFiveHundred(benchmark::State& state) {
    compare_worlds(state, "ratio", crowd_scene(0), crowd_scene(50'000),
                   [](const CookedSceneSnapshot& scene, bool small) { return refresh_seconds(scene, small ? 200 : 20); });
}
VIEW_REFRESH_BENCHMARK(ViewRefreshFiftyThousandAgainstFiveHundred);

void ViewRefreshAfterEditFiftyThousandAgainstFiveHundred(benchmark::State& state) {
    compare_worlds(state, "ratio_max_2", crowd_scene(0), crowd_scene(50'000),
                   [](const CookedSceneSnapshot& scene, bool) { return edit_seconds(scene, 400); });
}
VIEW_REFRESH_BENCHMARK(ViewRefreshAfterEditFiftyThousandAgainstFiveHundred);

// A colour previewed on one box, 50,500 entities against 500.
void ViewRefreshAfterPreviewFiftyThousandAgainstFiveHundred(benchmark::State& state) {
    compare_worlds(state, "ratio", crowd_scene(0), crowd_scene(50'000),
                   [](const CookedSceneSnapshot& scene, bool) { return preview_seconds(scene, 400); });
}
VIEW_REFRESH_BENCHMARK(ViewRefreshAfterPreviewFiftyThousandAgainstFiveHundred);

// The same edit where every entity draws: 50,000 boxes against 500. The edit
// remakes one box's items either way; what it costs beyond that is what the
// refresh spends on the items it keeps.
void ViewRefreshAfterEditFiftyThousandDrawnAgainstFiveHundred(benchmark::State& state) {
    compare_worlds(state, "ratio", bench::box_grid_scene(500), bench::box_grid_scene(50'000),
                   [](const CookedSceneSnapshot& scene, bool small) { return edit_seconds(scene, drawn_rounds(small)); });
}
VIEW_REFRESH_BENCHMARK(ViewRefreshAfterEditFiftyThousandDrawnAgainstFiveHundred);

// A material's value committed (its asset made again) where 50 of the
// boxes draw with it: 50,000 boxes against 500.
void ViewRefreshAfterMaterialEditFiftyThousandDrawnAgainstFiveHundred(benchmark::State& state) {
    compare_worlds(state, "ratio", bound_box_scene(500), bound_box_scene(50'000),
                   [](const CookedSceneSnapshot& scene, bool small) { return material_edit_seconds(scene, drawn_rounds(small)); });
}
VIEW_REFRESH_BENCHMARK(ViewRefreshAfterMaterialEditFiftyThousandDrawnAgainstFiveHundred);

// The texture that material draws with made again: 50,000 boxes against 500.
void ViewRefreshAfterTextureEditFiftyThousandDrawnAgainstFiveHundred(benchmark::State& state) {
    compare_worlds(state, "ratio", textured_box_scene(500), textured_box_scene(50'000),
                   [](const CookedSceneSnapshot& scene, bool small) { return texture_edit_seconds(scene, drawn_rounds(small)); });
}
VIEW_REFRESH_BENCHMARK(ViewRefreshAfterTextureEditFiftyThousandDrawnAgainstFiveHundred);

// A frame of a colour drag on that material, 50,000 boxes against 500.
void ViewRefreshAfterMaterialPreviewFiftyThousandDrawnAgainstFiveHundred(benchmark::State& state) {
    compare_worlds(state, "ratio", bound_box_scene(500), bound_box_scene(50'000),
                   [](const CookedSceneSnapshot& scene, bool small) { return material_preview_seconds(scene, drawn_rounds(small)); });
}
VIEW_REFRESH_BENCHMARK(ViewRefreshAfterMaterialPreviewFiftyThousandDrawnAgainstFiveHundred);

// A frame of another client's drag of one box, 50,000 boxes against 500.
void ViewRefreshDuringADragFiftyThousandDrawnAgainstFiveHundred(benchmark::State& state) {
    compare_worlds(state, "ratio", bench::box_grid_scene(500), bench::box_grid_scene(50'000),
                   [](const CookedSceneSnapshot& scene, bool small) { return drag_frame_seconds(scene, drawn_rounds(small)); });
}
VIEW_REFRESH_BENCHMARK(ViewRefreshDuringADragFiftyThousandDrawnAgainstFiveHundred);

// An edit of another box while that drag shows, 50,000 boxes against 500.
void ViewRefreshAfterEditDuringADragFiftyThousandDrawnAgainstFiveHundred(benchmark::State& state) {
    compare_worlds(state, "ratio", bench::box_grid_scene(500), bench::box_grid_scene(50'000),
                   [](const CookedSceneSnapshot& scene, bool small) { return edit_during_drag_seconds(scene, drawn_rounds(small)); });
}
VIEW_REFRESH_BENCHMARK(ViewRefreshAfterEditDuringADragFiftyThousandDrawnAgainstFiveHundred);

}  // namespace
}  // namespace tovel::runtime

// The report after one edit, made from the report before it, on scenes of
// 500 and 50,000 entity prims: what reads again is the edited entity, and
// the report shares every run of pieces the edit did not reach with the one
// before, so the two should cost nearly alike ("vs500", at most 2 for an
// edit and a material's value).

#include "tools/usd_inspector/inspector/stage_report.hpp"
#include "tools/usd_inspector/inspector/stage_report_base.hpp"

#include "libs/usd/sdf/layer.hpp"
#include "pipeline/stage_cache/layer_writes.hpp"
#include "pipeline/stage_store/usd_stage_store.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <unistd.h>
#include <vector>

namespace tovel {
namespace {

// With `bound`, every entity is bound to one material, /World/Looks/M.
std::string entity_scene(int entities, bool bound = false) {
    const auto folder = std::filesystem::temp_directory_path() /
                        ("tovel-report-edit-bench-" + std::to_string(::getpid()) + "-" + std::to_string(entities) +
                         (bound ? "-bound" : ""));
    std::filesystem::create_directories(folder);
    std::ofstream root(folder / "scene.usda");
    root << "#usda 1.0\ndef Xform \"World\"\n{\n";
    if (bound) {
        root << "    def Scope \"Looks\"\n    {\n        def Material \"M\"\n        {\n"
             << "            token outputs:surface.connect = </World/Looks/M/Surface.outputs:surface>\n"
             << "            def Shader \"Surface\"\n            {\n"
             << "                uniform token info:id = \"UsdPreviewSurface\"\n"
             << "                float inputs:roughness = 0.5\n"
             << "                token outputs:surface\n            }\n        }\n    }\n";
    }
    for (int i = 0; i < entities; ++i) {
        root << "    def Xform \"E" << i << "\""
             << (bound ? " (\n        prepend apiSchemas = [\"MaterialBindingAPI\"]\n    )" : "")
             << "\n    {\n        custom bool tovel:entity = true\n"
             << "        double3 xformOp:translate = (" << i << ", 0, 0)\n"
             << "        uniform token[] xformOpOrder = [\"xformOp:translate\"]\n"
             << (bound ? "        rel material:binding = </World/Looks/M>\n" : "")
             << "        def \"TovelComponents\"\n        {\n"
             << "            def \"RenderShape\" { custom token tovel:shape = \"sphere\" }\n"
             << "            def \"Transform\" {}\n        }\n    }\n";
    }
    root << "}\n";
    return (folder / "scene.usda").string();
}

std::shared_ptr<const StageReportParts> report(const std::string& scene, StageReportBase* base) {
    std::ostringstream err;
    PhaseTimer timer(false, err);
    return stage_report_parts(StageReportInput{scene, "", true, false, OverrideDefaults::left_out}, timer, err, base);
}

// The mean time of a report after an edit at 500 entities, by benchmark,
// for the 50,000 case of the same run to be told against ("vs500").
std::map<std::string, double>& times_at_500() {
    static std::map<std::string, double> times;
    return times;
}

// Times the report after each edit `apply` makes (untimed) on `scene` of
// `entities` entity prims, each report made from the one before (`apply`
// may make reports of its own from it first, untimed too). "delta_ms" is
// the changes a client holding the report before is told (untimed), and
// "vs500" the report's time over the 500-entity case's of `name`. Returns
// the report's mean time.
template <class Edit>
double time_reports_after_edits(benchmark::State& state, const std::string& name, const std::string& scene,
                                int entities, Edit apply) {
    const UsdStageStore store;
    const std::string layer = store.preferred_edit_layer_identifier(scene);
    const std::shared_ptr<StageReportBase> base = make_stage_report_base();
    std::shared_ptr<const StageReportParts> last = report(scene, base.get());
    if (!last) {
        state.SkipWithError("the scene does not report");
        return 0;
    }
    int edit = 0;
    int from_changes = 0;
    double report_ms = 0;
    double delta_ms = 0;
    const auto ms_since = [](std::chrono::steady_clock::time_point started) {
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    };
    for (auto _ : state) {
        state.PauseTiming();
        if (!apply(store, layer, ++edit, *base)) {
            state.SkipWithError("the edit was refused");
            return 0;
        }
        // What `apply` reported itself is the report before this one.
        if (base->parts) last = base->parts;
        state.ResumeTiming();
        const auto started = std::chrono::steady_clock::now();
        std::shared_ptr<const StageReportParts> made = report(scene, base.get());
        report_ms += ms_since(started);
        state.PauseTiming();
        from_changes += stage_report_made_from_changes(*base) ? 1 : 0;
        if (made) {
            const auto telling = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize(stage_report_delta(*last, *made, true));
            delta_ms += ms_since(telling);
            last = std::move(made);
        }
        state.ResumeTiming();
    }
    const double rounds = static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["prims"] = entities * 3;
    state.counters["from_changes"] = from_changes;
    state.counters["delta_ms"] = delta_ms / rounds;
    if (entities == 500) {
        times_at_500()[name] = report_ms / rounds;
    } else if (const auto at_500 = times_at_500().find(name); at_500 != times_at_500().end()) {
        state.counters["vs500"] = report_ms / rounds / at_500->second;
    }
    return report_ms / rounds;
}

// The `edit`th translation: of an entity picked across the `entities`.
ComponentOperation entity_translation(int edit, int entities) {
    ComponentOperation operation;
    operation.kind = ComponentOperation::Kind::SetProperty;
    operation.entity_path = "/World/E" + std::to_string(((edit - 1) * 7919) % entities);
    operation.component_type = "Transform";
    operation.property_name = "translation";
    operation.number_values = {double(edit), 1, 0};
    return operation;
}

void report_after_an_edit(benchmark::State& state) {
    const int entities = static_cast<int>(state.range(0));
    const std::string scene = entity_scene(entities);
    const auto apply = [&](const UsdStageStore& store, const std::string& layer, int edit, StageReportBase&) {
        return store.apply_component_operation(scene, entity_translation(edit, entities), layer);
    };
    time_reports_after_edits(state, "an_edit", scene, entities, apply);
}

// The report after a value of the material every entity is bound to: read
// again is the material, whatever the number of prims bound to it.
void report_after_a_material_edit(benchmark::State& state) {
    const int entities = static_cast<int>(state.range(0));
    const std::string scene = entity_scene(entities, true);
    const auto apply = [&](const UsdStageStore& store, const std::string& layer, int edit, StageReportBase&) {
        UsdPropertyOperation operation;
        operation.prim_path = "/World/Looks/M/Surface";
        operation.property_name = "inputs:roughness";
        operation.number_values = {double(edit % 10) / 10.0};
        return store.apply_usd_property_operation(scene, operation, layer);
    };
    time_reports_after_edits(state, "a_material_edit", scene, entities, apply);
}

// A copy of entity_scene(entities) in a folder of its own for each run,
// named anew: the layers a run adds stay open (in the layer registry and the
// stage cache) after it.
std::filesystem::path scene_of_its_own(int entities, const std::string& kind) {
    static int runs = 0;
    const std::filesystem::path folder = std::filesystem::path(entity_scene(entities)).parent_path();
    const std::filesystem::path own = folder.string() + "-" + kind + "-" + std::to_string(++runs);
    std::filesystem::remove_all(own);
    std::filesystem::create_directories(own);
    std::filesystem::copy_file(folder / "scene.usda", own / "scene.usda");
    return own / "scene.usda";
}

// Adds a layer named `name` to `scene` as the Layers pane does, and reports
// after it from `base`; the new layer's path, or none when refused. The
// first layer moves the root's prims into a base layer first.
std::optional<std::string> add_layer(const UsdStageStore& store, const std::filesystem::path& scene,
                                     const std::string& name, StageReportBase& base) {
    LayerOperation add;
    add.kind = LayerOperation::Kind::Add;
    add.name = name;
    add.move_root_content_to_base_layer = true;
    if (!store.apply_layer_operation(scene.string(), add) || !report(scene.string(), &base)) return std::nullopt;
    // The store lists the layer it adds first among the root's sublayers.
    const usd::SdfLayerRefPtr root = usd::SdfLayer::FindOrOpen(scene.string());
    if (!root || root->GetSubLayerPaths().empty()) return std::nullopt;
    return (scene.parent_path() / root->GetSubLayerPaths().front()).lexically_normal().string();
}

// The report after the first edit written into a layer just added: the
// edit opens an over of /World in that layer, which says nothing of /World
// itself, so what reads again is the edited entity and /World's list of
// children (every entity's name, here). Each round adds its own layer
// (untimed, with the report after the add).
void report_after_the_first_edit_in_a_new_layer(benchmark::State& state) {
    const int entities = static_cast<int>(state.range(0));
    const std::filesystem::path scene = scene_of_its_own(entities, "layered");
    const auto apply = [&](const UsdStageStore& store, const std::string&, int edit, StageReportBase& base) {
        const std::optional<std::string> added = add_layer(store, scene, "Paint" + std::to_string(edit), base);
        return added && store.apply_component_operation(scene.string(), entity_translation(edit, entities), *added);
    };
    time_reports_after_edits(state, "the_first_edit_in_a_new_layer", scene.string(), entities, apply);
    std::filesystem::remove_all(scene.parent_path());
}

// The merge frees the lower layer's old content and the copy it was made
// from, hundreds of thousands of small blocks at 50,000 prims; the
// allocator sorts freed blocks at the next request its caches do not
// serve. The bench settles them between the merge and the report, so that
// the report's time is its own work; a server does nothing of the kind,
// and there the report after a merge down pays the settling too (see
// "served_ms" below).
void settle_freed_memory() {
    // Each request past the allocator's caches sorts at most some thousands
    // of freed blocks: enough of them sort every one.
    std::vector<std::vector<char>> blocks;
    for (std::size_t i = 0; i < 512; ++i) {
        blocks.emplace_back(2048 + 16 * i);
        benchmark::DoNotOptimize(blocks.back().data());
    }
}

// The report after a layer holding one entity's translation is merged down
// into the layer holding the scene's prims: the stage composes the merge in
// place, and what reads again is where the lower layer's content now
// differs, the merged entity. Each round adds its layer and writes to it
// first (untimed, with a report after each). "merge_ms" is the store's merge
// itself as a server with its edit log makes it: the layers it changed are
// saved later, by the background save, and "save_ms" is that save (the lower
// layer written whole, off the scene's lock in a server), untimed for the
// row; "settle_ms" the allocator's settling of what the merge freed
// (settle_freed_memory), done untimed before the report; "served_ms" the
// report with that settling, what the report after a merge down costs in a
// server. A user meets merge_ms + served_ms.
void report_after_a_merge_down(benchmark::State& state) {
    const int entities = static_cast<int>(state.range(0));
    const std::filesystem::path scene = scene_of_its_own(entities, "merged");
    double merge_ms = 0;
    double save_ms = 0;
    double settle_ms = 0;
    const auto apply = [&](const UsdStageStore& store, const std::string&, int edit, StageReportBase& base) {
        const std::optional<std::string> added = add_layer(store, scene, "Paint" + std::to_string(edit), base);
        if (!added || !store.apply_component_operation(scene.string(), entity_translation(edit, entities), *added) ||
            !report(scene.string(), &base)) {
            return false;
        }
        LayerOperation merge;
        merge.kind = LayerOperation::Kind::MergeDown;
        merge.identifier = *added;
        std::vector<usd::SdfLayerHandle> changed;
        const auto started = std::chrono::steady_clock::now();
        bool applied = false;
        {
            const DeferredLayerSaves later;
            applied = store.apply_layer_operation(scene.string(), merge);
            changed = later.layers();
        }
        const auto merged = std::chrono::steady_clock::now();
        for (const usd::SdfLayerHandle& layer : changed) applied = save_layer(layer) && applied;
        const auto saved = std::chrono::steady_clock::now();
        settle_freed_memory();
        merge_ms += std::chrono::duration<double, std::milli>(merged - started).count();
        save_ms += std::chrono::duration<double, std::milli>(saved - merged).count();
        settle_ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - saved).count();
        return applied;
    };
    const double report_ms = time_reports_after_edits(state, "a_merge_down", scene.string(), entities, apply);
    const double rounds = static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["merge_ms"] = merge_ms / rounds;
    state.counters["save_ms"] = save_ms / rounds;
    state.counters["settle_ms"] = settle_ms / rounds;
    state.counters["served_ms"] = report_ms + settle_ms / rounds;
    std::filesystem::remove_all(scene.parent_path());
}

// The report after a script is saved on disk with another property, as a
// text editor saves it while the server runs: what reads again is the one
// entity whose Script component takes it (scene_of_its_own(entities) with a
// script asset and that entity added under /World). Each round's save is
// untimed.
void report_after_a_script_saved(benchmark::State& state) {
    const int entities = static_cast<int>(state.range(0));
    namespace fs = std::filesystem;
    const fs::path scene = scene_of_its_own(entities, "scripted");
    fs::create_directories(scene.parent_path() / "Scripts");
    const fs::path script = scene.parent_path() / "Scripts" / "Bob.lua";
    const auto save = [&](int edit) {
        const bool saved_before = fs::exists(script);
        const fs::file_time_type before = saved_before ? fs::last_write_time(script) : fs::file_time_type();
        std::ofstream(script, std::ios::trunc)
            << "return tovel.behavior(\"scripts.Bob\", {\n  properties = {\n    height" << edit
            << " = { type = \"number\", default = " << edit << " },\n  },\n}, function() end)\n";
        // A later time, as the clock would give a later save.
        if (saved_before) fs::last_write_time(script, before + std::chrono::seconds(1));
    };
    save(0);
    {
        std::string text;
        {
            std::ifstream in(scene);
            text.assign(std::istreambuf_iterator<char>(in), {});
        }
        text.erase(text.rfind('}'));
        text += "    def Xform \"Bobber\"\n    {\n        custom bool tovel:entity = true\n"
                "        def \"TovelComponents\"\n        {\n            def \"Script\"\n            {\n"
                "                custom string tovel:module = \"scripts.Bob\"\n            }\n        }\n    }\n"
                "    def Xform \"TovelAssets\"\n    {\n        def \"scripts_Bob\"\n        {\n"
                "            custom token tovel:assetType = \"script\"\n"
                "            custom string tovel:name = \"scripts.Bob\"\n"
                "            custom asset tovel:source = @./Scripts/Bob.lua@\n        }\n    }\n}\n";
        std::ofstream(scene, std::ios::trunc) << text;
    }
    const auto apply = [&](const UsdStageStore&, const std::string&, int edit, StageReportBase&) {
        save(edit);
        return true;
    };
    time_reports_after_edits(state, "a_script_saved", scene.string(), entities, apply);
    fs::remove_all(scene.parent_path());
}

// A whole report of 50,000 entity prims, alone (as the inspector makes it)
// and kept for the next one to be made from (as a server makes its first of
// a scene, and any after an edit the changes cannot tell): what keeping it
// adds is the copy of the pieces and the index of the prims' bindings.
void whole_report(benchmark::State& state) {
    const bool kept = state.range(0) != 0;
    const std::string scene = entity_scene(50000);
    for (auto _ : state) {
        const std::shared_ptr<StageReportBase> base = make_stage_report_base();
        benchmark::DoNotOptimize(report(scene, kept ? base.get() : nullptr));
    }
    state.SetLabel(kept ? "kept" : "alone");
}

BENCHMARK(report_after_an_edit)->Arg(500)->Arg(50000)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(report_after_a_material_edit)->Arg(500)->Arg(50000)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(report_after_the_first_edit_in_a_new_layer)
    ->Arg(500)
    ->Arg(50000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);
BENCHMARK(report_after_a_merge_down)->Arg(500)->Arg(50000)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(report_after_a_script_saved)->Arg(500)->Arg(50000)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(whole_report)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace tovel

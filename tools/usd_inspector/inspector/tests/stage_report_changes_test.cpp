#include "tools/usd_inspector/inspector/stage_report.hpp"
#include "tools/usd_inspector/inspector/tests/inspector_run_support.hpp"

#include "pipeline/stage_cache/editable_stage_cache.hpp"
#include "pipeline/stage_store/tests/operation_builders.hpp"
#include "pipeline/stage_store/usd_stage_store.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <streambuf>
#include <utility>

namespace tovel {
namespace {

namespace fs = std::filesystem;
using testing_support::fresh_folder;

// Runs `at` once, at the end of the first line written to it that holds
// `phase`: a load's profile lines mark how far the load has come.
class PhaseHook : public std::streambuf {
public:
    PhaseHook(std::string phase, std::function<void()> at) : phase_(std::move(phase)), at_(std::move(at)) {}

protected:
    int overflow(int c) override {
        if (c == '\n') {
            if (at_ && line_.find(phase_) != std::string::npos) std::exchange(at_, nullptr)();
            line_.clear();
        } else if (c != traits_type::eof()) {
            line_ += static_cast<char>(c);
        }
        return traits_type::not_eof(c);
    }

private:
    std::string phase_;
    std::function<void()> at_;
    std::string line_;
};

// A copy of Garden edited through the stage store as the server edits it,
// reported after each round of edits twice: from the report before (a base
// kept across rounds) and whole. The two records must be the same bytes.
class StageReportChanges : public ::testing::Test {
public:
    void SetUp() override {
        package_ = fresh_folder("report_changes") / "Garden.tovelproject";
        fs::copy(fs::path(TOVEL_SAMPLES_DIR) / "Garden.tovelproject", package_, fs::copy_options::recursive);
        scene_ = (package_ / "Scenes" / "Main.usda").string();
        layer_ = store_.preferred_edit_layer_identifier(scene_);
        base_ = make_stage_report_base();
        ASSERT_FALSE(report(base_.get()).empty());
    }

    std::string report(StageReportBase* base, bool cook = false) {
        std::ostringstream timing;
        std::ostringstream err;
        PhaseTimer timer(false, timing);
        const std::shared_ptr<const StageReportParts> parts = stage_report_parts(
            StageReportInput{scene_, "", !cook, false, OverrideDefaults::left_out}, timer, err, base);
        return parts ? stage_report_text(*parts) : std::string();
    }

    // A report from the base, during whose load `during` runs once the load
    // read the cook cache for the meshes' cooked states.
    std::string report_cooked_during_load(const std::function<void(StageReportChanges&)>& during) {
        bool ran = false;
        PhaseHook hook("phase=attach_cached_dependencies", [&] {
            ran = true;
            during(*this);
        });
        std::ostream profile(&hook);
        std::ostringstream timing;
        PhaseTimer timer(true, timing);
        const std::shared_ptr<const StageReportParts> parts = stage_report_parts(
            StageReportInput{scene_, "", true, false, OverrideDefaults::left_out}, timer, profile, base_.get());
        EXPECT_TRUE(ran) << "the load marks no such phase";
        return parts ? stage_report_text(*parts) : std::string();
    }

    // The report from the changes, checked against the whole one; whether
    // it was made from the changes.
    bool report_matches_whole(const std::string& context, bool cook = false) {
        const std::string told = report(base_.get(), cook);
        const std::string whole = report(nullptr, cook);
        EXPECT_FALSE(whole.empty()) << context;
        if (told != whole) {
            // The records are tens of kilobytes: show where they part.
            std::size_t at = 0;
            while (at < told.size() && at < whole.size() && told[at] == whole[at]) ++at;
            const std::size_t from = at < 300 ? 0 : at - 300;
            ADD_FAILURE() << context << "the reports part at byte " << at << "\nfrom the changes: ..."
                          << told.substr(from, 600) << "\nwhole: ..." << whole.substr(from, 600);
        }
        return stage_report_made_from_changes(*base_);
    }

    bool prim(PrimOperation::Kind kind, std::string source, std::string parent, std::string name,
              std::string primitive = "") {
        return store_.apply_prim_operation(
            scene_, test::prim_op(kind, std::move(source), std::move(parent), std::move(name), std::move(primitive)),
            layer_);
    }

    bool component(ComponentOperation::Kind kind, std::string entity, std::string type, std::string property = "",
                   std::vector<double> numbers = {}, bool flag = false) {
        return store_.apply_component_operation(
            scene_, test::component_op(kind, std::move(type), std::move(property), std::move(numbers), {}, flag,
                                       std::move(entity)),
            layer_);
    }

    // `file` rewritten by `edit` and dated later, as a program saving it
    // does: the report knows a file by its size and time.
    static void rewrite_on_disk(const fs::path& file, const std::function<void(std::string&)>& edit) {
        std::string text;
        {
            std::ifstream in(file, std::ios::binary);
            text.assign(std::istreambuf_iterator<char>(in), {});
        }
        const fs::file_time_type before = fs::last_write_time(file);
        edit(text);
        std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
        fs::last_write_time(file, before + std::chrono::seconds(5));
    }

    // The scene's stage, editing the edit layer as the store does (the root
    // layer holds the sample's mesh, whose recipe an edit of that layer moves).
    usd::UsdStageRefPtr edit_layer_stage() {
        const usd::UsdStageRefPtr stage = editable_stage_for_scene(scene_);
        const usd::SdfLayerRefPtr edit_layer = usd::SdfLayer::FindOrOpen(layer_);
        EXPECT_TRUE(stage && edit_layer);
        if (stage && edit_layer) {
            EXPECT_TRUE(stage->SetEditTarget(stage->GetEditTargetForLocalLayer(edit_layer)));
        }
        return stage;
    }

    // `prim`'s `relationship` binding it to `targets`.
    void bind(const std::string& prim, const std::string& relationship, const usd::SdfPathVector& targets) {
        const usd::UsdPrim bound = edit_layer_stage()->GetPrimAtPath(usd::SdfPath(prim));
        ASSERT_TRUE(bound) << prim;
        EXPECT_TRUE(bound.ApplyAPI(usd::TfToken("MaterialBindingAPI")));
        EXPECT_TRUE(bound.CreateRelationship(usd::TfToken(relationship), false).SetTargets(targets));
    }

    bool property(std::string prim_path, std::string name, std::vector<double> numbers) {
        UsdPropertyOperation operation;
        operation.prim_path = std::move(prim_path);
        operation.property_name = std::move(name);
        operation.number_values = std::move(numbers);
        return store_.apply_usd_property_operation(scene_, operation, layer_);
    }

    // Each layer file of the copy, with its size and time: which rounds of
    // edits the store wrote a layer in.
    std::map<std::string, std::pair<std::uintmax_t, fs::file_time_type>> layer_files() const {
        std::map<std::string, std::pair<std::uintmax_t, fs::file_time_type>> files;
        for (const auto& entry : fs::recursive_directory_iterator(package_)) {
            if (entry.is_regular_file() && entry.path().extension() == ".usda") {
                files[entry.path().string()] = {entry.file_size(), entry.last_write_time()};
            }
        }
        return files;
    }

    fs::path package_;
    std::string scene_;
    std::string layer_;
    UsdStageStore store_;
    std::shared_ptr<StageReportBase> base_;
    int step_ = 0;
};

// Edits a person makes in the hierarchy and the inspector: prims added into
// groups, groups added, prims deleted, moved with new names, duplicated,
// moved by their transform, given components and component values,
// attributes and material values set, prims bound to materials that come
// and go, copies referencing prims made instances and back, on the sample's
// prims and on prims the edits made, and the world's settings set.
// The names of a prim path's prims, outermost first.
std::vector<std::string> split_path(const std::string& path) {
    std::vector<std::string> parts;
    std::stringstream in(path.substr(1));
    for (std::string part; std::getline(in, part, '/');) parts.push_back(part);
    return parts;
}

class RandomEdits {
public:
    explicit RandomEdits(unsigned seed) : random_(seed) {}

    int pick(int count) { return std::uniform_int_distribution<int>(0, count - 1)(random_); }
    std::size_t index(const std::vector<std::string>& from) {
        return static_cast<std::size_t>(pick(static_cast<int>(from.size())));
    }
    const std::string& any(const std::vector<std::string>& from) { return from[index(from)]; }

    std::mt19937 random_;
    std::vector<std::string> groups{"/World", "/World/Spinner"};
    std::vector<std::string> leaves;
    // Layers the edits added, and those of them muted.
    std::vector<std::string> layers;
    std::set<std::string> muted;
    int made = 0;
};

class StageReportChangesRandom : public StageReportChanges {
protected:
    // One random edit, described; the edit applied must succeed.
    std::string edit(RandomEdits& edits) {
        const std::string name = std::to_string(++edits.made);
        using Prim = PrimOperation::Kind;
        using Component = ComponentOperation::Kind;
        const auto n = [&] { return double(edits.pick(9)); };
        // Layer edits, of seven kinds, come three times as often as the
        // others.
        const int drawn = edits.pick(edits.leaves.empty() ? 2 : 19);
        const int kind = drawn >= 17 ? 14 : drawn;
        switch (kind) {
        case 0: {
            const std::string parent = edits.any(edits.groups);
            const char* kinds[] = {"cube", "sphere", "sphereLight"};
            const std::string shape = kinds[edits.pick(3)];
            EXPECT_TRUE(prim(Prim::Add, "", parent, "Leaf" + name, shape));
            edits.leaves.push_back(parent + "/Leaf" + name);
            return "add " + shape + " " + edits.leaves.back();
        }
        case 1:
            EXPECT_TRUE(prim(Prim::Add, "", "/World", "Group" + name, "xform"));
            edits.groups.push_back("/World/Group" + name);
            return "add group " + edits.groups.back();
        case 2: {
            const std::size_t at = edits.index(edits.leaves);
            const std::string path = edits.leaves[at];
            edits.leaves.erase(edits.leaves.begin() + static_cast<std::ptrdiff_t>(at));
            EXPECT_TRUE(prim(Prim::Delete, path, "/", "_"));
            return "delete " + path;
        }
        case 3: {
            const std::size_t at = edits.index(edits.leaves);
            const std::string from = edits.leaves[at];
            const std::string parent = edits.any(edits.groups);
            edits.leaves[at] = parent + "/Moved" + name;
            EXPECT_TRUE(prim(Prim::Reparent, from, parent, "Moved" + name));
            return "move " + from + " to " + edits.leaves[at];
        }
        case 4: {
            const std::string from = edits.any(edits.leaves);
            const std::string parent = edits.any(edits.groups);
            EXPECT_TRUE(prim(Prim::Duplicate, from, parent, "Copy" + name));
            edits.leaves.push_back(parent + "/Copy" + name);
            return "duplicate " + from + " as " + edits.leaves.back();
        }
        case 5: {
            // An instance's components are its prototype's: refused there.
            const std::string target = edits.any(edits.leaves);
            const bool instance = edit_layer_stage()->GetPrimAtPath(usd::SdfPath(target)).IsInstance();
            EXPECT_NE(component(Component::Add, target, "PingPongMotion"), instance) << target;
            return "add PingPongMotion to " + target + (instance ? " (refused)" : "");
        }
        case 6: {
            const std::string target = edits.pick(2) == 0 ? "/World/Spinner" : edits.any(edits.leaves);
            const bool ok = component(Component::SetProperty, target, "PingPongMotion", "amplitude", {n()});
            return std::string("set PingPongMotion.amplitude of ") + target + (ok ? "" : " (refused)");
        }
        case 7: {
            if (edits.pick(2) == 0) {
                EXPECT_TRUE(property("/World/Looks/Checker", "tovel:roughness", {n() / 10.0}));
                return "set the material's roughness";
            }
            EXPECT_TRUE(property("/World/Looks/Checker/Surface", "inputs:roughness", {n() / 10.0}));
            return "set the material's shader's roughness";
        }
        case 8: {
            EXPECT_TRUE(property("/World/Crate", "tovel:marker", {n()}));
            return "set an attribute of /World/Crate";
        }
        case 9: {
            std::vector<std::string> targets = edits.leaves;
            targets.push_back("/World/Crate");
            const std::string& target = edits.any(targets);
            const std::string material = edits.any({"/World/Looks/Checker", "/World/Looks/M0", "/World/Looks/M1"});
            bind(target, "material:binding", {usd::SdfPath(material)});
            return "bind " + target + " to " + material;
        }
        case 10: {
            // Materials the bindings above point at, coming and going.
            const std::string material = edits.any({"/World/Looks/M0", "/World/Looks/M1"});
            const usd::UsdStageRefPtr stage = edit_layer_stage();
            if (stage->GetPrimAtPath(usd::SdfPath(material))) {
                EXPECT_TRUE(prim(Prim::Delete, material, "/", "_"));
                return "delete " + material;
            }
            EXPECT_TRUE(stage->DefinePrim(usd::SdfPath(material), usd::TfToken("Material")));
            return "define " + material;
        }
        case 12: {
            // A copy that references a prim of the stage: edits of what it
            // references, below and above, change the copy too.
            std::vector<std::string> targets = edits.leaves;
            targets.insert(targets.end(), edits.groups.begin() + 1, edits.groups.end());
            targets.push_back("/World/Crate");
            const std::string& target = edits.any(targets);
            const std::string parent = edits.any(edits.groups);
            const auto within = [](const std::string& path, const std::string& top) {
                return path == top || path.starts_with(top + "/");
            };
            if (within(parent, target)) return "no copy of " + target + " inside itself";
            PrimOperation operation;
            operation.kind = PrimOperation::Kind::AddReference;
            operation.parent_path = parent;
            operation.prim_name = "Echo" + name;
            operation.reference_prim_path = target;
            EXPECT_TRUE(store_.apply_prim_operation(scene_, operation, layer_));
            edits.leaves.push_back(parent + "/Echo" + name);
            return "add " + edits.leaves.back() + " referencing " + target;
        }
        case 13: {
            // A copy made an instance, or no longer one: the stage then
            // holds prototypes, which the copies' instances share.
            std::vector<std::string> copies;
            for (const std::string& leaf : edits.leaves) {
                if (leaf.find("/Echo") != std::string::npos) copies.push_back(leaf);
            }
            if (copies.empty()) return "no copy to make an instance";
            const std::string& copy = edits.any(copies);
            PrimOperation operation;
            operation.kind = PrimOperation::Kind::SetInstanceable;
            operation.source_path = copy;
            operation.instanceable = edits.pick(3) != 0;
            EXPECT_TRUE(store_.apply_prim_operation(scene_, operation, layer_));
            return std::string(operation.instanceable ? "make " : "unmake ") + copy + " an instance";
        }
        case 14: {
            // Layers of their own, added empty or holding a translation of
            // the crate, written to later, muted and unmuted, moved and
            // removed as the Layers pane does.
            LayerOperation operation;
            const auto translate_in = [&](const std::string& layer, const std::string& target) {
                return store_.apply_component_operation(
                    scene_, test::component_op(Component::SetProperty, "Transform", "translation", {n(), 1, n()}, {},
                                               false, target),
                    layer);
            };
            if (edits.layers.empty() || edits.pick(4) == 0) {
                operation.kind = LayerOperation::Kind::Add;
                operation.name = "Extra" + name;
                EXPECT_TRUE(store_.apply_layer_operation(scene_, operation));
                const std::string added =
                    (package_ / "Scenes" / usd::SdfLayer::FindOrOpen(scene_)->GetSubLayerPaths().front()).string();
                edits.layers.push_back(added);
                if (edits.pick(2) == 0) return "add the empty layer " + added;
                EXPECT_TRUE(translate_in(added, "/World/Crate"));
                return "add the layer " + added + " moving the crate";
            }
            const std::size_t at = edits.index(edits.layers);
            operation.identifier = edits.layers[at];
            if (edits.pick(3) == 0) {
                // Its first opinion, in a layer added empty, opens /World there.
                if (edits.muted.contains(operation.identifier)) return "no write into a muted layer";
                std::vector<std::string> targets = edits.leaves;
                targets.push_back("/World/Crate");
                const std::string& target = edits.any(targets);
                EXPECT_TRUE(translate_in(operation.identifier, target));
                return "translate " + target + " in the layer " + operation.identifier;
            }
            switch (edits.pick(5)) {
            case 3: {
                // Its opinions land in the layer below, which the stage
                // composes from in place; a muted pair, or the weakest
                // layer, is refused.
                operation.kind = LayerOperation::Kind::MergeDown;
                if (!store_.apply_layer_operation(scene_, operation)) {
                    return "merge the layer " + operation.identifier + " down (refused)";
                }
                edits.layers.erase(edits.layers.begin() + static_cast<std::ptrdiff_t>(at));
                return "merge the layer " + operation.identifier + " down";
            }
            case 4: {
                if (edits.muted.contains(operation.identifier)) return "no new text for a muted layer";
                std::vector<std::string> targets = edits.leaves;
                targets.push_back("/World/Crate");
                const std::string& target = edits.any(targets);
                std::string text = "#usda 1.0\n";
                std::string closing;
                std::string indent;
                for (const std::string& part : split_path(target)) {
                    text += indent + "over \"" + part + "\"\n" + indent + "{\n";
                    closing = indent + "}\n" + closing;
                    indent += "    ";
                }
                text += indent + "double3 xformOp:translate = (" + std::to_string(n()) + ", 2, 1)\n" + closing;
                EXPECT_TRUE(store_.import_layer_text(scene_, operation.identifier, text)) << text;
                return "give the layer " + operation.identifier + " a text moving " + target;
            }
            case 0: {
                operation.kind = LayerOperation::Kind::Mute;
                operation.muted = !edits.muted.contains(operation.identifier);
                EXPECT_TRUE(store_.apply_layer_operation(scene_, operation));
                if (operation.muted) {
                    edits.muted.insert(operation.identifier);
                } else {
                    edits.muted.erase(operation.identifier);
                }
                return std::string(operation.muted ? "mute the layer " : "unmute the layer ") + operation.identifier;
            }
            case 1:
                operation.kind = LayerOperation::Kind::Move;
                operation.direction = edits.pick(2) == 0 ? "up" : "down";
                // At either end of the stack a move is refused.
                return "move the layer " + operation.identifier + " " + operation.direction +
                       (store_.apply_layer_operation(scene_, operation) ? "" : " (refused)");
            default:
                operation.kind = LayerOperation::Kind::Remove;
                EXPECT_TRUE(store_.apply_layer_operation(scene_, operation));
                edits.muted.erase(operation.identifier);
                edits.layers.erase(edits.layers.begin() + static_cast<std::ptrdiff_t>(at));
                return "remove the layer " + operation.identifier;
            }
        }
        case 11: {
            // The world settings pane's edits, on /World.
            const char* settings[] = {"backgroundColor", "ambientColor", "ambientOcclusionStrength",
                                      "ambientOcclusionEnabled", "shadowsEnabled"};
            const std::string setting = settings[edits.pick(5)];
            std::vector<double> numbers;
            bool flag = false;
            if (setting.ends_with("Enabled")) {
                flag = edits.pick(2) == 0;
            } else if (setting == "ambientOcclusionStrength") {
                numbers = {n() / 4.0};
            } else {
                numbers = {n() / 9.0, 0.5, n() / 9.0};
            }
            EXPECT_TRUE(component(Component::SetProperty, "/World", "WorldSettings", setting, numbers, flag));
            return "set the world's " + setting;
        }
        case 15: {
            // Files beside the layers saved as an editor saves them: the
            // checker image, or the spin script with a property of its own,
            // which the Spinner and the leaves given a Script component that
            // runs it take.
            const int what = edits.pick(3);
            if (what == 0) {
                rewrite_on_disk(package_ / "Textures" / "checker.png", [](std::string& bytes) { bytes += '\0'; });
                return "save the checker image again";
            }
            if (what == 1) {
                const std::string target = edits.any(edits.leaves);
                if (edit_layer_stage()->GetPrimAtPath(usd::SdfPath(target)).IsInstance()) {
                    return "no Script component for the instance " + target;
                }
                EXPECT_TRUE(component(Component::Add, target, "Script")) << target;
                EXPECT_TRUE(store_.apply_component_operation(
                    scene_, test::component_op(Component::SetProperty, "Script", "module", {}, "scripts.Spin", false,
                                               target),
                    layer_))
                    << target;
                return "give " + target + " a Script component running the spin script";
            }
            rewrite_on_disk(package_ / "Scripts" / "Spin.lua", [&](std::string& text) {
                const std::size_t at = text.find("properties = {");
                ASSERT_NE(at, std::string::npos);
                text.insert(at + 14, "\n    step" + name + " = { type = \"number\", default = " +
                                         std::to_string(edits.pick(9)) + " },");
            });
            return "save the spin script declaring step" + name;
        }
        default: {
            std::vector<std::string> targets = edits.leaves;
            targets.push_back("/World/Crate");
            targets.push_back("/World/Spinner");
            const std::string& target = edits.any(targets);
            EXPECT_TRUE(component(Component::SetProperty, target, "Transform", "translation", {n(), n(), 0}));
            return "translate " + target;
        }
        }
    }
};

// Every round's report is the whole one's, byte for byte, and is told from
// the changes unless the stage composed itself whole in it (it does for some
// edits of instances); rounds with prototypes on the stage are told too.
class StageReportChangesRandomSeeds : public StageReportChangesRandom,
                                      public ::testing::WithParamInterface<unsigned> {};

INSTANTIATE_TEST_SUITE_P(Seeds, StageReportChangesRandomSeeds, ::testing::Values(20270101u, 3u, 5u));

TEST_P(StageReportChangesRandomSeeds, TheReportFromTheChangesIsTheWholeReportOverRandomEdits) {
    RandomEdits edits(GetParam());
    std::mt19937 sizes(11);
    int saved = 0;
    int told_with_prototypes = 0;
    std::set<std::string> told_layer_rounds;  // the kinds of layer edit told
    int told_script_saves = 0;
    constexpr int kRounds = 150;
    const usd::UsdStageRefPtr stage = editable_stage_for_scene(scene_);
    for (int round = 0; round < kRounds; ++round) {
        std::string lines;
        const auto files_before = layer_files();
        const int count = std::uniform_int_distribution<int>(1, 4)(sizes);
        stage->Refresh();
        const std::uint64_t whole_before = stage->GetRecomposeCounts().whole;
        for (int i = 0; i < count; ++i) lines += edit(edits) + "\n";
        stage->Refresh();
        const bool composed_whole = stage->GetRecomposeCounts().whole != whole_before;
        const std::string context = "round " + std::to_string(round) + " after:\n" + lines;
        const bool told = report_matches_whole(context);
        if (HasFailure()) return;
        saved += layer_files() != files_before ? 1 : 0;
        told_with_prototypes += told && !stage->GetPrototypes().empty() ? 1 : 0;
        // Every kind of edit above is one the changes tell, in a round the
        // store wrote a layer too: a report that read whole would pass the
        // comparison without showing anything.
        EXPECT_TRUE(told || composed_whole) << context;
        for (const char* kind : {"mute the layer", "move the layer", "remove the layer", " in the layer ",
                                 " down\n", "give the layer"}) {
            if (told && lines.find(kind) != std::string::npos) told_layer_rounds.insert(kind);
        }
        told_script_saves += told && lines.find("save the spin script") != std::string::npos ? 1 : 0;
    }
    EXPECT_GT(saved, 0);
    EXPECT_GT(told_script_saves, 0) << "no round told a script saved on disk";
    EXPECT_GT(told_with_prototypes, 0) << "no round had instances to tell";
    std::string told_kinds;
    for (const std::string& kind : told_layer_rounds) told_kinds += " \"" + kind + "\"";
    EXPECT_EQ(told_layer_rounds.size(), 6u) << "not every kind of layer edit was told, only" << told_kinds;
}

// What the edit journals cannot vouch for reads whole, and the report is
// still the whole one; the report after is made from the changes again.
TEST_F(StageReportChanges, WhatTheChangesCannotTellIsReadWhole) {
    const struct {
        const char* name;
        std::function<void(StageReportChanges&)> change;
    } cases[] = {
        {"a root prim's own value",
         [](StageReportChanges& test) { EXPECT_TRUE(test.property("/World", "tovel:marker", {4})); }},
        {"the root's up axis",
         [](StageReportChanges& test) {
             const usd::SdfLayerRefPtr root = usd::SdfLayer::FindOrOpen(test.scene_);
             ASSERT_TRUE(root);
             root->SetField(usd::SdfPath::AbsoluteRootPath(), usd::TfToken("upAxis"), usd::VtValue(usd::TfToken("Z")));
         }},
        {"the root's documentation",
         [](StageReportChanges& test) {
             const usd::SdfLayerRefPtr root = usd::SdfLayer::FindOrOpen(test.scene_);
             ASSERT_TRUE(root);
             root->SetField(usd::SdfPath::AbsoluteRootPath(), usd::TfToken("documentation"),
                            usd::VtValue(std::string("The garden, documented.")));
         }},
        // What a script's literals name is listed when the scene loads.
        {"a script naming the checker material by its path",
         [](StageReportChanges& test) {
             test.rewrite_on_disk(test.package_ / "Scripts" / "Spin.lua", [](std::string& text) {
                 text += "\nlocal looks = \"/World/Looks/Checker\"\n";
             });
         }},
        {"a collection's rule",
         [](StageReportChanges& test) {
             UsdPropertyOperation operation;
             operation.prim_path = "/World/Spinner";
             operation.property_name = "collection:lit:expansionRule";
             operation.string_value = "expandPrims";
             EXPECT_TRUE(test.store_.apply_usd_property_operation(test.scene_, operation, test.layer_));
         }},
        {"a script added to the project",
         [](StageReportChanges& test) {
             std::ofstream(test.package_ / "Scripts" / "Added.lua") << "return { speed = 2 }\n";
         }},
    };
    for (const auto& c : cases) {
        c.change(*this);
        EXPECT_FALSE(report_matches_whole(c.name)) << c.name;
        EXPECT_TRUE(component(ComponentOperation::Kind::SetProperty, "/World/Crate", "Transform", "translation",
                              {1, 2, 3}));
        EXPECT_TRUE(report_matches_whole(std::string("after ") + c.name)) << c.name;
    }
}

// The root layer relocating the crate: the stage then composes edits in
// place, and each report after an edit, at the relocated prim's new path or
// at its source, is the whole one.
TEST_F(StageReportChanges, ARelocatedPrimsEditsAreTheWholeReport) {
    const usd::SdfLayerRefPtr root = usd::SdfLayer::FindOrOpen(scene_);
    ASSERT_TRUE(root);
    root->SetRelocates({{usd::SdfPath("/World/Crate"), usd::SdfPath("/World/Box")}});
    EXPECT_FALSE(report_matches_whole("the relocates set"));
    const usd::UsdStageRefPtr stage = editable_stage_for_scene(scene_);
    ASSERT_TRUE(stage && stage->GetPrimAtPath(usd::SdfPath("/World/Box")));
    ASSERT_FALSE(stage->GetPrimAtPath(usd::SdfPath("/World/Crate")));
    const struct {
        const char* name;
        std::function<bool(StageReportChanges&)> edit;
    } cases[] = {
        {"the relocated prim's value, at its new path",
         [](StageReportChanges& test) { return test.property("/World/Box", "size", {2}); }},
        {"a prim added under the relocated prim",
         [](StageReportChanges& test) { return test.prim(PrimOperation::Kind::Add, "", "/World/Box", "Lid", "cube"); }},
        {"a value at the relocated prim's source, in the root layer", [root](StageReportChanges&) {
             const usd::SdfPath size("/World/Crate.size");
             return root->SetField(size, usd::SdfFieldKeys().Default, usd::VtValue(3.0)), true;
         }},
        {"a prim added elsewhere",
         [](StageReportChanges& test) { return test.prim(PrimOperation::Kind::Add, "", "/World", "Extra", "cube"); }},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(c.edit(*this)) << c.name;
        EXPECT_TRUE(report_matches_whole(c.name)) << c.name << ": read whole";
    }
}

// Files beside the layers changed on disk, as an image editor or a text
// editor saves them while the server runs: what they change is read again
// where it shows, the entities whose Script components take a script's
// properties, and the report is the whole one. A file taken away reads
// whole: a material names an image only while it is there.
TEST_F(StageReportChanges, FilesChangedOnDiskAreReadAgainWhereTheyShow) {
    const fs::path spin = package_ / "Scripts" / "Spin.lua";
    const struct {
        const char* name;
        std::function<void()> change;
        const char* shown = nullptr;  // a text the whole report holds after it
    } steps[] = {
        {"the checker image saved again",
         [&] { rewrite_on_disk(package_ / "Textures" / "checker.png", [](std::string& bytes) { bytes += '\0'; }); }},
        {"a comment added to the spin script",
         [&] { rewrite_on_disk(spin, [](std::string& text) { text.insert(0, "-- Edited.\n"); }); }},
        {"the spin script declaring a height",
         [&] {
             rewrite_on_disk(spin, [](std::string& text) {
                 const std::size_t at = text.find("properties = {");
                 ASSERT_NE(at, std::string::npos);
                 text.insert(at + 14, "\n    height = { type = \"number\", default = 2.5 },");
             });
         },
         "{\"name\":\"height\",\"kind\":\"number\",\"value\":\"2.5\"}"},
        {"the height by default 3.75",
         [&] {
             rewrite_on_disk(spin, [](std::string& text) {
                 const std::size_t at = text.find("default = 2.5");
                 ASSERT_NE(at, std::string::npos);
                 text.replace(at, 13, "default = 3.75");
             });
         },
         "{\"name\":\"height\",\"kind\":\"number\",\"value\":\"3.75\"}"},
    };
    for (const auto& step : steps) {
        step.change();
        EXPECT_TRUE(report_matches_whole(step.name)) << step.name << " was read whole";
        if (step.shown != nullptr) {
            EXPECT_NE(report(nullptr).find(step.shown), std::string::npos) << step.name << ": no " << step.shown;
        }
    }
    // The checker image taken away: the material no longer names it, which
    // only a whole read tells.
    fs::remove(package_ / "Textures" / "checker.png");
    EXPECT_FALSE(report_matches_whole("the checker image taken away"));
    // A mesh file is part of its mesh's recipe: saved again, the mesh's
    // record takes the new recipe's hash.
    const fs::path rock = package_ / "Models" / "Rock.obj";
    fs::create_directories(rock.parent_path());
    std::ofstream(rock) << "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";
    const usd::UsdPrim asset = edit_layer_stage()->DefinePrim(usd::SdfPath("/World/TovelAssets/Rock"));
    ASSERT_TRUE(asset);
    const auto author = [&](const char* name, const usd::SdfValueTypeName& type, const usd::VtValue& value) {
        EXPECT_TRUE(asset.CreateAttribute(usd::TfToken(name), type).Set(value)) << name;
    };
    author("tovel:assetType", usd::SdfValueTypeNames::Token, usd::VtValue(usd::TfToken("mesh")));
    author("tovel:name", usd::SdfValueTypeNames::String, usd::VtValue(std::string("Rock")));
    author("tovel:source", usd::SdfValueTypeNames::Asset, usd::VtValue(usd::SdfAssetPath("../Models/Rock.obj")));
    EXPECT_TRUE(report_matches_whole("a rock mesh placed"));
    const std::string placed = report(nullptr);
    rewrite_on_disk(rock, [](std::string& text) { text += "v 0 0 1\nf 1 2 4\n"; });
    EXPECT_TRUE(report_matches_whole("the rock's file saved again")) << "the rock's file was read whole";
    EXPECT_NE(report(nullptr), placed) << "the rock's record does not follow its file";
}

// The entities running a script change with the hierarchy and with their
// Script components: after each such edit the spin script is saved with a
// new default, and the report from the changes shows it on every entity
// running the script then (and on none that stopped), as the whole one does.
TEST_F(StageReportChanges, AScriptSavedOnDiskReachesTheEntitiesRunningItNow) {
    const auto script = [&](ComponentOperation::Kind kind, const std::string& entity, std::string property = "",
                            std::string text = "") {
        return store_.apply_component_operation(
            scene_, test::component_op(kind, "Script", std::move(property), {}, std::move(text), false, entity),
            layer_);
    };
    const struct {
        const char* name;
        std::function<void()> change;
        std::size_t users;  // the entities running the spin script after it
    } steps[] = {
        {"the spinner copied",
         [&] { EXPECT_TRUE(prim(PrimOperation::Kind::Duplicate, "/World/Spinner", "/World", "Copy")); }, 2},
        {"the copy moved below the spinner",
         [&] { EXPECT_TRUE(prim(PrimOperation::Kind::Reparent, "/World/Copy", "/World/Spinner", "Inner")); }, 2},
        {"the spinner renamed with the copy below it",
         [&] { EXPECT_TRUE(prim(PrimOperation::Kind::Reparent, "/World/Spinner", "/World", "Turner")); }, 2},
        {"a box given a script that runs the spin",
         [&] {
             EXPECT_TRUE(prim(PrimOperation::Kind::Add, "", "/World", "Box", "cube"));
             EXPECT_TRUE(script(ComponentOperation::Kind::Add, "/World/Box"));
             EXPECT_TRUE(script(ComponentOperation::Kind::SetProperty, "/World/Box", "module", "scripts.Spin"));
         },
         3},
        {"the inner copy's script taken away",
         [&] { EXPECT_TRUE(script(ComponentOperation::Kind::Remove, "/World/Turner/Inner")); }, 2},
        {"the renamed spinner deleted", [&] { EXPECT_TRUE(prim(PrimOperation::Kind::Delete, "/World/Turner", "/", "_")); },
         1},
        {"the box deleted", [&] { EXPECT_TRUE(prim(PrimOperation::Kind::Delete, "/World/Box", "/", "_")); }, 0},
    };
    const fs::path spin = package_ / "Scripts" / "Spin.lua";
    int saved = 0;
    for (const auto& step : steps) {
        step.change();
        report_matches_whole(step.name);
        const std::string height = std::to_string(++saved) + ".5";
        rewrite_on_disk(spin, [&](std::string& text) {
            const std::size_t at = text.find("properties = {");
            ASSERT_NE(at, std::string::npos);
            const std::size_t line = text.find('\n', at);
            const std::size_t next = text.find('\n', line + 1);
            if (saved > 1) text.erase(line + 1, next - line);  // the last save's height
            text.insert(line + 1, "    height = { type = \"number\", default = " + height + " },\n");
        });
        const std::string context = std::string(step.name) + ", then the script saved";
        EXPECT_TRUE(report_matches_whole(context)) << context << " was read whole";
        const std::string shown = "{\"name\":\"height\",\"kind\":\"number\",\"value\":\"" + height + "\"}";
        const std::string whole = report(nullptr);
        std::size_t users = 0;
        for (std::size_t at = whole.find(shown); at != std::string::npos; at = whole.find(shown, at + 1)) ++users;
        EXPECT_EQ(users, step.users) << context;
    }
}

// The cart lists the Store items the scene's components use, each with its
// uses: after uses come, are copied, moved, changed and go, the report from
// the changes lists them as the whole one does.
TEST_F(StageReportChanges, TheCartFollowsTheStoreUsesOfTheEditedPrims) {
    const auto collider = [&](ComponentOperation::Kind kind, const std::string& entity, const std::string& uri = "") {
        return store_.apply_component_operation(
            scene_, test::component_op(kind, "MeshCollider", uri.empty() ? "" : "asset", {}, uri, false, entity),
            layer_);
    };
    const std::string crate = "tovel-store://mesh/beveled-crate";
    const struct {
        const char* name;
        std::function<void()> change;
        std::size_t uses;  // the cart's uses after it
    } steps[] = {
        {"the spinner colliding with a Store mesh",
         [&] {
             EXPECT_TRUE(collider(ComponentOperation::Kind::Add, "/World/Spinner"));
             EXPECT_TRUE(collider(ComponentOperation::Kind::SetProperty, "/World/Spinner", crate));
         },
         1},
        {"the spinner copied twice",
         [&] {
             EXPECT_TRUE(prim(PrimOperation::Kind::Duplicate, "/World/Spinner", "/World", "Copy"));
             EXPECT_TRUE(prim(PrimOperation::Kind::Duplicate, "/World/Spinner", "/World", "Second"));
         },
         3},
        {"a copy moved below the other",
         [&] { EXPECT_TRUE(prim(PrimOperation::Kind::Reparent, "/World/Second", "/World/Copy", "Inner")); }, 3},
        {"the spinner's use changed to another item",
         [&] { EXPECT_TRUE(collider(ComponentOperation::Kind::SetProperty, "/World/Spinner", "tovel-store://")); },
         3},
        {"the copy's collider taken away", [&] { EXPECT_TRUE(collider(ComponentOperation::Kind::Remove, "/World/Copy")); },
         2},
        {"the copy deleted with the one below it",
         [&] { EXPECT_TRUE(prim(PrimOperation::Kind::Delete, "/World/Copy", "/", "_")); }, 1},
    };
    for (const auto& step : steps) {
        step.change();
        EXPECT_TRUE(report_matches_whole(step.name)) << step.name << " was read whole";
        const std::string whole = report(nullptr);
        const std::size_t cart = whole.find("\"cartItems\":");
        ASSERT_NE(cart, std::string::npos) << step.name;
        std::size_t uses = 0;
        for (std::size_t at = whole.find(" MeshCollider.asset\"", cart); at != std::string::npos;
             at = whole.find(" MeshCollider.asset\"", at + 1)) {
            ++uses;
        }
        EXPECT_EQ(uses, step.uses) << step.name << ": " << whole.substr(cart, 400);
    }
}

// The Layers pane's edits change the root's sublayers and its muted list,
// which the stage composes in place: the report is told from the prims the
// layers that came or went hold opinions about, the sun and the crate here,
// and is the whole one.
TEST_F(StageReportChanges, LayerStackEditsAreToldFromTheChanges) {
    const auto layer_op = [this](LayerOperation::Kind kind, const std::string& identifier, bool muted = false,
                                 const std::string& direction = "", const std::string& name = "Paint",
                                 const std::string& contents = "") {
        LayerOperation operation;
        operation.kind = kind;
        operation.identifier = identifier;
        operation.name = name;
        operation.muted = muted;
        operation.direction = direction;
        operation.contents = contents;
        return store_.apply_layer_operation(scene_, operation);
    };
    const auto crate_at = [](int x) {
        return "#usda 1.0\nover \"World\"\n{\n    over \"Crate\"\n    {\n        double3 xformOp:translate = (" +
               std::to_string(x) + ", 1, 2)\n    }\n}\n";
    };
    const std::string stamp = (package_ / "Scenes" / "Layers" / "Stamp.usda").string();
    const std::string paint = (package_ / "Scenes" / "Layers" / "Paint.usda").string();
    const std::string lighting = (package_ / "Scenes" / "Lighting.usda").string();
    const std::string flag = (package_ / "Scenes" / "Layers" / "Flag.usda").string();
    const auto move_crate_in_paint = [&](double x) {
        return store_.apply_component_operation(
            scene_, test::component_op(ComponentOperation::Kind::SetProperty, "Transform", "translation", {x, 1, 2},
                                       {}, false, "/World/Crate"),
            paint);
    };
    // Runs `edit` on the stack's layer whose identifier ends with `name`.
    const auto in_layer = [this](const std::string& name, const std::function<bool(const usd::SdfLayerHandle&)>& edit) {
        const usd::UsdStageRefPtr stage = editable_stage_for_scene(scene_);
        for (const usd::SdfLayerHandle& layer : stage->GetLayerStack()) {
            if (layer->GetIdentifier().ends_with(name)) return edit(layer);
        }
        return false;
    };
    using Kind = LayerOperation::Kind;
    const struct {
        const char* name;
        std::function<bool()> change;
        bool told = true;
    } steps[] = {
        {"a layer added", [&] { return layer_op(Kind::Add, ""); }},
        // The layer's first opinion opens an over of /World there, which
        // names the crate alone.
        {"the crate moved in it", [&] { return move_crate_in_paint(3); }},
        {"the crate moved in it again", [&] { return move_crate_in_paint(2); }},
        // Its over of /World taken away with the crate's below it: no journal
        // names the crate, and the stage composes /World again, whole.
        {"its over of the world deleted",
         [&] {
             return in_layer("Paint.usda", [](const usd::SdfLayerHandle& layer) {
                 return layer->DeleteSpec(usd::SdfPath("/World"));
             });
         },
         false},
        {"the crate moved in it once more", [&] { return move_crate_in_paint(3); }},
        // Content replaced whole, which no journal tells.
        {"the layer cleared", [&] { return layer_op(Kind::Clear, paint); }, false},
        {"the crate moved in it after the clear", [&] { return move_crate_in_paint(2); }},
        {"the layer muted", [&] { return layer_op(Kind::Mute, paint, true); }},
        {"the layer unmuted", [&] { return layer_op(Kind::Mute, paint, false); }},
        {"the layer moved below the lighting", [&] { return layer_op(Kind::Move, paint, false, "down"); }},
        {"the lighting muted", [&] { return layer_op(Kind::Mute, lighting, true); }},
        {"the lighting unmuted", [&] { return layer_op(Kind::Mute, lighting, false); }},
        {"the layer removed", [&] { return layer_op(Kind::Remove, paint); }},
        {"the lighting defines a sky",
         [&] {
             return in_layer("Lighting.usda", [](const usd::SdfLayerHandle& layer) {
                 // Saved, as the store saves: the unmute below reads the file.
                 return usd::SdfPrimSpec::New(layer, "Sky", usd::SdfSpecifier::Def, "Xform") && layer->Save();
             });
         },
         false},
        // The lighting layer, which holds a root prim's own opinion, stays
        // where it was below a layer that comes above it...
        {"an echo layer added", [&] { return layer_op(Kind::Add, "", false, "", "Echo"); }},
        // ...and the overs a layer writes of root prims name children alone,
        // whichever root prim they open.
        {"echo gives the sky a cloud and overs the crate",
         [&] {
             return in_layer("Echo.usda", [](const usd::SdfLayerHandle& layer) {
                 const usd::SdfPrimSpec sky = usd::SdfCreatePrimInLayer(layer, usd::SdfPath("/Sky"));
                 return sky && usd::SdfPrimSpec::New(sky, "Cloud", usd::SdfSpecifier::Def, "Xform") &&
                        usd::SdfCreatePrimInLayer(layer, usd::SdfPath("/World/Crate"));
             });
         }},
        // Moved past the lighting layer, which keeps its place among the
        // layers holding root prims' own opinions; but echo names the sky
        // before the world, and below the lighting the root prims come in
        // another order.
        {"echo moved below the lighting",
         [&] { return layer_op(Kind::Move, (package_ / "Scenes" / "Layers" / "Echo.usda").string(), false, "down"); },
         false},
        // The sky's layer itself going and coming: the sky's record with it.
        {"the lighting with its sky muted", [&] { return layer_op(Kind::Mute, lighting, true); }, false},
        {"the lighting with its sky unmuted", [&] { return layer_op(Kind::Mute, lighting, false); }, false},
        // A layer holding /World's own opinion: the records below read it,
        // which no prim composed again tells.
        {"a layer flagging the world an entity added",
         [&] {
             if (!layer_op(Kind::Add, "", false, "", "Flag")) return false;
             const usd::UsdStageRefPtr stage = editable_stage_for_scene(scene_);
             for (const usd::SdfLayerHandle& layer : stage->GetLayerStack()) {
                 if (!layer->GetIdentifier().ends_with("Flag.usda")) continue;
                 if (!stage->SetEditTarget(stage->GetEditTargetForLocalLayer(layer))) return false;
                 const usd::UsdAttribute entity = stage->GetPrimAtPath(usd::SdfPath("/World"))
                                                      .CreateAttribute(usd::TfToken("tovel:entity"),
                                                                       usd::SdfValueTypeNames::Bool);
                 // Saved, as the store saves: the unmute below reads the file.
                 return entity && entity.Set(usd::VtValue(true)) && layer->Save();
             }
             return false;
         },
         false},
        {"the flagging layer muted", [&] { return layer_op(Kind::Mute, flag, true); }, false},
        {"the flagging layer unmuted", [&] { return layer_op(Kind::Mute, flag, false); }, false},
        {"the flagging layer removed", [&] { return layer_op(Kind::Remove, flag); }, false},
        // A layer made from a text, given another and merged down: the stage
        // composes each in place, and the journals tell where the layers'
        // content differs.
        {"a layer to merge into added", [&] { return layer_op(Kind::Add, "", false, "", "Under"); }},
        {"a stamp made from a text moving the crate",
         [&] { return layer_op(Kind::Import, "", false, "", "Stamp", crate_at(4)); }},
        {"the stamp given a text moving the crate again",
         [&] { return store_.import_layer_text(scene_, stamp, crate_at(5)); }},
        {"the stamp merged down", [&] { return layer_op(Kind::MergeDown, stamp); }},
        {"the edit layer's text imported again",
         [&] {
             const std::optional<std::string> text = store_.export_layer_text(scene_, layer_);
             return text && store_.import_layer_text(scene_, layer_, *text);
         }},
        {"the merged layer's file written anew and read again",
         [&] {
             return in_layer("Under.usda", [&](const usd::SdfLayerHandle& layer) {
                 std::ofstream(layer->GetRealPath()) << crate_at(6);
                 return layer->Reload(true);
             });
         }},
    };
    for (const auto& step : steps) {
        ASSERT_TRUE(step.change()) << step.name;
        EXPECT_EQ(report_matches_whole(std::string(step.name) + " "), step.told) << step.name;
    }
}

// A prim's binding names the material it points at only while a material
// stands there: one coming or going changes the records of the prims bound
// (and of the prims below them), which the edit itself does not touch.
TEST_F(StageReportChanges, AMaterialComingOrGoingReadsThePrimsBoundToItAgain) {
    const usd::UsdStageRefPtr stage = edit_layer_stage();
    ASSERT_TRUE(stage);
    const auto at = [&](const char* path) { return edit_layer_stage()->GetPrimAtPath(usd::SdfPath(path)); };
    const auto define = [&](const char* path) {
        EXPECT_TRUE(edit_layer_stage()->DefinePrim(usd::SdfPath(path), usd::TfToken("Material")));
    };
    const auto remove = [&](const char* path) { EXPECT_TRUE(prim(PrimOperation::Kind::Delete, path, "/", "_")); };
    const struct {
        const char* name;
        std::function<void()> change;
        bool told;
    } steps[] = {
        {"the crate bound to a path with no prim",
         [&] { bind("/World/Crate", "material:binding", {usd::SdfPath("/World/Looks/Later")}); }, true},
        {"a group added there",
         [&] { EXPECT_TRUE(prim(PrimOperation::Kind::Add, "", "/World/Looks", "Later", "xform")); }, true},
        {"the group deleted", [&] { remove("/World/Looks/Later"); }, true},
        {"a material defined there", [&] { define("/World/Looks/Later"); }, true},
        {"a prim added below the crate",
         [&] { EXPECT_TRUE(prim(PrimOperation::Kind::Add, "", "/World/Crate", "Lid", "cube")); }, true},
        {"the material retyped a scope",
         [&] { EXPECT_TRUE(at("/World/Looks/Later").SetTypeName(usd::TfToken("Scope"))); }, true},
        {"the scope retyped a material again",
         [&] { EXPECT_TRUE(at("/World/Looks/Later").SetTypeName(usd::TfToken("Material"))); }, true},
        {"the materials' scope deactivated", [&] { EXPECT_TRUE(at("/World/Looks").SetActive(false)); }, true},
        {"the materials' scope active again", [&] { EXPECT_TRUE(at("/World/Looks").SetActive(true)); }, true},
        // The ground's cook reads the material its binding names, so the
        // ground's recipe moves with it gone, and the cooked state under the
        // new recipe no longer lists the material: that reads whole.
        {"the ground's material deleted", [&] { remove("/World/Looks/Checker"); }, false},
        // A root prim's subtree is all but the whole stage.
        {"the world bound to a path with no prim",
         [&] { bind("/World", "material:binding", {usd::SdfPath("/World/Looks/Everything")}); }, false},
        {"a material defined where the world's binding points", [&] { define("/World/Looks/Everything"); }, false},
        // The collection's rule is an edit only a whole read tells.
        {"the crate bound through a collection a prim in a new group holds, to a path with no prim",
         [&] {
             EXPECT_TRUE(prim(PrimOperation::Kind::Add, "", "/World", "Group", "xform"));
             const usd::UsdPrim holder = edit_layer_stage()->DefinePrim(usd::SdfPath("/World/Group/Holder"),
                                                                        usd::TfToken("Xform"));
             ASSERT_TRUE(holder);
             EXPECT_TRUE(holder.CreateRelationship(usd::TfToken("collection:lit:includes"), false)
                             .SetTargets({usd::SdfPath("/World/Crate")}));
             bind("/World/Crate", "material:binding:collection:lit",
                  {usd::SdfPath("/World/Group/Holder.collection:lit"), usd::SdfPath("/World/Looks/Other")});
         },
         false},
        {"a material defined where the collection binding points", [&] { define("/World/Looks/Other"); }, true},
        {"that material deleted", [&] { remove("/World/Looks/Other"); }, true},
        {"that material defined again", [&] { define("/World/Looks/Other"); }, true},
        // The prims binding through a collection whose holder comes or goes
        // are read again.
        {"the group holding the collection's prim deactivated",
         [&] { EXPECT_TRUE(at("/World/Group").SetActive(false)); }, true},
        {"the group active again", [&] { EXPECT_TRUE(at("/World/Group").SetActive(true)); }, true},
        {"the collection's prim deleted", [&] { remove("/World/Group/Holder"); }, true},
        {"the crate moved after", [&] {
             EXPECT_TRUE(component(ComponentOperation::Kind::SetProperty, "/World/Crate", "Transform", "translation",
                                   {1, 2, 3}));
         }, true},
    };
    for (const auto& step : steps) {
        step.change();
        EXPECT_EQ(report_matches_whole(step.name), step.told) << step.name;
    }
}

// Reports made with one base share the texts of what did not change,
// whether made from the changes or read whole: a server keeps a few reports
// of a scene for little more than one.
TEST_F(StageReportChanges, ReportsMadeWithOneBaseShareTheTextsOfWhatDidNotChange) {
    const auto parts = [&] {
        std::ostringstream timing;
        std::ostringstream err;
        PhaseTimer timer(false, timing);
        return stage_report_parts(StageReportInput{scene_, "", true, false, OverrideDefaults::left_out}, timer, err,
                                  base_.get());
    };
    const std::shared_ptr<const StageReportParts> first = parts();
    ASSERT_TRUE(first);
    EXPECT_TRUE(
        component(ComponentOperation::Kind::SetProperty, "/World/Crate", "Transform", "translation", {1, 2, 3}));
    const std::shared_ptr<const StageReportParts> told = parts();
    ASSERT_TRUE(told);
    EXPECT_TRUE(stage_report_made_from_changes(*base_));
    // A root prim's value reads whole.
    EXPECT_TRUE(property("/World", "tovel:marker", {4}));
    const std::shared_ptr<const StageReportParts> whole = parts();
    ASSERT_TRUE(whole);
    EXPECT_FALSE(stage_report_made_from_changes(*base_));
    for (const StageReportParts* later : {told.get(), whole.get()}) {
        std::size_t alike = 0;
        for (const StageReportPrim& prim : later->prims) {
            for (const StageReportPrim& held : first->prims) {
                if (held.path != prim.path || *held.record != *prim.record) continue;
                EXPECT_EQ(held.record, prim.record) << prim.path;
                ++alike;
            }
        }
        EXPECT_GT(alike, later->prims.size() / 2);
    }
}

// The ground's recipe is of the layer that holds it, and what a report tells
// of it (its recipe hash, its material and texture as its cook listed them)
// is the cook cache's under that recipe: a save of the layer, a cook made
// elsewhere and cooked records going each change it, and each is told from
// the changes without reading the stage whole.
TEST_F(StageReportChanges, AMeshWhoseRecipeMovedTakesTheCookedStateOfItsNewRecipe) {
    const auto save_ground_layer = [](StageReportChanges& test) {
        const usd::UsdStageRefPtr stage = editable_stage_for_scene(test.scene_);
        const usd::SdfLayerRefPtr root = usd::SdfLayer::FindOrOpen(test.scene_);
        ASSERT_TRUE(stage->SetEditTarget(stage->GetEditTargetForLocalLayer(root)));
        const usd::UsdPrim crate = stage->GetPrimAtPath(usd::SdfPath("/World/Crate"));
        const usd::UsdAttribute marker =
            crate.CreateAttribute(usd::TfToken("tovel:marker"), usd::SdfValueTypeNames::Double);
        ++test.step_;
        EXPECT_TRUE(marker.Set(double(test.step_)));
        const auto before = test.layer_files();
        EXPECT_TRUE(root->Save());
        EXPECT_NE(before, test.layer_files()) << "the layer holding the ground is written";
    };
    // A cook by another reader of the project (a player, a viewport).
    const auto cook_elsewhere = [](StageReportChanges& test) { ASSERT_FALSE(test.report(nullptr, true).empty()); };
    const auto translate = [](StageReportChanges& test) {
        ++test.step_;
        EXPECT_TRUE(test.component(ComponentOperation::Kind::SetProperty, "/World/Crate", "Transform", "translation",
                                   {double(test.step_), 2, 3}));
    };
    const auto clear_cook_cache = [](StageReportChanges& test) {
        std::vector<fs::path> records;
        for (const auto& entry : fs::recursive_directory_iterator(test.package_)) {
            if (entry.path().string().ends_with(".asset-generation-v1")) records.push_back(entry.path());
        }
        EXPECT_FALSE(records.empty());
        for (const fs::path& record : records) fs::remove(record);
    };
    const struct {
        const char* name;
        std::function<void(StageReportChanges&)> change;
    } steps[] = {
        {"the layer holding the ground saved", save_ground_layer},
        {"the crate moved", translate},
        {"the scene cooked elsewhere", cook_elsewhere},
        {"the crate moved after the cook", translate},
        {"the layer saved after the cook (no cook under the new recipe)", save_ground_layer},
        {"the scene cooked elsewhere again", cook_elsewhere},
        {"the layer saved and the scene cooked, between two reports",
         [&](StageReportChanges& test) {
             save_ground_layer(test);
             cook_elsewhere(test);
         }},
        {"the cooked records taken away", clear_cook_cache},
        {"the scene cooked elsewhere after that", cook_elsewhere},
        {"the scene cooked elsewhere while a whole read had just read the cook cache",
         [&](StageReportChanges& test) {
             clear_cook_cache(test);
             EXPECT_TRUE(test.property("/World", "tovel:marker", {double(++test.step_)})) << "a root prim reads whole";
             ASSERT_FALSE(test.report_cooked_during_load(cook_elsewhere).empty());
             EXPECT_FALSE(stage_report_made_from_changes(*test.base_));
         }},
    };
    for (const auto& step : steps) {
        step.change(*this);
        EXPECT_TRUE(report_matches_whole(step.name)) << step.name;
    }
}

// The ground's cook lists its material as the cook read it. An edit of the
// material after that shows in every report, read whole or told from the
// changes, and a cook after the edit does not take it back.
TEST_F(StageReportChanges, AMaterialTheGroundsCookListsShowsItsEdits) {
    const auto cook_elsewhere = [](StageReportChanges& test) { ASSERT_FALSE(test.report(nullptr, true).empty()); };
    const auto text_property = [](std::string prim, std::string name, std::string text) {
        return [prim, name, text](StageReportChanges& test) {
            UsdPropertyOperation operation;
            operation.prim_path = prim;
            operation.property_name = name;
            operation.string_value = text;
            EXPECT_TRUE(test.store_.apply_usd_property_operation(test.scene_, operation, test.layer_));
        };
    };
    const auto number_property = [](std::string prim, std::string name, double value) {
        return [prim, name, value](StageReportChanges& test) { EXPECT_TRUE(test.property(prim, name, {value})); };
    };
    // `shown` is the material's own (no other asset is a material, and no
    // other record holds such a roughness); `edit` says the change brings
    // it, where the report before did not show it.
    const struct {
        const char* name;
        std::function<void(StageReportChanges&)> change;
        const char* shown;
        bool edit;
    } steps[] = {
        {"the scene cooked elsewhere", cook_elsewhere, R"("shaderModel":"pbr")", false},
        {"the material made unlit", text_property("/World/Looks/Checker", "tovel:shaderModel", "unlit"),
         R"("shaderModel":"unlit")", true},
        {"the scene cooked again", cook_elsewhere, R"("shaderModel":"unlit")", false},
        {"the shader's roughness set", number_property("/World/Looks/Checker/Surface", "inputs:roughness", 0.25),
         R"("roughness":0.25)", true},
        {"the material made lit", text_property("/World/Looks/Checker", "tovel:shaderModel", "lit"),
         R"("shaderModel":"lit")", true},
        // As the inspector sets it: on the material, which writes the main
        // layer too (its value of the shader's roughness would hide the edit).
        {"the material's roughness set", number_property("/World/Looks/Checker", "tovel:roughness", 0.375),
         R"("roughness":0.375)", true},
    };
    for (const auto& step : steps) {
        const std::string before = report(base_.get());
        step.change(*this);
        EXPECT_TRUE(report_matches_whole(step.name)) << step.name;
        const std::string shown = report(base_.get());
        EXPECT_NE(shown.find(step.shown), std::string::npos) << step.name << ": the report shows no " << step.shown;
        if (step.edit) {
            EXPECT_EQ(before.find(step.shown), std::string::npos) << step.name << ": shown before";
        }
    }
}

// A report that cooks is read whole: a cook gives an asset the form its cook
// cache holds (the ground's material as the ground's cook read it).
TEST_F(StageReportChanges, ACookingReportIsReadWhole) {
    ASSERT_FALSE(report(base_.get(), true).empty());
    // The first cook writes what the next reads; each round after is a
    // translation alone.
    for (const double x : {1.0, 2.0, 3.0}) {
        EXPECT_TRUE(
            component(ComponentOperation::Kind::SetProperty, "/World/Crate", "Transform", "translation", {x, 2, 3}));
        ASSERT_FALSE(report(base_.get(), true).empty());
        EXPECT_FALSE(stage_report_made_from_changes(*base_)) << x;
    }
    // A report that does not cook is made from the changes again.
    ASSERT_FALSE(report(base_.get()).empty());
    EXPECT_TRUE(
        component(ComponentOperation::Kind::SetProperty, "/World/Crate", "Transform", "translation", {2, 2, 3}));
    EXPECT_TRUE(report_matches_whole("the crate moved again"));
}

// An instance inside a prototype shares a prototype of its own: an edit of
// what that one is built from changes every instance of the outer prototype,
// though the stage holds them on no path the edit names.
TEST_F(StageReportChanges, AnEditInsideANestedInstanceReadsEveryInstanceAroundIt) {
    const auto reference = [&](const std::string& parent, const std::string& name, const std::string& target) {
        PrimOperation operation;
        operation.kind = PrimOperation::Kind::AddReference;
        operation.parent_path = parent;
        operation.prim_name = name;
        operation.reference_prim_path = target;
        EXPECT_TRUE(store_.apply_prim_operation(scene_, operation, layer_)) << parent << "/" << name;
        operation = {};
        operation.kind = PrimOperation::Kind::SetInstanceable;
        operation.source_path = parent + "/" + name;
        operation.instanceable = true;
        EXPECT_TRUE(store_.apply_prim_operation(scene_, operation, layer_)) << parent << "/" << name;
    };
    EXPECT_TRUE(prim(PrimOperation::Kind::Add, "", "/World", "Inner", "xform"));
    EXPECT_TRUE(prim(PrimOperation::Kind::Add, "", "/World/Inner", "Shape", "cube"));
    EXPECT_TRUE(prim(PrimOperation::Kind::Add, "", "/World", "Outer", "xform"));
    reference("/World/Outer", "Nested", "/World/Inner");
    reference("/World", "A", "/World/Outer");
    reference("/World", "B", "/World/Outer");
    report_matches_whole("the instances made ");
    const usd::UsdStageRefPtr stage = edit_layer_stage();
    ASSERT_TRUE(stage->GetPrimAtPath(usd::SdfPath("/World/B/Nested")).IsInstance());
    for (const double x : {1.0, 2.0, 3.0}) {
        EXPECT_TRUE(component(ComponentOperation::Kind::SetProperty, "/World/Inner/Shape", "Transform",
                              "translation", {x, 0, 0}));
        EXPECT_TRUE(report_matches_whole("the nested shape moved "));
    }
    EXPECT_TRUE(prim(PrimOperation::Kind::Add, "", "/World/Inner", "Lid", "cube"));
    EXPECT_TRUE(report_matches_whole("a prim added inside the nested prototype's source "));
}

}  // namespace
}  // namespace tovel

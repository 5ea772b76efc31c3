/*
 * Checks how a cooked scene snapshot is cut down to the assets it needs at run time. Small
 * builders make components, entities and asset blobs, and tables of cases send them through the
 * steps in order: components give root ids, roots are followed through dependency lists to a
 * closure, and compaction drops assets outside that closure or throws when it has gaps. Further
 * tests cover the limited list of visual mesh roots and the carrying of complete closures from a
 * previous snapshot into the next.
 */
#include "engine/core/scene/component_payloads.hpp"
#include "engine/core/artifacts/runtime_asset_closure.hpp"
#include "engine/core/scene/ui_payloads.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace tovel {
namespace {

StableAssetId aid(std::uint64_t v) { return StableAssetId{v}; }

// Keeps the order as written, so lists compared with sorted() or with the closure's own lists must
// be written in ascending order.
std::vector<StableAssetId> ids(std::initializer_list<std::uint64_t> values) {
    std::vector<StableAssetId> out;
    for (auto v : values) out.push_back(aid(v));
    return out;
}

// Sorting makes the root tests independent of the order in which the root container is iterated.
std::vector<StableAssetId> sorted(const RuntimeAssetRoots& roots) {
    std::vector<StableAssetId> out(roots.begin(), roots.end());
    std::sort(out.begin(), out.end());
    return out;
}

// T is deduced from the value and from the encoder alike, so pairing a value with another type's
// encoder does not compile.
template <class T>
ComponentRecord record(const T& value, std::vector<std::byte> (*encode)(const T&)) {
    return {component_type_id_of<T>(), encode(value)};
}

ComponentRecord mesh(std::uint64_t id) { return record(MeshAsset{aid(id), "", {1, 1, 1}}, encode_mesh_asset_payload); }
ComponentRecord material(std::uint64_t id) { return record(MaterialBinding{aid(id), ""}, encode_material_binding_payload); }
ComponentRecord collider(std::uint64_t id) { return record(MeshCollider{aid(id), ""}, encode_mesh_collider_payload); }
ComponentRecord sound(std::uint64_t id) {
    AudioSource audio;
    audio.asset_id = aid(id);
    return record(audio, encode_audio_source_payload);
}
ComponentRecord image(std::uint64_t id) {
    UiImage value;
    value.asset_id = aid(id);
    return record(value, encode_ui_image_payload);
}
ComponentRecord font(std::uint64_t id) {
    UiText value;
    value.font_asset_id = aid(id);
    return record(value, encode_ui_text_payload);
}
// A script holds no asset id. Its module and property values are text to be matched against the
// snapshot's assets, so script cases need an asset list while direct references do not.
ComponentRecord script(const std::string& module, std::vector<ScriptProperty> properties) {
    return record(Script{module, std::move(properties)}, encode_script_payload);
}
// A payload cut inside its required id.
ComponentRecord broken(ComponentRecord component) {
    // Three bytes are too few for a 64-bit id, and in the UI payloads they end inside the magic.
    // The type id stays intact, so the record still looks like a reference until its payload is
    // decoded.
    component.payload.resize(3);
    return component;
}

CookedEntity entity(std::uint64_t id, std::vector<ComponentRecord> components) {
    CookedEntity e;
    e.entity_id = StableEntityId{id};
    e.entity_path = "/World/E" + std::to_string(id);
    e.components = std::move(components);
    return e;
}

// The defaults give a complete asset without dependencies, name or source. Dependencies go in as
// given, with duplicates and 0 kept, because closure cases need both to reach the code under test.
CookedAssetBlob asset(std::uint64_t id, AssetKind kind, std::vector<std::uint64_t> deps = {}, bool complete = true,
                      std::string name = "", std::string source = "") {
    CookedAssetBlob a;
    a.asset_id = aid(id);
    a.kind = kind;
    a.name = std::move(name);
    a.source_uri = std::move(source);
    for (auto d : deps) a.dependencies.push_back(aid(d));
    a.dependency_generation_complete = complete;
    return a;
}

// Roots come from references alone and need not exist as assets: the direct references case
// expects six ids from an empty asset list, while the unreferenced asset 5 of the first case stays
// out.
TEST(RuntimeAssetRoots, ComponentsAndSnapshotDecideTheRoots) {
    using K = AssetKind;
    struct Case {
        const char* name;
        std::vector<CookedEntity> entities;
        std::vector<CookedAssetBlob> assets;
        std::vector<StableAssetId> expected;
    };
    // A property value matches an asset's name, source or decimal id, so "77" finds asset 77; a
    // module matches assets of kind script only, which leaves out texture 22 of the same name. A
    // root mesh whose source starts with the eight bytes usdprim: and which has no dependencies
    // adds the materials of the whole snapshot: mesh 30 brings 31 and 32 but not texture 33. With
    // a dependency it adds none, and material 31 is left for the closure walk.
    const std::vector<Case> cases = {
        {"nothing", {entity(1, {})}, {asset(5, K::mesh)}, {}},
        {"direct references",
         {entity(1, {mesh(10), collider(11), material(12)}), entity(2, {sound(13), image(14), font(15)})},
         {},
         ids({10, 11, 12, 13, 14, 15})},
        {"id 0 adds nothing", {entity(1, {material(0), mesh(0), image(0), font(0), sound(0)})}, {}, {}},
        {"broken payload is skipped, walk goes on",
         {entity(1, {broken(mesh(10)), broken(image(11)), material(12)}), entity(2, {broken(font(9)), sound(13)})},
         {},
         ids({12, 13})},
        {"script property names an asset by name, source or decimal id, whatever its kind",
         {entity(1, {script("", {{"a", "string", "Rock"}, {"b", "bool", "textures/sky.png"}, {"c", "number", "77"},
                                 {"d", "string", "nothing"}})})},
         {asset(70, K::texture, {}, true, "Rock"), asset(71, K::texture, {}, true, "", "textures/sky.png"),
          asset(77, K::sound), asset(78, K::sound, {}, true, "other")},
         ids({70, 71, 77})},
        {"first asset of a text wins",
         {entity(1, {script("", {{"a", "string", "Dup"}})})},
         {asset(80, K::texture, {}, true, "Dup"), asset(81, K::texture, {}, true, "Dup")},
         ids({80})},
        {"script module pulls in the script asset by name or source",
         {entity(1, {script("player", {})}), entity(2, {script("scripts/enemy.lua", {})})},
         {asset(20, K::script, {}, true, "player"), asset(21, K::script, {}, true, "", "scripts/enemy.lua"),
          asset(22, K::texture, {}, true, "player"), asset(23, K::script, {}, true, "other")},
         ids({20, 21})},
        {"prim mesh without dependencies takes every material",
         {entity(1, {mesh(30)})},
         {asset(30, K::mesh, {}, true, "", "usdprim:/World/Box"), asset(31, K::material), asset(32, K::material),
          asset(33, K::texture)},
         ids({30, 31, 32})},
        {"prim mesh with a dependency does not",
         {entity(1, {mesh(30)})},
         {asset(30, K::mesh, {31}, true, "", "usdprim:/World/Box"), asset(31, K::material), asset(32, K::material)},
         ids({30})},
        {"source of 7 bytes is not a prim mesh",
         {entity(1, {mesh(30)})},
         {asset(30, K::mesh, {}, true, "", "usdprim"), asset(31, K::material)},
         ids({30})},
        {"only a mesh asset counts",
         {entity(1, {mesh(30)})},
         {asset(30, K::texture, {}, true, "", "usdprim:/World/Box"), asset(31, K::material)},
         ids({30})},
        {"first asset of a mesh id decides",
         {entity(1, {mesh(30)})},
         {asset(30, K::mesh, {31}, true, "", "usdprim:/a"), asset(30, K::mesh, {}, true, "", "usdprim:/a"),
          asset(31, K::material), asset(32, K::material)},
         ids({30})},
        {"any one prim mesh among the roots is enough",
         {entity(1, {mesh(29), mesh(30)})},
         {asset(29, K::mesh, {}, true, "", "file.fbx"), asset(30, K::mesh, {}, true, "", "usdprim:/a"),
          asset(31, K::material)},
         ids({29, 30, 31})},
    };
    for (const auto& c : cases) {
        CookedSceneSnapshot snapshot;
        snapshot.entities = c.entities;
        snapshot.assets = c.assets;
        EXPECT_EQ(sorted(runtime_asset_roots(snapshot)), c.expected) << c.name;
    }
}

TEST(RuntimeAssetClosure, WalksDependencyLists) {
    using K = AssetKind;
    struct Case {
        const char* name;
        std::vector<CookedAssetBlob> assets;
        std::vector<std::uint64_t> roots;
        // Brace order is asset_ids, missing, incomplete. An id that no asset has goes to missing
        // alone, whereas an incomplete asset is put in both asset_ids and incomplete.
        RuntimeAssetClosure expected;
    };
    // Asset 3 is incomplete, so its dependency 4 is neither listed nor reported missing. Of two
    // assets with id 5 the last supplies the dependencies, so 6 is not reached; the root search
    // above lets the first one decide instead. ~0ull must sort after 1, where a signed comparison
    // would see -1 and put it first.
    const std::vector<Case> cases = {
        {"no roots", {asset(1, K::mesh, {2}), asset(2, K::material)}, {}, {}},
        {"chain", {asset(1, K::mesh, {2}), asset(2, K::material, {3}), asset(3, K::texture), asset(4, K::texture)},
         {1}, {ids({1, 2, 3}), {}, {}}},
        {"cycle walked once", {asset(1, K::mesh, {2}), asset(2, K::material, {1, 1})}, {1}, {ids({1, 2}), {}, {}}},
        {"missing root and dependency",
         {asset(1, K::mesh, {40, 12})},
         {1, 99},
         {ids({1}), ids({12, 40, 99}), {}}},
        {"incomplete asset is listed and not followed",
         {asset(3, K::mesh, {4}, false), asset(4, K::material)},
         {3},
         {ids({3}), {}, ids({3})}},
        {"dependency 0 is ignored", {asset(1, K::mesh, {0, 2}), asset(2, K::material)}, {1}, {ids({1, 2}), {}, {}}},
        {"last asset of a repeated id is the one walked",
         {asset(5, K::mesh, {6}), asset(5, K::mesh, {}), asset(6, K::material)},
         {5},
         {ids({5}), {}, {}}},
        {"ids sort as unsigned 64-bit numbers",
         {asset(~0ull, K::mesh, {1}), asset(1, K::material)},
         {~0ull},
         {ids({1, ~0ull}), {}, {}}},
    };
    for (const auto& c : cases) {
        CookedSceneSnapshot snapshot;
        snapshot.assets = c.assets;
        RuntimeAssetRoots roots;
        for (auto r : c.roots) roots.insert(aid(r));
        const auto closure = resolve_runtime_asset_closure(snapshot, roots);
        // Nothing is sorted here, so the lists must already come out ascending: 40, 12 and 99 are
        // reported as 12, 40, 99.
        EXPECT_EQ(closure.asset_ids, c.expected.asset_ids) << c.name;
        EXPECT_EQ(closure.missing, c.expected.missing) << c.name;
        EXPECT_EQ(closure.incomplete, c.expected.incomplete) << c.name;
    }
}

TEST(CompactRuntimeBootstrap, KeepsTheClosureInSnapshotOrder) {
    CookedSceneSnapshot snapshot;
    snapshot.revision = 17;
    snapshot.world_settings.shadows_enabled = false;
    snapshot.entities = {entity(1, {mesh(3), material(1)})};
    // The entity names 3 and 1, and 3 depends on 2, so 9 is the one id to be dropped.
    snapshot.assets = {asset(9, AssetKind::texture), asset(3, AssetKind::mesh, {2}), asset(1, AssetKind::material),
                       asset(2, AssetKind::texture), asset(3, AssetKind::mesh, {2})};
    const auto compact = compact_runtime_bootstrap(snapshot);
    EXPECT_EQ(compact.revision, 17u);
    EXPECT_EQ(compact.entities, snapshot.entities);
    EXPECT_EQ(compact.world_settings, snapshot.world_settings);
    std::vector<StableAssetId> kept;
    for (const auto& a : compact.assets) kept.push_back(a.asset_id);
    // The kept assets stay in snapshot order, and both assets with id 3 remain.
    EXPECT_EQ(kept, ids({3, 1, 2, 3}));
}

TEST(CompactRuntimeBootstrap, SnapshotWithoutAssetsComputesNoRoots) {
    CookedSceneSnapshot snapshot;
    snapshot.revision = 4;
    // A root that would be missing: with no assets at all it is never looked for.
    snapshot.entities = {entity(1, {mesh(3)})};
    const auto compact = compact_runtime_bootstrap(snapshot);
    EXPECT_EQ(compact.revision, 4u);
    EXPECT_EQ(compact.entities, snapshot.entities);
    EXPECT_TRUE(compact.assets.empty());
}

TEST(CompactRuntimeBootstrap, RefusesMissingOrIncompleteClosures) {
    struct Case {
        const char* name;
        std::vector<CookedEntity> entities;
        // Must not be empty even when just a missing root is wanted. Without assets no root is
        // looked for, so the unreferenced asset 8 is what lets mesh 40 be reported.
        std::vector<CookedAssetBlob> assets;
        std::string message;
    };
    const std::string prefix = "runtime asset dependency generation is incomplete; missing";
    // The word incomplete is written even when no id follows, so that message ends in a bare
    // colon. In the last case asset 5 is complete and the gap lies in its dependency 6.
    const std::vector<Case> cases = {
        {"both lists",
         {entity(1, {mesh(40), material(12), sound(7)})},
         {asset(7, AssetKind::sound, {}, false), asset(8, AssetKind::texture)},
         prefix + " 12 40 incomplete: 7"},
        {"missing only", {entity(1, {mesh(40)})}, {asset(8, AssetKind::texture)}, prefix + " 40 incomplete:"},
        {"incomplete only",
         {entity(1, {mesh(5)})},
         {asset(5, AssetKind::mesh, {6}), asset(6, AssetKind::material, {}, false)},
         prefix + " incomplete: 6"},
    };
    for (const auto& c : cases) {
        CookedSceneSnapshot snapshot;
        snapshot.entities = c.entities;
        snapshot.assets = c.assets;
        try {
            (void)compact_runtime_bootstrap(snapshot);
            // Without this line a snapshot that is wrongly accepted would pass unnoticed.
            ADD_FAILURE() << c.name << ": no error";
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(error.what(), c.message) << c.name;
        }
    }
}

TEST(RuntimeVisualMeshRoots, FirstDistinctMeshesUpToTheLimit) {
    CookedSceneSnapshot snapshot;
    const std::uint64_t meshes[] = {300, 100, 200};
    // Twenty entities cycle through 300, 100, 200. A limit of 8 still gives three ids, in order of
    // first appearance, because repeats are not counted.
    for (std::uint64_t i = 0; i < 20; ++i) snapshot.entities.push_back(entity(i + 1, {material(5), mesh(meshes[i % 3])}));
    // Placed in front so that the broken payload and id 0 are met first; with limit 1 the answer
    // must still be 300.
    snapshot.entities.insert(snapshot.entities.begin(), entity(99, {broken(mesh(7)), mesh(0)}));
    struct Case {
        std::size_t limit;
        std::vector<StableAssetId> expected;
    };
    for (const auto& c : std::vector<Case>{{8, ids({300, 100, 200})}, {2, ids({300, 100})}, {0, {}}, {1, ids({300})}}) {
        EXPECT_EQ(runtime_visual_mesh_roots(snapshot, c.limit), c.expected) << "limit " << c.limit;
    }
}

// Lists the assets in the order they stand, so the expected values also check the order of
// next.assets.
std::vector<std::pair<std::uint64_t, bool>> summary(const CookedSceneSnapshot& snapshot) {
    std::vector<std::pair<std::uint64_t, bool>> out;
    for (const auto& a : snapshot.assets) out.emplace_back(a.asset_id.value, a.dependency_generation_complete);
    return out;
}

TEST(RetainPreviousCompleteAssetClosures, CarriesCompleteClosuresForward) {
    using K = AssetKind;
    using Summary = std::vector<std::pair<std::uint64_t, bool>>;
    struct Case {
        const char* name;
        std::vector<CookedAssetBlob> previous;
        std::vector<CookedAssetBlob> next;
        Summary expected;
    };
    // An incomplete asset in next is replaced by a complete one of the same id from previous,
    // which brings its dependencies along through several levels: 5 leads to 6, and 6 to 7.
    // Without a complete predecessor nothing is fetched, so the incomplete 9 does not bring in 1.
    // An id in neither snapshot, such as 8, is skipped without an error. The result is sorted by
    // id even when nothing was replaced.
    const std::vector<Case> cases = {
        {"previous complete asset and its closure come forward",
         {asset(5, K::mesh, {6, 7}), asset(6, K::material), asset(7, K::texture)},
         {asset(6, K::material, {}, true, "next's own"), asset(5, K::mesh, {}, false)},
         {{5, true}, {6, true}, {7, true}}},
        {"incomplete asset previous lacks stays",
         {asset(1, K::mesh)},
         {asset(9, K::mesh, {1}, false)},
         {{9, false}}},
        {"previous incomplete asset does not count",
         {asset(5, K::mesh, {6}, false), asset(6, K::material)},
         {asset(5, K::mesh, {}, false)},
         {{5, false}}},
        {"dependency in neither snapshot is left out",
         {asset(5, K::mesh, {8, 6}), asset(6, K::material, {7}), asset(7, K::texture)},
         {asset(5, K::mesh, {}, false)},
         {{5, true}, {6, true}, {7, true}}},
        {"nothing replaced still sorts", {}, {asset(3, K::mesh), asset(1, K::mesh), asset(2, K::mesh, {}, false)},
         {{1, true}, {2, false}, {3, true}}},
        {"cycle in previous is walked once",
         {asset(5, K::mesh, {6}), asset(6, K::material, {5})},
         {asset(5, K::mesh, {}, false)},
         {{5, true}, {6, true}}},
    };
    for (const auto& c : cases) {
        CookedSceneSnapshot previous, next;
        previous.assets = c.previous;
        next.assets = c.next;
        retain_previous_complete_asset_closures(previous, next);
        EXPECT_EQ(summary(next), c.expected) << c.name;
    }
}

TEST(RetainPreviousCompleteAssetClosures, KeepsNextsOwnCompleteAsset) {
    CookedSceneSnapshot previous, next;
    // Both snapshots hold a complete asset 6, told apart by name, because the ids and flags in
    // summary() cannot show which copy was kept.
    previous.assets = {asset(5, AssetKind::mesh, {6}), asset(6, AssetKind::material, {}, true, "previous")};
    next.assets = {asset(5, AssetKind::mesh, {}, false), asset(6, AssetKind::material, {}, true, "next")};
    retain_previous_complete_asset_closures(previous, next);
    ASSERT_EQ(next.assets.size(), 2u);
    EXPECT_EQ(next.assets[0].dependencies, ids({6})) << "5 is now the previous, complete one";
    EXPECT_EQ(next.assets[1].name, "next");
}

}  // namespace
}  // namespace tovel

/*
 * Exercises cooking from a source scene in growing scope: one entity, one asset, the whole scene,
 * then a live-edit patch. Builder functions derive ids from paths, so a test can recompute any id
 * from its path and link objects before they enter a scene. Publishing goes to a store that keeps
 * just the context texts, and expected hashes and keys are computed again from the same bytes. The
 * full export and patch tests share a fixture whose rock entity leads through a mesh and a
 * material to a texture.
 */
#include "pipeline/export/export_pipeline.hpp"

#include "engine/core/scene/component_payloads.hpp"
#include "engine/core/binary/cooked_asset_compression.hpp"
#include "engine/core/scene/material_payload.hpp"
#include "engine/core/mesh/mesh_geometry_payload.hpp"
#include "libs/base/sha256.hpp"
#include "engine/core/tests/test_support.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace tovel {
namespace {

using test::error_of;

// Records every put and answers with a key and a URL made from the context.
class RecordingStore final : public ContentStore {
public:
    // Forwards with an empty context, so a put without one still leaves an entry in the list.
    StoredContent put(std::span<const std::byte> bytes) override { return put(bytes, ""); }
    StoredContent put(std::span<const std::byte> bytes, std::string_view context) override {
        contexts.emplace_back(context);
        // The key depends on the bytes alone, not on the context, so a test can work it out from a
        // blob's payload or a source file's text.
        const std::string key = sha256_content_key(bytes);
        return StoredContent{key, "https://store.test/" + key, bytes.size(), {}};
    }
    // No bytes are kept, so the lookups report nothing even for a key that put has just returned.
    std::optional<std::vector<std::byte>> get(const std::string&) const override { return std::nullopt; }
    std::optional<std::uint64_t> size(const std::string&) const override { return std::nullopt; }
    std::optional<std::vector<std::byte>> get_range(const std::string&, std::uint64_t, std::uint64_t) const override {
        return std::nullopt;
    }
    bool contains(const std::string&) const override { return false; }
    std::string url_for(const std::string& key) const override { return "https://store.test/" + key; }

    // Holds the contexts in the order of the puts; a test that exports twice clears it in between
    // to see the second run alone.
    std::vector<std::string> contexts;
};

// Copies the characters without a terminating null, so 300 characters give exactly 300 bytes.
std::vector<std::byte> bytes_of_text(const std::string& text) {
    const auto bytes = std::as_bytes(std::span(text));
    return {bytes.begin(), bytes.end()};
}

// Leaves the parent at its default; a test that needs one sets it afterwards.
SourceEntity entity(const std::string& path, std::vector<SourceComponent> components = {}) {
    SourceEntity e;
    e.id = make_stable_entity_id(path);
    e.path = path;
    e.components = std::move(components);
    return e;
}

SourceAsset asset(const std::string& path, AssetKind kind) {
    SourceAsset a;
    a.id = make_stable_asset_id(path);
    a.path = path;
    // "/World/Looks/M" gives "M". Without a slash, rfind returns npos, which wraps to 0 when 1 is
    // added, so the whole path becomes the name.
    a.name = path.substr(path.rfind('/') + 1);
    a.kind = kind;
    // Set here because inactive assets are refused on the facts path and left out of a full
    // export; tests of those cases switch it off.
    a.active = true;
    return a;
}

// Encodes a single triangle with one material slot. The slot's material id is what dependency
// collection later reads back out of the payload.
std::vector<std::byte> mesh_payload(StableAssetId material) {
    MeshGeometry g;
    for (const std::array<float, 3>& p : {std::array<float, 3>{0, 0, 0}, {1, 0, 0}, {0, 0, 2}}) {
        MeshVertex v;
        v.position = p;
        g.vertices.push_back(v);
    }
    g.indices = {0, 1, 2};
    // The corners span x from 0 to 1 and z from 0 to 2, which puts the centre at (0.5, 0, 1). The
    // triangle is flat in y, where the extent is given as 0.001 instead of zero.
    g.bounds_center = {0.5f, 0, 1};
    g.bounds_dimensions = {1, 0.001f, 2};
    g.material_slots = {{"Slot", material, "/World/Looks/M"}};
    g.submeshes = {{0, 3, 0}};
    return encode_mesh_geometry_payload(g, false);
}

// Owns a directory for the length of one test. The process id and test name keep parallel runs
// apart, but two instances in the same test would share the directory, and the first one destroyed
// would delete it for both. It must be created while a test runs, since current_test_info() is
// null otherwise.
struct TempDir {
    std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("tovel_export_" + std::to_string(::getpid()) + "_" +
                                                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
    TempDir() { std::filesystem::create_directories(path); }
    ~TempDir() { std::filesystem::remove_all(path); }
    std::string write(const std::string& name, const std::string& text) const {
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before the path is handed out. Binary mode keeps the bytes as given, which
        // the source key comparison relies on.
        std::ofstream(path / name, std::ios::binary) << text;
        return (path / name).string();
    }
};

TEST(ExportEntity, ComponentsByExporterDefaultCopyOrSkip) {
    ExportPipeline pipeline;
    // An exporter may write a record of another type than the one it is registered for, and may
    // report entities that its result depends on.
    pipeline.register_exporter("Tagged", [](const SourceEntity&, const SourceComponent&, ExportContext& context,
                                            CookedEntity& out) {
        context.depends_on(make_stable_entity_id("/World/Other"));
        out.components.push_back({make_component_type_id("Tag"), {}});
    });
    SourceScene scene;
    // Four components become two records: Custom has no exporter and is copied, the first Tagged
    // turns into Tag, and the two whose last field is false are skipped, with or without an
    // exporter.
    auto e = entity("/World/A", {{"Custom", test::bytes_of({1, 2, 3}), true},
                                 {"Tagged", {}, true},
                                 {"Tagged", {}, false},
                                 {"Hidden", test::bytes_of({9}), false}});
    // The parent is not in the scene; its id is carried over as it stands.
    e.parent = make_stable_entity_id("/World");
    scene.upsert(e);
    DependencyGraph graph;
    const CookedEntity cooked = pipeline.export_entity(scene, e.id, graph);
    EXPECT_EQ(cooked.entity_id, e.id);
    EXPECT_EQ(cooked.parent_id, e.parent);
    EXPECT_EQ(cooked.entity_path, "/World/A");
    ASSERT_EQ(cooked.components.size(), 2u);
    EXPECT_EQ(cooked.components[0], (ComponentRecord{make_component_type_id("Custom"), test::bytes_of({1, 2, 3})}));
    EXPECT_EQ(cooked.components[1].type_id, make_component_type_id("Tag"));
    // Both ids are derived from paths, so their order is not evident here and the expected list is
    // sorted to match the ascending answer.
    std::vector<StableEntityId> affected{make_stable_entity_id("/World/Other"), e.id};
    std::sort(affected.begin(), affected.end());
    EXPECT_EQ(graph.affected_by({make_stable_entity_id("/World/Other")}), affected);

    EXPECT_EQ(error_of([&] { (void)pipeline.export_entity(scene, make_stable_entity_id("/Nope"), graph); }),
              kMissingSourceEntity);
    // An empty function still counts as a registered exporter. It replaces the default copy, and
    // calling it throws std::bad_function_call.
    pipeline.register_exporter("Custom", ComponentExporter{});
    EXPECT_THROW((void)pipeline.export_entity(scene, e.id, graph), std::bad_function_call);
}

TEST(DefaultExporters, TransformRotationBecomesRadiansEverythingElseIsCopied) {
    ExportPipeline pipeline;
    register_default_exporters(pipeline);
    Transform t;
    t.translation = {1, 2, 3};
    t.rotation = {90, 0, 180};
    t.scale = {2, 2, 2};
    SourceScene scene;
    const auto e = entity("/World/A", {{"Transform", encode_transform_payload(t), true},
                                       {"Light", test::bytes_of({7, 7}), true}});
    scene.upsert(e);
    DependencyGraph graph;
    const auto cooked = pipeline.export_entity(scene, e.id, graph);
    ASSERT_EQ(cooked.components.size(), 2u);
    EXPECT_EQ(cooked.components[0].type_id, make_component_type_id("Transform"));
    const Transform out = decode_transform_payload(cooked.components[0].payload);
    // Compared exactly, not within a tolerance: 90 degrees is pi/2 and 180 degrees is pi, each
    // rounded to float.
    EXPECT_EQ(out.rotation, (std::array<float, 3>{1.5707964f, 0.0f, 3.1415927f}));
    EXPECT_EQ(out.translation, t.translation);
    EXPECT_EQ(out.scale, t.scale);
    // Two arbitrary bytes come through unchanged, because this exporter copies the payload.
    EXPECT_EQ(cooked.components[1].payload, test::bytes_of({7, 7}));
    EXPECT_EQ(graph.affected_by({e.id}), std::vector<StableEntityId>{e.id});
}

TEST(ExportAsset, ReferencedTextureCarriesFactsAndTheKeyOfItsCompressedBytes) {
    ExportPipeline pipeline;
    auto texture = asset("/World/TovelAssets/Wood", AssetKind::texture);
    texture.payload = bytes_of_text(std::string(300, 'x'));
    texture.dependencies = {StableAssetId{9}};
    const auto blob = pipeline.export_asset(texture, AssetExportMode::referenced);
    ASSERT_TRUE(blob);
    const auto compressed = compress_cooked_asset_payload(texture.payload);
    // The payload itself is left out, yet its compressed size and key are still filled in, so the
    // compression has to run in this mode too. The content hash, by contrast, is taken over the
    // uncompressed bytes.
    EXPECT_TRUE(blob->compressed_payload.empty());
    EXPECT_EQ(blob->compressed_size, compressed.size());
    EXPECT_EQ(blob->content_key, sha256_content_key(compressed));
    EXPECT_EQ(blob->content_hash, cooked_asset_content_hash(texture.payload));
    EXPECT_EQ(blob->uncompressed_size, 300u);
    EXPECT_EQ(blob->dependencies, std::vector<StableAssetId>{StableAssetId{9}});

    texture.active = false;
    EXPECT_FALSE(pipeline.export_asset(texture, AssetExportMode::referenced));
    // The active test of the embedded path belongs to full_export.
    const auto embedded = pipeline.export_asset(texture, AssetExportMode::embedded);
    ASSERT_TRUE(embedded);
    EXPECT_EQ(embedded->compressed_payload, compressed);
}

TEST(ExportAsset, UncookedMeshOnTheFactsPathUsesTheRecordedFacts) {
    ExportPipeline pipeline;
    auto mesh = asset("/World/TovelAssets/Rock", AssetKind::mesh);
    // With no payload there is nothing to hash or measure, so the hash, size and bounds recorded
    // on the asset have to reach the blob unchanged.
    mesh.content_hash = 77;
    mesh.uncompressed_size = 1234;
    mesh.bounds_center = {1, 2, 3};
    mesh.bounds_dimensions = {4, 5, 6};
    const auto blob = pipeline.export_asset(mesh, AssetExportMode::referenced);
    ASSERT_TRUE(blob);
    EXPECT_EQ(blob->content_hash, 77u);
    EXPECT_EQ(blob->uncompressed_size, 1234u);
    EXPECT_EQ(blob->mesh_bounds_dimensions, (std::array<float, 3>{4, 5, 6}));
    // The key names compressed bytes, and here there are none.
    EXPECT_TRUE(blob->content_key.empty());
    // An embedded record needs the payload, so the recorded facts cannot stand in for it.
    EXPECT_FALSE(pipeline.export_asset(mesh, AssetExportMode::embedded));
}

TEST(ExportAsset, CookedMeshBringsItsBoundsAndSlotMaterials) {
    ExportPipeline pipeline;
    auto mesh = asset("/World/TovelAssets/Rock", AssetKind::mesh);
    const StableAssetId material = make_stable_asset_id("/World/Looks/M");
    mesh.payload = mesh_payload(material);
    // The material is named twice, here and by the payload's slot, and must appear once in the
    // result.
    mesh.dependencies = {StableAssetId{3}, material};
    const auto blob = pipeline.export_asset(mesh, AssetExportMode::embedded);
    ASSERT_TRUE(blob);
    std::vector<StableAssetId> expected{StableAssetId{3}, material};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(blob->dependencies, expected);
    // The asset's own bounds were left unset, so these values come from the decoded payload.
    EXPECT_EQ(blob->mesh_bounds_dimensions, (std::array<float, 3>{1, 0.001f, 2}));
}

TEST(RuntimeDependencies, MaterialTexturesIncludingLayersAndUndecodablePayloads) {
    auto material_asset = asset("/World/Looks/M", AssetKind::material);
    material_asset.dependencies = {StableAssetId{50}};
    Material material;
    // Texture 40 is used twice, as base colour and as a layer's detail, and counts once. With 30
    // and 20 from the masks and the asset's own 50, the result is 20, 30, 40, 50.
    material.base_color_texture_id = StableAssetId{40};
    material.layer_mask_texture_id = StableAssetId{30};
    material.layers.resize(1);
    material.layers[0].detail_texture_id = StableAssetId{40};
    material.layers[0].mask_texture_id = StableAssetId{20};
    EXPECT_EQ(runtime_dependencies_for_asset(material_asset, encode_material_payload(material)),
              (std::vector<StableAssetId>{StableAssetId{20}, StableAssetId{30}, StableAssetId{40}, StableAssetId{50}}));
    // Two bytes do not decode as a material, which is no error: the asset's own dependency
    // remains.
    EXPECT_EQ(runtime_dependencies_for_asset(material_asset, test::bytes_of({1, 2})),
              std::vector<StableAssetId>{StableAssetId{50}});
}

TEST(ExportAsset, MissingScriptBecomesAChunkThatRaisesItsMessage) {
    ExportPipeline pipeline;
    auto script = asset("/World/TovelAssets/Mover", AssetKind::script);
    // The quote in the file name would end the Lua string early, so the generated chunk has to
    // escape it.
    script.source = "Scripts/missing\".lua";
    const auto blob = pipeline.export_asset(script, AssetExportMode::referenced);
    ASSERT_TRUE(blob);
    // Scripts carry their payload even in referenced mode, which is why there is something to
    // decompress here.
    const auto payload = decompress_cooked_asset_payload(*blob);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(payload.data()), payload.size()),
              "error(\"missing script source: Scripts/missing\\\".lua\")\n");
}

TEST(ExportAsset, UnexportableAssets) {
    ExportPipeline pipeline;
    auto sound = asset("/World/TovelAssets/Wind", AssetKind::sound);
    // Having a payload is not enough for a sound: these bytes are not Ogg Opus, so no blob is
    // made.
    sound.payload = bytes_of_text("RIFF....WAVE");
    EXPECT_FALSE(pipeline.export_asset(sound, AssetExportMode::embedded));
    auto texture = asset("/World/TovelAssets/Gone", AssetKind::texture);
    texture.source = "/nonexistent/gone.png";
    EXPECT_FALSE(pipeline.export_asset(texture, AssetExportMode::embedded));
    auto empty_material = asset("/World/Looks/Empty", AssetKind::material);
    // Referenced mode does not help a material: it still has to carry a payload, and this asset
    // has neither a payload nor a source to read one from.
    EXPECT_FALSE(pipeline.export_asset(empty_material, AssetExportMode::referenced));
}

TEST(ExportAsset, ContentStoreContexts) {
    const TempDir dir;
    auto store = std::make_shared<RecordingStore>();
    ExportPipeline pipeline;
    pipeline.set_content_store(store);
    auto mesh = asset("/World/TovelAssets/Rock", AssetKind::mesh);
    mesh.payload = mesh_payload(StableAssetId{});
    const std::string source_text = "mesh source bytes";
    // The file's text is unrelated to the cooked payload. It only has to be readable, so that it
    // can be published and its key quoted.
    mesh.resolved_path = dir.write("rock.fbx", source_text);
    const auto blob = pipeline.export_asset(mesh, AssetExportMode::embedded);
    ASSERT_TRUE(blob);
    const std::string source_key = sha256_content_key(bytes_of_text(source_text));
    // One export makes two puts. The source goes first because the context of the cooked payload
    // contains the source's key.
    ASSERT_EQ(store->contexts.size(), 2u);
    EXPECT_EQ(store->contexts[0], "tovel:source:mesh:/World/TovelAssets/Rock");
    EXPECT_EQ(store->contexts[1],
              "tovel:cooked:mesh:/World/TovelAssets/Rock:from:" + source_key + ":runtime-format:v1:mesh-cook-v4");
    // The store was handed the compressed bytes, so the key matches those and not the raw payload.
    EXPECT_EQ(blob->content_key, sha256_content_key(blob->compressed_payload));
    EXPECT_EQ(blob->content_url, "https://store.test/" + blob->content_key);

    store->contexts.clear();
    // An unreadable source does not stop a mesh that already has a payload. The source put and the
    // ":from:" part of the cooked context drop out, leaving one context.
    mesh.resolved_path = (dir.path / "missing.fbx").string();
    ASSERT_TRUE(pipeline.export_asset(mesh, AssetExportMode::embedded));
    EXPECT_EQ(store->contexts, std::vector<std::string>{"tovel:cooked:mesh:/World/TovelAssets/Rock:runtime-format:v1:mesh-cook-v4"});
}

// Fields are filled from the lowest priority to the highest, so each step shows the new field
// winning over those set before it. Starting with the path would hide the others.
TEST(AssetContentIdentity, FirstNonEmptyThenTheId) {
    SourceAsset a;
    a.id = StableAssetId{42};
    EXPECT_EQ(asset_content_identity(a), "42");
    a.name = "n";
    EXPECT_EQ(asset_content_identity(a), "n");
    a.source = "s";
    EXPECT_EQ(asset_content_identity(a), "s");
    a.store_uri = "u";
    EXPECT_EQ(asset_content_identity(a), "u");
    a.path = "p";
    EXPECT_EQ(asset_content_identity(a), "p");
}

// A small scene: a camera, a rock entity using a mesh whose slot names a
// material that uses a texture, and a loose inactive texture.
struct SceneFixture {
    SourceScene scene;
    SourceAsset mesh = asset("/World/TovelAssets/Rock", AssetKind::mesh);
    SourceAsset material = asset("/World/Looks/Stone", AssetKind::material);
    SourceAsset texture = asset("/World/TovelAssets/StoneColor", AssetKind::texture);
    SourceAsset loose = asset("/World/TovelAssets/Loose", AssetKind::texture);
    // Uses no asset and has no tie to the rock, so a patch for the rock must not contain it.
    SourceEntity camera = entity("/World/Camera", {{"Name", encode_name_payload(Name{"Camera"}), true}});
    // Built in the constructor, since its component payload has to hold the mesh's id.
    SourceEntity rock;

    // The links exist only inside the payloads: the rock's component names the mesh, the mesh's
    // slot the material, and the material its base colour texture. The assets' own dependency
    // lists stay empty, so the closure can be found only by decoding.
    SceneFixture() {
        Material m;
        m.base_color_texture_id = texture.id;
        material.payload = encode_material_payload(m);
        texture.payload = bytes_of_text("texture payload");
        mesh.payload = mesh_payload(material.id);
        loose.payload = bytes_of_text("loose");
        loose.active = false;
        MeshAsset mesh_component;
        mesh_component.asset_id = mesh.id;
        rock = entity("/World/Rock", {{"MeshAsset", encode_mesh_asset_payload(mesh_component), true}});
        // The braced list holds copies, so a later change to a member such as mesh does not reach
        // the scene. Tests that alter an asset go through scene.find_asset instead.
        for (const auto& a : {mesh, material, texture, loose}) scene.upsert_asset(a);
        scene.upsert(camera);
        scene.upsert(rock);
    }
};

TEST(FullExport, EntitiesAndActiveAssetsInAscendingIdOrder) {
    SceneFixture f;
    ExportPipeline pipeline;
    register_default_exporters(pipeline);
    DependencyGraph graph;
    graph.add_dependency(StableEntityId{1}, StableEntityId{2});
    const auto snapshot = pipeline.full_export(f.scene, 7, graph, AssetExportMode::embedded);
    EXPECT_EQ(snapshot.revision, 7u);
    ASSERT_EQ(snapshot.entities.size(), 2u);
    EXPECT_LT(snapshot.entities[0].entity_id, snapshot.entities[1].entity_id);
    // Four assets are in the scene; the inactive one is left out.
    ASSERT_EQ(snapshot.assets.size(), 3u);
    for (std::size_t i = 1; i < snapshot.assets.size(); ++i) {
        EXPECT_LT(snapshot.assets[i - 1].asset_id, snapshot.assets[i].asset_id);
    }
    for (const auto& blob : snapshot.assets) EXPECT_NE(blob.asset_id, f.loose.id);
    // The graph was cleared: the stale edge is gone.
    EXPECT_EQ(graph.affected_by({StableEntityId{1}}), std::vector<StableEntityId>{StableEntityId{1}});
}

TEST(ExportPatch, ChangedEntitiesWithTheirAssetClosure) {
    SceneFixture f;
    ExportPipeline pipeline;
    register_default_exporters(pipeline);
    DependencyGraph graph;
    (void)pipeline.full_export(f.scene, 1, graph, AssetExportMode::referenced);
    // This id is in neither the scene nor the graph. A changed id is kept even when the graph does
    // not know it, and without a source entity it becomes a deletion.
    const StableEntityId gone = make_stable_entity_id("/World/Gone");
    // The same graph as previous and next.
    const auto patch = pipeline.export_patch(f.scene, graph, {f.rock.id, gone}, 1, 2, graph);
    EXPECT_EQ(patch.base_revision, 1u);
    EXPECT_EQ(patch.revision, 2u);
    ASSERT_EQ(patch.replace_entities.size(), 1u);
    EXPECT_EQ(patch.replace_entities[0].entity_id, f.rock.id);
    EXPECT_EQ(patch.delete_entities, std::vector<StableEntityId>{gone});
    // The change names only the rock, so these three come from following the links from its mesh.
    // The blobs are expected in ascending id order.
    std::vector<StableAssetId> expected{f.mesh.id, f.material.id, f.texture.id};
    std::sort(expected.begin(), expected.end());
    std::vector<StableAssetId> got;
    for (const auto& blob : patch.replace_assets) got.push_back(blob.asset_id);
    EXPECT_EQ(got, expected);
    // Changing entities alone leaves the world settings out of the patch.
    EXPECT_FALSE(patch.world_settings);
    // The next graph was refilled with every entity.
    EXPECT_EQ(graph.affected_by({f.camera.id}), std::vector<StableEntityId>{f.camera.id});
}

TEST(ExportPatch, NeededAssetsMustBeExportableAndComplete) {
    struct Case {
        const char* name;
        void (*change)(SceneFixture&);
        bool succeeds;
    };
    // The failing cases break the chain at different depths: the mesh itself, the texture two
    // links further, and the material between them. One break anywhere rejects the whole patch.
    const Case cases[] = {
        {"uncooked but active mesh goes by its facts", [](SceneFixture& f) {
             // Without a payload the mesh names no slot material, so the closure ends at the mesh
             // and its recorded facts are enough.
             f.scene.find_asset(f.mesh.id)->payload.clear();
         }, true},
        {"inactive mesh", [](SceneFixture& f) { f.scene.find_asset(f.mesh.id)->active = false; }, false},
        {"incomplete texture generation",
         [](SceneFixture& f) { f.scene.find_asset(f.texture.id)->dependency_generation_complete = false; }, false},
        {"material gone", [](SceneFixture& f) { f.scene.erase_asset(f.material.id); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each case, because the change edits the scene in place.
        SceneFixture f;
        c.change(f);
        ExportPipeline pipeline;
        register_default_exporters(pipeline);
        DependencyGraph previous;
        previous.add_dependency(f.rock.id, f.rock.id);
        DependencyGraph next;
        const std::string error = error_of([&] { (void)pipeline.export_patch(f.scene, previous, {f.rock.id}, 1, 2, next); });
        EXPECT_EQ(error, c.succeeds ? "<no error>" : kIncompleteAssetGeneration);
        // Refilled either way.
        EXPECT_EQ(next.affected_by({f.camera.id}), std::vector<StableEntityId>{f.camera.id});
    }
}

}  // namespace
}  // namespace tovel

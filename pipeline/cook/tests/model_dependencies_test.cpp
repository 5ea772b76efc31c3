/*
 * Checks the side records kept with cooked models: the materials and textures a model depends on,
 * and the index of USD layers a mesh is composed from. Paths inside a workspace are stored in
 * their project form and mapped into the reader's workspace on reading, so one checkout can use
 * what another wrote. A damaged dependency record gives an empty list instead of part of one. The
 * last test writes both kinds of record to disk and compares inodes to see whether a file was
 * replaced.
 */
#include "pipeline/cook/model_dependencies.hpp"

#include "pipeline/cook/cook_cache.hpp"
#include "pipeline/cook/tests/scratch_folder.hpp"

#include "engine/core/scene/material_payload.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>

namespace tovel {
namespace {
namespace fs = std::filesystem;
using test::bytes_of;
using test::ScratchFolder;
using test::text_of;

SourceAsset dependency(AssetKind kind, std::string path, std::vector<std::byte> payload = {}) {
    SourceAsset asset;
    asset.kind = kind;
    // Has to come before path is moved from below, since its content is unspecified after that.
    asset.id = make_stable_asset_id(path);
    asset.path = std::move(path);
    asset.name = "dep";
    asset.payload = std::move(payload);
    return asset;
}

// Gives a payload that the material decoder accepts. Decoding a record needs one for a material
// entry, while a texture entry may have none.
std::vector<std::byte> material_bytes() {
    Material material;
    material.name = "Red";
    material.base_color_texture_id = make_stable_asset_id("/World/Looks/Red/tex");
    return encode_material_payload(material);
}

TEST(ModelDependencies, RecordBytesAreFixed) {
    SourceAsset texture = dependency(AssetKind::texture, "/World/T", {std::byte{0xAB}});
    texture.name = "t";
    texture.store_uri = "vorn-texture:srgb";
    const std::vector<std::byte> bytes = encode_cached_model_dependencies({texture});
    std::string expected;
    auto u32 = [&](std::uint32_t v) {
        // Writes the low byte first, so 26 becomes the bytes 1a 00 00 00 on any host.
        for (int i = 0; i < 4; ++i) expected += static_cast<char>((v >> (8 * i)) & 0xff);
    };
    // A text is its length followed by its raw bytes, with no terminator, so an empty text takes
    // four bytes.
    auto text = [&](std::string_view s) {
        u32(static_cast<std::uint32_t>(s.size()));
        expected += s;
    };
    text("vorn-model-dependencies-v1");
    u32(1);
    u32(1);
    text("/World/T");
    text("t");
    text("");
    text("vorn-texture:srgb");
    text("");
    text("\xAB");
    EXPECT_EQ(text_of(bytes), expected);
    // The header takes 30 bytes, the two numbers 8, and the six texts 12 + 5 + 4 + 21 + 4 + 5,
    // which makes 89. The id has no field of its own, as decoding rebuilds it from the path.
    EXPECT_EQ(bytes.size(), 4 + 26 + 4 + 4 + 12 + 5 + 4 + 21 + 4 + 5u);
}

TEST(ModelDependencies, DecodeRecomputesIdsAndTakesTheOwnersEmptySources) {
    SourceAsset owner;
    owner.source = "/nowhere/model.usda";
    owner.resolved_path = "/nowhere/resolved/model.usda";
    SourceAsset material = dependency(AssetKind::material, "/World/Looks/Red", material_bytes());
    // Only source is set and resolved_path stays empty, so this one entry shows both a value that
    // is kept and one taken from the owner.
    material.source = "/nowhere/looks.usda";
    SourceAsset texture = dependency(AssetKind::texture, "/World/Looks/Red/tex");
    const auto decoded = decode_cached_model_dependencies(owner, encode_cached_model_dependencies({material, texture}));
    ASSERT_EQ(decoded.size(), 2u);
    EXPECT_EQ(decoded[0].id, make_stable_asset_id("/World/Looks/Red"));
    EXPECT_EQ(decoded[0].kind, AssetKind::material);
    EXPECT_EQ(decoded[0].source, "/nowhere/looks.usda");
    EXPECT_EQ(decoded[0].resolved_path, owner.resolved_path);
    EXPECT_EQ(decoded[0].payload, material.payload);
    EXPECT_TRUE(decoded[0].active);
    // The texture was encoded with no source, so it takes the owner's.
    EXPECT_EQ(decoded[1].source, owner.source);
    EXPECT_EQ(decoded[1].name, "dep");
}

TEST(ModelDependencies, DefectiveRecordsDecodeToNothing) {
    SourceAsset owner;
    // An empty list still has a valid record, from which the count can be read as 0.
    const auto empty_record = encode_cached_model_dependencies({});
    EXPECT_TRUE(decode_cached_model_dependencies(owner, empty_record).empty());
    EXPECT_EQ(cached_model_dependencies_count(empty_record), 0u);
    auto trailing = empty_record;
    trailing.push_back(std::byte{0});
    EXPECT_TRUE(decode_cached_model_dependencies(owner, trailing).empty());

    struct Case {
        const char* what;
        SourceAsset asset;
    } cases[] = {
        {"material without payload", dependency(AssetKind::material, "/M")},
        {"material that does not decode", dependency(AssetKind::material, "/M", bytes_of("x"))},
        {"kind 8", dependency(static_cast<AssetKind>(8), "/K")},
        {"kind 0", dependency(AssetKind::unknown, "/K")},
        {"empty path", dependency(AssetKind::texture, "")},
    };
    const SourceAsset good = dependency(AssetKind::texture, "/T");
    for (const auto& c : cases) {
        // Each bad entry follows a good texture. An empty result therefore shows that one bad
        // entry discards the whole record, the good entry included.
        EXPECT_TRUE(decode_cached_model_dependencies(owner, encode_cached_model_dependencies({good, c.asset})).empty())
            << c.what;
    }
}

// Every cut of a valid record, and every single-byte change of it, decodes to
// nothing or to a whole list; never a throw or a partial list.
TEST(ModelDependencies, CutAndFlippedRecordsNeverThrowOrComeOutPartial) {
    SourceAsset owner;
    const std::vector<SourceAsset> assets = {dependency(AssetKind::material, "/World/Looks/Red", material_bytes()),
                                             dependency(AssetKind::texture, "/World/Looks/Red/tex", bytes_of("px"))};
    const auto record = encode_cached_model_dependencies(assets);
    // Runs over the strict prefixes, from no bytes to one byte short of the record. The full
    // length is left out because it decodes.
    for (std::size_t length = 0; length < record.size(); ++length) {
        const std::vector<std::byte> cut(record.begin(), record.begin() + static_cast<std::ptrdiff_t>(length));
        EXPECT_TRUE(decode_cached_model_dependencies(owner, cut).empty()) << length;
    }
    for (std::size_t at = 0; at < record.size(); ++at) {
        // Flips the lowest bit, the top bit and then all bits of the byte, giving small and large
        // changes to lengths, counts and kinds.
        for (std::uint8_t mask : {0x01, 0x80, 0xff}) {
            auto flipped = record;
            flipped[at] ^= std::byte{mask};
            const auto decoded = decode_cached_model_dependencies(owner, flipped);
            // A flip inside a path can leave a readable record, so a full list of two passes as
            // well. A list of one would be a partial result.
            EXPECT_TRUE(decoded.empty() || decoded.size() == assets.size()) << at;
        }
    }
}

// A project with two workspace checkouts; only w2 is a full copy (it holds
// its own project.json), so it is where the readers below live.
struct TwoWorkspaces {
    // The body runs after the member initializers below, so the scratch folder is there to write
    // into. No project.json is written for w1.
    TwoWorkspaces() {
        scratch.write("Game.tovelproject/project.json", "{}");
        scratch.write("Game.tovelproject/.derived/skerry-workspaces/w2/project.json", "{}");
    }
    // Has to be declared first: project is built from scratch, and w1 and w2 from project, in the
    // order of declaration.
    ScratchFolder scratch;
    fs::path project = scratch.path() / "Game.tovelproject";
    fs::path w1 = project / ".derived/skerry-workspaces/w1";
    fs::path w2 = project / ".derived/skerry-workspaces/w2";
};

TEST(ModelDependencies, UrisAreStoredWorkspaceIndependentAndReadIntoTheReadersWorkspace) {
    const TwoWorkspaces f;
    const ScratchFolder& scratch = f.scratch;
    const fs::path& project = f.project;
    const fs::path& w1 = f.w1;
    const fs::path& w2 = f.w2;

    // The .derived/skerry-workspaces/w1 part is cut out of the path. For a file inside a package,
    // only the part before the bracket changes.
    EXPECT_EQ(workspace_independent_dependency_uri((w1 / "tex/a.png").string()), (project / "tex/a.png").string());
    EXPECT_EQ(workspace_independent_dependency_uri((w1 / "p.usdz").string() + "[in/a.png]"),
              (project / "p.usdz").string() + "[in/a.png]");
    // A URI with a scheme is not a file path and comes back as it was, as does an empty one.
    EXPECT_EQ(workspace_independent_dependency_uri("tovel-store://x"), "tovel-store://x");
    EXPECT_EQ(workspace_independent_dependency_uri(""), "");

    SourceAsset owner;
    // The target workspace is found from the owner's source, so the owner has to lie inside w2.
    owner.source = scratch.write("Game.tovelproject/.derived/skerry-workspaces/w2/scenes/a.usda", "#usda 1.0\n").string();
    // No tex/a.png is created in this test, so the mapping cannot depend on the target being
    // there.
    EXPECT_EQ(dependency_uri_for_current_workspace((project / "tex/a.png").string(), owner), (w2 / "tex/a.png").string());
    EXPECT_EQ(dependency_uri_for_current_workspace((project / "p.usdz").string() + "[in/a.png]", owner),
              (w2 / "p.usdz").string() + "[in/a.png]");
    // Only absolute paths inside the project are mapped. A path elsewhere, a relative path and a
    // URI with a scheme pass through unchanged.
    EXPECT_EQ(dependency_uri_for_current_workspace("/elsewhere/a.png", owner), "/elsewhere/a.png");
    EXPECT_EQ(dependency_uri_for_current_workspace("relative/a.png", owner), "relative/a.png");
    EXPECT_EQ(dependency_uri_for_current_workspace("tovel-store://x", owner), "tovel-store://x");

    // A record written from one workspace reads back inside another.
    SourceAsset texture = dependency(AssetKind::texture, "/World/T");
    texture.source = (w1 / "tex/a.png").string();
    texture.resolved_path = (w1 / "tex/a.png").string();
    const auto decoded = decode_cached_model_dependencies(owner, encode_cached_model_dependencies({texture}));
    ASSERT_EQ(decoded.size(), 1u);
    // The two fields are treated differently on reading: source stays in its project form, the
    // same for all workspaces, while resolved_path points into the reader's own checkout.
    EXPECT_EQ(decoded[0].source, (project / "tex/a.png").string());
    EXPECT_EQ(decoded[0].resolved_path, (w2 / "tex/a.png").string());
}

TEST(CompositionIndex, TextIsQuotedAndOrderFree) {
    // The text is a header line, then the key and the entries, each quoted on its own line. Quotes
    // and backslashes inside them get a backslash in front, and a space needs no escape.
    EXPECT_EQ(mesh_composition_index_text("shared-composition:k\"\\", {"/a b/x.usda", "/c.usda"}),
              "vorn-usd-composition-index-v3-skerry-leaf\n\"shared-composition:k\\\"\\\\\"\n\"/a b/x.usda\"\n\"/c.usda\"\n");
    auto entries = parse_mesh_composition_index(
        mesh_composition_index_text("key \"q\"", {"/a b/x.usda", "/with\"quote.usda"}), "key \"q\"");
    ASSERT_TRUE(entries);
    EXPECT_EQ(*entries, (std::vector<std::string>{"/a b/x.usda", "/with\"quote.usda"}));
    // The key is stored in the text and compared on reading, so an index written for another key
    // is refused. So is one with a different version in its header.
    EXPECT_FALSE(parse_mesh_composition_index(mesh_composition_index_text("a", {}), "b"));
    EXPECT_FALSE(parse_mesh_composition_index("vorn-usd-composition-index-v2 \"a\"", "a"));
    // Spaces separate entries as well as line breaks do. The empty entry is skipped and the
    // unterminated last one is dropped, which leaves only /x.
    EXPECT_EQ(parse_mesh_composition_index("vorn-usd-composition-index-v3-skerry-leaf \"a\" \"\" \"/x\" \"/unterminated", "a"),
              (std::vector<std::string>{"/x"}));
}

TEST(CompositionIndex, RoundTripsThroughTheCacheAndMapsIntoTheReadersWorkspace) {
    const TwoWorkspaces f;
    const ScratchFolder& scratch = f.scratch;
    const fs::path& project = f.project;
    const fs::path& w1 = f.w1;
    const fs::path& w2 = f.w2;

    SourceAsset writer;
    writer.id = make_stable_asset_id("/World/TovelAssets/Chair");
    writer.source = scratch.write("Game.tovelproject/.derived/skerry-workspaces/w1/models/chair.usda", "#usda 1.0\n").string();
    // b.usda is passed twice and ahead of a.usda, but is kept once and after it. The same set of
    // layers thus gives the same bytes, whatever order the caller found them in.
    write_mesh_composition_dependency_index(
        writer, {w1 / "models/b.usda", w1 / "models/a.usda", w1 / "models/b.usda", "/outside/c.usda"});
    const fs::path index = mesh_composition_dependency_index_path(writer);
    // The index lies in the project's own .derived folder, not in the one of w1, and its name
    // hashes the project form of the source. This lets a reader in w2 arrive at the file that w1
    // wrote.
    EXPECT_EQ(index.parent_path(), project / ".derived/derived-artifacts/cooked/Meshes");
    EXPECT_EQ(index.filename().string(),
              std::to_string(writer.id.value) + "-" +
                  std::to_string(cook_cache_hash("shared-composition:" + (project / "models/chair.usda").string())) +
                  ".usd-composition-index-v1");
    auto stored = cook::read_binary_file(index);
    ASSERT_TRUE(stored);
    EXPECT_EQ(text_of(*stored), mesh_composition_index_text("shared-composition:" + (project / "models/chair.usda").string(),
                                                            {"/outside/c.usda", project / "models/a.usda",
                                                             project / "models/b.usda"}));

    // Copying the writer keeps the id, which is part of the file name. Only the workspace of the
    // source differs.
    SourceAsset reader = writer;
    reader.source = scratch.write("Game.tovelproject/.derived/skerry-workspaces/w2/models/chair.usda", "#usda 1.0\n").string();
    // The two project layers come back as w2 paths, while the layer outside the project keeps its
    // path.
    EXPECT_EQ(read_mesh_composition_dependency_index(reader),
              (std::vector<fs::path>{"/outside/c.usda", w2 / "models/a.usda", w2 / "models/b.usda"}));

    // A rewrite is read again in the same process.
    write_mesh_composition_dependency_index(writer, {w1 / "models/a.usda", w1 / "models/extra.usda"});
    // The new list replaces the old one: b.usda and the outside layer are gone, and no result of
    // the earlier read is reused.
    EXPECT_EQ(read_mesh_composition_dependency_index(reader),
              (std::vector<fs::path>{w2 / "models/a.usda", w2 / "models/extra.usda"}));

    // An FBX source is not composed from USD layers, so writing does nothing and reading gives an
    // empty list.
    SourceAsset fbx = writer;
    fbx.source = (project / "models/chair.fbx").string();
    write_mesh_composition_dependency_index(fbx, {w1 / "x.usda"});
    EXPECT_TRUE(read_mesh_composition_dependency_index(fbx).empty());
    EXPECT_FALSE(fs::exists(mesh_composition_dependency_index_path(fbx)));

    // A shared cook key takes the place of the source path in the hashed text, and the id prefix
    // is dropped. Assets with different ids but the same key therefore use one index file.
    SourceAsset shared = writer;
    shared.shared_cook_key = "kit";
    EXPECT_EQ(mesh_composition_dependency_index_path(shared).filename().string(),
              std::to_string(cook_cache_hash("shared-composition:kit")) + ".usd-composition-index-v1");
}

// A cook writes the same side files at every edit of a layer the mesh is
// composed from; one that holds its bytes already stays the file it was
// (no sync and rename), one whose bytes change is replaced.
TEST(CookSideFiles, OneHoldingItsBytesAlreadyStaysTheFileItWas) {
    ScratchFolder scratch;
    SourceAsset owner;
    owner.id = make_stable_asset_id("/World/Ground");
    owner.path = "/World/Ground";
    owner.kind = AssetKind::mesh;
    // The source names a prim here; the file on disk is given by resolved_path.
    owner.source = "usdprim:/World/Ground";
    owner.resolved_path = scratch.write("P.tovelproject/scene.usda", "#usda 1.0\n").string();
    const fs::path layer = scratch.path() / "P.tovelproject/scene.usda";
    const struct {
        const char* what;
        std::function<fs::path()> file;  // asked after each write: a mesh's cooked path follows its index
        std::function<void(int)> write;  // a different content for each `version`
    } files[] = {
        {"composition index", [&] { return mesh_composition_dependency_index_path(owner); },
         [&](int version) {
             // Version 0 lists one layer and version 1 adds a second. more.usda is not created, as
             // the index needs only its path.
             std::vector<fs::path> layers{layer};
             if (version > 0) layers.push_back(scratch.path() / "P.tovelproject/more.usda");
             write_mesh_composition_dependency_index(owner, layers);
         }},
        {"material record", [&] { return cached_model_dependencies_path(owner); },
         [&](int version) {
             // The payload is the same in both versions, so the change of path alone has to make
             // the bytes differ.
             write_cached_model_dependencies(
                 owner, {dependency(AssetKind::material, version > 0 ? "/Looks/Blue" : "/Looks/Red", material_bytes())});
         }},
    };
    const auto inode = [](const fs::path& file) {
        // The word struct is needed because the function stat hides the type of the same name. A
        // failed call gives 0, which the test below takes as a missing file.
        struct stat status {};
        return ::stat(file.c_str(), &status) == 0 ? status.st_ino : ino_t{0};
    };
    for (const auto& f : files) {
        SCOPED_TRACE(f.what);
        f.write(0);
        const fs::path file = f.file();
        const auto first = cook::read_binary_file(file);
        ASSERT_TRUE(first);
        const ino_t written = inode(file);
        ASSERT_NE(written, ino_t{0});
        // Writes the same content again. An equal inode shows that the file was left alone, which
        // comparing bytes could not tell from a rewrite.
        f.write(0);
        EXPECT_EQ(inode(f.file()), written);
        EXPECT_EQ(cook::read_binary_file(f.file()), first);
        f.write(1);
        // Changed content arrives as a new file under a new inode, and not as an edit of the old
        // one in place.
        EXPECT_NE(inode(f.file()), written);
        EXPECT_NE(cook::read_binary_file(f.file()), first);
    }
}

}  // namespace
}  // namespace tovel

/*
 * Pins down the cook cache on disk: the hash, the manifest text beside each cooked file, the
 * choice of cache folder and the reading and writing of files. Folder choice goes from an asset's
 * source or resolved path to the enclosing project package, or to the working directory if there
 * is none. The tests use real files, links and pipes in a scratch folder, because much of the
 * behaviour depends on what already exists on disk. Writing creates the folders it needs, while
 * working out a path does not by itself create one.
 */
#include "pipeline/cook/cook_cache.hpp"

#include "pipeline/cook/tests/scratch_folder.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <limits>

namespace tovel {
namespace {
namespace fs = std::filesystem;
using test::bytes_of;
using test::ScratchFolder;
using test::text_of;
using test::WorkingDirectory;

// Expected values are written out, not computed by a second copy of the algorithm, so a change to
// the constants or to the order of xor and multiply is caught.
TEST(CookCacheHash, IsFnv1aWithZeroAndOneMappedToOne) {
    EXPECT_EQ(cook_cache_hash(""), 0xcbf29ce484222325ull);
    EXPECT_EQ(cook_cache_hash("a"), 0xaf63dc4c8601ec8cull);
    EXPECT_EQ(cook_cache_hash("foobar"), 0x85944171f73967e8ull);
}

TEST(CachedAssetManifest, TextIsFourLinesWithSixSignificantDigits) {
    // Hash, payload size, bounds centre and bounds dimensions, in the order of the text lines
    // after the header. 1234567 needs seven digits and so comes out as 1.23457e+06.
    CachedAssetManifest manifest{42, 7, {0.5f, 0.0f, 1234567.0f}, {1e-5f, 100.0f, -2.25f}};
    EXPECT_EQ(cached_asset_manifest_text(manifest),
              "vorn-cooked-asset-manifest-v1\n42 7\n0.5 0 1.23457e+06\n1e-05 100 -2.25\n");

    // The integers come back exactly, but the floats only to six digits, so a manifest read from
    // disk may differ slightly from the one written.
    auto read = parse_cached_asset_manifest(cached_asset_manifest_text(manifest));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->content_hash, 42u);
    EXPECT_EQ(read->payload_size, 7u);
    EXPECT_FLOAT_EQ(read->bounds_center[2], 1234570.0f);  // rounded to six digits on the way
    EXPECT_FLOAT_EQ(read->bounds_dimensions[0], 1e-5f);
}

TEST(CachedAssetManifest, DefectiveTextsReadAsAbsent) {
    // Each text breaks one rule. The -1 matters because standard unsigned parsing would accept it
    // and wrap it to a huge hash; 2x must not be read as 2 with the rest ignored.
    const char* cases[] = {
        "",
        "vorn-cooked-asset-manifest-v2\n1 2\n0 0 0\n0 0 0\n",
        "vorn-cooked-asset-manifest-v1\n0 2\n0 0 0\n0 0 0\n",   // zero hash
        "vorn-cooked-asset-manifest-v1\n1 0\n0 0 0\n0 0 0\n",   // zero size
        "vorn-cooked-asset-manifest-v1\n1 2\n0 0 0\n0 0\n",     // cut short
        "vorn-cooked-asset-manifest-v1\n1 2\n0 nan 0\n0 0 0\n", // not a finite number
        "vorn-cooked-asset-manifest-v1\n-1 2\n0 0 0\n0 0 0\n",
        "vorn-cooked-asset-manifest-v1\n1 2x\n0 0 0\n0 0 0\n",
    };
    for (const char* text : cases) EXPECT_FALSE(parse_cached_asset_manifest(text)) << text;
    // Fields may be parted by any white space, not only by the newlines the writer uses, and text
    // after the last number is ignored.
    EXPECT_TRUE(parse_cached_asset_manifest("vorn-cooked-asset-manifest-v1 1 2 0 0 0 0 0 0 trailing words"));
}

TEST(CachedAssetManifest, WrittenBesideTheCookedFileWithGeometryBounds) {
    ScratchFolder scratch;
    // The cache folder does not exist yet; writing the manifest has to create it.
    const fs::path cooked = scratch.path() / "cache" / "42.tovelmesh";
    MeshGeometry geometry;
    geometry.bounds_center = {1.0f, 2.0f, 3.0f};
    geometry.bounds_dimensions = {4.0f, 5.0f, 6.0f};
    const auto payload = bytes_of("payload");
    write_cached_asset_manifest(cooked, payload, &geometry);
    // The suffix is added to the full file name and does not replace the extension, so cooked
    // files that differ only in extension keep separate manifests.
    EXPECT_EQ(cached_asset_manifest_path(cooked), scratch.path() / "cache" / "42.tovelmesh.manifest-v1");
    auto manifest = read_cached_asset_manifest(cooked);
    ASSERT_TRUE(manifest);
    // The hash is taken over the payload bytes, and 7 is the length of "payload". The bounds come
    // from the geometry.
    EXPECT_EQ(*manifest, (CachedAssetManifest{cooked_asset_content_hash(payload), 7, {1, 2, 3}, {4, 5, 6}}));

    const fs::path empty = scratch.path() / "cache" / "43.tovelmesh";
    // An empty payload leaves no manifest, in line with the parser, which refuses a size of zero.
    write_cached_asset_manifest(empty, {}, nullptr);
    EXPECT_FALSE(fs::exists(cached_asset_manifest_path(empty)));
}

TEST(CookCacheFolders, FollowTheProjectPackageElseTheWorkingDirectory) {
    ScratchFolder scratch;
    const fs::path project = scratch.path() / "Game.tovelproject";
    const fs::path model = scratch.write("Game.tovelproject/models/chair.usda", "#usda 1.0\n");
    const fs::path checkout = scratch.write("Game.tovelproject/.derived/skerry-workspaces/w1/models/chair.usda", "#usda 1.0\n");
    const fs::path package = scratch.write("Game.tovelproject/packs/props.usdz", "zip");
    const fs::path outside = scratch.write("loose/chair.usda", "#usda 1.0\n");
    // Set before the loop, since assets outside a project are expected to resolve against this
    // folder.
    WorkingDirectory cwd(scratch.path() / "loose");

    const fs::path project_meshes = project / ".derived/derived-artifacts/cooked/Meshes";
    const fs::path cwd_meshes = scratch.path() / "loose/.derived/derived-artifacts/cooked/Meshes";
    // Either path alone is enough to find the project. A path into a package is judged by the
    // package file before the bracket, and a store address has no folder on disk, so it falls back
    // to the working directory like an empty asset.
    struct Case {
        std::string source;
        std::string resolved;
        fs::path folder;
    } cases[] = {
        {model.string(), "", project_meshes},
        {"", model.string(), project_meshes},
        {checkout.string(), "", project_meshes},  // every workspace shares the project's cache
        {package.string() + "[inner/chair.usda]", "", project_meshes},
        {outside.string(), "", cwd_meshes},
        {"", "", cwd_meshes},
        {"tovel-store://meshes/cube", "", cwd_meshes},
    };
    for (const auto& c : cases) {
        SourceAsset asset;
        asset.source = c.source;
        asset.resolved_path = c.resolved;
        EXPECT_EQ(mesh_cache_directory_for_asset(asset), c.folder) << c.source << " " << c.resolved;
    }
    // The cooked kind passed in picks the last folder, not the asset: the source here is a model
    // file, yet the result is Fonts.
    SourceAsset texture;
    texture.source = model.string();
    EXPECT_EQ(cook_cache_directory_for_asset(texture, CookedKind::font), project / ".derived/derived-artifacts/cooked/Fonts");
}

TEST(CookCacheFolders, ProjectRootsPhysicalAndWorkspaceIndependent) {
    ScratchFolder scratch;
    const fs::path project = scratch.path() / "Game.tovelproject";
    scratch.write("Game.tovelproject/project.json", "{}");
    // This checkout sits inside the project's own derived folder, so a walk up from the file
    // passes the workspace folders before it reaches the package.
    const fs::path in_checkout =
        scratch.write("Game.tovelproject/.derived/skerry-workspaces/w1/scenes/a.usda", "#usda 1.0\n");
    EXPECT_EQ(nearest_project_root_for_asset(in_checkout), project);
    EXPECT_EQ(nearest_project_root(in_checkout), project);  // no workspace mapping, but the checkout is no package
    EXPECT_EQ(nearest_physical_project_root_for_asset(in_checkout), project);
    // No enclosing package means an empty result, not the scratch folder or the working directory.
    EXPECT_FALSE(nearest_project_root_for_asset(scratch.path() / "elsewhere.usda"));
    EXPECT_FALSE(nearest_physical_project_root_for_asset(scratch.path() / "elsewhere.usda"));
}

TEST(CookCacheFolders, OlderProjectFolderMovesOnceAndNeverOverANewOne) {
    ScratchFolder scratch;
    const fs::path root = scratch.path() / "A.tovelproject";
    scratch.write("A.tovelproject/Cooked/Meshes/1.tovelmesh", "old");
    // The last argument says that the root is a project, which allows the older Cooked folder to
    // be moved as a side effect of asking for the path.
    const fs::path folder = derived_cook_cache_directory(root, CookedKind::mesh, true);
    EXPECT_EQ(text_of(*cook::read_binary_file(folder / "1.tovelmesh")), "old");
    EXPECT_FALSE(fs::exists(root / "Cooked/Meshes"));

    const fs::path both = scratch.path() / "B.tovelproject";
    scratch.write("B.tovelproject/Cooked/Textures/1.vorntexture", "old");
    // With both folders present, a move would have to merge or replace, so the old one stays where
    // it is and the new one is used.
    scratch.write("B.tovelproject/.derived/derived-artifacts/cooked/Textures/2.vorntexture", "new");
    (void)derived_cook_cache_directory(both, CookedKind::texture, true);
    EXPECT_TRUE(fs::exists(both / "Cooked/Textures/1.vorntexture"));

    // The working directory's older folders are not ours to move.
    const fs::path cwd = scratch.path() / "cwd";
    // Two older layouts are set up, so that neither of them is picked up when the root is only a
    // working directory.
    scratch.write("cwd/.derived/cooked/Fonts/1.vornfont", "old");
    scratch.write("cwd/Cooked/Fonts/1.vornfont", "old");
    (void)derived_cook_cache_directory(cwd, CookedKind::font, false);
    EXPECT_TRUE(fs::exists(cwd / ".derived/cooked/Fonts/1.vornfont"));
    EXPECT_TRUE(fs::exists(cwd / "Cooked/Fonts/1.vornfont"));
    // Asking for the path has not created the new folder either.
    EXPECT_FALSE(fs::exists(cwd / ".derived/derived-artifacts"));
}

TEST(CookCacheFiles, ReadsOnlyNonEmptyRegularFilesWithoutFollowingLinks) {
    ScratchFolder scratch;
    const fs::path file = scratch.write("a.bin", "abc");
    scratch.write("empty.bin", "");
    // The link points to a file that reads well on its own, so a refusal can only come from its
    // being a link.
    fs::create_symlink(file, scratch.path() / "link.bin");
    // Opening a pipe for reading normally blocks until a writer appears. If that came back, this
    // test would hang and not fail.
    ASSERT_EQ(::mkfifo((scratch.path() / "pipe.bin").c_str(), 0600), 0);
    EXPECT_EQ(text_of(*cook::read_binary_file(file)), "abc");
    // An empty file reads the same as a missing one, so callers have a single case to handle, and
    // a value returned holds at least one byte.
    EXPECT_FALSE(cook::read_binary_file(scratch.path() / "empty.bin"));
    EXPECT_FALSE(cook::read_binary_file(scratch.path() / "missing.bin"));
    EXPECT_FALSE(cook::read_binary_file(scratch.path() / "link.bin"));
    EXPECT_FALSE(cook::read_binary_file(scratch.path() / "pipe.bin"));  // and does not wait for a writer
    EXPECT_FALSE(cook::read_binary_file(scratch.path()));
}

TEST(CookCacheFiles, PublishCreatesTheFolderChainAndReplacesFiles) {
    ScratchFolder scratch;
    const fs::path folder = derived_cook_cache_directory(scratch.path() / "P.tovelproject", CookedKind::mesh, true);
    const fs::path target = folder / "7.tovelmesh";
    // None of the folders exist at this point, not even the project package, so the first write
    // has to create the whole chain.
    ASSERT_TRUE(cook::write_binary_file_atomically(target, bytes_of("first")));
    ASSERT_TRUE(cook::write_binary_file_atomically(target, bytes_of("second")));
    EXPECT_EQ(text_of(*cook::read_binary_file(target)), "second");
    // The data goes through a temporary file before it takes the final name; one left in this
    // folder would raise the count to 2.
    std::size_t entries = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        (void)entry;
        ++entries;
    }
    EXPECT_EQ(entries, 1u);  // no temporary file left behind

    // A target outside the cache layout gets its parent folder created as well.
    const fs::path plain = scratch.path() / "side" / "file.txt";
    ASSERT_TRUE(cook::write_binary_file_atomically(plain, bytes_of("x")));
    EXPECT_EQ(text_of(*cook::read_binary_file(plain)), "x");
}

TEST(CookCacheFiles, ACacheFolderReachedThroughALinkIsNotWritten) {
    // Each round turns one level of the folder chain into a link, from the outermost to the one
    // that holds the files, since checking the last folder alone would miss the first three.
    for (const char* linked : {".derived", ".derived/derived-artifacts", ".derived/derived-artifacts/cooked",
                               ".derived/derived-artifacts/cooked/Meshes"}) {
        ScratchFolder scratch;
        const fs::path root = scratch.path() / "P.tovelproject";
        const fs::path elsewhere = scratch.path() / "elsewhere";
        fs::create_directories(elsewhere);
        // Everything above the link is made of real folders, so the link is the one thing that
        // differs from a normal chain.
        fs::create_directories((root / linked).parent_path());
        fs::create_directory_symlink(elsewhere, root / linked);
        const fs::path target = root / ".derived/derived-artifacts/cooked/Meshes/7.tovelmesh";
        EXPECT_FALSE(cook::write_binary_file_atomically(target, bytes_of("payload"))) << linked;
        // The refusal has to come before any folder is created: for the outer levels, making the
        // missing subfolders first would already leave entries behind the link.
        EXPECT_TRUE(fs::is_empty(elsewhere)) << linked;
    }
}

}  // namespace
}  // namespace tovel

/*
 * Follows a source from its text to a cooked payload. The ModelSource tests cover recognising a
 * source, finding a store uri in pointer text, reading a file and keeping reads inside a scope
 * folder. The CookedPayloads tests then cook textures and fonts through the on-disk cache, where
 * the scope must hold for cached results too. A refused or unusable source gives an empty
 * optional, and a cache that cannot be written does not stop the payload from being returned.
 */
#include "pipeline/cook/cooked_asset_payloads.hpp"

#include "pipeline/cook/cook_cache.hpp"
#include "pipeline/cook/cook_recipes.hpp"
#include "pipeline/cook/model_source.hpp"
#include "pipeline/cook/tests/font_fixtures.hpp"
#include "pipeline/cook/tests/image_fixtures.hpp"
#include "pipeline/cook/tests/scratch_folder.hpp"

#include "engine/core/font/cooked_font_payload.hpp"
#include "engine/core/texture/texture_image_payload.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace tovel {
namespace {
namespace fs = std::filesystem;
using test::bytes_of;
using test::ScratchFolder;
using test::text_of;

TEST(ModelSource, Extensions) {
    struct {
        const char* path;
        bool model;
    } models[] = {{"a/Model.USDA", true}, {"x.usd", true}, {"x.usdc", true}, {"p.usdz", true},
                  {".usda", false},       {"p.usdz[in.usda]", false}, {"x.fbx", false}, {"usda", false}};
    // The match ignores case and looks at the extension only. ".usda" is a file name without an
    // extension, and "p.usdz[in.usda]" ends in ".usda]", so neither counts as a model.
    for (const auto& m : models) EXPECT_EQ(is_openusd_model_source(m.path), m.model) << m.path;
    // Only the last path component counts, so the dot in "dir.v2" has no effect.
    EXPECT_EQ(lowercase_extension("dir.v2/Mesh.TovelStoreMesh"), ".tovelstoremesh");
}

TEST(ModelSource, StoreUriInPointerText) {
    struct {
        const char* text;
        std::optional<std::string> uri;
    } cases[] = {
        {"tovel-store://meshes/cube\n", "tovel-store://meshes/cube"},
        {"{\"uri\":\"tovel-store://meshes/cone\"}", "tovel-store://meshes/cone"},
        {"{'a':'tovel-store://x','b':1}", "tovel-store://x"},
        {"see tovel-store://m,other", "tovel-store://m"},
        {"{uri:tovel-store://brace}", "tovel-store://brace"},
        {"tovel-store://end", "tovel-store://end"},
        {"no uri here", std::nullopt},
    };
    // The uri starts at its scheme and runs to the first line end, quote, comma or closing brace,
    // or to the end of the text. This lets one rule serve plain text, JSON and looser notations.
    for (const auto& c : cases) EXPECT_EQ(store_uri_in_pointer_text(c.text), c.uri) << c.text;
}

TEST(ModelSource, ReadResolvedAssetReadsFilesAndNothingElse) {
    ScratchFolder scratch;
    const fs::path file = scratch.write("a.bin", "abc");
    scratch.write("empty.bin", "");
    // Opening a pipe that has no writer normally blocks, so the reader has to find out the file
    // type without waiting. A mistake there would show up as a hanging test.
    ASSERT_EQ(::mkfifo((scratch.path() / "pipe").c_str(), 0600), 0);
    EXPECT_EQ(text_of(*read_resolved_asset(file.string())), "abc");
    EXPECT_FALSE(read_resolved_asset(""));
    // An empty file is treated like a missing one, so callers that get a value also get at least
    // one byte.
    EXPECT_FALSE(read_resolved_asset((scratch.path() / "empty.bin").string()));
    EXPECT_FALSE(read_resolved_asset((scratch.path() / "missing.bin").string()));
    EXPECT_FALSE(read_resolved_asset((scratch.path() / "pipe").string()));
    EXPECT_FALSE(read_resolved_asset(scratch.path().string()));
}

TEST(ModelSource, CookSourcesAreConfinedToTheScope) {
    ScratchFolder scratch;
    const fs::path scope = scratch.path() / "P.tovelproject";
    scratch.write("P.tovelproject/a.png", "a");
    scratch.write("outside.png", "o");
    // The link's own path is inside the scope while its target is outside, which a comparison of
    // path text alone would let through.
    fs::create_symlink(scratch.path() / "outside.png", scope / "link.png");
    const struct {
        std::string text;
        fs::path scope;
        bool readable;
    } cases[] = {
        {(scope / "a.png").string(), scope, true},
        {(scope / "kit.usdz[tex/a.png]").string(), scope, true},
        {"tovel-store://texture/grid", scope, true},
        {(scratch.path() / "outside.png").string(), scope, false},
        {(scope / ".." / "outside.png").string(), scope, false},
        {(scope / "link.png").string(), scope, false},
        {(scratch.path() / "kit.usdz[tex/a.png]").string(), scope, false},
        {"", scope, false},
        {(scope / "a.png").string(), fs::path(), false},
    };
    // Links and ".." are judged by where they lead. For a path inside a package the package file
    // decides, and kit.usdz is never created, so the check does not need the file to exist. Store
    // uris pass without lying in the folder, and an empty scope does not mean "everywhere": it
    // refuses even a.png.
    for (const auto& c : cases) EXPECT_EQ(cook_source_in_scope(c.text, c.scope), c.readable) << c.text;
    EXPECT_TRUE(read_scoped_resolved_asset((scope / "a.png").string(), scope));
    EXPECT_FALSE(read_scoped_resolved_asset((scope / "link.png").string(), scope));
}

class CookedPayloads : public ::testing::Test {
protected:
    // Every asset gets the same path and therefore the same id, so within a kind it is the source,
    // or an edit made by the test, that leads to different cooked files.
    SourceAsset asset(AssetKind kind, const fs::path& source) const {
        SourceAsset a;
        a.path = "/World/TovelAssets/A";
        a.id = make_stable_asset_id(a.path);
        a.kind = kind;
        a.source = source.string();
        a.active = true;
        return a;
    }
    static std::size_t files_in(const fs::path& folder) {
        std::size_t n = 0;
        std::error_code error;
        // The error_code form does not throw when the folder is missing, so such a folder counts
        // as zero files.
        for (auto it = fs::directory_iterator(folder, error); !error && it != fs::directory_iterator(); ++it) ++n;
        return n;
    }

    ScratchFolder scratch;
};

TEST_F(CookedPayloads, TextureIsCookedOnceThenServedFromTheCache) {
    // Written empty only to obtain the path. The real PNG has to be in place before the cook,
    // because the file's content is part of the cooked name.
    const fs::path image = scratch.write("P.tovelproject/tex/a.png", "");
    const auto png = test::encode_image(test::ImageFormat::png, 4, 4, test::gradient(4, 4));
    scratch.write("P.tovelproject/tex/a.png", text_of(png));
    SourceAsset texture = asset(AssetKind::texture, image);

    auto first = cooked_texture_payload_for_asset(texture, scratch.path());
    ASSERT_TRUE(first);
    EXPECT_EQ(decode_texture_image_payload(*first).color_space, TextureColorSpace::srgb);
    const fs::path cooked = cooked_texture_cache_path(texture);
    EXPECT_EQ(*cook::read_binary_file(cooked), *first);
    ASSERT_TRUE(read_cached_asset_manifest(cooked));
    // The two files are the payload and its manifest. The same count after the second call shows
    // that it left nothing extra behind, such as a temporary file.
    EXPECT_EQ(files_in(cooked.parent_path()), 2u);

    EXPECT_EQ(cooked_texture_payload_for_asset(texture, scratch.path()), first);
    EXPECT_EQ(files_in(cooked.parent_path()), 2u);

    // A damaged cached file is ignored, cooked again and replaced.
    ASSERT_TRUE(cook::write_binary_file_atomically(cooked, bytes_of("VTXF damaged")));
    EXPECT_EQ(cooked_texture_payload_for_asset(texture, scratch.path()), first);
    EXPECT_EQ(*cook::read_binary_file(cooked), *first);

    // Same image, other colour space: the store uri is part of the recipe, so the linear payload
    // gets its own file. With a shared file one request would be answered with the other's colour
    // space.
    SourceAsset linear = texture;
    linear.store_uri = "vorn-texture:linear";
    auto linear_payload = cooked_texture_payload_for_asset(linear, scratch.path());
    ASSERT_TRUE(linear_payload);
    EXPECT_EQ(decode_texture_image_payload(*linear_payload).color_space, TextureColorSpace::linear);
    EXPECT_NE(cooked_texture_cache_path(linear), cooked);

    SourceAsset inactive = texture;
    inactive.active = false;
    EXPECT_FALSE(cooked_texture_payload_for_asset(inactive, scratch.path()));
    EXPECT_FALSE(cooked_font_payload_for_asset(texture, scratch.path()));  // wrong kind
}

TEST_F(CookedPayloads, SourcesOutsideTheScopeAreNeitherReadNorServedFromTheCache) {
    const auto png = test::encode_image(test::ImageFormat::png, 4, 4, test::gradient(4, 4));
    const fs::path image = scratch.write("P.tovelproject/tex/a.png", text_of(png));
    const SourceAsset texture = asset(AssetKind::texture, image);
    // A folder beside "tex", so it is inside the project but does not contain the image.
    const fs::path narrow = scratch.path() / "P.tovelproject" / "other";
    fs::create_directories(narrow);
    EXPECT_FALSE(cooked_texture_payload_for_asset(texture, narrow));
    // The refusal must come before any cooking, so no cached file may appear.
    EXPECT_FALSE(fs::exists(cooked_texture_cache_path(texture)));
    // This call fills the cache on purpose. The next one could then be answered without touching
    // the source, so it passes only if the scope is checked ahead of the cache lookup.
    ASSERT_TRUE(cooked_texture_payload_for_asset(texture, scratch.path()));
    EXPECT_FALSE(cooked_texture_payload_for_asset(texture, narrow));  // a cached payload is not handed out either

    const auto font_bytes = test::subset_font(test::read_font("DejaVuSans.ttf"), {'A', 'B'});
    const SourceAsset font = asset(AssetKind::font, scratch.write("P.tovelproject/a.ttf", text_of(font_bytes)));
    EXPECT_FALSE(cooked_font_payload_for_asset(font, narrow));
    EXPECT_TRUE(cooked_font_payload_for_asset(font, scratch.path() / "P.tovelproject"));
}

TEST_F(CookedPayloads, FontCookAndUnwritableCache) {
    const auto font_bytes = test::subset_font(test::read_font("DejaVuSans.ttf"), {'A', 'B'});
    const fs::path file = scratch.write("P.tovelproject/fonts/a.ttf", text_of(font_bytes));
    SourceAsset font = asset(AssetKind::font, file);
    // The cache folder is a link: nothing is written, the payload still comes back.
    fs::create_directories(scratch.path() / "elsewhere");
    // The link must be in place before the cook, which would otherwise create a real folder there
    // and write into it.
    fs::create_directories(scratch.path() / "P.tovelproject/.derived");
    fs::create_directory_symlink(scratch.path() / "elsewhere", scratch.path() / "P.tovelproject/.derived/derived-artifacts");
    auto payload = cooked_font_payload_for_asset(font, scratch.path());
    ASSERT_TRUE(payload);
    EXPECT_NO_THROW((void)decode_cooked_font_payload(*payload));
    // Still empty, so the cache write did not follow the link out of the project.
    EXPECT_TRUE(fs::is_empty(scratch.path() / "elsewhere"));

    SourceAsset missing = asset(AssetKind::font, scratch.path() / "P.tovelproject/fonts/none.ttf");
    // A missing file and a file that is no font both end in no payload.
    EXPECT_FALSE(cooked_font_payload_for_asset(missing, scratch.path()));
    SourceAsset not_a_font = asset(AssetKind::font, scratch.write("P.tovelproject/fonts/bad.ttf", "nope"));
    EXPECT_FALSE(cooked_font_payload_for_asset(not_a_font, scratch.path()));
}

}  // namespace
}  // namespace tovel

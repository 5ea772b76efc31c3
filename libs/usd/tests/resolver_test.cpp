/*
 * Follows an asset path from text to an open layer: an identifier is anchored to the authoring
 * layer, split and joined at package brackets, resolved, opened as bytes, then read through the
 * format chosen by extension. Tables of inputs run against the shared resolver, with a trace
 * naming the failing row. Small files come from temporary folders, and tests that need corpus
 * packages begin with a require macro. A failed resolve is expected as an empty string, and a
 * failed open as a null result with an error text. Two closing tests treat resolver contexts as
 * values and as scoped bindings.
 */
#include "libs/usd/ar/resolver.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "libs/usd/ar/package.hpp"
#include "libs/usd/sdf/file_format.hpp"
#include "libs/usd/sdf/layer.hpp"
#include "libs/usd/tests/corpus.hpp"
#include "libs/usd/tests/temp_dir.hpp"

namespace tovel::usd {
namespace {

// The rows name folders the test never creates, so the expected identifiers must follow from the
// path text alone, with no file needing to exist.
TEST(ArResolver, CreatesIdentifiersAnchoredToTheAuthoringLayer) {
    struct Case {
        const char* asset;
        const char* anchor;
        const char* identifier;
    };
    // For ../assets/a.usda the anchor loses its file name, leaving /proj/scenes, and the .. climbs
    // to /proj, giving /proj/assets/a.usda. With a package anchor the same arithmetic runs inside
    // the innermost brackets: ../tex.png from sub/geom.usdc becomes tex.png in model.usdz. Surplus
    // .. steps stop at the root, and an empty asset stays empty instead of naming the anchor's
    // folder.
    const Case cases[] = {
        {"tex/a.png", "/proj/scenes/shot.usda", "/proj/scenes/tex/a.png"},
        {"./a.usda", "/proj/scenes/shot.usda", "/proj/scenes/a.usda"},
        {"../assets/a.usda", "/proj/scenes/shot.usda", "/proj/assets/a.usda"},
        {"/abs/a.usda", "/proj/scenes/shot.usda", "/abs/a.usda"},
        {"/abs/./x/../a.usda", "", "/abs/a.usda"},
        {"model.usdz[geom.usdc]", "/proj/shot.usda", "/proj/model.usdz[geom.usdc]"},
        {"tex.png", "/proj/model.usdz[geom.usdc]", "/proj/model.usdz[tex.png]"},
        {"../tex.png", "/proj/model.usdz[sub/geom.usdc]", "/proj/model.usdz[tex.png]"},
        {"ref.usd", "/p/outer.usdz[inner.usdz[root.usd]]", "/p/outer.usdz[inner.usdz[ref.usd]]"},
        {"", "/proj/shot.usda", ""},
        {"//abs//b/./c/", "", "/abs/b/c"},
        {"/../../a.usda", "", "/a.usda"},
        {"/a/b/..", "", "/a"},
        {"/", "", "/"},
        {"../../../../x.usda", "/p/q.usda", "/x.usda"},
        {"x/../../y.usda", "/p/q/r.usda", "/p/y.usda"},
        {"a.usda", "/top.usda", "/a.usda"},
        {"sub/..", "/p/q.usda", "/p"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.asset) + " @ " + c.anchor);
        EXPECT_EQ(ArGetResolver().CreateIdentifier(c.asset, c.anchor), c.identifier);
    }
    // Without an anchor a relative path is taken from the working folder.
    EXPECT_EQ(ArGetResolver().CreateIdentifier("a.usda"), (std::filesystem::current_path() / "a.usda").string());
}

TEST(ArResolver, PackageRelativePathsSplitAndJoin) {
    EXPECT_TRUE(ArIsPackageRelativePath("a.usdz[b.usda]"));
    EXPECT_FALSE(ArIsPackageRelativePath("a.usdz"));
    EXPECT_EQ(ArJoinPackageRelativePath("a.usdz", "b.usda"), "a.usdz[b.usda]");
    // The outer split peels off the outermost file and leaves a path that can be split again; the
    // inner split peels off the deepest member and leaves its container. Closing brackets must
    // stay balanced on both sides.
    EXPECT_EQ(ArSplitPackageRelativePathOuter("a.usdz[b.usdz[c.usda]]"),
              (std::pair<std::string, std::string>{"a.usdz", "b.usdz[c.usda]"}));
    EXPECT_EQ(ArSplitPackageRelativePathInner("a.usdz[b.usdz[c.usda]]"),
              (std::pair<std::string, std::string>{"a.usdz[b.usdz]", "c.usda"}));
    // Without brackets the whole path comes back first and the member is empty, so callers can
    // split without testing the path beforehand.
    EXPECT_EQ(ArSplitPackageRelativePathOuter("plain.usda"), (std::pair<std::string, std::string>{"plain.usda", ""}));
    // The extension is that of the innermost member, not of the package, and is lowered so that
    // .USDC finds the same format as .usdc.
    EXPECT_EQ(ArResolver::GetExtension("/x/a.usdz[sub/b.USDC]"), "usdc");
}

TEST(ArResolver, FileFormatsByExtension) {
    struct Case {
        const char* input;
        const char* format;
    };
    // One lookup takes a bare extension, one with a dot, a file path or a package path. In
    // pkg.usdz[in.usda] the member decides, giving usda rather than usdz.
    const Case cases[] = {{"usda", "usda"},        {".usdc", "usdc"},  {"x/scene.usd", "usd"},
                          {"pkg.usdz", "usdz"},    {"pkg.usdz[in.usda]", "usda"}, {"img.png", ""},
                          {"noextension", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        const SdfFileFormat* format = SdfFileFormat::FindByExtension(c.input);
        // A null format is turned into an empty string, so rows that expect no format share the
        // same comparison.
        EXPECT_EQ(format ? format->GetFormatId().GetString() : std::string(), c.format);
    }
    EXPECT_TRUE(SdfFileFormat::FindByExtension("usda")->CanWrite());
    EXPECT_FALSE(SdfFileFormat::FindByExtension("usdc")->CanWrite());
    EXPECT_TRUE(SdfFileFormat::FindByExtension("usdz")->IsPackage());
}

TEST(ArResolver, ResolvesExistingFilesOnly) {
    test::TempDir dir;
    std::string file = dir.write("here.usda", "#usda 1.0\n");
    // An absolute path that exists comes back unchanged, while the failures below give an empty
    // string and do not throw.
    EXPECT_EQ(ArGetResolver().Resolve(file), file);
    EXPECT_EQ(ArGetResolver().Resolve(dir.file("missing.usda")), "");
    EXPECT_EQ(ArGetResolver().Resolve(dir.path().string()), "") << "a folder is not an asset";
    EXPECT_EQ(ArGetResolver().Resolve(""), "");
    std::string error;
    // OpenAsset reports failure through its null result and the error text, which must name the
    // file so that a user can find it.
    EXPECT_FALSE(ArGetResolver().OpenAsset(dir.file("missing.usda"), &error));
    EXPECT_NE(error.find("missing.usda"), std::string::npos);
}

TEST(ArResolver, DeeplyNestedPackagePathsAreRefusedQuickly) {
    // An asset path from a file may nest members without limit; resolving,
    // opening or taking its extension must neither recurse per level nor
    // scan the whole path per level.
    test::TempDir dir;
    // The outer file exists, so the lookup cannot stop at a missing file; its content is no zip,
    // so no member can be found in it.
    std::string package = dir.write("a.usdz", "not a zip");
    std::string deep = package;
    // This makes 100000 levels of seven characters each. With the last member that is 100001 open
    // brackets, hence the same number of closing ones, and about 800000 characters in total. A
    // scan of the whole path per level would take tens of billions of steps.
    for (int i = 0; i < 100000; ++i) deep += "[b.usdz";
    deep += "[c.usda" + std::string(100001, ']');
    EXPECT_EQ(ArGetResolver().Resolve(deep), "");
    std::string error;
    EXPECT_FALSE(ArGetResolver().OpenAsset(deep, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(ArResolver::GetExtension(deep), "usda");
    EXPECT_FALSE(SdfLayer::FindOrOpen(deep));
}

TEST(ArResolver, ResolvesInsidePackages) {
    TOVEL_REQUIRE_CORPUS_FILE("cases/ousd_checker_clean_usdz/clean.usdz");
    TOVEL_REQUIRE_CORPUS_FILE("cases/ousd_usdz_nested_anchored_refs/nested_anchored_refs.usdz");
    std::string clean = (test::corpus_dir() / "cases/ousd_checker_clean_usdz/clean.usdz").string();
    std::string nested = (test::corpus_dir() / "cases/ousd_usdz_nested_anchored_refs/nested_anchored_refs.usdz").string();
    struct Case {
        std::string path;
        bool resolves;
    };
    // The rows tell a present member from an absent one, at one and at two levels of nesting, and
    // end with a package file that does not exist.
    const Case cases[] = {
        {clean + "[geom.usdc]", true},
        {clean + "[0/mat_png.png]", true},
        {clean + "[missing.png]", false},
        {nested + "[anchored_refs.usdz[sub/ref.usda]]", true},
        {nested + "[anchored_refs.usdz[nothing.usda]]", false},
        {test::corpus_dir().string() + "/cases/missing.usdz[a.usda]", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(!ArGetResolver().Resolve(c.path).empty(), c.resolves);
    }
    // Resolving only shows that the nested member is found; opening it also shows that the right
    // bytes come out of the inner package.
    auto bytes = ArGetResolver().OpenAsset(nested + "[anchored_refs.usdz[sub/ref.usda]]");
    ASSERT_TRUE(bytes);
    // Searching backwards from position 0 can match only at the start, so a result of 0 means the
    // text begins with #usda.
    EXPECT_EQ(bytes->rfind("#usda", 0), 0u);
}

TEST(Usdz, EveryCorpusPackageOpensListsItsLayersAndReadsItsRoot) {
    TOVEL_REQUIRE_CORPUS();
    for (const auto& file : test::corpus_files_with_extension({".usdz"})) {
        if (test::in_refused_case(file)) continue;
        SCOPED_TRACE(file.string());
        auto bytes = ArGetResolver().OpenAsset(file.string());
        ASSERT_TRUE(bytes);
        // Members are listed straight from the bytes, while the layers below are opened by path,
        // so both routes must agree on the member names.
        ArZipPackage package(bytes, file.string());
        int layers = 0;
        for (const auto& member : package.GetFileNames()) {
            const SdfFileFormat* format = SdfFileFormat::FindByExtension(member);
            if (!format) continue;
            ++layers;
            // A nested package counts towards the total but is not opened here, so a package
            // holding only packages still passes the final count.
            if (format->IsPackage()) continue;
            // Every layer member opens through its package-relative path.
            auto layer = SdfLayer::FindOrOpen(ArJoinPackageRelativePath(file.string(), member));
            EXPECT_TRUE(layer) << member << ": " << SdfLayer::OpenError();
            if (layer) {
                EXPECT_EQ(layer->GetRealPath(), file.string() + "[" + member + "]");
            }
        }
        // Opening the package by its plain path yields its root layer, whose real path is the
        // package file without a bracketed member.
        auto root = SdfLayer::FindOrOpen(file.string());
        ASSERT_TRUE(root) << SdfLayer::OpenError();
        EXPECT_EQ(root->GetRealPath(), file.string());
        EXPECT_FALSE(root->GetRootPrims().empty());
        EXPECT_GT(layers, 0) << "a package holds at least one layer or package";
    }
}

TEST(Usdz, RelativeAssetsOfAPackagedLayerStayInThePackage) {
    TOVEL_REQUIRE_CORPUS_FILE("cases/ousd_checker_clean_usdz/clean.usdz");
    std::string clean = (test::corpus_dir() / "cases/ousd_checker_clean_usdz/clean.usdz").string();
    auto root = SdfLayer::FindOrOpen(clean);
    ASSERT_TRUE(root);
    // The root layer's path carries no brackets, yet its relative assets must land inside the
    // package and not in the folder beside it.
    EXPECT_EQ(root->ComputeAbsolutePath("geom.usdc"), clean + "[geom.usdc]");
    EXPECT_FALSE(ArGetResolver().Resolve(root->ComputeAbsolutePath("0/mat_jpg.jpg")).empty());
    auto geom = SdfLayer::FindOrOpenRelativeToLayer(root, "geom.usdc");
    ASSERT_TRUE(geom) << SdfLayer::OpenError();
    EXPECT_EQ(geom->GetIdentifier(), clean + "[geom.usdc]");
    // A layer opened as a member is anchored at its own place in the package, which for a
    // top-level member gives the same result as the root layer.
    auto shading = SdfLayer::FindOrOpen(clean + "[shading.usda]");
    ASSERT_TRUE(shading);
    EXPECT_EQ(shading->ComputeAbsolutePath("0/mat_png.png"), clean + "[0/mat_png.png]");
}

TEST(Usdz, AssetValuedAttributesResolveAgainstTheirLayer) {
    TOVEL_REQUIRE_CORPUS_FILE("cases/wg_usdz_cesium_man/CesiumMan.usdz");
    TOVEL_REQUIRE_CORPUS_FILE("cases/authored_lux_all/lux_all.usda");
    std::string package = (test::corpus_dir() / "cases/wg_usdz_cesium_man/CesiumMan.usdz").string();
    auto layer = SdfLayer::FindOrOpen(package);
    ASSERT_TRUE(layer);
    int resolved = 0;
    for (const auto& [path, spec] : layer->GetData().specs()) {
        const VtValue* value = spec.find(TfToken("default"));
        // Specs without a default value, or with a default of another type, are passed over.
        if (!value || !value->IsHolding<SdfAssetPath>()) continue;
        SdfAssetPath asset = layer->ResolveAssetPath(value->UncheckedGet<SdfAssetPath>());
        // The authored path is appended unchanged, which fits only paths written from the package
        // root without ./ or .. steps.
        EXPECT_EQ(asset.GetResolvedPath(), package + "[" + asset.GetAssetPath() + "]");
        ++resolved;
    }
    // Without this count the loop would also pass on a layer that holds no asset values at all.
    EXPECT_GT(resolved, 0);

    auto lux = SdfLayer::FindOrOpen((test::corpus_dir() / "cases/authored_lux_all/lux_all.usda").string());
    ASSERT_TRUE(lux);
    // A missing asset keeps its authored path and gets an empty resolved path, so a caller can
    // still report what was asked for.
    auto missing = lux->ResolveAssetPath(SdfAssetPath("textures/does_not_exist.exr"));
    EXPECT_EQ(missing.GetAssetPath(), "textures/does_not_exist.exr");
    EXPECT_EQ(missing.GetResolvedPath(), "");
}

TEST(Usdz, APackageWhoseFirstFileIsNotALayerIsRejected) {
    TOVEL_REQUIRE_CORPUS_FILE("cases/ousd_usdz_first_file_not_usd/first_file_not_usd.usdz");
    auto path = test::corpus_dir() / "cases/ousd_usdz_first_file_not_usd/first_file_not_usd.usdz";
    EXPECT_FALSE(SdfLayer::FindOrOpen(path.string()));
    // Checking the reason keeps the test from passing when the open fails for some other cause,
    // such as a missing file.
    EXPECT_NE(SdfLayer::OpenError().find("is not a USD layer"), std::string::npos) << SdfLayer::OpenError();
}

TEST(Usdz, NonZipBytesAreAClearError) {
    // The bytes begin with the signature of a zip local header, so looking at the first four bytes
    // alone would not be enough to refuse them.
    auto bytes = std::make_shared<const std::string>("PK\x03\x04 not really a zip");
    EXPECT_THROW(ArZipPackage(bytes, "fake.usdz"), std::runtime_error);
}

TEST(ArResolver, OnlyRegularFilesAreRead) {
    // A FIFO with no writer would block a plain open forever; a folder or a
    // device is no layer either. Each is a clear error.
    test::TempDir dir;
    // Both the pipe and the folder end in .usda, so they cannot be turned away for their
    // extension: the kind of file has to decide.
    std::string fifo = dir.file("pipe.usda");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_directories(dir.file("folder.usda"));
    for (const std::string& path : {fifo, dir.file("folder.usda"), std::string("/dev/null")}) {
        SCOPED_TRACE(path);
        std::string error;
        EXPECT_FALSE(ArGetResolver().OpenAsset(path, &error));
        EXPECT_NE(error.find(path), std::string::npos) << error;
        EXPECT_FALSE(SdfLayer::FindOrOpen(path));
    }
}

TEST(ArResolverContext, IsAValueComparedByContent) {
    ArResolverContext empty;
    ArResolverContext a(ArDefaultResolverContext({"/assets", "/more"}));
    ArResolverContext a2(ArDefaultResolverContext({"/assets/../assets", "/more"}));
    ArResolverContext b(ArDefaultResolverContext({"/other"}));
    EXPECT_TRUE(empty.IsEmpty());
    EXPECT_FALSE(a.IsEmpty());
    EXPECT_EQ(a, a2) << "folders are normalised";
    EXPECT_NE(a, b);
    EXPECT_NE(a, empty);
    // The empty context sorts first and /assets sorts before /other, which gives contexts a strict
    // order for use as map keys.
    EXPECT_TRUE(empty < a && a < b);
    // Equal contexts must hash alike, or a hashed container would keep two entries for the same
    // folders.
    EXPECT_EQ(std::hash<ArResolverContext>()(a), std::hash<ArResolverContext>()(a2));
    ASSERT_TRUE(a.Get<ArDefaultResolverContext>());
    EXPECT_EQ(a.Get<ArDefaultResolverContext>()->GetSearchPath(), (std::vector<std::string>{"/assets", "/more"}));
    // Asking an empty context for its content gives null, not an empty object, so the pointer must
    // be tested before use.
    EXPECT_EQ(empty.Get<ArDefaultResolverContext>(), nullptr);
    // The copy first holds b's folders, so the assignment has to replace existing content and not
    // merely fill an empty context.
    ArResolverContext copy = b;
    copy = a;
    EXPECT_EQ(copy, a);
    EXPECT_EQ(ArGetResolver().CreateDefaultContext(), empty);
}

TEST(ArResolverContext, BindersNestPerThread) {
    ArResolverContext a(ArDefaultResolverContext({"/a"}));
    ArResolverContext b(ArDefaultResolverContext({"/b"}));
    // The nesting below is measured from an empty start, so a binding left behind by an earlier
    // test on this thread would show here.
    EXPECT_TRUE(ArGetCurrentResolverContext().IsEmpty());
    {
        // A binding lasts as long as its binder object. Leaving the inner scope must bring back a,
        // not the empty context, so each binder has to restore what was bound before it.
        ArResolverContextBinder outer(a);
        EXPECT_EQ(ArGetCurrentResolverContext(), a);
        {
            ArResolverContextBinder inner(b);
            EXPECT_EQ(ArGetCurrentResolverContext(), b);
        }
        EXPECT_EQ(ArGetCurrentResolverContext(), a);
    }
    EXPECT_TRUE(ArGetCurrentResolverContext().IsEmpty());
}

}  // namespace
}  // namespace tovel::usd

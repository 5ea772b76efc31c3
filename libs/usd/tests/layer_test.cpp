#include "libs/usd/sdf/layer.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "libs/usd/sdf/file_format.hpp"
#include "libs/usd/sdf/spec.hpp"
#include "libs/usd/tests/temp_dir.hpp"

namespace tovel::usd {
namespace {

using test::TempDir;

const char* kSimple = R"(#usda 1.0
(
    defaultPrim = "World"
)
def Xform "World"
{
    double size = 1
    def Sphere "Ball" {}
}
)";

TEST(SdfLayerRegistry, FindOrOpenReturnsTheOpenLayer) {
    TempDir dir;
    std::string path = dir.write("a.usda", kSimple);
    auto first = SdfLayer::FindOrOpen(path);
    ASSERT_TRUE(first) << SdfLayer::OpenError();
    // Other spellings of the same file name the same layer.
    auto second = SdfLayer::FindOrOpen(dir.file("sub/../a.usda"));
    auto third = SdfLayer::FindOrOpen(dir.file("./a.usda"));
    EXPECT_EQ(first, second);
    EXPECT_EQ(first, third);
    EXPECT_EQ(first->GetIdentifier(), path);
    EXPECT_EQ(first->GetRealPath(), path);
    EXPECT_EQ(SdfLayer::Find(path), first);
    auto loaded = SdfLayer::GetLoadedLayers();
    EXPECT_NE(std::find(loaded.begin(), loaded.end(), first), loaded.end());
}

TEST(SdfLayerRegistry, AScopeOpensLayersOfItsOwnFromTheFiles) {
    TempDir dir;
    std::string path = dir.write("a.usda", kSimple);
    auto shared = SdfLayer::FindOrOpen(path);
    shared->SetDefaultPrim(TfToken("Edited"));
    SdfLayerRefPtr scoped;
    {
        const SdfLayerRegistryScope own;
        EXPECT_FALSE(SdfLayer::Find(path));
        scoped = SdfLayer::FindOrOpen(path);
        ASSERT_TRUE(scoped) << SdfLayer::OpenError();
        EXPECT_NE(scoped, shared);
        // Read from the file: the shared layer's unsaved edit is not in it.
        EXPECT_EQ(scoped->GetDefaultPrim(), TfToken("World"));
        EXPECT_EQ(SdfLayer::FindOrOpen(path), scoped);
        EXPECT_EQ(SdfLayer::GetLoadedLayers(), SdfLayerHandleSet{scoped});
        {
            const SdfLayerRegistryScope inner;
            EXPECT_FALSE(SdfLayer::Find(path));
        }
        EXPECT_EQ(SdfLayer::Find(path), scoped);
        // Muting in the scope leaves the shared layer as it was.
        SdfLayer::AddToMutedLayers(path);
        EXPECT_TRUE(scoped->IsMuted());
        EXPECT_FALSE(shared->IsMuted());
    }
    EXPECT_EQ(SdfLayer::Find(path), shared);
    EXPECT_FALSE(SdfLayer::IsMuted(path));
    EXPECT_EQ(shared->GetDefaultPrim(), TfToken("Edited"));
    // A layer outliving its scope stays whole, and unregisters cleanly.
    EXPECT_TRUE(scoped->IsMuted());
    scoped = nullptr;
    EXPECT_EQ(SdfLayer::Find(path), shared);
}

TEST(SdfLayerRegistry, UnsavedEditsSurviveASecondOpenButNotTheLastHandle) {
    TempDir dir;
    std::string path = dir.write("a.usda", kSimple);
    {
        auto layer = SdfLayer::FindOrOpen(path);
        layer->SetDefaultPrim(TfToken("Other"));
        EXPECT_TRUE(layer->IsDirty());
        auto again = SdfLayer::FindOrOpen(path);
        EXPECT_EQ(again->GetDefaultPrim(), TfToken("Other"));
        EXPECT_TRUE(again->IsDirty());
    }
    // Every handle dropped: the layer is gone, and the file was never written.
    EXPECT_FALSE(SdfLayer::Find(path));
    auto reopened = SdfLayer::FindOrOpen(path);
    EXPECT_EQ(reopened->GetDefaultPrim(), TfToken("World"));
    EXPECT_FALSE(reopened->IsDirty());
}

TEST(SdfLayerRegistry, MissingAndUnreadableFilesGiveNullWithAReason) {
    TempDir dir;
    struct Case {
        std::string path;
        const char* reason;
    };
    const Case cases[] = {
        {dir.file("missing.usda"), "cannot find layer"},
        {dir.write("bad.usda", "#usda 1.0\ndef \"A\" {\n"), "bad.usda:3:"},
        {dir.write("notes.txt", "hello"), "file format"},
        {dir.write("bad.usdc", "PXR-USDC garbage"), "bad.usdc"},
        {"", "empty identifier"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_FALSE(SdfLayer::FindOrOpen(c.path));
        EXPECT_NE(SdfLayer::OpenError().find(c.reason), std::string::npos) << SdfLayer::OpenError();
    }
    EXPECT_THROW(SdfLayer::OpenOrThrow(dir.file("missing.usda")), std::runtime_error);
}

TEST(SdfLayerRegistry, SaveWritesOnlyDirtyLayersAndLeavesNoTemporaryFiles) {
    TempDir dir;
    std::string path = dir.file("new.usda");
    auto layer = SdfLayer::CreateNew(path);
    ASSERT_TRUE(layer) << SdfLayer::OpenError();
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_FALSE(SdfLayer::CreateNew(path)) << "a second layer with the same identifier";
    EXPECT_FALSE(layer->IsDirty());

    // A clean layer writes nothing: an outside change to the file stays.
    dir.write("new.usda", "#usda 1.0\n# written by someone else\n");
    EXPECT_TRUE(layer->Save());
    EXPECT_NE(TempDir::read(path).find("someone else"), std::string::npos);

    SdfPrimSpec::New(layer, "Root", SdfSpecifier::Def, "Xform");
    EXPECT_TRUE(layer->IsDirty());
    ASSERT_TRUE(layer->Save()) << layer->GetLastError();
    EXPECT_FALSE(layer->IsDirty());
    EXPECT_NE(TempDir::read(path).find("def Xform \"Root\""), std::string::npos);
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        (void)entry;
        ++files;
    }
    EXPECT_EQ(files, 1);
}

TEST(SdfLayerRegistry, SaveFailsCleanlyWhereItCannotWrite) {
    TempDir dir;
    std::string path = dir.file("sub/new.usda");
    std::filesystem::create_directories(dir.path() / "sub");
    auto layer = SdfLayer::CreateNew(path);
    ASSERT_TRUE(layer);
    SdfPrimSpec::New(layer, "Root", SdfSpecifier::Def);
    std::filesystem::remove_all(dir.path() / "sub");
    EXPECT_FALSE(layer->Save());
    EXPECT_NE(layer->GetLastError().find("new.usda"), std::string::npos);
    EXPECT_TRUE(layer->IsDirty()) << "a failed save keeps the edits pending";
}

// An image taken for a save writes the layer as it was taken, on any
// thread, while the layer goes on being edited: edits made after it stay in
// the layer, dirty, for the next save; with none, the layer is clean again,
// and a Reload that finds the file as written keeps the content.
TEST(SdfLayerRegistry, ASaveImageWritesTheLayerAsTakenWhileItIsEdited) {
    for (const bool edited_after : {false, true}) {
        SCOPED_TRACE(edited_after ? "edited while the image is written" : "left alone");
        TempDir dir;
        const std::string path = dir.write("i.usda", kSimple);
        auto layer = SdfLayer::FindOrOpen(path);
        ASSERT_TRUE(layer);
        layer->SetDefaultPrim(TfToken("Taken"));
        SdfLayerSaveImage image;
        ASSERT_TRUE(layer->TakeSaveImage(image)) << layer->GetLastError();
        ASSERT_TRUE(image.HasContent());
        std::thread writer([&] { EXPECT_TRUE(image.Write()) << image.GetLastError(); });
        if (edited_after) {
            layer->SetDefaultPrim(TfToken("After"));
            SdfPrimSpec::New(layer, "Later", SdfSpecifier::Def, "Xform");
        }
        writer.join();
        layer->NoteSaveImageWritten(image);
        const std::string written = TempDir::read(path);
        EXPECT_NE(written.find("defaultPrim = \"Taken\""), std::string::npos) << written;
        EXPECT_EQ(written.find("Later"), std::string::npos) << written;
        EXPECT_EQ(layer->IsDirty(), edited_after);
        EXPECT_EQ(layer->GetDefaultPrim(), TfToken(edited_after ? "After" : "Taken"));
        if (!edited_after) {
            ASSERT_TRUE(layer->Reload());
            EXPECT_EQ(layer->GetDefaultPrim(), TfToken("Taken"));
            SdfLayerSaveImage clean;
            ASSERT_TRUE(layer->TakeSaveImage(clean));
            EXPECT_FALSE(clean.HasContent()) << "a clean layer has nothing to write";
        } else {
            ASSERT_TRUE(layer->Save()) << layer->GetLastError();
            EXPECT_NE(TempDir::read(path).find("def Xform \"Later\""), std::string::npos);
        }
    }
}

// A layer on a file of its own, whose images and saves race for the file.
struct ImageRace {
    TempDir dir;
    std::string path = dir.write("s.usda", kSimple);
    SdfLayerRefPtr layer = SdfLayer::FindOrOpen(path);

    // An image of the layer once its default prim is `prim`.
    SdfLayerSaveImage take(const char* prim) {
        layer->SetDefaultPrim(TfToken(prim));
        SdfLayerSaveImage image;
        EXPECT_TRUE(layer->TakeSaveImage(image)) << layer->GetLastError();
        return image;
    }
    void write(SdfLayerSaveImage& image) {
        EXPECT_TRUE(image.Write()) << image.GetLastError();
        layer->NoteSaveImageWritten(image);
    }
    // The file holds the layer as it is, whose default prim is `prim`.
    void expect_file_holds(const char* prim) {
        const std::string written = TempDir::read(path);
        EXPECT_NE(written.find("defaultPrim = \"" + std::string(prim) + "\""), std::string::npos) << written;
        EXPECT_EQ(layer->GetDefaultPrim(), TfToken(prim));
        EXPECT_FALSE(layer->IsDirty());
    }
};

// What the layer holds of its file: as read, as it saved it, and not once
// another program wrote the file, until it is read again.
TEST(SdfLayerRegistry, AFileWrittenByAnotherProgramIsSeenUntilItIsReadAgain) {
    TempDir dir;
    const std::string path = dir.write("w.usda", kSimple);
    auto layer = SdfLayer::FindOrOpen(path);
    ASSERT_TRUE(layer);
    EXPECT_FALSE(layer->WrittenSinceRead()) << "as read";
    layer->SetDefaultPrim(TfToken("Saved"));
    ASSERT_TRUE(layer->Save()) << layer->GetLastError();
    EXPECT_FALSE(layer->WrittenSinceRead()) << "as the layer saved it";
    std::ofstream(path, std::ios::trunc) << kSimple << "\n";
    // File times are coarse (a tick of the kernel's clock): the write is
    // stamped as one a moment later would be, which is what the layer tells.
    std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) + std::chrono::seconds(1));
    EXPECT_TRUE(layer->WrittenSinceRead()) << "written by another program";
    ASSERT_TRUE(layer->Reload()) << layer->GetLastError();
    EXPECT_FALSE(layer->WrittenSinceRead()) << "read again";
    EXPECT_FALSE(SdfLayer::CreateAnonymous("a.usda")->WrittenSinceRead()) << "anonymous";
}

// Whatever order a layer's images, saves and reloads reach its file in, the
// file ends with the newest content: an image older than what the file took
// (from a save, or from another program and read again) writes nothing,
// and one newer than an image written meanwhile still writes (both taken
// before either was written).
TEST(SdfLayerRegistry, ASaveImageOlderThanTheFileWritesNothing) {
    {
        SCOPED_TRACE("a save made after the image was taken");
        ImageRace race;
        SdfLayerSaveImage image = race.take("Taken");
        race.layer->SetDefaultPrim(TfToken("Newer"));
        ASSERT_TRUE(race.layer->Save()) << race.layer->GetLastError();
        race.write(image);
        race.expect_file_holds("Newer");
    }
    {
        SCOPED_TRACE("the file written by another and read again after the image was taken");
        ImageRace race;
        SdfLayerSaveImage image = race.take("Taken");
        ASSERT_TRUE(race.layer->Save()) << race.layer->GetLastError();
        std::string outside = TempDir::read(race.path);
        const std::size_t at = outside.find("\"Taken\"");
        ASSERT_NE(at, std::string::npos) << outside;
        outside.replace(at, 7, "\"Outside\"");
        std::ofstream(race.path, std::ios::trunc) << outside;
        ASSERT_TRUE(race.layer->Reload(true)) << race.layer->GetLastError();
        race.write(image);
        race.expect_file_holds("Outside");
    }
    for (const bool older_first : {true, false}) {
        SCOPED_TRACE(older_first ? "the older image written first" : "the newer image written first");
        ImageRace race;
        SdfLayerSaveImage older = race.take("Older");
        SdfLayerSaveImage newer = race.take("Newer");
        race.write(older_first ? older : newer);
        race.write(older_first ? newer : older);
        race.expect_file_holds("Newer");
    }
}

TEST(SdfLayerRegistry, AnonymousLayers) {
    auto a = SdfLayer::CreateAnonymous("session.usda");
    auto b = SdfLayer::CreateAnonymous();
    EXPECT_EQ(a->GetIdentifier().rfind("anon:0x", 0), 0u);
    EXPECT_NE(a->GetIdentifier().find(":session.usda"), std::string::npos);
    EXPECT_NE(a->GetIdentifier(), b->GetIdentifier());
    EXPECT_TRUE(a->IsAnonymous());
    EXPECT_EQ(a->GetRealPath(), "");
    EXPECT_EQ(a->GetFileFormat()->GetFormatId(), TfToken("usda"));
    EXPECT_EQ(SdfLayer::FindOrOpen(a->GetIdentifier()), a);
    SdfPrimSpec::New(a, "X", SdfSpecifier::Def);
    EXPECT_FALSE(a->Save());
    EXPECT_NE(a->GetLastError().find("anonymous"), std::string::npos);
}

TEST(SdfLayerRegistry, MutedLayersReadEmptyUntilUnmuted) {
    TempDir dir;
    std::string path = dir.write("m.usda", kSimple);
    SdfLayer::AddToMutedLayers(path);
    EXPECT_TRUE(SdfLayer::IsMuted(dir.file("./m.usda")));
    auto layer = SdfLayer::FindOrOpen(path);
    ASSERT_TRUE(layer);
    EXPECT_TRUE(layer->IsMuted());
    EXPECT_TRUE(layer->GetRootPrims().empty());
    SdfLayer::RemoveFromMutedLayers(path);
    EXPECT_FALSE(layer->IsMuted());
    EXPECT_EQ(layer->GetRootPrims().size(), 1u);

    // Muting an open layer with edits sets them aside; unmuting brings them back.
    layer->SetDefaultPrim(TfToken("Edited"));
    SdfLayer::AddToMutedLayers(path);
    EXPECT_FALSE(layer->HasDefaultPrim());
    EXPECT_FALSE(layer->Save()) << "a muted layer is not saved";
    SdfLayer::RemoveFromMutedLayers(path);
    EXPECT_EQ(layer->GetDefaultPrim(), TfToken("Edited"));
    EXPECT_TRUE(layer->IsDirty());
    EXPECT_TRUE(SdfLayer::GetMutedLayers().empty());
}

TEST(SdfLayerRegistry, ReloadDropsEditsAndPicksUpChanges) {
    TempDir dir;
    std::string path = dir.write("r.usda", kSimple);
    auto layer = SdfLayer::FindOrOpen(path);
    layer->SetDefaultPrim(TfToken("Edited"));
    ASSERT_TRUE(layer->Reload());
    EXPECT_EQ(layer->GetDefaultPrim(), TfToken("World"));
    EXPECT_FALSE(layer->IsDirty());
    dir.write("r.usda", "#usda 1.0\ndef \"Changed\" {}\n");
    ASSERT_TRUE(SdfLayer::ReloadLayers({layer}, true));
    ASSERT_EQ(layer->GetRootPrims().size(), 1u);
    EXPECT_EQ(layer->GetRootPrims()[0].GetName(), "Changed");
    dir.write("r.usda", "#usda 1.0\ndef \"Broken\" {\n");
    EXPECT_FALSE(layer->Reload(true));
    EXPECT_EQ(layer->GetRootPrims()[0].GetName(), "Changed") << "a failed reload keeps the content";
}

TEST(SdfLayerContent, ImportExportAndTransfer) {
    auto layer = SdfLayer::CreateAnonymous("a.usda");
    ASSERT_TRUE(layer->ImportFromString(kSimple));
    EXPECT_TRUE(layer->IsDirty());
    EXPECT_EQ(layer->GetDefaultPrim(), TfToken("World"));
    std::string text = layer->ExportToString();
    EXPECT_EQ(text.rfind("#usda 1.0\n", 0), 0u);

    EXPECT_FALSE(layer->ImportFromString("#usda 1.0\ndef \"X\" {"));
    EXPECT_FALSE(layer->GetLastError().empty());
    EXPECT_EQ(layer->GetDefaultPrim(), TfToken("World")) << "a failed import leaves the layer alone";

    auto copy = SdfLayer::CreateAnonymous();
    copy->TransferContent(layer);
    EXPECT_EQ(copy->ExportToString(), text);
    EXPECT_TRUE(copy->GetPrimAtPath(SdfPath("/World/Ball")));
}

TEST(SdfLayerContent, ExportAndImportFiles) {
    TempDir dir;
    auto layer = SdfLayer::CreateAnonymous();
    ASSERT_TRUE(layer->ImportFromString(kSimple));
    ASSERT_TRUE(layer->Export(dir.file("out.usda"))) << layer->GetLastError();
    EXPECT_FALSE(layer->Export(dir.file("out.usdc"))) << "the crate format is read only";
    EXPECT_TRUE(layer->IsAnonymous()) << "exporting does not change the layer's identity";
    auto other = SdfLayer::CreateAnonymous();
    ASSERT_TRUE(other->Import(dir.file("out.usda"))) << other->GetLastError();
    EXPECT_EQ(other->ExportToString(), layer->ExportToString());
    EXPECT_FALSE(other->Import(dir.file("missing.usda")));
    EXPECT_TRUE(other->GetPrimAtPath(SdfPath("/World"))) << "a failed import leaves the content";
}

TEST(SdfLayerContent, MetadataAccessors) {
    auto layer = SdfLayer::CreateAnonymous();
    EXPECT_EQ(layer->GetTimeCodesPerSecond(), 24.0);
    EXPECT_FALSE(layer->HasTimeCodesPerSecond());
    layer->SetTimeCodesPerSecond(30);
    EXPECT_EQ(layer->GetTimeCodesPerSecond(), 30.0);
    layer->SetSubLayerPaths({"a.usda", "b.usda"});
    layer->SetSubLayerOffset(SdfLayerOffset{10, 2}, 1);
    layer->InsertSubLayerPath("first.usda", 0);
    EXPECT_EQ(layer->GetSubLayerPaths(), (std::vector<std::string>{"first.usda", "a.usda", "b.usda"}));
    EXPECT_EQ(layer->GetSubLayerOffset(2), (SdfLayerOffset{10, 2}));
    EXPECT_EQ(layer->GetSubLayerOffset(0), SdfLayerOffset());
    layer->RemoveSubLayerPath(0);
    EXPECT_EQ(layer->GetSubLayerOffset(1), (SdfLayerOffset{10, 2}));
    layer->SetCustomLayerData({{"creator", VtValue(std::string("me"))}});
    EXPECT_EQ(layer->GetCustomLayerData()["creator"].Get<std::string>(), "me");
    layer->SetRelocates({{SdfPath("/A"), SdfPath("/B")}});
    EXPECT_EQ(layer->GetRelocates().size(), 1u);

    // Everything survives the text round trip.
    auto again = SdfLayer::CreateAnonymous();
    ASSERT_TRUE(again->ImportFromString(layer->ExportToString())) << again->GetLastError();
    EXPECT_EQ(again->GetSubLayerPaths(), layer->GetSubLayerPaths());
    EXPECT_EQ(again->GetSubLayerOffsets(), layer->GetSubLayerOffsets());
    EXPECT_EQ(again->GetTimeCodesPerSecond(), 30.0);
    EXPECT_EQ(again->GetRelocates(), layer->GetRelocates());
}

TEST(SdfLayerContent, TimeCodesPerSecondFallsBackToFramesPerSecondThenTwentyFour) {
    struct Case {
        const char* metadata;
        double expected;
    };
    const Case cases[] = {
        {"", 24.0},
        {"framesPerSecond = 30", 30.0},
        {"timeCodesPerSecond = 12", 12.0},
        {"timeCodesPerSecond = 12\n    framesPerSecond = 30", 12.0},
        {"framesPerSecond = 25\n    timeCodesPerSecond = 48", 48.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.metadata);
        auto layer = SdfLayer::CreateAnonymous();
        ASSERT_TRUE(layer->ImportFromString(std::string("#usda 1.0\n(\n    ") + c.metadata + "\n)\n"))
            << layer->GetLastError();
        EXPECT_EQ(layer->GetTimeCodesPerSecond(), c.expected);
    }
}

TEST(SdfLayerContent, ExternalReferencesListEveryAuthoredAsset) {
    auto layer = SdfLayer::CreateAnonymous();
    ASSERT_TRUE(layer->ImportFromString(R"(#usda 1.0
(
    subLayers = [@sub.usda@]
)
def "A" (
    prepend references = [@ref.usda@</X>, </Internal>]
    payload = @pay.usdc@
)
{
    variantSet "v" = {
        "one" (references = @variant.usda@) {}
    }
}
)"));
    EXPECT_EQ(layer->GetExternalReferences(),
              (std::set<std::string>{"sub.usda", "ref.usda", "pay.usdc", "variant.usda"}));
}

TEST(SdfSpecs, CreateEditAndRemove) {
    auto layer = SdfLayer::CreateAnonymous();
    auto world = SdfPrimSpec::New(layer, "World", SdfSpecifier::Def, "Xform");
    ASSERT_TRUE(world);
    EXPECT_FALSE(SdfPrimSpec::New(layer, "World", SdfSpecifier::Def)) << "name taken";
    EXPECT_FALSE(SdfPrimSpec::New(layer, "1bad", SdfSpecifier::Def)) << "bad name";
    auto mesh = SdfPrimSpec::New(world, "Mesh", SdfSpecifier::Def, "Mesh");
    auto points = SdfAttributeSpec::New(mesh, "points", SdfValueTypeNames::Point3fArray);
    ASSERT_TRUE(points);
    points.SetDefaultValue(VtArray<GfVec3f>{GfVec3f(0, 0, 0)});
    auto rel = SdfRelationshipSpec::New(mesh, "material:binding");
    rel.SetTargetPathList(SdfPathListOp::CreateExplicit({SdfPath("/World/Look")}));
    EXPECT_FALSE(SdfAttributeSpec::New(mesh, "points", SdfValueTypeNames::Float)) << "name taken";

    EXPECT_EQ(world.GetNameChildren().size(), 1u);
    EXPECT_EQ(mesh.GetProperties().size(), 2u);
    EXPECT_EQ(mesh.GetAttributes().size(), 1u);
    EXPECT_EQ(points.GetTypeName(), SdfValueTypeNames::Point3fArray);
    EXPECT_EQ(points.GetOwner().GetPath(), SdfPath("/World/Mesh"));
    EXPECT_EQ(layer->GetAttributeAtPath(SdfPath("/World/Mesh.points")).GetPath(), points.GetPath());
    EXPECT_FALSE(layer->GetAttributeAtPath(SdfPath("/World/Mesh.material:binding")));
    mesh.SetActive(false);
    EXPECT_FALSE(mesh.GetActive());

    EXPECT_TRUE(mesh.RemoveProperty(points));
    EXPECT_TRUE(points.IsDormant());
    EXPECT_EQ(mesh.GetProperties().size(), 1u);
    EXPECT_TRUE(world.RemoveNameChild(mesh));
    EXPECT_TRUE(mesh.IsDormant());
    EXPECT_TRUE(rel.IsDormant()) << "descendants go with their prim";
    EXPECT_TRUE(world.GetNameChildren().empty());
    EXPECT_TRUE(layer->RemoveRootPrim(world));
    EXPECT_TRUE(layer->GetRootPrims().empty());
    EXPECT_FALSE(layer->RemoveRootPrim(world));
}

TEST(SdfSpecs, CreatePrimInLayerMakesOvers) {
    auto layer = SdfLayer::CreateAnonymous();
    auto prim = SdfCreatePrimInLayer(layer, SdfPath("/A/B/C"));
    ASSERT_TRUE(prim);
    for (const char* path : {"/A", "/A/B", "/A/B/C"}) {
        auto spec = layer->GetPrimAtPath(SdfPath(path));
        ASSERT_TRUE(spec) << path;
        EXPECT_EQ(spec.GetSpecifier(), SdfSpecifier::Over);
    }
    EXPECT_EQ(SdfCreatePrimInLayer(layer, SdfPath("/A/B/C")), prim) << "existing specs are reused";
    EXPECT_FALSE(SdfCreatePrimInLayer(layer, SdfPath("/A.attr")));
    auto in_variant = SdfCreatePrimInLayer(layer, SdfPath("/A{v=x}D"));
    ASSERT_TRUE(in_variant);
    EXPECT_EQ(layer->GetPrimAtPath(SdfPath("/A")).GetVariantSets().size(), 1u);
}

TEST(SdfSpecs, CopySpecCopiesTheSubtreeAndRemapsPathsInsideIt) {
    auto source = SdfLayer::CreateAnonymous();
    ASSERT_TRUE(source->ImportFromString(R"(#usda 1.0
def Xform "Asset" (
    variantSets = "look"
    inherits = </Asset/Class>
)
{
    rel inside = </Asset/Geom>
    rel outside = </Elsewhere>
    def Mesh "Geom" { float3[] extent = [(0, 0, 0), (1, 1, 1)] }
    variantSet "look" = {
        "red" { def "Extra" {} }
    }
}
)"));
    auto target = SdfLayer::CreateAnonymous();
    ASSERT_TRUE(SdfCopySpec(source, SdfPath("/Asset"), target, SdfPath("/Scene/Copy")));
    EXPECT_EQ(target->GetPrimAtPath(SdfPath("/Scene")).GetSpecifier(), SdfSpecifier::Over);
    EXPECT_TRUE(target->GetPrimAtPath(SdfPath("/Scene/Copy/Geom")));
    EXPECT_TRUE(target->GetPrimAtPath(SdfPath("/Scene/Copy{look=red}Extra")));
    auto inside = target->GetRelationshipAtPath(SdfPath("/Scene/Copy.inside"));
    EXPECT_EQ(inside.GetTargetPathList().GetExplicitItems(), SdfPathVector{SdfPath("/Scene/Copy/Geom")});
    auto outside = target->GetRelationshipAtPath(SdfPath("/Scene/Copy.outside"));
    EXPECT_EQ(outside.GetTargetPathList().GetExplicitItems(), SdfPathVector{SdfPath("/Elsewhere")});
    auto inherits = target->GetPrimAtPath(SdfPath("/Scene/Copy")).GetInheritPathList();
    EXPECT_EQ(inherits.GetExplicitItems(), SdfPathVector{SdfPath("/Scene/Copy/Class")});
    auto extent = target->GetAttributeAtPath(SdfPath("/Scene/Copy/Geom.extent"));
    EXPECT_EQ(extent.GetDefaultValue().Get<VtArray<GfVec3f>>().size(), 2u);
    EXPECT_FALSE(SdfCopySpec(source, SdfPath("/Missing"), target, SdfPath("/X")));
    // Copying a property onto a prim path is refused.
    EXPECT_FALSE(SdfCopySpec(source, SdfPath("/Asset.inside"), target, SdfPath("/Y")));
}

}  // namespace
}  // namespace tovel::usd

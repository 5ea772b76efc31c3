/*
 * Cooks single prims and geometry subsets out of small USD scenes and checks both the mesh and the
 * files written beside it. Each scene goes into a scratch folder, an asset names the prim through
 * its source string, and the cook's output is gathered as bytes so that two cooks can be compared
 * whole. The main comparison is between a cook that can use the scene's shared stage and one made
 * while another thread holds the scene's lock. Edits to the shared stage are not saved, so file
 * and memory differ on purpose.
 */
#include "pipeline/cook/stage_prim_cook.hpp"

#include "pipeline/cook/cook_cache.hpp"
#include "pipeline/cook/cook_generation.hpp"
#include "pipeline/cook/cook_recipes.hpp"
#include "pipeline/cook/mesh_asset_cook.hpp"
#include "pipeline/cook/model_dependencies.hpp"
#include "pipeline/cook/tests/cook_test_support.hpp"
#include "pipeline/cook/tests/scratch_folder.hpp"
#include "pipeline/stage_cache/editable_stage_cache.hpp"

#include "engine/core/mesh/mesh_geometry_payload.hpp"
#include "libs/usd/sdf/layer.hpp"
#include "libs/usd/sdf/value_type_name.hpp"
#include "libs/usd/usd/stage.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <ostream>
#include <future>
#include <thread>

namespace tovel {
namespace {
namespace fs = std::filesystem;
using test::has_point_x;
using test::ScratchFolder;

// The material the scenes below bind.
constexpr const char* kRedLooks = R"(def Scope "Looks"
{
    def Material "Red"
    {
        token outputs:surface.connect = </Looks/Red/S.outputs:surface>
        def Shader "S"
        {
            uniform token info:id = "UsdPreviewSurface"
            color3f inputs:diffuseColor = (1, 0, 0)
            token outputs:surface
        }
    }
}
)";

// M has three triangles. Red claims face 0 and lists an index of -1 that names no face; Loose
// claims face 2 but binds no material. That leaves faces 1 and 2 outside the bound subsets.
// AllBound's only face is bound, so its complement is empty.
constexpr const char* kSubsetsWorld = R"(#usda 1.0
def Xform "World"
{
    def Mesh "M"
    {
        point3f[] points = [(0, 0, 0), (1, 0, 0), (0, 1, 0), (1, 1, 0)]
        int[] faceVertexCounts = [3, 3, 3]
        int[] faceVertexIndices = [0, 1, 2, 1, 3, 2, 0, 1, 3]
        def GeomSubset "Red" (
            prepend apiSchemas = ["MaterialBindingAPI"]
        )
        {
            uniform token elementType = "face"
            int[] indices = [0, -1]
            rel material:binding = </Looks/Red>
        }
        def GeomSubset "Loose"
        {
            uniform token elementType = "face"
            int[] indices = [2]
        }
    }
    def Mesh "AllBound" (
        prepend apiSchemas = ["MaterialBindingAPI"]
    )
    {
        point3f[] points = [(0, 0, 0), (1, 0, 0), (0, 1, 0)]
        int[] faceVertexCounts = [3]
        int[] faceVertexIndices = [0, 1, 2]
        def GeomSubset "All" (
            prepend apiSchemas = ["MaterialBindingAPI"]
        )
        {
            uniform token elementType = "face"
            int[] indices = [0]
            rel material:binding = </Looks/Red>
        }
    }
}
)";

// Each mesh a case cooks. Loose composes from the scene alone; Loaded has a
// payload of its own, Inner is named by the scene with an over only (its
// parent's payload defines it), Parted's subset takes its faces from a
// payload below the mesh, and so does the subset of Instance's Body, which
// the scene shows through an instance.
constexpr const char* kSceneWorld = R"(#usda 1.0
def Xform "World"
{
    def Mesh "Loose"
    {
        point3f[] points = [(0, 0, 0), (1, 0, 0), (0, 1, 0)]
        int[] faceVertexCounts = [3]
        int[] faceVertexIndices = [0, 1, 2]
    }
    def Mesh "Loaded" (
        prepend payload = @part.usda@</Triangle>
    )
    {
        uniform token subdivisionScheme = "none"
    }
    def Xform "Holder" (
        prepend payload = @part.usda@</Holder>
    )
    {
        over "Inner"
        {
        }
    }
    def Xform "Instance" (
        instanceable = true
        prepend references = @part.usda@</Prop>
    )
    {
    }
    def Mesh "Parted"
    {
        point3f[] points = [(0, 0, 0), (1, 0, 0), (0, 1, 0), (1, 1, 0)]
        int[] faceVertexCounts = [3, 3]
        int[] faceVertexIndices = [0, 1, 2, 1, 3, 2]
        def GeomSubset "Red" (
            prepend apiSchemas = ["MaterialBindingAPI"]
            prepend payload = @part.usda@</RedFaces>
        )
        {
            uniform token elementType = "face"
            rel material:binding = </Looks/Red>
        }
    }
}
)";

// The largest x differs from mesh to mesh (2 for Triangle, 3 for Inner, 4 for Body), so a cooked
// point shows which one was composed. RedFaces picks face 1, whose corners 1, 3 and 2 include the
// far x in both Parted and Body.
constexpr const char* kPart = R"(#usda 1.0
def Mesh "Triangle"
{
    point3f[] points = [(0, 0, 0), (2, 0, 0), (0, 2, 0)]
    int[] faceVertexCounts = [3]
    int[] faceVertexIndices = [0, 1, 2]
}
def Xform "Holder"
{
    def Mesh "Inner"
    {
        point3f[] points = [(0, 0, 0), (3, 0, 0), (0, 3, 0)]
        int[] faceVertexCounts = [3]
        int[] faceVertexIndices = [0, 1, 2]
    }
}
def GeomSubset "RedFaces"
{
    int[] indices = [1]
}
def Xform "Prop"
{
    def Mesh "Body"
    {
        point3f[] points = [(0, 0, 0), (4, 0, 0), (0, 4, 0), (4, 4, 0)]
        int[] faceVertexCounts = [3, 3]
        int[] faceVertexIndices = [0, 1, 2, 1, 3, 2]
        def GeomSubset "Red" (
            prepend apiSchemas = ["MaterialBindingAPI"]
            prepend payload = @part.usda@</RedFaces>
        )
        {
            uniform token elementType = "face"
        }
    }
}
)";

// The prefix of `source` (usdprim, usdsubset or usdsubset-complement) selects the route through
// the cook, and the rest is the prim path. `resolved_path` is the scene file, and the same string
// is the key under which SceneHeldElsewhere takes the lock.
SourceAsset stage_prim_asset(const fs::path& scene, const std::string& source) {
    SourceAsset asset;
    asset.path = "/World/TovelAssets/" + std::to_string(std::hash<std::string>{}(source));
    asset.id = make_stable_asset_id(source);
    asset.kind = AssetKind::mesh;
    asset.source = source;
    asset.resolved_path = scene.string();
    asset.active = true;
    return asset;
}

// What one cook leaves: the encoded mesh, its composition index and its
// material record, each as written (empty when not written).
struct CookBytes {
    std::vector<std::byte> mesh;
    std::vector<std::byte> index;
    std::vector<std::byte> materials;
    // Compares all three byte vectors, so one EXPECT_EQ covers geometry, composition index and
    // material record.
    bool operator==(const CookBytes&) const = default;
};

// GoogleTest finds this by argument-dependent lookup and uses it in failure messages, which then
// give sizes in place of a dump of every byte.
void PrintTo(const CookBytes& cooked, std::ostream* out) {
    *out << "{mesh " << cooked.mesh.size() << " bytes, index " << cooked.index.size() << " bytes, materials "
         << cooked.materials.size() << " bytes}";
}

// Removes the index and record left by an earlier cook of the same asset, then cooks and reads
// back what was written. Without the removal, a cook that writes neither file would seem to have
// produced the old ones. The error code overload keeps a file that isn't there from throwing.
CookBytes cook_bytes(const SourceAsset& asset, const fs::path& scope) {
    std::error_code error;
    fs::remove(mesh_composition_dependency_index_path(asset), error);
    fs::remove(cached_model_dependencies_path(asset), error);
    CookBytes cooked;
    // A cook that yields no geometry leaves `mesh` empty, which differs from any encoded payload
    // with bytes in it.
    if (auto geometry = cook_mesh_asset_geometry_uncached(asset, scope))
        cooked.mesh = encode_mesh_geometry_payload(*geometry, true);
    // The files sit at paths derived from the asset alone, so two cooks of one asset use the same
    // ones. Reading them into memory here keeps the first result intact when the second cook
    // replaces them.
    cooked.index = cook::read_binary_file(mesh_composition_dependency_index_path(asset)).value_or(cooked.index);
    cooked.materials = cook::read_binary_file(cached_model_dependencies_path(asset)).value_or(cooked.materials);
    return cooked;
}

// Another thread holding the scene's lock, from construction (which returns
// once it holds it) to destruction.
class SceneHeldElsewhere {
public:
    explicit SceneHeldElsewhere(const std::string& scene) {
        std::promise<void> held;
        std::future<void> taken = held.get_future();
        // The lambda is mutable because setting the moved-in promise changes it. The lock is a
        // local of the thread's function, so it is released on that thread once `release_` is set.
        holder_ = std::thread([this, scene, held = std::move(held)]() mutable {
            const auto lock = scene_lock(scene);
            held.set_value();
            release_.get_future().wait();
        });
        // Without this wait the constructor could return before the other thread has the lock, and
        // a cook started then might still get it first.
        taken.wait();
    }
    ~SceneHeldElsewhere() {
        // The signal has to come before the join, since the thread ends only after receiving it. A
        // signal sent before the thread starts waiting isn't lost: the promise's shared state
        // keeps it.
        release_.set_value();
        holder_.join();
    }
    SceneHeldElsewhere(const SceneHeldElsewhere&) = delete;
    SceneHeldElsewhere& operator=(const SceneHeldElsewhere&) = delete;

private:
    // Used by the thread through `this`, so it must outlive the thread. The join in the
    // destructor's body ensures that, as members are destroyed after it. Copying is deleted for
    // the same reason.
    std::promise<void> release_;
    std::thread holder_;
};

// The cook made while another thread holds the scene's lock: the held stage
// cannot be read then, so the cook composes a stage of its own.
CookBytes cook_bytes_on_a_stage_of_its_own(const SourceAsset& asset, const fs::path& scope) {
    // Needs a name: an unnamed temporary would end with this statement and free the lock before
    // the cook. The cook runs on this thread while the lock is held, so a cook that blocked on the
    // lock would never return.
    const SceneHeldElsewhere elsewhere(asset.resolved_path);
    return cook_bytes(asset, scope);
}

// Only the second point varies, and its x is the marker that has_point_x looks for in the cooked
// bytes.
usd::VtArray<usd::GfVec3f> triangle_reaching(float x) {
    return usd::VtArray<usd::GfVec3f>{usd::GfVec3f(0, 0, 0), usd::GfVec3f(x, 0, 0), usd::GfVec3f(0, 1, 0)};
}

// Vertices are counted per face corner, three to a triangle. M's three faces give 9, Red's one
// valid face gives 3, and the two faces outside Red give 6.
TEST(StagePrimCook, PrimSubsetAndComplementRoutes) {
    ScratchFolder scratch;
    const fs::path file = scratch.write("P.tovelproject/scene.usda", std::string(kSubsetsWorld) + kRedLooks);
    const auto asset_for = [&](const std::string& source) { return stage_prim_asset(file, source); };
    struct Case {
        std::string source;
        std::size_t vertices;
    } cases[] = {
        {"usdprim:/World/M", 9},
        {"usdsubset:/World/M/Red", 3},
        {"usdsubset-complement:/World/M", 6},  // the unbound subset keeps its face
        {"usdsubset-complement:/World/AllBound", 0},
        {"usdprim:/World/Missing", 0},
        {"usdsubset:/World/M/Missing", 0},
    };
    for (const auto& c : cases) {
        // A cook without geometry and one with no vertices both count as 0 here, so the missing
        // prims and the empty complement share one check.
        auto geometry = cook_mesh_asset_geometry_uncached(asset_for(c.source), scratch.path());
        EXPECT_EQ(geometry ? geometry->vertices.size() : 0u, c.vertices) << c.source;
    }
    const SourceAsset red = asset_for("usdsubset:/World/M/Red");
    auto payload = cooked_mesh_payload_for_asset(red, scratch.path());
    ASSERT_TRUE(payload);
    const MeshGeometry geometry = decode_mesh_geometry_payload(*payload);
    ASSERT_EQ(geometry.material_slots.size(), 1u);
    EXPECT_EQ(geometry.material_slots[0].material_path, "/Looks/Red");
    auto record = cook::read_binary_file(cached_model_dependencies_path(red));
    ASSERT_TRUE(record);
    // The subset binds one material, so its record must decode to exactly one dependency.
    ASSERT_EQ(decode_cached_model_dependencies(red, *record).size(), 1u);
    // The payload call above must also have left a generation that can be read back under the
    // asset's present source fingerprint.
    EXPECT_TRUE(read_cached_asset_generation(red, mesh_asset_source_fingerprint(red)));
}

// For each case, the cook on a stage of its own and the cook with the lock free must give
// identical bytes. The cases share `held` and run in order, and their edits pile up: the 5 set by
// the first is what the last one expects again.
TEST(StagePrimCook, APrimCooksAsItsOwnStageWouldWhileTheScenesStageIsHeld) {
    ScratchFolder scratch;
    const fs::path scene = scratch.write("P.tovelproject/scene.usda", std::string(kSceneWorld) + kRedLooks);
    scratch.write("P.tovelproject/part.usda", kPart);
    const usd::UsdStageRefPtr held = editable_stage_for_scene(scene.string());
    ASSERT_TRUE(held);

    struct Case {
        const char* what;
        const char* source;
        std::function<void()> edit;
        float shown_x;  // a point x the cook must show
        bool files_afresh = false;  // cooked on a thread reading files in a registry of its own
    } cases[] = {
        {"an edit in memory", "usdprim:/World/Loose",
         [&] {
             // Changes the layer in memory without saving. A second stage opened over the same
             // layer sees 5, while the file still says 1. The ASSERT returns from this lambda
             // only, not from the test.
             ASSERT_TRUE(held->GetPrimAtPath(usd::SdfPath("/World/Loose"))
                             .GetAttribute(usd::TfToken("points"))
                             .Set(triangle_reaching(5)));
         },
         5},
        // The file still has the first points; the edit lives in the shared layer only.
        {"a thread that reads the files afresh", "usdprim:/World/Loose", [] {}, 1, true},
        {"a payload at the prim", "usdprim:/World/Loaded", [] {}, 2},
        {"a payload above the prim", "usdprim:/World/Holder/Inner",
         [&] { ASSERT_TRUE(held->GetPrimAtPath(usd::SdfPath("/World/Holder/Inner"))); }, 3},
        {"a payload below the prim", "usdsubset:/World/Parted/Red", [] {}, 1},
        {"a prim of an instance", "usdsubset:/World/Instance/Body/Red", [] {}, 4},
        // A stage of its own has a session layer of its own, which holds nothing.
        {"an opinion of the held stage's session layer", "usdprim:/World/Loose",
         [&] {
             // Session opinions are stronger than the scene's own, so the held stage itself now
             // reads 7. The cook must still show 5, the value from the scene's layer.
             ASSERT_TRUE(held->GetSessionLayer()->ImportFromString(
                 "#usda 1.0\nover \"World\"\n{\n    over \"Loose\"\n    {\n"
                 "        point3f[] points = [(0, 0, 0), (7, 0, 0), (0, 1, 0)]\n    }\n}\n"));
         },
         5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.edit();
        const SourceAsset asset = stage_prim_asset(scene, c.source);
        // Lives until the end of the iteration, so both cooks below run inside the scope and the
        // next case starts outside it.
        std::optional<usd::SdfLayerRegistryScope> own_layers;
        if (c.files_afresh) own_layers.emplace();
        const CookBytes own = cook_bytes_on_a_stage_of_its_own(asset, scratch.path());
        // Equality alone would also hold for two cooks that both came out empty or both missed the
        // edit, so the expected point is checked as well.
        EXPECT_TRUE(has_point_x(own.mesh, c.shown_x));
        EXPECT_EQ(cook_bytes(asset, scratch.path()), own);
    }
    // Drops the x of 7 so that no session opinion remains for the checks that follow.
    held->GetSessionLayer()->Clear();

    // A mesh the held stage alone has been told of, below no payload.
    const SourceAsset added = stage_prim_asset(scene, "usdprim:/World/Added");
    // The prim exists only in memory; the scene file never mentions it. The asset above was made
    // first, which works because it only carries the path.
    const usd::UsdPrim mesh = held->DefinePrim(usd::SdfPath("/World/Added"), usd::TfToken("Mesh"));
    ASSERT_TRUE(mesh);
    ASSERT_TRUE(mesh.CreateAttribute(usd::TfToken("faceVertexCounts"), usd::SdfValueTypeNames::IntArray, false)
                    .Set(usd::VtArray<int>{3}));
    ASSERT_TRUE(mesh.CreateAttribute(usd::TfToken("faceVertexIndices"), usd::SdfValueTypeNames::IntArray, false)
                    .Set(usd::VtArray<int>{0, 1, 2}));
    const usd::UsdAttribute points =
        mesh.CreateAttribute(usd::TfToken("points"), usd::SdfValueTypeNames::Point3fArray, false);
    ASSERT_TRUE(points.Set(triangle_reaching(4)));
    EXPECT_TRUE(has_point_x(cook_bytes(added, scratch.path()).mesh, 4));
    // Changing the points between two cooks shows that the second reads the stage anew: 6 must
    // appear and 4 must be gone.
    ASSERT_TRUE(points.Set(triangle_reaching(6)));
    const CookBytes from_held = cook_bytes(added, scratch.path());
    EXPECT_TRUE(has_point_x(from_held.mesh, 6));
    EXPECT_FALSE(has_point_x(from_held.mesh, 4));
    // The separate stage must find the unsaved mesh too, and with the latest points, although
    // nothing on disk holds it.
    EXPECT_EQ(cook_bytes_on_a_stage_of_its_own(added, scratch.path()), from_held);
    invalidate_editable_stage_cache(scene.string());
}

}  // namespace
}  // namespace tovel

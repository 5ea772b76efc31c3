/*
 * Tests the route from assimp scenes and model files to MeshGeometry: sample times, axes and
 * units, skinning, the size limit, OBJ material libraries and damaged input. Scenes built by the
 * fixtures go either straight into convert_assimp_scene or through an exported file and
 * read_assimp_mesh_geometry. The two-bone strip is used both ways and held to one set of
 * hand-computed results, so a difference between the routes shows up as a failure in just one of
 * them.
 */
#include "pipeline/cook/assimp_mesh_reader.hpp"

#include "pipeline/cook/mesh_cook_budget.hpp"
#include "pipeline/cook/tests/assimp_fixtures.hpp"
#include "pipeline/cook/tests/scratch_folder.hpp"

#include "engine/core/ids/animation_clip_id.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

namespace tovel {
namespace {
namespace fs = std::filesystem;
using test::ScratchFolder;

// Binary mode keeps line endings as they are, so offsets into the string match byte positions in
// the file.
std::string read_text(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The counts work out as the duration times 30, rounded up to whole steps, plus one for the start:
// 0.5 s gives 15 + 1 = 16, and 0.01 s still gets both its ends. At 10 s the 301 samples are capped
// at 240, yet the last one must still fall on the end, so the spacing grows beyond 1/30 s. Zero,
// negative, NaN and infinite durations give no samples.
TEST(AssimpSampleTimes, ThirtyPerSecondBothEndsIncludedCappedAt240) {
    struct Case {
        double duration;
        std::size_t count;
    } cases[] = {{0.5, 16}, {1.0, 31}, {0.01, 2}, {10.0, 240}, {7.95, 240}, {7.9, 238}, {0.0, 0}, {-1.0, 0},
                 {std::nan(""), 0}, {INFINITY, 0}};
    for (const auto& c : cases) {
        // The start of 0.25 is not zero, so a result that forgets to add the start time fails at
        // both ends.
        const auto times = animation_sample_times(0.25, c.duration);
        ASSERT_EQ(times.size(), c.count) << c.duration;
        if (times.empty()) continue;
        EXPECT_DOUBLE_EQ(times.front(), 0.25);
        EXPECT_DOUBLE_EQ(times.back(), 0.25 + c.duration);
    }
    const auto half = animation_sample_times(0.0, 0.5);
    EXPECT_NEAR(half[1] - half[0], 1.0 / 30.0, 1e-12);
}

// A box of 2 x 1 x 3 metres in a Z-up centimetre file (X 200, Y 100, Z 300).
std::unique_ptr<aiScene> z_up_box() {
    // The bits of the corner number choose the side on each axis: bit 0 for X, bit 1 for Y, bit 2
    // for Z. Corner 5 (binary 101) is therefore (100, -50, 300).
    test::FixtureMesh box;
    for (int i = 0; i < 8; ++i)
        box.points.emplace_back(i & 1 ? 100.0f : -100.0f, i & 2 ? 50.0f : -50.0f, i & 4 ? 300.0f : 0.0f);
    box.faces = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    auto scene = test::make_scene({{"Red", aiColor4D(1, 0, 0, 1)}}, {box});
    test::attach_mesh(test::add_node(scene->mRootNode, "Box"), 0);
    test::set_fbx_space(*scene, 2, 1.0);
    return scene;
}

// Expects the file's 200 x 100 x 300 centimetres to come out as 2 x 3 x 1 metres: the height moves
// from Z to Y and the depth from Y to Z.
TEST(AssimpMeshFiles, ZUpCentimetreFbxBecomesYUpMetres) {
    ScratchFolder scratch;
    const fs::path file = scratch.path() / "box.fbx";
    test::export_scene(*z_up_box(), "fbxa", file);
    auto geometry = read_assimp_mesh_geometry(file);
    ASSERT_TRUE(geometry);
    EXPECT_EQ(geometry->vertices.size(), 36u);  // six quads, two triangles each, three corners each
    EXPECT_NEAR(geometry->bounds_dimensions[0], 2.0f, 1e-5f);
    EXPECT_NEAR(geometry->bounds_dimensions[1], 3.0f, 1e-5f);
    EXPECT_NEAR(geometry->bounds_dimensions[2], 1.0f, 1e-5f);
    // The box stands on the ground plane, from 0 to 300 up, so its centre lies at half its height
    // instead of at the origin.
    EXPECT_NEAR(geometry->bounds_center[1], 1.5f, 1e-5f);
    ASSERT_EQ(geometry->material_slots.size(), 1u);
    EXPECT_EQ(geometry->material_slots[0].name, "Red");
    // The material's diffuse colour is expected on the vertices themselves.
    EXPECT_EQ(geometry->vertices[0].color, (std::array<float, 4>{1, 0, 0, 1}));
    EXPECT_TRUE(geometry->joints.empty());
    EXPECT_TRUE(geometry->animation_clips.empty());
}

// Two bones along X: Bone1 at the origin, Bone2 at x = 1 turning 90 degrees
// about Z over 0.5 s. Metres (UnitScaleFactor 100), Y up.
std::unique_ptr<aiScene> two_bone_strip() {
    // Points 0 to 2 are the lower edge at x = 0, 1 and 2, and points 3 to 5 lie above them. Points
    // 1 and 4, at the joint between the bones, take half their weight from each.
    test::FixtureMesh strip;
    strip.points = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 1, 0}};
    strip.faces = {{0, 1, 4}, {0, 4, 3}, {1, 2, 5}, {1, 5, 4}};
    aiMatrix4x4 to_bone2;
    // The inverse of Bone2's rest position at x = 1. Node transform times offset is then identity
    // at rest, which the first frame's expected palette relies on.
    aiMatrix4x4::Translation(aiVector3D(-1, 0, 0), to_bone2);
    strip.bones = {{"Bone1", aiMatrix4x4(), {{0, 1.0f}, {3, 1.0f}, {1, 0.5f}, {4, 0.5f}}},
                   {"Bone2", to_bone2, {{2, 1.0f}, {5, 1.0f}, {1, 0.5f}, {4, 0.5f}}}};
    auto scene = test::make_scene({{"Skin", aiColor4D(1, 1, 1, 1)}}, {strip});
    test::attach_mesh(test::add_node(scene->mRootNode, "Strip"), 0);
    aiNode* bone1 = test::add_node(scene->mRootNode, "Bone1");
    aiMatrix4x4 at_one;
    aiMatrix4x4::Translation(aiVector3D(1, 0, 0), at_one);
    // Bone2 hangs below Bone1, so its local x = 1 is also its position in the scene while Bone1
    // stays at the origin.
    test::add_node(bone1, "Bone2", at_one);
    test::set_fbx_space(*scene, 1, 100.0);

    auto* animation = new aiAnimation;
    animation->mName = aiString("Bend");
    // Ticks of one second: assimp's FBX writer stores key times as seconds.
    animation->mTicksPerSecond = 1.0;
    animation->mDuration = 0.5;
    animation->mNumChannels = 1;
    animation->mChannels = new aiNodeAnim*[1];
    auto* channel = new aiNodeAnim;
    channel->mNodeName = aiString("Bone2");
    channel->mNumPositionKeys = 1;
    // A channel replaces the node's whole local transform, so the key has to repeat the offset of
    // 1 along X; with zero here Bone2 would jump to the origin when the animation plays.
    channel->mPositionKeys = new aiVectorKey[1]{aiVectorKey(0.0, aiVector3D(1, 0, 0))};
    channel->mNumRotationKeys = 2;
    channel->mRotationKeys = new aiQuatKey[2]{aiQuatKey(0.0, aiQuaternion()),
                                              aiQuatKey(0.5, aiQuaternion(aiVector3D(0, 0, 1), float(M_PI / 2)))};
    channel->mNumScalingKeys = 1;
    channel->mScalingKeys = new aiVectorKey[1]{aiVectorKey(0.0, aiVector3D(1, 1, 1))};
    animation->mChannels[0] = channel;
    scene->mNumAnimations = 1;
    scene->mAnimations = new aiAnimation*[1]{animation};
    return scene;
}

// Compares with a tolerance of 1e-4, since the palettes come from products of float matrices and
// sampled rotations.
void expect_matrix(const std::array<float, 16>& got, const std::array<float, 16>& want, const char* what) {
    for (std::size_t i = 0; i < 16; ++i) EXPECT_NEAR(got[i], want[i], 1e-4f) << what << " element " << i;
}

// The expected result for the strip, shared by the in-memory and the file test. ASSERT here leaves
// only this function, so callers should do nothing after it that depends on its success.
void check_two_bone_skin(const MeshGeometry& geometry) {
    ASSERT_EQ(geometry.joints.size(), 2u);
    EXPECT_EQ(geometry.joints[0], (MeshSkeletonJoint{"Bone1", -1}));
    // The number is the index of the parent joint, with -1 for none, so Bone2 points back at Bone1
    // in slot 0.
    EXPECT_EQ(geometry.joints[1], (MeshSkeletonJoint{"Bone2", 0}));
    ASSERT_EQ(geometry.skinning_frames.size(), 16u);
    EXPECT_FLOAT_EQ(geometry.animation_duration_seconds, 0.5f);
    EXPECT_FLOAT_EQ(geometry.animation_frames_per_second, 30.0f);
    // The clip is expected under the name \"Default\", not the animation's own name \"Bend\", and
    // covers all 16 frames from frame 0.
    ASSERT_EQ(geometry.animation_clips.size(), 1u);
    EXPECT_EQ(geometry.animation_clips[0],
              (MeshAnimationClip{"Default", make_animation_clip_id("Default"), 0, 16, 0.5f, 30.0f}));

    const std::array<float, 16> identity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // No channel drives Bone1, so its matrix has to stay identity in each frame.
    for (const auto& frame : geometry.skinning_frames) {
        ASSERT_EQ(frame.joint_matrices.size(), 2u);
        expect_matrix(frame.joint_matrices[0], identity, "bone1");
    }
    expect_matrix(geometry.skinning_frames.front().joint_matrices[1], identity, "bone2 at rest");
    // Row-vector form of: move to Bone2's pivot, turn 90 degrees about Z, move back.
    expect_matrix(geometry.skinning_frames.back().joint_matrices[1],
                  {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 1, -1, 0, 1}, "bone2 at the end");

    // The corner at x = 1 is shared half and half; the end at x = 2 follows Bone2 alone.
    bool saw_shared = false, saw_end = false;
    for (const auto& v : geometry.vertices) {
        if (std::abs(v.position[0] - 1.0f) < 1e-5f) {
            saw_shared = true;
            EXPECT_NEAR(v.weights[0], 0.5f, 1e-6f);
            EXPECT_NEAR(v.weights[1], 0.5f, 1e-6f);
            EXPECT_EQ(v.joints[0], 0u);  // equal weights keep the earlier bone first
        }
        if (std::abs(v.position[0] - 2.0f) < 1e-5f) {
            saw_end = true;
            // Bone2 is the second joint but comes first here, as the only one with weight on this
            // vertex.
            EXPECT_EQ(v.joints[0], 1u);
            EXPECT_FLOAT_EQ(v.weights[0], 1.0f);
        }
    }
    EXPECT_TRUE(saw_shared && saw_end);
}

TEST(AssimpMeshFiles, TwoBoneSkinInMemoryMatchesHandComputedPalettes) {
    auto scene = two_bone_strip();
    auto geometry = convert_assimp_scene(*scene, true);
    ASSERT_TRUE(geometry);
    check_two_bone_skin(*geometry);
}

// Adds assimp's writer and importer to the path, so the key times, bone offsets and metre scale
// must survive the file as well.
TEST(AssimpMeshFiles, TwoBoneSkinThroughAnFbxFile) {
    ScratchFolder scratch;
    const fs::path file = scratch.path() / "strip.fbx";
    test::export_scene(*two_bone_strip(), "fbxa", file);
    auto geometry = read_assimp_mesh_geometry(file);
    ASSERT_TRUE(geometry);
    check_two_bone_skin(*geometry);
}

TEST(AssimpMeshFiles, SkinWithoutAnimationIsStatic) {
    auto scene = two_bone_strip();
    // Deletes the animation before the array that holds it. Pointer and count are then cleared,
    // because the scene's destructor would otherwise free both again.
    delete scene->mAnimations[0];
    delete[] scene->mAnimations;
    scene->mAnimations = nullptr;
    scene->mNumAnimations = 0;
    auto geometry = convert_assimp_scene(*scene, true);
    ASSERT_TRUE(geometry);
    // The bones are still in the mesh, so this shows that a skin with nothing to play is dropped
    // entirely, down to zero weights on the vertices.
    EXPECT_TRUE(geometry->joints.empty());
    EXPECT_TRUE(geometry->skinning_frames.empty());
    EXPECT_FLOAT_EQ(geometry->animation_duration_seconds, 0.0f);
    for (const auto& v : geometry->vertices) EXPECT_EQ(v.weights, (std::array<float, 4>{0, 0, 0, 0}));
}

TEST(AssimpMeshFiles, SkinningPastTheBudgetIsRefused) {
    // 70,000 joints over 240 frames is past 2^24 matrices.
    auto scene = two_bone_strip();
    // Swaps the two real bones for 70,000 without weights, freeing the old ones first because the
    // mesh owns them. The shared name matches an existing node.
    aiMesh* mesh = scene->mMeshes[0];
    for (unsigned b = 0; b < mesh->mNumBones; ++b) delete mesh->mBones[b];
    delete[] mesh->mBones;
    mesh->mNumBones = 70000;
    mesh->mBones = new aiBone*[70000];
    for (unsigned b = 0; b < 70000; ++b) {
        mesh->mBones[b] = new aiBone;
        mesh->mBones[b]->mName = aiString("Bone1");
    }
    // Ten seconds reach the cap of 240 frames, so 70,000 x 240 = 16,800,000 matrices stand against
    // 2^24 = 16,777,216. The original half second would give only 16 frames and stay far below.
    scene->mAnimations[0]->mDuration = 10.0;  // seconds
    try {
        (void)convert_assimp_scene(*scene, true);
        FAIL() << "no refusal";
    } catch (const std::runtime_error& error) {
        // Compares the text, so the refusal has to be the one for size and not some other runtime
        // error.
        EXPECT_STREQ(error.what(), kComposedMeshTooLarge);
    }
}

TEST(AssimpMeshFiles, ObjMaterialLibrariesOnlyFromTheFilesOwnFolder) {
    ScratchFolder scratch;
    test::FixtureMesh quad;
    quad.points = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    quad.faces = {{0, 1, 2, 3}};
    auto scene = test::make_scene({{"Green", aiColor4D(0, 1, 0, 1)}}, {quad});
    test::attach_mesh(test::add_node(scene->mRootNode, "Quad"), 0);
    fs::create_directories(scratch.path() / "models");
    test::export_scene(*scene, "obj", scratch.path() / "models/quad.obj");
    // The exporter writes the library beside the OBJ file; the second half of the test needs it
    // there to move it.
    ASSERT_TRUE(fs::exists(scratch.path() / "models/quad.mtl"));

    auto inside = read_assimp_mesh_geometry(scratch.path() / "models/quad.obj");
    ASSERT_TRUE(inside);
    EXPECT_EQ(inside->vertices.size(), 6u);
    EXPECT_EQ(inside->vertices[0].color, (std::array<float, 4>{0, 1, 0, 1}));

    // The same file whose library lies outside its folder: the library is not opened.
    fs::rename(scratch.path() / "models/quad.mtl", scratch.path() / "quad.mtl");
    std::string text = read_text(scratch.path() / "models/quad.obj");
    const auto at = text.find("mtllib quad.mtl");
    // Guards the edit below: replace would throw if the exporter wrote this line differently.
    ASSERT_NE(at, std::string::npos);
    // 15 is the length of \"mtllib quad.mtl\". The new line names the place the library was just
    // moved to, so a missing colour cannot be blamed on a missing file.
    text.replace(at, 15, "mtllib ../quad.mtl");
    scratch.write("models/quad.obj", text);
    auto outside = read_assimp_mesh_geometry(scratch.path() / "models/quad.obj");
    // The mesh itself must still load; only the green of the library may be absent.
    ASSERT_TRUE(outside);
    EXPECT_NE(outside->vertices[0].color, (std::array<float, 4>{0, 1, 0, 1}));
}

// Every cut of a small FBX and OBJ file, and damaged bytes, give a geometry
// or nothing: never a crash or a hang.
TEST(AssimpMeshFiles, CutAndDamagedFilesNeverCrash) {
    ScratchFolder scratch;
    test::FixtureMesh triangle;
    triangle.points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    triangle.faces = {{0, 1, 2}};
    auto scene = test::make_scene({{"M", aiColor4D(1, 1, 1, 1)}}, {triangle});
    test::attach_mesh(test::add_node(scene->mRootNode, "T"), 0);
    test::export_scene(*scene, "fbxa", scratch.path() / "t.fbx");
    // This format writes no material library, so the OBJ text stands on its own.
    test::export_scene(*scene, "objnomtl", scratch.path() / "t.obj");
    for (const char* name : {"t.obj", "t.fbx"}) {
        const std::string text = read_text(scratch.path() / name);
        // The intact file has to load first, otherwise the damaged copies might all be turned down
        // for an unrelated reason.
        ASSERT_TRUE(read_assimp_mesh_geometry(scratch.path() / name)) << name;
        const fs::path cut = scratch.path() / (std::string("cut") + fs::path(name).extension().string());
        // Texts over 2000 bytes are cut at every seventh length only, which keeps the number of
        // reads down; shorter ones are cut at each length, starting with the empty file.
        const std::size_t step = text.size() > 2000 ? 7 : 1;
        for (std::size_t length = 0; length < text.size(); length += step) {
            scratch.write(cut.filename(), std::string_view(text).substr(0, length));
            (void)read_assimp_mesh_geometry(cut);
        }
        for (std::size_t at = 0; at < text.size(); at += 13) {
            std::string damaged = text;
            // Each round starts from a fresh copy, so exactly one byte is wrong at a time. XOR
            // with a nonzero value always changes the byte.
            damaged[at] = static_cast<char>(damaged[at] ^ 0x5a);
            scratch.write(cut.filename(), damaged);
            (void)read_assimp_mesh_geometry(cut);
        }
    }
    EXPECT_FALSE(read_assimp_mesh_geometry(scratch.path() / "missing.fbx"));
}

}  // namespace
}  // namespace tovel

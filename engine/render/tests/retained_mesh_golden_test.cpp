// Retained GPU meshes built here from GPU mesh artifacts, drawn headless and
// compared with the shading formula; a skinned one at a chosen palette frame.

#include "engine/assets/mesh_draw_metadata.hpp"
#include "engine/assets/retained_mesh_buffers.hpp"
#include "engine/render/passes/gpu_pick_pass.hpp"
#include "engine/render/pick/gpu_pick_backend.hpp"
#include "engine/render/passes/selection_mask_pass.hpp"
#include "engine/core/mesh/gpu_mesh_artifact.hpp"
#include "engine/core/mesh/gpu_mesh_artifact_decoding.hpp"
#include "engine/render/tests/render_gpu_fixture.hpp"

#include <cmath>
#include <cstring>

#include <chrono>

namespace tovel::runtime::test {
namespace {

// The same id and hash encode, decode, file and look up the mesh; a different value in one of
// these steps would break the match.
constexpr std::uint64_t kAsset = 501;
constexpr std::uint64_t kHash = 0xfeed;

// A 2 x 2 square facing +z at z = 1, two triangles, one joint.
MeshGeometry square(bool skinned) {
    MeshGeometry g;
    // The corners run counter-clockwise seen from +z, so the triangles 0-1-2 and 0-2-3 share one
    // winding and both face the camera.
    const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (const auto& c : corners) {
        MeshVertex v;
        v.position = {c[0], c[1], 1.0f};
        v.normal = {0, 0, 1};
        // Maps x from [-1, 1] to [0, 1] and flips y, so v is 0 at the top edge: corner (-1, -1)
        // gets (0, 1) and corner (1, 1) gets (1, 0).
        v.uv = {(c[0] + 1) / 2, (1 - c[1]) / 2};
        v.tangent = {1, 0, 0, 1};
        // The whole weight sits on the first influence, so nothing is blended and the square moves
        // rigidly with one joint matrix.
        if (skinned) v.weights = {1, 0, 0, 0};
        g.vertices.push_back(v);
    }
    g.indices = {0, 1, 2, 0, 2, 3};
    g.bounds_center = {0, 0, 1};
    g.bounds_dimensions = {2, 2, 0};
    if (skinned) {
        g.joints.push_back({"root", -1});
        // Frame 0 rests; frame 1 moves the square 1.5 to the right.
        for (float shift : {0.0f, 1.5f}) {
            MeshSkinningFrame frame;
            // An identity with the shift in element 12, which is the x translation of a
            // column-major matrix.
            frame.joint_matrices.push_back({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, shift, 0, 0, 1});
            g.skinning_frames.push_back(frame);
        }
        // Two frames at 10 fps last 0.2 s. The clip below repeats the same numbers, so a change to
        // the frame count has to reach both places.
        g.animation_frames_per_second = 10.0f;
        g.animation_duration_seconds = 0.2f;
        MeshAnimationClip clip;
        clip.name = "slide";
        // The skinned items in the tests name this id to choose the clip.
        clip.clip_id = 77;
        clip.first_frame = 0;
        clip.frame_count = 2;
        clip.duration_seconds = 0.2f;
        clip.frames_per_second = 10.0f;
        g.animation_clips.push_back(clip);
    }
    return g;
}

// Rounds up by integer division, so any non-zero alignment works, not only powers of two: 33 to 16
// gives 48 / 16 * 16 = 48, while 32 gives 47 / 16 * 16 = 32.
std::size_t align_up(std::size_t value, std::size_t alignment) { return (value + alignment - 1) / alignment * alignment; }

// Uploads the decoded streams into one arena and files the buffer under the mesh's key.
void make_resident(const DecodedGpuMeshArtifact& mesh) {
    // A storage buffer view has to start at a multiple of the device's limit, which differs
    // between GPUs. The palette, the last stream, is therefore aligned to it, with 16 as the lower
    // bound.
    const std::size_t alignment = static_cast<std::size_t>(std::max(sg_query_limits().storage_buffer_offset_alignment, 16));
    // Vertices start at offset 0, followed by indices, skin and palette. Each offset is rounded up
    // from the end of the stream before it, so streams cannot overlap.
    const std::size_t index_offset = align_up(mesh.vertices.size(), 16);
    const std::size_t skin_offset = align_up(index_offset + mesh.indices.size(), 16);
    const std::size_t palette_offset = align_up(skin_offset + mesh.skin.size(), alignment);
    // The vector zero-fills its bytes, so the padding between streams is defined data. Without a
    // skin the last two streams are empty and the size is just the aligned end of the indices.
    std::vector<std::byte> arena(palette_offset + mesh.animation_frames.size());
    std::memcpy(arena.data(), mesh.vertices.data(), mesh.vertices.size());
    std::memcpy(arena.data() + index_offset, mesh.indices.data(), mesh.indices.size());
    // An empty vector may return a null data pointer, which memcpy does not accept even for zero
    // bytes.
    if (!mesh.skin.empty()) std::memcpy(arena.data() + skin_offset, mesh.skin.data(), mesh.skin.size());
    if (!mesh.animation_frames.empty()) {
        std::memcpy(arena.data() + palette_offset, mesh.animation_frames.data(), mesh.animation_frames.size());
    }
    sg_buffer_desc desc{};
    // One buffer plays several roles, and sokol wants each of them declared at creation. The
    // storage role is added only when there is a palette to bind.
    desc.usage.vertex_buffer = true;
    desc.usage.index_buffer = true;
    desc.usage.storage_buffer = !mesh.animation_frames.empty();
    desc.data = {arena.data(), arena.size()};
    desc.label = "test-retained-arena";
    const sg_buffer buffer = sg_make_buffer(&desc);
    // ASSERT macros leave the enclosing function with a plain return, which is why this helper
    // returns void.
    ASSERT_NE(buffer.id, 0u);
    RetainedMeshBuffer r;
    // The vertex, index, skin and palette handles below all name this one buffer; only the offsets
    // tell the streams apart.
    r.arena = std::make_shared<RetainedMeshBuffer::Arena>(buffer, arena.size());
    r.content_hash = kHash;
    r.vertex_buffer = buffer;
    r.index_buffer = buffer;
    r.index_offset = static_cast<std::uint32_t>(index_offset);
    r.vertex_count = mesh.header.vertex_count;
    r.index_count = mesh.header.index_count;
    // Skin stream, palette view and joint and frame counts are filled in together or not at all; a
    // static mesh keeps the defaults for all of them.
    if (!mesh.animation_frames.empty()) {
        r.skin_buffer = buffer;
        r.skin_offset = static_cast<std::uint32_t>(skin_offset);
        r.palette_buffer = buffer;
        // The view narrows the binding to the palette's bytes, so frame 0 is at the start of what
        // is bound and not at the start of the arena.
        sg_view_desc view{};
        view.storage_buffer.buffer = buffer;
        view.storage_buffer.offset = static_cast<int>(palette_offset);
        view.storage_buffer.size = static_cast<int>(mesh.animation_frames.size());
        r.animation_view = sg_make_view(&view);
        ASSERT_NE(r.animation_view.id, 0u);
        r.joint_count = mesh.header.joint_count;
        r.frame_count = mesh.header.animation_frame_count;
    }
    // Assigning through the map replaces an entry already filed under this key.
    retained_mesh_buffers()[make_retained_mesh_key(kAsset, kHash, {})] = std::move(r);
}

// Builds the item that leads to the buffer filed by make_resident: asset id and content hash
// repeat its key, and the draw metadata comes from the decoded header. Playback fields stay at
// their defaults, so a test that wants a palette frame sets them itself.
RenderItem mesh_item(const DecodedGpuMeshArtifact& mesh) {
    RenderItem item;
    item.entity_id = StableEntityId{9};
    item.is_mesh = true;
    item.mesh_geometry_ready = true;
    item.mesh_asset_id = StableAssetId{kAsset};
    item.mesh_content_hash = kHash;
    // The tests repeat this colour as the expected one, so a change here has to be made there too.
    item.material.base_color = {0.3f, 0.8f, 0.5f, 1.0f};
    item.material.surface_model = 2;
    auto metadata = std::make_shared<MeshDrawMetadata>();
    metadata->animation_clips = mesh.header.animation_clips;
    metadata->palette_frame_count = mesh.header.animation_frame_count;
    metadata->skinned = mesh.header.joint_count != 0;
    item.mesh_draw_metadata = metadata;
    return item;
}

CameraView front_camera() {
    CameraView camera;
    camera.position = {0, 0, 5};
    camera.target = {0, 0, 0};
    camera.fov_degrees = 55.0f;
    camera.near_plane = 0.1f;
    camera.far_plane = 100.0f;
    return camera;
}

class RetainedMeshGolden : public RenderGpuTest {};

TEST_F(RetainedMeshGolden, ArtifactMeshDrawsIndexedThroughItsRetainedBuffer) {
    start_renderer();
    const auto bytes = encode_gpu_mesh_artifact(StableAssetId{kAsset}, kHash, square(false));
    const DecodedGpuMeshArtifact mesh = decode_gpu_mesh_artifact(bytes, StableAssetId{kAsset}, kHash);
    // The upload comes before resolving, because the submission has to find the buffer by the
    // item's asset and hash.
    make_resident(mesh);
    FrameView view;
    view.camera = front_camera();
    view.world_settings.background_color = {0, 0, 0};
    view.render_items.push_back(mesh_item(mesh));
    view.retained_submissions = resolve_retained_submissions(view.render_items);
    ASSERT_EQ(view.retained_submissions.size(), 1u);
    EXPECT_TRUE(view.retained_submissions[0].indexed);
    EXPECT_FALSE(view.retained_submissions[0].skinned);
    draw_view(view);
    const auto frame = read_frame();
    expect_levels(pixel(frame, 16, 16), displayed_authored({0.3f, 0.8f, 0.5f}), 2, "retained square");
    // A pixel near the corner looks past the square's edge, which shows that the mesh does not
    // simply fill the view.
    expect_levels(pixel(frame, 1, 1), displayed_levels({0, 0, 0}), 2, "background");
}

TEST_F(RetainedMeshGolden, SkinnedArtifactMeshDrawsAtTheChosenPaletteFrame) {
    start_renderer();
    const auto bytes = encode_gpu_mesh_artifact(StableAssetId{kAsset}, kHash, square(true));
    const DecodedGpuMeshArtifact mesh = decode_gpu_mesh_artifact(bytes, StableAssetId{kAsset}, kHash);
    ASSERT_EQ(mesh.header.joint_count, 1u);
    ASSERT_EQ(mesh.header.animation_frame_count, 2u);
    make_resident(mesh);
    struct Case {
        float elapsed;
        bool covers_left;
        bool covers_right;
    };
    // At 10 fps, 0.1 s is exactly palette frame 1 (moved right); 0 s is the rest pose.
    for (const Case& c : {Case{0.0f, true, false}, Case{0.1f, false, true}}) {
        // Each case gets a new view, while the mesh stays resident from the single upload above.
        // Only the elapsed time differs, so a changed picture comes from the palette frame.
        FrameView view;
        view.camera = front_camera();
        view.world_settings.background_color = {0, 0, 0};
        RenderItem item = mesh_item(mesh);
        item.skinned = true;
        item.has_animation = true;
        item.clip_id = 77;
        item.loop = false;
        item.elapsed_seconds = c.elapsed;
        view.render_items.push_back(item);
        view.retained_submissions = resolve_retained_submissions(view.render_items);
        ASSERT_EQ(view.retained_submissions.size(), 1u);
        ASSERT_TRUE(view.retained_submissions[0].skinned);
        draw_view(view);
        const auto frame = read_frame(c.elapsed == 0.0f ? "-frame0" : "-frame1");
        // Left strip x in [-1, -0.5) is covered only at rest; x in (1, 2.5] only when moved.
        const std::array<int, 3> lit = displayed_authored({0.3f, 0.8f, 0.5f});
        const std::array<int, 3> dark = displayed_levels({0, 0, 0});
        // On a 32 pixel wide square view, column 9 looks at x = (9.5 / 16 - 1) * 2.08 = -0.85 and
        // column 25 at x = 1.24. The resting square spans -1 to 1 and the moved one 0.5 to 2.5, so
        // each column is covered in exactly one case.
        expect_levels(pixel(frame, 9, 16), c.covers_left ? lit : dark, 2, "left of centre");
        expect_levels(pixel(frame, 25, 16), c.covers_right ? lit : dark, 2, "right of centre");
    }
}

// The token the pick target holds at (x, y) of the view.
float picked_token(const FrameView& view, int x, int y, std::uint64_t request_id) {
    GpuPickPassRequest request;
    request.request_id = request_id;
    request.camera = view.camera;
    request.target_width = RenderGpuTest::kWidth;
    request.target_height = RenderGpuTest::kHeight;
    request.pick_x = x;
    request.pick_y = y;
    EXPECT_TRUE(draw_gpu_pick_pass(view, request).has_value());
    // The pick pass is only recorded so far. The commit submits it, and the readback step that
    // follows has to come after that.
    sg_commit();
    varev_gpu_pick_after_commit();
    std::vector<VarevGpuPickReadback> results;
    // The readback finishes asynchronously, so the loop polls for it; the deadline turns a result
    // that never comes into a failure and not a hang.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (results.empty() && std::chrono::steady_clock::now() < give_up) poll_varev_gpu_pick_readbacks(results);
    // -1 stands for a failed or late readback and cannot be mistaken for the tokens expected here,
    // 0 and 1.
    if (results.empty() || !results[0].ok) return -1.0f;
    return results[0].pixels[0];
}

TEST_F(RetainedMeshGolden, RetainedAndSkinnedMeshesReachThePickTargetAndTheSelectionMask) {
    start_renderer();
    for (const bool skinned : {false, true}) {
        const auto bytes = encode_gpu_mesh_artifact(StableAssetId{kAsset}, kHash, square(skinned));
        const DecodedGpuMeshArtifact mesh = decode_gpu_mesh_artifact(bytes, StableAssetId{kAsset}, kHash);
        make_resident(mesh);
        FrameView view;
        view.camera = front_camera();
        view.tool_mode = true;
        view.selected_entity_ids.push_back(StableEntityId{9});
        RenderItem item = mesh_item(mesh);
        if (skinned) { // palette frame 1: moved right
            item.skinned = true;
            item.has_animation = true;
            item.clip_id = 77;
            item.loop = false;
            item.elapsed_seconds = 0.1f;
        }
        view.render_items.push_back(item);
        view.retained_submissions = resolve_retained_submissions(view.render_items);
        ASSERT_EQ(view.retained_submissions.size(), 1u);
        ASSERT_EQ(view.retained_submissions[0].skinned, skinned);
        // After the shift the square starts at x = 0.5, so the centre column no longer hits it and
        // column 25 is used.
        const int inside = skinned ? 25 : 16;
        EXPECT_EQ(picked_token(view, inside, 16, 1), 1.0f) << skinned;
        // For the skinned mesh, column 9 was covered in the rest pose. Reading 0 there shows that
        // the pick pass applied the palette frame too.
        EXPECT_EQ(picked_token(view, skinned ? 9 : 1, 16, 2), 0.0f) << skinned;

        const MaskPassFlags masks = draw_mask_passes(view, kWidth, kHeight);
        ASSERT_TRUE(masks.selection);
        sg_commit();
        std::vector<std::uint8_t> mask(static_cast<std::size_t>(kWidth * kHeight * 4));
        sg_readback_desc desc{};
        desc.image = selection_outline().color_image;
        desc.width = kWidth;
        desc.height = kHeight;
        ASSERT_TRUE(sg_read_pixels(&desc, mask.data(), mask.size()));
        // Four bytes per pixel, row by row, so the index lands on the red byte of the pixel in row
        // 16.
        EXPECT_EQ(mask[static_cast<std::size_t>((16 * kWidth + inside) * 4)], 255) << skinned;
        EXPECT_EQ(mask[static_cast<std::size_t>((16 * kWidth + (skinned ? 9 : 1)) * 4)], 0) << skinned;
        // Both rounds use the same key, so the buffers are dropped here and the skinned round can
        // only resolve to its own upload.
        destroy_retained_mesh_buffers();
    }
}

} // namespace
} // namespace tovel::runtime::test

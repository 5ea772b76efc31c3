// Surface buffers on a real headless GL context: shared-memory objects of the
// right name, size and mode, frames read back as BGRA8 rows top row first,
// and nothing left behind once destroyed or replaced.

#include "apps/viewport/server/surface_buffer.hpp"
#include "libs/varev/context.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <set>

namespace tovel::viewport {
namespace {

// One headless context serves the whole suite, while sokol is set up and shut down around each
// test. Tests hand buffers_ to rebuild_buffers, and TearDown frees whatever is left in it.
class SurfaceBufferTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The null check keeps the first context when the suite's setup runs again in the same
        // process, as it does with repeated runs.
        if (context_ == nullptr) context_ = varev_headless_context_create(nullptr);
        ASSERT_NE(context_, nullptr) << "an EGL surfaceless OpenGL 4.5 core context is required";
    }
    void SetUp() override {
        // Sokol's GL backend works on the thread's current context, so this has to come before
        // sg_setup.
        ASSERT_TRUE(varev_headless_context_make_current(context_));
        sg_desc desc{};
        desc.environment.defaults.color_format = SG_PIXELFORMAT_BGRA8;
        desc.environment.defaults.depth_format = SG_PIXELFORMAT_DEPTH_STENCIL;
        sg_setup(&desc);
        ASSERT_TRUE(sg_isvalid());
    }
    void TearDown() override {
        // The buffers hold sokol views, so they go before sg_shutdown. A test may already have
        // destroyed its buffers, so destroy_buffer must accept a second call.
        for (SurfaceBuffer& buffer : buffers_) destroy_buffer(buffer);
        sg_shutdown();
    }

    static bool shm_exists(std::uint32_t id) {
        // Without O_CREAT the probe cannot create the very object it looks for.
        const int fd = ::shm_open(surface_shm_name(id).c_str(), O_RDONLY, 0);
        if (fd < 0) return false;
        ::close(fd);
        return true;
    }

    static varev_headless_context* context_;
    std::vector<SurfaceBuffer> buffers_;
};

varev_headless_context* SurfaceBufferTest::context_ = nullptr;

TEST(SurfaceBufferSizes, RowsAndSides) {
    // Rows are four bytes a pixel rounded up to a multiple of 16: 1023 pixels take 4092 bytes and
    // become 4096, 5 pixels take 20 and become 32.
    EXPECT_EQ(surface_bytes_per_row(1023), 4096u);
    EXPECT_EQ(surface_bytes_per_row(1024), 4096u);
    EXPECT_EQ(surface_bytes_per_row(1), 16u);
    EXPECT_EQ(surface_bytes_per_row(5), 32u);
    EXPECT_EQ(clamp_surface_side(0), 1);
    EXPECT_EQ(clamp_surface_side(1), 1);
    // The value has to be clamped before it is narrowed: as a 32-bit int it would be -1 and end up
    // as 1.
    EXPECT_EQ(clamp_surface_side(4294967295ll), kMaxSurfaceSide);
    EXPECT_EQ(surface_shm_name(42), "/tovel-viewport-42");
}

TEST_F(SurfaceBufferTest, ThreeObjectsOfRowBytesTimesHeightOnlyForTheUser) {
    // The height of 0 is raised to 1, so each object holds a single row of 4096 bytes.
    ASSERT_TRUE(rebuild_buffers(buffers_, 1023, 0));
    ASSERT_EQ(buffers_.size(), 3u);
    std::set<std::uint32_t> ids;
    for (const SurfaceBuffer& buffer : buffers_) {
        EXPECT_NE(buffer.surface_id, 0u);
        ids.insert(buffer.surface_id);
        EXPECT_EQ(buffer.width, 1023);
        EXPECT_EQ(buffer.height, 1);
        const int fd = ::shm_open(surface_shm_name(buffer.surface_id).c_str(), O_RDONLY, 0);
        ASSERT_GE(fd, 0);
        struct stat info {};
        ASSERT_EQ(::fstat(fd, &info), 0);
        EXPECT_EQ(info.st_size, 4096);
        EXPECT_EQ(info.st_mode & 0777, 0600u);
        ::close(fd);
    }
    EXPECT_EQ(ids.size(), 3u);
}

TEST_F(SurfaceBufferTest, ReadBackWritesBgraRowsTopFirstWithPaddedRows) {
    // 5 pixels wide: 20 bytes of pixels in rows of 32.
    ASSERT_TRUE(rebuild_buffers(buffers_, 5, 4));
    SurfaceBuffer& buffer = buffers_[0];
    // Cleared to blue: B first in every pixel, in every row.
    sg_pass_action action{};
    action.colors[0].load_action = SG_LOADACTION_CLEAR;
    // Clear values are given as red, green, blue, alpha, so this blue must appear in memory as
    // 255, 0, 0, 255.
    action.colors[0].clear_value = {0.0f, 0.0f, 1.0f, 1.0f};
    sg_pass pass{};
    pass.action = action;
    pass.attachments.colors[0] = buffer.color_view;
    pass.attachments.depth_stencil = buffer.depth_view;
    // The load action runs even when nothing is drawn, so an empty pass fills the surface.
    sg_begin_pass(&pass);
    sg_end_pass();
    sg_commit();
    ASSERT_TRUE(read_back_surface(buffer));

    const int fd = ::shm_open(surface_shm_name(buffer.surface_id).c_str(), O_RDONLY, 0);
    ASSERT_GE(fd, 0);
    // A second mapping, made by name, shows what another process would see. It stays valid after
    // the descriptor is closed.
    void* view = ::mmap(nullptr, buffer.mapping_size, PROT_READ, MAP_SHARED, fd, 0);
    ::close(fd);
    ASSERT_NE(view, MAP_FAILED);
    const auto* bytes = static_cast<const std::uint8_t*>(view);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 5; ++x) {
            // Rows step by the padded 32 bytes: pixel 4 of row 3 starts at 3 * 32 + 4 * 4 = 112.
            const std::uint8_t* px = bytes + y * 32 + x * 4;
            EXPECT_EQ(px[0], 255) << x << "," << y; // B
            EXPECT_EQ(px[1], 0);
            EXPECT_EQ(px[2], 0);                    // R
            EXPECT_EQ(px[3], 255);
        }
    }
    ::munmap(view, buffer.mapping_size);
}

TEST_F(SurfaceBufferTest, RebuildUnlinksTheOldObjectsAndDestroyUnlinksTheRest) {
    ASSERT_TRUE(rebuild_buffers(buffers_, 8, 8));
    // The ids are copied first because the rebuild replaces the entries that hold them.
    std::vector<std::uint32_t> old;
    for (const SurfaceBuffer& buffer : buffers_) old.push_back(buffer.surface_id);
    ASSERT_TRUE(rebuild_buffers(buffers_, 16, 4));
    for (std::uint32_t id : old) EXPECT_FALSE(shm_exists(id)) << id;
    for (const SurfaceBuffer& buffer : buffers_) {
        EXPECT_TRUE(shm_exists(buffer.surface_id));
        EXPECT_EQ(buffer.bytes_per_row, 64u);
    }
    std::vector<std::uint32_t> current;
    for (SurfaceBuffer& buffer : buffers_) {
        // The id is saved before destroy_buffer sets it to 0.
        current.push_back(buffer.surface_id);
        destroy_buffer(buffer);
        EXPECT_EQ(buffer.surface_id, 0u);
        EXPECT_EQ(buffer.mapping, nullptr);
    }
    for (std::uint32_t id : current) EXPECT_FALSE(shm_exists(id)) << id;
}

} // namespace
} // namespace tovel::viewport

// Frames another process left in shared memory: a good one is copied row by
// row, and every object that is not what a frame message promised is refused
// before it is mapped; frames read through kept mappings follow the object
// they map, and one that no longer passes is refused and unmapped.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string_view>
#include <string>
#include <vector>

#include "apps/viewport/frames/shared_frame.hpp"
#include "apps/viewport/frames/shared_frame_mappings.hpp"
#include "apps/viewport/frames/surface_layout.hpp"

namespace tovel::viewport {
namespace {

// A surface id of this process's own, so parallel runs never meet.
std::uint32_t testSurfaceId(std::uint32_t salt) {
    return 0x40000000u + static_cast<std::uint32_t>(::getpid()) * 16u + salt;
}

class ShmObject {
public:
    ShmObject(std::uint32_t id, std::size_t size) : name_(surface_shm_name(id)) {
        fd_ = ::shm_open(name_.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
        EXPECT_GE(fd_, 0);
        EXPECT_EQ(::ftruncate(fd_, static_cast<off_t>(size)), 0);
    }
    ~ShmObject() {
        ::close(fd_);
        ::shm_unlink(name_.c_str());
    }
    void write(std::size_t offset, const std::vector<std::uint8_t>& bytes) const {
        ASSERT_EQ(::pwrite(fd_, bytes.data(), bytes.size(), static_cast<off_t>(offset)),
                  static_cast<ssize_t>(bytes.size()));
    }
    int fd() const { return fd_; }
    void resize(std::size_t size) const { ASSERT_EQ(::ftruncate(fd_, static_cast<off_t>(size)), 0); }

private:
    std::string name_;
    int fd_ = -1;
};

TEST(SurfaceLayout, RowsAreWholeSixteenByteBlocks) {
    EXPECT_EQ(surface_bytes_per_row(1), 16u);
    EXPECT_EQ(surface_bytes_per_row(5), 32u);
    EXPECT_EQ(surface_bytes_per_row(1920), 7680u);
    EXPECT_EQ(surface_bytes_per_row(0), 16u);
    EXPECT_EQ(surface_shm_name(42), "/tovel-viewport-42");
}

TEST(SharedFrame, CopiesEachRowIntoTheDestinationsOwnPitch) {
    const std::uint32_t id = testSurfaceId(1);
    // 3 × 2 pixels: 16 bytes per row in the object, 12 in the destination.
    ShmObject object(id, 32);
    object.write(0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0xEE, 0xEE, 0xEE, 0xEE});
    object.write(16, {13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24});
    std::vector<std::uint8_t> destination(24, 0);
    ASSERT_EQ(copy_shared_frame(id, 3, 2, destination.data(), 12), SharedFrameError::none);
    for (std::size_t i = 0; i < destination.size(); ++i) EXPECT_EQ(destination[i], i + 1) << i;

    const auto frame = SharedFrame::read(id, 3, 2);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->pixel(1, 1), (Bgra{17, 18, 19}));
}

TEST(SharedFrame, RefusesObjectsThatAreNotTheFrameTheMessageNamed) {
    std::vector<std::uint8_t> destination(16 * 4, 0);
    const std::uint32_t small = testSurfaceId(2);
    ShmObject tooSmall(small, 16 * 3);
    EXPECT_EQ(copy_shared_frame(small, 4, 4, destination.data(), 16), SharedFrameError::too_small);
    EXPECT_EQ(copy_shared_frame(testSurfaceId(3), 4, 4, destination.data(), 16), SharedFrameError::missing);

    struct Case {
        std::uint32_t width, height;
    };
    for (const Case& bad : {Case{0, 4}, Case{4, 0}, Case{16385, 1}, Case{1, 16385}, Case{4294967295u, 4294967295u}}) {
        EXPECT_EQ(copy_shared_frame(small, bad.width, bad.height, destination.data(), 16), SharedFrameError::bad_size)
            << bad.width << "x" << bad.height;
    }
    EXPECT_FALSE(SharedFrame::read(small, 4, 4));
    EXPECT_FALSE(SharedFrame::read(std::uint64_t{1} << 40, 4, 4));
    EXPECT_EQ(std::vector<std::uint8_t>(16 * 4, 0), destination);  // nothing was written
}

TEST(SharedFrame, RefusesALinkADirectoryAPipeAndAnotherUsersObject) {
    const std::filesystem::path shm = "/dev/shm";
    if (!std::filesystem::is_directory(shm)) GTEST_SKIP() << "no /dev/shm";
    std::vector<std::uint8_t> destination(16, 0);

    const std::uint32_t real = testSurfaceId(4);
    ShmObject target(real, 16);
    const std::uint32_t linked = testSurfaceId(5);
    const auto link = shm / surface_shm_name(linked).substr(1);
    std::filesystem::create_symlink(shm / surface_shm_name(real).substr(1), link);
    EXPECT_EQ(copy_shared_frame(linked, 1, 1, destination.data(), 16), SharedFrameError::missing);
    std::filesystem::remove(link);

    const std::uint32_t folder = testSurfaceId(6);
    const auto directory = shm / surface_shm_name(folder).substr(1);
    std::filesystem::create_directory(directory);
    EXPECT_EQ(copy_shared_frame(folder, 1, 1, destination.data(), 16), SharedFrameError::not_regular);
    std::filesystem::remove(directory);

    // A pipe left under a frame's name: opening it must not wait for a writer.
    const std::uint32_t pipe = testSurfaceId(8);
    const auto fifo = shm / surface_shm_name(pipe).substr(1);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(copy_shared_frame(pipe, 1, 1, destination.data(), 16), SharedFrameError::not_regular);
    std::filesystem::remove(fifo);

    if (::geteuid() != 0) return;  // only root can give an object away
    const std::uint32_t foreign = testSurfaceId(7);
    ShmObject given(foreign, 16);
    ASSERT_EQ(::fchown(given.fd(), 65534, 65534), 0);
    EXPECT_EQ(copy_shared_frame(foreign, 1, 1, destination.data(), 16), SharedFrameError::foreign);
}

// One 1 × 1 frame (16 bytes per row) whose first byte is `mark`.
std::vector<std::uint8_t> pixelRow(std::uint8_t mark) { return {mark, 2, 3, 4}; }

TEST(SharedFrameMappings, AKeptMappingShowsEachNewFrameAndFollowsAReplacedObject) {
    SharedFrameMappings mappings;
    const std::uint32_t id = testSurfaceId(9);
    std::vector<std::uint8_t> destination(4, 0);
    {
        ShmObject object(id, 16);
        object.write(0, pixelRow(10));
        ASSERT_EQ(mappings.copy(id, 1, 1, destination.data(), 4), SharedFrameError::none);
        EXPECT_EQ(destination, pixelRow(10));
        object.write(0, pixelRow(11));  // the writer draws the next frame into the same object
        ASSERT_EQ(mappings.copy(id, 1, 1, destination.data(), 4), SharedFrameError::none);
        EXPECT_EQ(destination, pixelRow(11));
        EXPECT_EQ(mappings.mapped_count(), 1u);
    }
    // Removed and made again under the same name: the old mapping would show
    // the dead object's last frame forever.
    ShmObject again(id, 16);
    again.write(0, pixelRow(12));
    ASSERT_EQ(mappings.copy(id, 1, 1, destination.data(), 4), SharedFrameError::none);
    EXPECT_EQ(destination, pixelRow(12));
    EXPECT_EQ(mappings.mapped_count(), 1u);
}

TEST(SharedFrameMappings, AnObjectThatNoLongerPassesIsRefusedAndUnmapped) {
    std::vector<std::uint8_t> destination(16 * 4, 0);
    const std::uint32_t id = testSurfaceId(10);
    struct Case {
        const char* what;
        std::uint32_t width, height;
        SharedFrameError expected;
    };
    for (const Case& change : {Case{"shrunk below the frame", 4, 4, SharedFrameError::too_small},
                               Case{"a larger frame declared", 4, 5, SharedFrameError::too_small},
                               Case{"a side above the limit", 16385, 1, SharedFrameError::bad_size},
                               Case{"removed", 4, 4, SharedFrameError::missing}}) {
        SharedFrameMappings mappings;
        auto object = std::make_unique<ShmObject>(id, 16 * 4);
        ASSERT_EQ(mappings.copy(id, 4, 4, destination.data(), 16), SharedFrameError::none) << change.what;
        if (std::string_view(change.what) == "shrunk below the frame") object->resize(16);
        if (std::string_view(change.what) == "removed") object.reset();
        // Read through the old mapping, a shrunk object would fault (SIGBUS).
        EXPECT_EQ(mappings.copy(id, change.width, change.height, destination.data(), 16), change.expected)
            << change.what;
        EXPECT_EQ(mappings.mapped_count(), 0u) << change.what;
    }
}

TEST(SharedFrameMappings, NoMoreThanTheCapacityStayMappedAndANewGeometryDropsTheOldRing) {
    SharedFrameMappings mappings(2);
    const std::uint32_t a = testSurfaceId(11), b = testSurfaceId(12), c = testSurfaceId(13);
    ShmObject first(a, 32), second(b, 16), third(c, 16);
    first.write(16, pixelRow(21));
    std::vector<std::uint8_t> destination(8, 0);
    ASSERT_EQ(mappings.copy(a, 1, 1, destination.data(), 4), SharedFrameError::none);
    ASSERT_EQ(mappings.copy(b, 1, 1, destination.data(), 4), SharedFrameError::none);
    ASSERT_EQ(mappings.copy(a, 1, 1, destination.data(), 4), SharedFrameError::none);
    ASSERT_EQ(mappings.copy(c, 1, 1, destination.data(), 4), SharedFrameError::none);  // b, the oldest, goes
    EXPECT_EQ(mappings.mapped_count(), 2u);
    EXPECT_TRUE(mappings.maps(a));  // used after b: kept
    EXPECT_FALSE(mappings.maps(b));
    EXPECT_TRUE(mappings.maps(c));
    // A frame of a new geometry: the old ring's mappings go with it.
    ASSERT_EQ(mappings.copy(a, 1, 2, destination.data(), 4), SharedFrameError::none);
    EXPECT_EQ(std::vector<std::uint8_t>(destination.begin() + 4, destination.end()), pixelRow(21));
    EXPECT_EQ(mappings.mapped_count(), 1u);
    EXPECT_TRUE(mappings.maps(a));
    mappings.clear();
    EXPECT_EQ(mappings.mapped_count(), 0u);
}

} // namespace
} // namespace tovel::viewport

/*
 * Checks whole-file, range and prefix reads against real files in a temporary folder that the
 * fixture rebuilds before each test and deletes after it. A result tests false when the path or
 * range cannot be read, and is present but empty when zero bytes were legitimately asked for or
 * found.
 */
#include "libs/base/file_bytes.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

namespace tovel {
namespace {

namespace fs = std::filesystem;

class FileBytes : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes running at the same time out of each other's folder.
        root_ = fs::temp_directory_path() / ("tovel_file_bytes_" + std::to_string(::getpid()));
        fs::remove_all(root_);
        fs::create_directories(root_);
    }
    void TearDown() override { fs::remove_all(root_); }

    fs::path write(const std::string& name, const std::string& text) {
        const auto path = root_ / name;
        // The stream is a temporary, so it is flushed and closed before the path is returned to be
        // read.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    fs::path root_;
};

TEST_F(FileBytes, ReadsWholeFilesAndExactRanges) {
    const auto path = write("a.bin", "hello");
    const auto whole = read_file_bytes(path);
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->size(), 5u);
    const auto range = read_file_range(path, 1, 3);
    ASSERT_TRUE(range);
    EXPECT_EQ(static_cast<char>((*range)[0]), 'e');
    EXPECT_EQ(range->size(), 3u);
    // An empty range may start exactly at the end, while offset 4 with length 2 reaches 6 in a
    // 5-byte file.
    EXPECT_TRUE(read_file_range(path, 5, 0));
    EXPECT_FALSE(read_file_range(path, 4, 2));
    // Offset plus length wraps to 0 here, so a bounds check on the plain sum would accept it.
    EXPECT_FALSE(read_file_range(path, ~0ull, 1));
    EXPECT_TRUE(read_file_bytes(write("empty.bin", ""))->empty());
    struct Prefix {
        std::uint64_t limit;
        std::size_t size;
    };
    // The limit is a cap, not a demand: 64 on five bytes yields all five.
    for (const Prefix& row : {Prefix{2, 2}, Prefix{5, 5}, Prefix{64, 5}, Prefix{0, 0}}) {
        const auto prefix = read_file_prefix(path, row.limit);
        ASSERT_TRUE(prefix) << row.limit;
        EXPECT_EQ(prefix->size(), row.size) << row.limit;
    }
    EXPECT_EQ(static_cast<char>((*read_file_prefix(path, 2))[1]), 'e');
}

TEST_F(FileBytes, AnythingButARegularFileIsAbsent) {
    // A folder opens as a stream and reports a huge end offset; reading it
    // must answer "absent", not attempt an enormous allocation.
    EXPECT_FALSE(read_file_bytes(root_));
    EXPECT_FALSE(read_file_range(root_, 0, 1));
    EXPECT_FALSE(file_size_of(root_));
    EXPECT_FALSE(read_file_bytes(root_ / "missing"));
    const auto fifo = root_ / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(read_file_bytes(fifo));  // would block forever if opened
    EXPECT_FALSE(read_file_prefix(fifo, 16));
    EXPECT_FALSE(read_file_prefix(root_, 16));
}

}  // namespace
}  // namespace tovel

/*
 * Exercises write_file_atomically and copy_file_atomically on a real folder: plain replacement,
 * failures at several stages, a writer killed half-way, and writers racing as threads and as
 * processes. Tests look at the same two things afterwards, the content of the target and the
 * temporaries left beside it. Cases that need a resource limit or a separate process fork a child,
 * which reports to the parent only through the way it ends.
 */
#include "libs/base/atomic_file.hpp"
#include "libs/base/tests/text_bytes.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

namespace tovel {
namespace {

namespace fs = std::filesystem;

// Gives each test its own folder, named after the process id and the test, so test processes
// running side by side do not meet. SetUp clears what an earlier run with the same process id may
// have left.
class AtomicFile : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() /
                ("atomic-file-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        fs::create_directories(root_);
    }
    void TearDown() override { fs::remove_all(root_); }

    static std::string read(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }
    // Searches the whole tree, because a temporary may lie in a folder the write itself created. A
    // name counts when it contains kAtomicTemporaryMarker anywhere.
    std::vector<fs::path> temporaries() const {
        std::vector<fs::path> found;
        for (const auto& entry : fs::recursive_directory_iterator(root_)) {
            if (entry.path().filename().string().find(kAtomicTemporaryMarker) != std::string::npos) {
                found.push_back(entry.path());
            }
        }
        return found;
    }

    fs::path root_;
};

TEST_F(AtomicFile, WritesCreatesFoldersAndReplaces) {
    const auto target = root_ / "a" / "b" / "file.bin";
    ASSERT_TRUE(write_file_atomically(target, test::as_bytes("first")).ok());
    EXPECT_EQ(read(target), "first");
    ASSERT_TRUE(write_file_atomically(target, test::as_bytes("second, longer")).ok());
    EXPECT_EQ(read(target), "second, longer");
    // Empty input is a valid write: the target must exist with size 0, not keep its 14 old bytes.
    ASSERT_TRUE(write_file_atomically(target, {}).ok());
    EXPECT_EQ(fs::file_size(target), 0u);
    EXPECT_TRUE(temporaries().empty());

    // With folder creation switched off, the missing parent shows up only when the temporary is
    // opened, hence that stage and not create_folder.
    const auto no_parents = write_file_atomically(root_ / "missing" / "x", test::as_bytes("x"),
                                                  {.create_parent_folders = false});
    EXPECT_EQ(no_parents.failed_stage, AtomicWriteStage::open_temporary);
}

TEST_F(AtomicFile, FolderThatCannotBeCreatedIsReported) {
    std::ofstream(root_ / "plain") << "a file where a folder should be";
    const auto result = write_file_atomically(root_ / "plain" / "x" / "y", test::as_bytes("x"));
    EXPECT_EQ(result.failed_stage, AtomicWriteStage::create_folder);
    EXPECT_TRUE(result.error);
}

TEST_F(AtomicFile, FailedWriteLeavesTheOldFileAndNoTemporary) {
    const auto target = root_ / "file.bin";
    ASSERT_TRUE(write_file_atomically(target, test::as_bytes("old content")).ok());
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    // The limit applies to the whole process and stays in force, so it is set in a child. The
    // child leaves through _exit, since a normal return would run TearDown and delete the folder
    // the parent still checks.
    if (pid == 0) {
        // A file-size limit makes the write fail half-way through.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        // 1 MiB against a limit of 4096 bytes: the write starts but cannot complete. With the
        // signal ignored, the system call returns an error instead of ending the process.
        const std::string big(1 << 20, 'x');
        const auto result = write_file_atomically(target, test::as_bytes(big));
        ::_exit(result.failed_stage == AtomicWriteStage::write_temporary ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(read(target), "old content");
    EXPECT_TRUE(temporaries().empty());
}

TEST_F(AtomicFile, CrashMidWriteNeverShowsAPartialTarget) {
    const auto target = root_ / "blob";
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // The default action of SIGXFSZ kills the writer inside write().
        rlimit limit{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        const std::string big(1 << 20, 'x');
        (void)write_file_atomically(target, test::as_bytes(big));
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // Proves that the child really died in the write; had it got through, it would have exited
    // with 0 and the checks below would say nothing about a crash.
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_FALSE(fs::exists(target));
    // A killed process runs no cleanup, so exactly one temporary remains here, unlike after a
    // write that fails and returns.
    EXPECT_EQ(temporaries().size(), 1u) << "the crashed writer's temporary is left for a sweeper";
}

TEST_F(AtomicFile, ConcurrentWritersOfTheSameBytes) {
    const auto target = root_ / "same";
    const std::string bytes(100000, 'z');
    std::vector<std::thread> threads;
    // Threads only count their failures, in an atomic because eight of them share it; the check
    // follows after the joins, over 8 * 20 = 160 writes.
    std::atomic<int> failures{0};
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 20; ++i) {
                if (!write_file_atomically(target, test::as_bytes(bytes), {.existing_target_counts_as_installed = true})
                         .ok()) {
                    ++failures;
                }
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(read(target), bytes);
    EXPECT_TRUE(temporaries().empty());
}

TEST_F(AtomicFile, ForkedWritersNeverShareATemporary) {
    // A forked child starts with its parent's thread identity and counters;
    // writers in two such processes must still never write into one file, or
    // one could truncate what the other has just installed.
    const auto target = root_ / "shared";
    std::string bytes(1 << 20, '\0');
    // The values run through 0 to 250 and repeat every 251 bytes, for example index 36 gives 252 %
    // 251 = 1. As 251 does not divide a block size such as 4096, a block out of place changes the
    // content.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 % 251);
    std::vector<pid_t> writers;
    for (int w = 0; w < 3; ++w) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            int failures = 0;
            for (int i = 0; i < 60; ++i) {
                // Each false result adds 1. The sum decides the exit status, as a failed
                // expectation in the child would not reach the parent's test result.
                failures += !write_file_atomically(target, test::as_bytes(bytes),
                                                   {.existing_target_counts_as_installed = true})
                                 .ok();
                // What was just installed must read back whole.
                failures += read(target) != bytes;
            }
            ::_exit(failures == 0 ? 0 : 1);
        }
        writers.push_back(pid);
    }
    for (pid_t pid : writers) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    EXPECT_EQ(read(target), bytes);
    EXPECT_TRUE(temporaries().empty());
}

TEST_F(AtomicFile, LeftoverTemporaryIsNeverWrittenInto) {
    const auto target = root_ / "t";
    // Occupy the next names this thread would use, as a crashed writer with a
    // recycled thread id could have.
    ASSERT_TRUE(write_file_atomically(target, test::as_bytes("probe")).ok());
    std::string stem;
    {
        // Learn this thread's naming from a failed write: its temporary is reported.
        const auto failed = write_file_atomically(root_ / "missing" / "x", test::as_bytes("x"),
                                                  {.create_parent_folders = false});
        stem = failed.temporary.filename().string();
    }
    // Takes the reported name apart at its last dot. With "x.tmp.7.4", dot is 7, next becomes 5,
    // and substr(1, 7) yields ".tmp.7.", so the prefix is "t.tmp.7.".
    const auto dot = stem.rfind('.');
    const auto next = std::stoull(stem.substr(dot + 1)) + 1;
    const std::string prefix = "t" + stem.substr(1, dot);  // "t.tmp.<thread>."
    // Three names in a row are occupied, so that the writer still meets leftovers if it skips a
    // number.
    for (unsigned i = 0; i < 3; ++i) {
        std::ofstream(root_ / (prefix + std::to_string(next + i))) << "leftover";
    }
    ASSERT_TRUE(write_file_atomically(target, test::as_bytes("fresh")).ok());
    EXPECT_EQ(read(target), "fresh");
    for (unsigned i = 0; i < 3; ++i) EXPECT_EQ(read(root_ / (prefix + std::to_string(next + i))), "leftover");
}

// The copy replaces the target: a reader that mapped the old, longer file
// reads all of it afterwards. Copying over it in place shortens the file
// under the mapping, and touching its far end raises SIGBUS.
TEST_F(AtomicFile, ACopyLeavesAMappedOldTargetWhole) {
    const auto target = root_ / "scene.usda";
    const std::string old_text(64 * 1024, 'o');
    ASSERT_TRUE(write_file_atomically(target, test::as_bytes(old_text)).ok());
    std::ofstream(root_ / "short.usda") << "#usda 1.0\n";
    ::chmod((root_ / "short.usda").c_str(), 0640);

    // The mapping outlives the closed descriptor and holds on to the old file, even once the name
    // leads to another one.
    const int fd = ::open(target.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    void* mapped = ::mmap(nullptr, old_text.size(), PROT_READ, MAP_PRIVATE, fd, 0);
    ::close(fd);
    ASSERT_NE(mapped, MAP_FAILED);

    ASSERT_TRUE(copy_file_atomically(root_ / "short.usda", target).ok());
    // Reads all 65536 bytes through the mapping, although the file now under that name has only
    // 10.
    EXPECT_EQ(std::string(static_cast<const char*>(mapped), old_text.size()), old_text);
    ::munmap(mapped, old_text.size());
    EXPECT_EQ(read(target), "#usda 1.0\n");
    // The source's mode 0640 has to arrive with its bytes. The mask keeps the nine permission bits
    // and drops set-id and sticky bits.
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_TRUE(temporaries().empty());
}

TEST_F(AtomicFile, ACopyFromWhatIsNoFileLeavesTheTarget) {
    const auto target = root_ / "kept.txt";
    ASSERT_TRUE(write_file_atomically(target, test::as_bytes("kept")).ok());
    fs::create_directories(root_ / "folder");
    // A folder can be opened for reading on POSIX systems but yields no bytes, so it must be
    // reported like the missing file, at read_source, before the target is touched.
    for (const fs::path& source : {root_ / "missing.txt", root_ / "folder"}) {
        const auto result = copy_file_atomically(source, target);
        EXPECT_EQ(result.failed_stage, AtomicWriteStage::read_source) << source;
        EXPECT_TRUE(result.error) << source;
    }
    EXPECT_EQ(read(target), "kept");
    EXPECT_TRUE(temporaries().empty());
}

}  // namespace
}  // namespace tovel

#include "libs/base/new_file_writes.hpp"

#include "libs/base/file_descriptor.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <system_error>
#include <vector>

namespace tovel {
namespace {

namespace fs = std::filesystem;

class NewFileWrites : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() /
                ("new-file-writes-" + std::to_string(::getpid()) + "-" +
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
    std::vector<std::string> names() const {
        std::vector<std::string> found;
        for (const auto& entry : fs::directory_iterator(root_)) found.push_back(entry.path().filename().string());
        std::sort(found.begin(), found.end());
        return found;
    }
    fs::path root_;
};

TEST_F(NewFileWrites, ReplacingKeepsTheNameAndLeavesNoTemporaryFile) {
    std::ofstream(root_ / "Rock.png") << "old bytes, longer than the new";
    replaceFileContents(root_ / "Rock.png", std::string("new\0bytes", 9));
    EXPECT_EQ(read(root_ / "Rock.png"), std::string("new\0bytes", 9));
    EXPECT_EQ(names(), std::vector<std::string>{"Rock.png"});
    // Its permissions stay those of the file it replaced.
    std::ofstream(root_ / "run.lua") << "old";
    fs::permissions(root_ / "run.lua", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    replaceFileContents(root_ / "run.lua", "new");
    EXPECT_EQ(fs::status(root_ / "run.lua").permissions(),
              fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
}

TEST_F(NewFileWrites, AFailedReplacementKeepsTheTargetAndLeavesNothing) {
    std::ofstream(root_ / "Rock.png") << "old";
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // A file-size limit below the new bytes makes the write itself fail.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        try {
            replaceFileContents(root_ / "Rock.png", std::string(1 << 20, 'x'));
        } catch (const NewFileError&) {
            ::_exit(0);
        }
        ::_exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(read(root_ / "Rock.png"), "old");
    EXPECT_EQ(names(), std::vector<std::string>{"Rock.png"});
    // A folder that is gone: refused, nothing made.
    EXPECT_THROW(replaceFileContents(root_ / "None" / "Rock.png", "x"), NewFileError);
    EXPECT_FALSE(fs::exists(root_ / "None"));
}

TEST_F(NewFileWrites, AnExactNameIsTakenOnlyWhenFree) {
    std::ofstream(root_ / "Rock.usda") << "theirs";
    EXPECT_FALSE(writeNewFileNamedExactly(root_, "Rock", "usda", "mine"));
    EXPECT_EQ(read(root_ / "Rock.usda"), "theirs");
    EXPECT_EQ(names(), std::vector<std::string>{"Rock.usda"});
    // A link at the name is taken too: nothing is written through it.
    fs::create_symlink(root_ / "Elsewhere.usda", root_ / "Linked.usda");
    EXPECT_FALSE(writeNewFileNamedExactly(root_, "Linked", "usda", "mine"));
    EXPECT_FALSE(fs::exists(root_ / "Elsewhere.usda"));
    EXPECT_TRUE(writeNewFileNamedExactly(root_ / "Classes", "Wood", "usda", "mine"));
    EXPECT_EQ(read(root_ / "Classes" / "Wood.usda"), "mine");
    EXPECT_EQ(names(), (std::vector<std::string>{"Classes", "Linked.usda", "Rock.usda"}));
}

TEST_F(NewFileWrites, ANameTheFolderCannotHoldIsRefusedWithItsReason) {
    // No number makes a name too long for the file system fit: the reason is
    // the length, never "File exists" after trying every number.
    const std::string stem(300, 'a');
    for (const auto& write : std::vector<std::function<void()>>{
             [&] { writeNewNamedFile(root_, stem, "lua", [](const std::string& s) { return s; }); },
             [&] { writeNewFile(root_, stem, "lua", "x"); },
         }) {
        try {
            write();
            ADD_FAILURE() << "a name of 300 bytes was written";
        } catch (const NewFileError& error) {
            EXPECT_EQ(std::string(error.what()), std::generic_category().message(ENAMETOOLONG));
        }
    }
    EXPECT_TRUE(names().empty());
}

// A body streamed a part at a time into a folder's hidden temporary file, then
// installed elsewhere: `spool` is where the parts go, `target` where the
// file lands (another folder, or another file system).
class StreamedNewFiles : public NewFileWrites {
protected:
    static std::vector<std::string> entries(const fs::path& folder) {
        std::vector<std::string> found;
        for (const auto& entry : fs::directory_iterator(folder)) found.push_back(entry.path().filename().string());
        std::sort(found.begin(), found.end());
        return found;
    }
    static UniqueFd open_folder(const fs::path& folder) {
        fs::create_directories(folder);
        return UniqueFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    }
    static void stream(StreamedNewFile& file, const std::string& bytes) {
        for (std::size_t at = 0; at < bytes.size(); at += 1000) file.append(std::string_view(bytes).substr(at, 1000));
    }
    // Another file system than root_ when the machine has one at hand.
    static std::optional<fs::path> other_file_system(const fs::path& near) {
        struct stat here {}, there {};
        if (::stat(near.c_str(), &here) != 0 || ::stat("/dev/shm", &there) != 0 || here.st_dev == there.st_dev) {
            return std::nullopt;
        }
        return fs::path("/dev/shm") / ("streamed-" + std::to_string(::getpid()));
    }
};

TEST_F(StreamedNewFiles, PartsLandWholeUnderAFreeNameOrOverTheTarget) {
    std::string bytes;
    for (int i = 0; i < 5000; ++i) bytes += std::to_string(i) + '\0';
    const fs::path spool = root_ / "spool";
    std::vector<fs::path> targets{root_ / "Models", spool};
    if (const auto other = other_file_system(root_)) targets.push_back(*other);
    for (const fs::path& target : targets) {
        SCOPED_TRACE(target.string());
        const UniqueFd spool_fd = open_folder(spool);
        const UniqueFd target_fd = open_folder(target);
        std::ofstream(target / "Rock.obj") << "taken";
        std::ofstream(target / "run.lua") << "old";
        fs::permissions(target / "run.lua", fs::perms::owner_all);
        {
            StreamedNewFile added(spool_fd.get());
            stream(added, bytes);
            EXPECT_EQ(added.size(), bytes.size());
            EXPECT_EQ(added.installNewAt(target_fd.get(), "Rock", "obj"), "Rock2.obj");
            EXPECT_THROW(added.installNewAt(target_fd.get(), "Rock", "obj"), NewFileError);
        }
        EXPECT_EQ(read(target / "Rock2.obj"), bytes);
        EXPECT_EQ(read(target / "Rock.obj"), "taken");
        {
            StreamedNewFile replacement(spool_fd.get());
            stream(replacement, "new");
            replacement.replaceAt(target_fd.get(), "run.lua");
            EXPECT_THROW(replacement.replaceAt(target_fd.get(), "run.lua"), NewFileError);
        }
        EXPECT_EQ(read(target / "run.lua"), "new");
        EXPECT_EQ(fs::status(target / "run.lua").permissions(), fs::perms::owner_all);
        // Nothing but the installed names, in either folder.
        EXPECT_EQ(entries(target), (std::vector<std::string>{"Rock.obj", "Rock2.obj", "run.lua"}));
        if (target != spool) {
            EXPECT_TRUE(entries(spool).empty());
        }
        fs::remove_all(target);
        fs::remove_all(spool);
    }
}

TEST_F(StreamedNewFiles, AnInterruptedStreamLeavesNothing) {
    const UniqueFd folder = open_folder(root_ / "spool");
    {
        StreamedNewFile cut(folder.get());
        stream(cut, std::string(100000, 'x'));
        // While it streams the bytes are at no visible name (at most at a
        // hidden one, where the file system has no unnamed files).
        const auto during = entries(root_ / "spool");
        ASSERT_LE(during.size(), 1u);
        if (!during.empty()) {
            EXPECT_EQ(during.front().front(), '.');
        }
    }
    EXPECT_TRUE(entries(root_ / "spool").empty());
    // A writer that dies part way (no destructor runs) leaves nothing
    // either, where the file system has unnamed files.
    if (!UniqueFd(::openat(folder.get(), ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600)).ok()) return;
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        auto* dying = new StreamedNewFile(folder.get());
        stream(*dying, std::string(100000, 'y'));
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(entries(root_ / "spool").empty());
}

}  // namespace
// One rule for the server that stores an upload and the editor that predicts
// its name: each Unicode scalar that is not an ASCII letter, digit or "_"
// becomes one "_", and so does a byte that does not start a scalar.
TEST(UploadBaseName, EachScalarOneUnderscore) {
    struct Case {
        std::string_view stem;
        std::string_view base;
    };
    for (const Case& row : {Case{"Crate", "Crate"}, Case{"my crate-2", "my_crate_2"}, Case{"", "Asset"},
                            Case{"3d", "_3d"}, Case{"\xC3\x9C" "n\xC3\xAF" "code", "_n_code"}, Case{"\xF0\x9F\x8E\xB2", "_"},
                            Case{"a\x80\x80" "b", "a__b"}, Case{"\xE2\x82", "_"}}) {
        EXPECT_EQ(uploadBaseName(row.stem), row.base) << row.stem;
    }
}

}  // namespace tovel

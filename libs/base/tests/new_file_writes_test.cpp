#include "libs/base/new_file_writes.hpp"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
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

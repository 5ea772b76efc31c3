// Files of a project changed through folders opened beneath its root: a
// folder swapped for a link leading out after the path was checked cannot
// take a write, a read or a removal out of the project.

#include "libs/base/new_file_writes.hpp"
#include "project/tests/temp_folder.hpp"
#include "server/project_asset_files.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <fstream>
#include <functional>
#include <vector>

namespace tovel::server {
namespace {

namespace fs = std::filesystem;

class ProjectAssetFilesTest : public test::TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        project_ = root_ / "Game.tovelproject";
        outside_ = root_ / "outside";
        fs::create_directories(project_ / "Assets" / "Audio");
        fs::create_directories(outside_);
        std::ofstream(project_ / "Assets" / "Audio" / "ping.wav") << "inside";
        std::ofstream(outside_ / "ping.wav") << "outside";
    }
    ConfinedProjectPath confined(const std::string& relative, ConfinedTarget target) {
        std::string failure;
        auto path = confine_project_path(project_, project_, relative, target, failure);
        EXPECT_TRUE(path) << failure;
        return path.value_or(ConfinedProjectPath{});
    }
    // The checked folder moves aside and a link to the outside takes its name.
    void swap_audio_for_a_link_out() {
        fs::rename(project_ / "Assets" / "Audio", project_ / "Assets" / "Moved");
        fs::create_symlink(outside_, project_ / "Assets" / "Audio");
    }
    static std::string read(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    fs::path project_;
    fs::path outside_;
};

TEST_F(ProjectAssetFilesTest, AFolderOpenedBeforeTheSwapKeepsItsWritesInside) {
    const OpenProjectFolder folder = open_project_folder(project_, project_, "Assets/Audio", false);
    swap_audio_for_a_link_out();
    EXPECT_EQ(writeNewFileAt(folder.fd.get(), "hit", "wav", "bytes"), "hit.wav");
    EXPECT_EQ(read(project_ / "Assets" / "Moved" / "hit.wav"), "bytes");
    EXPECT_FALSE(fs::exists(outside_ / "hit.wav"));
}

TEST_F(ProjectAssetFilesTest, PathsCheckedBeforeTheSwapAreNotFollowedOut) {
    const ConfinedProjectPath ping = confined("Assets/Audio/ping.wav", ConfinedTarget::regular_file);
    const ConfinedProjectPath folder = confined("Assets/Audio", ConfinedTarget::anything);
    swap_audio_for_a_link_out();
    EXPECT_THROW((void)open_project_file(project_, ping), std::runtime_error);
    EXPECT_THROW((void)open_folder_of(project_, ping), std::runtime_error);
    EXPECT_THROW(remove_project_file(project_, ping), std::runtime_error);
    EXPECT_THROW((void)open_project_folder(project_, project_, folder.relative, true), std::runtime_error);
    EXPECT_EQ(read(outside_ / "ping.wav"), "outside");
    EXPECT_EQ(read(project_ / "Assets" / "Moved" / "ping.wav"), "inside");
}

TEST_F(ProjectAssetFilesTest, LinksThatStayInsideAreFollowedAndMissingFoldersMade) {
    // An absolute link back into the project (which a resolution beneath the
    // root refuses outright) is checked by where it leads.
    fs::create_symlink(project_ / "Assets" / "Audio", project_ / "Assets" / "Sounds");
    const ConfinedProjectPath ping = confined("Assets/Sounds/ping.wav", ConfinedTarget::regular_file);
    const UniqueFd file = open_project_file(project_, ping);
    char byte = 0;
    EXPECT_EQ(::read(file.get(), &byte, 1), 1);
    EXPECT_EQ(byte, 'i');
    const OpenProjectFolder made = open_project_folder(project_, project_, "Assets/New/Deep", true);
    EXPECT_TRUE(fs::is_directory(project_ / "Assets" / "New" / "Deep"));
    EXPECT_EQ(made.absolute, project_ / "Assets/New/Deep");
    remove_project_file(project_, ping);
    EXPECT_FALSE(fs::exists(project_ / "Assets" / "Audio" / "ping.wav"));
}

// Kernels without the resolution beneath a root (or sandboxes that refuse
// it) get the fallback: opened by name, then judged by where the descriptor
// really is. A child process refuses the call to itself and runs the same
// checks there.
TEST_F(ProjectAssetFilesTest, WithoutResolutionBeneathTheFallbackKeepsEverythingInside) {
    fs::create_symlink(project_ / "Assets" / "Audio", project_ / "Assets" / "Sounds");
    const ConfinedProjectPath ping = confined("Assets/Audio/ping.wav", ConfinedTarget::regular_file);
    const ConfinedProjectPath linked = confined("Assets/Sounds/ping.wav", ConfinedTarget::regular_file);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // Every step that goes wrong exits with its own number.
        sock_filter filter[] = {
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, static_cast<std::uint32_t>(offsetof(seccomp_data, nr))),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_openat2, 0, 1),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (ENOSYS & SECCOMP_RET_DATA)),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        };
        sock_fprog program{static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
        if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
            ::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &program) != 0) {
            ::_exit(2);
        }
        if (::syscall(SYS_openat2, AT_FDCWD, ".", nullptr, 0) != -1 || errno != ENOSYS) ::_exit(3);
        try {
            // A link that stays inside is followed; a missing folder is made.
            char byte = 0;
            if (::read(open_project_file(project_, linked).get(), &byte, 1) != 1 || byte != 'i') ::_exit(4);
            (void)open_project_folder(project_, project_, "Assets/New/Deep", true);
            if (!fs::is_directory(project_ / "Assets" / "New" / "Deep")) ::_exit(5);
            const OpenProjectFolder audio = open_project_folder(project_, project_, "Assets/Audio", false);
            swap_audio_for_a_link_out();
            // Opened before the swap: the write stays in the folder opened.
            if (writeNewFileAt(audio.fd.get(), "hit", "wav", "bytes") != "hit.wav") ::_exit(6);
        } catch (const std::exception&) {
            ::_exit(7);
        }
        // Checked before the swap: every use is refused.
        int refused = 0;
        const std::vector<std::function<void()>> uses{
            [&] { (void)open_project_file(project_, ping); },
            [&] { (void)open_folder_of(project_, ping); },
            [&] { remove_project_file(project_, ping); },
            [&] { (void)open_project_folder(project_, project_, "Assets/Audio", true); },
        };
        for (const auto& use : uses) {
            try {
                use();
            } catch (const std::runtime_error&) {
                ++refused;
            }
        }
        if (refused != 4) ::_exit(8);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(read(outside_ / "ping.wav"), "outside");
    EXPECT_FALSE(fs::exists(outside_ / "hit.wav"));
    EXPECT_EQ(read(project_ / "Assets" / "Moved" / "hit.wav"), "bytes");
    EXPECT_EQ(read(project_ / "Assets" / "Moved" / "ping.wav"), "inside");
}

}  // namespace
}  // namespace tovel::server

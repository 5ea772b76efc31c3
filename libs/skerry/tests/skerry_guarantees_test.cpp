// What the store promises under crashes, concurrency and large files. These
// run in child processes (fork), so they are not built with the sanitizers.
#include "libs/skerry/tests/skerry_test_support.hpp"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <random>
#include <thread>

namespace skerry::test {
namespace {

class SkerryGuarantees : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() / ("skerry-guarantees-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        fs::create_directories(root_);
        url_ = "file://" + (root_ / "remote").string();
    }
    void TearDown() override { fs::remove_all(root_); }

    fs::path root_;
    std::string url_;
};

// Runs `body` in a child process; its return value is the exit status.
pid_t spawn(const std::function<int()>& body) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        int code = 1;
        try {
            code = body();
        } catch (...) {
        }
        ::_exit(code);
    }
    return pid;
}

int wait_for(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
}

void write_many(const fs::path& folder, int count, const std::string& stamp) {
    for (int i = 0; i < count; ++i) {
        write_file(folder / ("Assets/" + std::to_string(i % 100)) / ("f" + std::to_string(i) + ".txt"),
                   stamp + " " + std::to_string(i));
    }
}

// A child killed at random moments of a many-file commit leaves the old head
// or the new one, with every object reachable from it present and whole.
// (Each commit ends with a file-system sync, which on a busy machine costs
// seconds for 10,000 files; 400 files keep the 50 runs short while every
// stage of the commit is still hit.)
TEST_F(SkerryGuarantees, CommitsKilledAtRandomMomentsLeaveAWholeHead) {
    constexpr int kFiles = 400;
    constexpr int kRuns = 50;
    Checkout project(root_ / "project");
    ASSERT_TRUE(project.create("local").ok());
    auto commit_all = [&project, kFiles]() {
        std::vector<std::string> paths;
        for (int i = 0; i < kFiles; ++i) {
            paths.push_back((project.root() / ("Assets/" + std::to_string(i % 100)) / ("f" + std::to_string(i) + ".txt"))
                                .string());
        }
        const auto staged = project.stage(paths);
        if (!staged.ok()) return staged;
        return project.commit("bulk");
    };
    // One uninterrupted commit measures how long a commit takes here.
    write_many(project.root(), kFiles, "run -1");
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(commit_all().ok());
    const auto duration = std::chrono::steady_clock::now() - started;

    std::random_device device;
    const auto seed = device();
    std::mt19937 random(seed);
    std::uniform_int_distribution<long long> moment(0, std::chrono::duration_cast<std::chrono::microseconds>(duration).count());
    int finished = 0;
    for (int run = 0; run < kRuns; ++run) {
        const auto old_head = project.status(false).head;
        write_many(project.root(), kFiles, "run " + std::to_string(run));
        const pid_t child = spawn([&] { return commit_all().ok() ? 0 : 3; });
        std::this_thread::sleep_for(std::chrono::microseconds(moment(random)));
        ::kill(child, SIGKILL);
        const int status = wait_for(child);
        if (WIFEXITED(status)) {
            ASSERT_EQ(WEXITSTATUS(status), 0) << "seed " << seed << " run " << run;
            ++finished;
        }
        ASSERT_EQ(check_repository(project.root()), "") << "seed " << seed << " run " << run;
        const auto after = project.status(true);
        ASSERT_TRUE(after.ok()) << after.message;
        if (after.head != old_head) {
            // The new head: its parent is the old one and it holds exactly the files on disk.
            const auto history = project.history("main", 1);
            ASSERT_EQ(history.history.at(0).parent, old_head) << "seed " << seed << " run " << run;
            ASSERT_TRUE(after.changes.empty()) << "seed " << seed << " run " << run;
        }
    }
    RecordProperty("commits_finished_before_kill", finished);
}

// Eight processes push to their own branches of one remote while four others
// clone it and list its history: nothing is lost and nobody sees "busy".
TEST_F(SkerryGuarantees, ManyProcessesShareOneRemote) {
    constexpr int kWriters = 8;
    constexpr int kCommits = 5;
    constexpr int kReaders = 4;
    {
        Checkout project(root_ / "project");
        ASSERT_TRUE(project.create(url_).ok());
        write_file(project.root() / "a.txt", "a");
        ASSERT_TRUE(project.commit_files({"a.txt"}, "first").ok());
        ASSERT_TRUE(project.push("main", true).ok());
    }
    std::vector<pid_t> children;
    for (int w = 0; w < kWriters; ++w) {
        children.push_back(spawn([&, w] {
            Checkout mine(root_ / ("writer" + std::to_string(w)));
            if (!mine.clone(url_).ok()) return 2;
            const std::string branch = "b" + std::to_string(w);
            if (!mine.branch_create(branch, "tovel-workspace").ok() || !mine.branch_switch(branch).ok()) return 3;
            for (int c = 0; c < kCommits; ++c) {
                write_file(mine.root() / "work.txt", branch + " " + std::to_string(c));
                const auto committed = mine.commit_files({"work.txt"}, branch);
                if (!committed.ok()) return 4;
                const auto pushed = mine.push(branch);
                if (!pushed.ok()) return 5;
            }
            return 0;
        }));
    }
    for (int r = 0; r < kReaders; ++r) {
        children.push_back(spawn([&, r] {
            for (int round = 0; round < 5; ++round) {
                Checkout reader(root_ / ("reader" + std::to_string(r) + "-" + std::to_string(round)));
                if (!reader.clone(url_).ok()) return 6;
                if (!reader.history("main").ok() || !reader.branch_list().ok()) return 7;
            }
            return 0;
        }));
    }
    for (const pid_t child : children) {
        const int status = wait_for(child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child exit " << WEXITSTATUS(status);
    }
    Checkout check(root_ / "check");
    ASSERT_TRUE(check.clone(url_).ok());
    for (int w = 0; w < kWriters; ++w) {
        const auto history = check.history("b" + std::to_string(w));
        EXPECT_EQ(history.history.size(), static_cast<std::size_t>(kCommits + 1)) << w;
    }
    EXPECT_EQ(check_repository(root_ / "remote"), "");
}

// A large file is committed, pushed, cloned and read back through storage
// with the process's peak memory far below the file's size.
TEST_F(SkerryGuarantees, LargeFilesStreamInChunks) {
    constexpr std::uint64_t kSize = 256ull << 20;
    {
        std::ofstream out(root_ / "project" / "big.bin", std::ios::binary);
        (void)out;
    }
    fs::create_directories(root_ / "project");
    {
        std::ofstream out(root_ / "project" / "big.bin", std::ios::binary);
        std::string block(1 << 20, '\0');
        std::mt19937_64 random(7);
        for (std::uint64_t written = 0; written < kSize; written += block.size()) {
            for (auto& c : block) c = static_cast<char>(random());
            out.write(block.data(), static_cast<std::streamsize>(block.size()));
        }
    }
    const pid_t child = spawn([&] {
        Checkout project(root_ / "project");
        if (!project.create(url_).ok()) return 2;
        if (!project.commit_files({"big.bin"}, "big").ok()) return 3;
        if (!project.push("main", true).ok()) return 4;
        Checkout clone(root_ / "clone");
        if (!clone.clone(url_).ok()) return 5;
        if (fs::file_size(clone.root() / "big.bin") != kSize) return 6;
        const auto info = clone.file_info({(clone.root() / "big.bin").string()});
        if (info.identities.size() != 1) return 7;
        rusage usage{};
        ::getrusage(RUSAGE_SELF, &usage);
        return usage.ru_maxrss < 64 * 1024 ? 0 : 8;  // kilobytes
    });
    const int status = wait_for(child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace skerry::test

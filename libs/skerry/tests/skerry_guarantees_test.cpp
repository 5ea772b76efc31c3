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

// Each test gets a folder of its own, made before any fork, so children inherit the same root_ and
// url_ as the parent and meet in the same remote.
class SkerryGuarantees : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and test name keep parallel runs of the binary apart; the removal below
        // clears a folder left by an earlier process that had the same id.
        root_ = fs::temp_directory_path() / ("skerry-guarantees-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        fs::create_directories(root_);
        url_ = "file://" + (root_ / "remote").string();
    }
    // Only the parent gets here: a child leaves through _exit inside spawn, so it cannot delete
    // the folder while others still use it.
    void TearDown() override { fs::remove_all(root_); }

    fs::path root_;
    std::string url_;
};

// Runs `body` in a child process; its return value is the exit status.
pid_t spawn(const std::function<int()>& body) {
    // After the fork the child works on its own copy of everything the body captured by reference.
    // Changes to those objects never reach the parent, so results come back only through the exit
    // status or through files.
    const pid_t pid = ::fork();
    if (pid == 0) {
        // This stays 1 when the body throws. The bodies below return 0 for success and 2 or more
        // for a failed step, so a 1 points to an exception.
        int code = 1;
        try {
            code = body();
        } catch (...) {
        }
        ::_exit(code);
    }
    return pid;
}

// Returns the raw wait status, not the exit code. Callers need WIFEXITED first, because a child
// killed by a signal has no exit code to read.
int wait_for(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
}

// Spreads the files over at most 100 folders: number 123 goes to Assets/23/f123.txt and holds
// "<stamp> 123". A new stamp changes every file, so the next commit has all of them to store.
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
    // Rebuilds the same path rule as write_many; the two must change together. A failed stage is
    // returned as the result, so one ok() covers both steps.
    auto commit_all = [&project]() {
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
    // The clock starts after the files are written, so the measured span covers staging and
    // committing only, the same work the killed children do.
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(commit_all().ok());
    const auto duration = std::chrono::steady_clock::now() - started;

    std::random_device device;
    // Printed with each failure inside the loop, since it fixes the sequence of draws; the delays
    // themselves also scale with the duration measured above.
    const auto seed = device();
    std::mt19937 random(seed);
    // Delays run from zero to the measured time. If the commit took 200 ms, the range is 0 to
    // 200000 microseconds, so a kill may land before the child has begun or after it is done.
    std::uniform_int_distribution<long long> moment(0, std::chrono::duration_cast<std::chrono::microseconds>(duration).count());
    int finished = 0;
    for (int run = 0; run < kRuns; ++run) {
        // Read before the child starts, as the later checks compare against the head that this run
        // began with.
        const auto old_head = project.status(false).head;
        write_many(project.root(), kFiles, "run " + std::to_string(run));
        const pid_t child = spawn([&] { return commit_all().ok() ? 0 : 3; });
        std::this_thread::sleep_for(std::chrono::microseconds(moment(random)));
        ::kill(child, SIGKILL);
        // The child is not reaped until here, so its id cannot have passed to another process when
        // the signal is sent, and a child that has already exited is unaffected. Waiting also
        // ensures that nothing still writes when the repository is checked.
        const int status = wait_for(child);
        // A normal exit means that the child beat the signal, and then the commit must have
        // succeeded. A killed child may have got as far as moving the head or not; both are
        // accepted below.
        if (WIFEXITED(status)) {
            ASSERT_EQ(WEXITSTATUS(status), 0) << "seed " << seed << " run " << run;
            ++finished;
        }
        ASSERT_EQ(check_repository(project.root()), "") << "seed " << seed << " run " << run;
        const auto after = project.status(true);
        ASSERT_TRUE(after.ok()) << after.message;
        // With an unchanged head there is nothing more to compare: the files on disk are simply
        // uncommitted, and the next run overwrites them with a new stamp.
        if (after.head != old_head) {
            // The new head: its parent is the old one and it holds exactly the files on disk.
            const auto history = project.history("main", 1);
            ASSERT_EQ(history.history.at(0).parent, old_head) << "seed " << seed << " run " << run;
            ASSERT_TRUE(after.changes.empty()) << "seed " << seed << " run " << run;
        }
    }
    // Only recorded, not asserted, because the number depends on timing.
    RecordProperty("commits_finished_before_kill", finished);
}

// Eight processes push to their own branches of one remote while four others
// clone it and list its history: nothing is lost and nobody sees "busy".
TEST_F(SkerryGuarantees, ManyProcessesShareOneRemote) {
    constexpr int kWriters = 8;
    constexpr int kCommits = 5;
    constexpr int kReaders = 4;
    {
        // The remote and its first commit on main must exist before any child starts, since every
        // child begins by cloning it.
        Checkout project(root_ / "project");
        ASSERT_TRUE(project.create(url_).ok());
        write_file(project.root() / "a.txt", "a");
        ASSERT_TRUE(project.commit_files({"a.txt"}, "first").ok());
        ASSERT_TRUE(project.push("main", true).ok());
    }
    std::vector<pid_t> children;
    for (int w = 0; w < kWriters; ++w) {
        // Each step has its own exit code, 2 to 5 here and 6 and 7 in the readers, so the status
        // reported by the parent tells which call failed.
        children.push_back(spawn([&, w] {
            Checkout mine(root_ / ("writer" + std::to_string(w)));
            if (!mine.clone(url_).ok()) return 2;
            const std::string branch = "b" + std::to_string(w);
            if (!mine.branch_create(branch, "tovel-workspace").ok() || !mine.branch_switch(branch).ok()) return 3;
            for (int c = 0; c < kCommits; ++c) {
                // The text differs in every round ("b3 0", "b3 1" and so on), because committing
                // unchanged bytes fails with nothing staged.
                write_file(mine.root() / "work.txt", branch + " " + std::to_string(c));
                const auto committed = mine.commit_files({"work.txt"}, branch);
                if (!committed.ok()) return 4;
                // Pushing after each commit rather than once at the end gives 8 * 5 = 40 pushes
                // that compete with the readers.
                const auto pushed = mine.push(branch);
                if (!pushed.ok()) return 5;
            }
            return 0;
        }));
    }
    for (int r = 0; r < kReaders; ++r) {
        children.push_back(spawn([&, r] {
            for (int round = 0; round < 5; ++round) {
                // A fresh folder per round makes every round a full clone, 4 * 5 = 20 in total.
                Checkout reader(root_ / ("reader" + std::to_string(r) + "-" + std::to_string(round)));
                if (!reader.clone(url_).ok()) return 6;
                if (!reader.history("main").ok() || !reader.branch_list().ok()) return 7;
            }
            return 0;
        }));
    }
    // The expectation does not stop the loop on failure, so every child is waited for before the
    // folder is checked and removed.
    for (const pid_t child : children) {
        const int status = wait_for(child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child exit " << WEXITSTATUS(status);
    }
    Checkout check(root_ / "check");
    ASSERT_TRUE(check.clone(url_).ok());
    for (int w = 0; w < kWriters; ++w) {
        const auto history = check.history("b" + std::to_string(w));
        // Five commits by the writer plus the first one on main, from which the branch started,
        // give 6.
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
        // Writes 256 blocks of 1 MiB while holding one block at a time. The fixed seed makes the
        // file the same on every run.
        std::ofstream out(root_ / "project" / "big.bin", std::ios::binary);
        std::string block(1 << 20, '\0');
        std::mt19937_64 random(7);
        for (std::uint64_t written = 0; written < kSize; written += block.size()) {
            for (auto& c : block) c = static_cast<char>(random());
            out.write(block.data(), static_cast<std::streamsize>(block.size()));
        }
    }
    // Peak memory is counted for a whole process and never goes down, so the work measured runs in
    // a child that does nothing else.
    const pid_t child = spawn([&] {
        Checkout project(root_ / "project");
        if (!project.create(url_).ok()) return 2;
        if (!project.commit_files({"big.bin"}, "big").ok()) return 3;
        if (!project.push("main", true).ok()) return 4;
        Checkout clone(root_ / "clone");
        if (!clone.clone(url_).ok()) return 5;
        if (fs::file_size(clone.root() / "big.bin") != kSize) return 6;
        const auto info = clone.file_info({(clone.root() / "big.bin").string()});
        // An identity is reported only when the working bytes are the committed ones, so a count
        // of one confirms the content as well as the size.
        if (info.identities.size() != 1) return 7;
        // The limit of 64 * 1024 kilobytes is 64 MiB, a quarter of the file. A step that held the
        // whole file in memory would end in exit code 8.
        rusage usage{};
        ::getrusage(RUSAGE_SELF, &usage);
        return usage.ru_maxrss < 64 * 1024 ? 0 : 8;  // kilobytes
    });
    const int status = wait_for(child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// A storage item far larger than the memory bound is read back in chunks:
// one child stores it (holding it in memory, as its caller must), another
// reads it with its peak memory measured.
TEST_F(SkerryGuarantees, LargeStorageItemsAreReadInChunks) {
    constexpr std::uint64_t kSize = 160ull << 20;
    const auto store = (root_ / "store").string();
    skerry_globals_t globals{};
    globals.repository_path = view(store);
    globals.offline = 1;
    globals.events_enabled = 1;
    skerry_id_t partition{};
    partition.bytes[0] = 1;
    // Collects what the storage calls report through events: opening delivers the handle, and
    // storing delivers the content hash.
    struct Handle {
        std::uint64_t handle = 0;
        std::string hash;
    };
    // The integer passed as user is the address of a Handle, which must outlive the call. The
    // lambda captures nothing, so it can serve as a plain C callback.
    auto handle_of = [](const skerry_event_t* event, uint64_t user) {
        auto& h = *reinterpret_cast<Handle*>(user);
        if (event->kind == SKERRY_EVENT_STORE_HANDLE) h.handle = event->store_handle.handle;
        if (event->kind == SKERRY_EVENT_PUT_RESULT) h.hash = to_hex(event->put_result.content_hash.bytes, 32);
    };
    const pid_t writer = spawn([&] {
        Checkout repository(root_ / "store", false);
        if (!repository.create("store").ok()) return 2;
        Handle h;
        skerry_storage_open_request_t request{};
        request.repository_path = view(store);
        if (skerry_storage_open(&globals, &request, reinterpret_cast<uint64_t>(&h), handle_of) != 0) return 3;
        std::string bytes(kSize, '\0');
        std::mt19937_64 random(5);
        for (auto& c : bytes) c = static_cast<char>(random());
        skerry_storage_put_item_t item{};
        item.version = 1;
        item.partition = partition;
        // The item only points at the buffer, so bytes has to stay alive and unchanged until the
        // put returns.
        item.data = bytes.data();
        item.size = bytes.size();
        skerry_storage_put_request_t put{h.handle, &item, 1};
        if (skerry_storage_put(&globals, &put, reinterpret_cast<uint64_t>(&h), handle_of) != 0) return 4;
        // The hash goes through a file because the parent cannot see the child's memory.
        write_file(root_ / "hash.txt", h.hash);
        return 0;
    });
    // The writer must be finished before the reader is forked, as the reader needs both the stored
    // item and its hash.
    const int written = wait_for(writer);
    ASSERT_TRUE(WIFEXITED(written) && WEXITSTATUS(written) == 0);
    const auto hash = read_file(root_ / "hash.txt").value_or("");
    // A SHA-256 hash is 32 bytes, so 64 hex digits. An unreadable file gives an empty string and
    // stops the test here.
    ASSERT_EQ(hash.size(), 64u);
    const pid_t reader = spawn([&] {
        Handle h;
        skerry_storage_open_request_t request{};
        request.repository_path = view(store);
        if (skerry_storage_open(&globals, &request, reinterpret_cast<uint64_t>(&h), handle_of) != 0) return 2;
        struct Read {
            std::uint64_t bytes = 0;
            std::uint64_t largest_chunk = 0;
            // Starts at -1 so that a read which never reports a status counts as failed.
            int status = -1;
        } read;
        skerry_storage_get_item_t item{};
        item.version = 1;
        item.partition = partition;
        item.content_hash = hash_of_hex(hash);
        item.verify = 1;
        skerry_storage_get_request_t get{h.handle, &item, 1};
        // Chunks are only counted, never kept, so the caller adds nothing to the measured peak.
        skerry_storage_get(&globals, &get, reinterpret_cast<uint64_t>(&read), [](const skerry_event_t* event, uint64_t user) {
            auto& r = *reinterpret_cast<Read*>(user);
            if (event->kind == SKERRY_EVENT_GET_CHUNK) {
                r.bytes += event->get.length;
                r.largest_chunk = std::max<std::uint64_t>(r.largest_chunk, event->get.length);
            }
            if (event->kind == SKERRY_EVENT_GET_STATUS) r.status = static_cast<int>(event->get.value);
        });
        if (read.status != 0 || read.bytes != kSize) return 3;
        // With chunks of at most 1 MiB, the 160 MiB item must arrive in at least 160 pieces.
        if (read.largest_chunk > (1u << 20)) return 4;
        rusage usage{};
        ::getrusage(RUSAGE_SELF, &usage);
        return usage.ru_maxrss < 64 * 1024 ? 0 : 5;
    });
    const int status = wait_for(reader);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace skerry::test

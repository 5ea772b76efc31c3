// The store beside git, in one run on one machine:
//   commit of 10,000 small files   (skerry stage + commit vs git add -A && git commit)
//   commit of one 1 GiB file       (with the committing process's peak memory)
//   history of 10,000 revisions    (skerry history vs git log -n 10000 over a fast-import chain)
// Each figure is the wall time of one run, reported as the benchmark's time.
#include "libs/skerry/skerry_objects.hpp"
#include "libs/skerry/skerry_repository.hpp"
#include "libs/skerry/tests/skerry_test_support.hpp"

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <random>

namespace skerry::bench {
namespace {

namespace fs = std::filesystem;
using test::Checkout;

fs::path fresh(const std::string& name) {
    const auto folder = fs::temp_directory_path() / ("skerry-bench-" + std::to_string(::getpid()) + "-" + name);
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

void run(const std::string& command) {
    if (std::system(command.c_str()) != 0) throw std::runtime_error("failed: " + command);
}

void git_init(const fs::path& folder) {
    run("git -C " + folder.string() + " init -q && git -C " + folder.string() +
        " config user.email bench@example.com && git -C " + folder.string() + " config user.name bench");
}

void small_files(const fs::path& folder) {
    for (int i = 0; i < 10'000; ++i) {
        test::write_file(folder / ("Assets/" + std::to_string(i % 100)) / ("f" + std::to_string(i) + ".txt"),
                         "small file " + std::to_string(i) + "\n");
    }
}

void big_file(const fs::path& file) {
    std::ofstream out(file, std::ios::binary);
    std::string block(1 << 20, '\0');
    std::mt19937_64 random(11);
    for (int i = 0; i < 1024; ++i) {
        for (auto& c : block) c = static_cast<char>(random());
        out.write(block.data(), static_cast<std::streamsize>(block.size()));
    }
}

template <typename Work>
double seconds_of(Work&& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Runs the work in a child and reports its peak resident memory in MiB.
double peak_mib_of(const std::function<void()>& work) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        work();
        ::_exit(0);
    }
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void commit_everything(Checkout& checkout) {
    std::vector<std::string> paths;
    for (const auto& path : fs::recursive_directory_iterator(checkout.root())) {
        if (path.is_regular_file() && path.path().string().find("/.skerry/") == std::string::npos) {
            paths.push_back(path.path().string());
        }
    }
    if (!checkout.stage(paths).ok() || !checkout.commit("bench").ok()) throw std::runtime_error("skerry commit failed");
}

void SmallFilesSkerry(benchmark::State& state) {
    for (auto _ : state) {
        const auto folder = fresh("small-skerry");
        Checkout checkout(folder, false);
        checkout.create("bench");
        small_files(folder);
        state.SetIterationTime(seconds_of([&] { commit_everything(checkout); }));
        fs::remove_all(folder);
    }
}

void SmallFilesGit(benchmark::State& state) {
    for (auto _ : state) {
        const auto folder = fresh("small-git");
        git_init(folder);
        small_files(folder);
        state.SetIterationTime(seconds_of([&] {
            run("git -C " + folder.string() + " add -A && git -C " + folder.string() + " commit -q -m bench");
        }));
        fs::remove_all(folder);
    }
}

void BigFileSkerry(benchmark::State& state) {
    for (auto _ : state) {
        const auto folder = fresh("big-skerry");
        Checkout checkout(folder, false);
        checkout.create("bench");
        big_file(folder / "big.bin");
        double seconds = 0;
        const auto peak = peak_mib_of([&] { seconds = seconds_of([&] { commit_everything(checkout); }); });
        // The timing happened in the child; measure again here for the figure.
        fs::remove_all(folder / ".skerry");
        Checkout again(folder, false);
        again.create("bench");
        state.SetIterationTime(seconds_of([&] { commit_everything(again); }));
        state.counters["peak_MiB"] = peak;
        fs::remove_all(folder);
    }
}

void BigFileGit(benchmark::State& state) {
    for (auto _ : state) {
        const auto folder = fresh("big-git");
        git_init(folder);
        big_file(folder / "big.bin");
        state.SetIterationTime(seconds_of([&] {
            run("git -C " + folder.string() + " add -A && git -C " + folder.string() + " commit -q -m bench");
        }));
        fs::remove_all(folder);
    }
}

// A chain of 10,000 revisions written straight into the store (one commit
// call each would spend the time on file-system syncs, not on history).
void HistorySkerry(benchmark::State& state) {
    const auto folder = fresh("history-skerry");
    Checkout checkout(folder, false);
    checkout.create("bench");
    {
        Repository repository;
        if (open_repository(folder, 60, repository)) throw std::runtime_error("open failed");
        std::string parent;
        std::string error;
        Transaction transaction(*repository.db);
        for (int i = 0; i < 10'000; ++i) {
            Tree tree;
            tree["a.txt"] = {std::string(64, 'a'), static_cast<std::uint64_t>(i)};
            RevisionRow row;
            if (write_revision(repository, tree, parent, "", "revision " + std::to_string(i), *repository.db, row) ||
                !insert_revision(*repository.db, row, error)) {
                throw std::runtime_error("chain failed");
            }
            parent = row.key;
        }
        upsert_branch(*repository.db, BranchRow{"main", parent, "", "", 0, false}, error);
        transaction.commit();
    }
    for (auto _ : state) {
        std::size_t count = 0;
        state.SetIterationTime(seconds_of([&] { count = checkout.history("main", 10'000).history.size(); }));
        if (count != 10'000) state.SkipWithError("short history");
    }
    fs::remove_all(folder);
}

void HistoryGit(benchmark::State& state) {
    const auto folder = fresh("history-git");
    git_init(folder);
    {
        std::ofstream script(folder / "chain.fi");
        for (int i = 0; i < 10'000; ++i) {
            const std::string message = "revision " + std::to_string(i);
            const std::string content = std::to_string(i);
            script << "commit refs/heads/main\ncommitter bench <bench@example.com> " << 1700000000 + i
                   << " +0000\ndata " << message.size() << "\n" << message << "\n";
            script << "M 644 inline a.txt\ndata " << content.size() << "\n" << content << "\n\n";
        }
    }
    run("git -C " + folder.string() + " fast-import --quiet < " + (folder / "chain.fi").string());
    for (auto _ : state) {
        state.SetIterationTime(seconds_of([&] {
            run("git -C " + folder.string() + " log -n 10000 main > /dev/null");
        }));
    }
    fs::remove_all(folder);
}

BENCHMARK(SmallFilesSkerry)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(SmallFilesGit)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BigFileSkerry)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BigFileGit)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(HistorySkerry)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(HistoryGit)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace skerry::bench

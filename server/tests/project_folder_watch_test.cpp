#include "server/project_folder_watch.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <future>
#include <utility>
#include <mutex>
#include <string>
#include <vector>

#include <unistd.h>

namespace tovel::server {
namespace {

namespace fs = std::filesystem;

// The reports of one watch, waited for as they come.
class Reports {
public:
    ProjectFolderWatch::Listener listener() {
        return [this](const fs::path& root, const ProjectFolderWatch::Changes& changes) {
            std::lock_guard lock(mutex_);
            for (const std::string& file : changes.listed) seen_.push_back(root.filename().string() + ":" + file);
            for (const std::string& file : changes.rewritten) {
                seen_.push_back(root.filename().string() + ":" + file + " rewritten");
            }
            arrived_.notify_all();
        };
    }
    // Every file reported so far, once `count` have been (or at a generous
    // cap, whatever came).
    std::vector<std::string> waitFor(std::size_t count) {
        std::unique_lock lock(mutex_);
        arrived_.wait_for(lock, std::chrono::seconds(60), [&] { return seen_.size() >= count; });
        return seen_;
    }

private:
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<std::string> seen_;
};

class ProjectFolderWatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() /
                ("tovel-folder-watch-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        project_ = root_ / "Garden.tovelproject";
        fs::create_directories(project_ / "Scenes");
        fs::create_directories(project_ / "Assets");
        write("Scenes/Main.usda", "#usda 1.0\n");
        write("Assets/Old.usda", "#usda 1.0\n");
    }
    void TearDown() override { fs::remove_all(root_); }

    void write(const std::string& relative, const std::string& text) {
        std::ofstream(project_ / relative) << text;
    }
    // Written beside, then renamed into place, as programs save.
    void save(const std::string& relative, const std::string& text) {
        const fs::path beside = root_ / "saving";
        std::ofstream(beside) << text;
        fs::rename(beside, project_ / relative);
    }

    fs::path root_;
    fs::path project_;
};

TEST_F(ProjectFolderWatchTest, ReportsTheProjectsFilesThatAppearVanishOrAreWrittenAgain) {
    Reports reports;
    ProjectFolderWatch watch(reports.listener());
    watch.watch(project_);

    save("Assets/Marker.usda", "#usda 1.0\n");
    EXPECT_EQ(reports.waitFor(1), std::vector<std::string>{"Garden.tovelproject:Assets/Marker.usda"});

    // A listed file saved again and one written in place are rewritten;
    // a hidden file, a file in a reserved folder, the manifest and a write
    // temporary are not the project's; a removal and a folder moved in with
    // a file already in it change the listing. The events come in order,
    // so a report of what must not be reported would come with these or
    // before the last of them.
    save("Assets/Old.usda", "#usda 1.0\n# again\n");
    write("Scenes/Main.usda", "#usda 1.0\n# edited in place\n");
    write("Assets/.hidden.usda", "x");
    fs::create_directories(project_ / ".derived");
    write(".derived/cooked.bin", "x");
    write("project.json", "{}");
    write("Assets/Old.usda.tmp.1.2", "x");
    fs::remove(project_ / "Assets/Marker.usda");
    fs::create_directories(root_ / "Models");
    std::ofstream(root_ / "Models" / "Tree.usda") << "#usda 1.0\n";
    fs::rename(root_ / "Models", project_ / "Assets/Models");
    std::vector<std::string> seen = reports.waitFor(5);
    // Reports may split the burst anywhere: each sorts its own files.
    std::sort(seen.begin() + 1, seen.end());
    EXPECT_EQ(seen, (std::vector<std::string>{"Garden.tovelproject:Assets/Marker.usda",
                                              "Garden.tovelproject:Assets/Marker.usda",
                                              "Garden.tovelproject:Assets/Models/Tree.usda",
                                              "Garden.tovelproject:Assets/Old.usda rewritten",
                                              "Garden.tovelproject:Scenes/Main.usda rewritten"}));

    // The folder moved in is watched: a file saved into it later is seen.
    save("Assets/Models/Bush.usda", "#usda 1.0\n");
    EXPECT_EQ(reports.waitFor(6).back(), "Garden.tovelproject:Assets/Models/Bush.usda");
}

// A link is the project's file only where the listing counts it (its target
// a file inside the project): a link to a file or a folder elsewhere reports
// nothing, nor does a file saved into the folder it points at.
TEST_F(ProjectFolderWatchTest, LinksToFilesOutsideTheProjectAreNotReported) {
    fs::create_directories(root_ / "Outside");
    std::ofstream(root_ / "Outside" / "Secret.usda") << "#usda 1.0\n";
    Reports reports;
    ProjectFolderWatch watch(reports.listener());
    watch.watch(project_);

    fs::create_symlink(root_ / "Outside" / "Secret.usda", project_ / "Assets" / "Secret.usda");
    fs::create_directory_symlink(root_ / "Outside", project_ / "Assets" / "Elsewhere");
    std::ofstream(root_ / "Outside" / "New.usda") << "#usda 1.0\n";
    fs::create_symlink(project_ / "Assets" / "Old.usda", project_ / "Assets" / "Alias.usda");
    // Last, so a report of the outside files would come with it or before it.
    save("Assets/Last.usda", "#usda 1.0\n");
    std::vector<std::string> seen = reports.waitFor(2);
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<std::string>{"Garden.tovelproject:Assets/Alias.usda",
                                              "Garden.tovelproject:Assets/Last.usda"}));
}

// The folders the kernel watches for this process, counted as it lists them.
std::size_t kernelWatches() {
    std::size_t count = 0;
    for (const fs::directory_entry& fd : fs::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        if (fs::read_symlink(fd.path(), error).string() != "anon_inode:inotify") continue;
        std::ifstream info(fs::path("/proc/self/fdinfo") / fd.path().filename());
        for (std::string line; std::getline(info, line);) count += line.starts_with("inotify wd:") ? 1 : 0;
    }
    return count;
}

// A folder moved out of the project takes its watches with it: what is
// saved into it there is neither watched nor reported.
TEST_F(ProjectFolderWatchTest, AFolderMovedOutOfTheProjectIsNoLongerWatched) {
    fs::create_directories(project_ / "Assets" / "Pack" / "Deep");
    Reports reports;
    ProjectFolderWatch watch(reports.listener());
    watch.watch(project_);
    ASSERT_EQ(kernelWatches(), 5u) << "the project, Scenes, Assets, Pack and Deep";

    fs::rename(project_ / "Assets" / "Pack", root_ / "Pack");
    std::ofstream(root_ / "Pack" / "Deep" / "Far.usda") << "#usda 1.0\n";
    save("Assets/Last.usda", "#usda 1.0\n");
    EXPECT_EQ(reports.waitFor(1), std::vector<std::string>{"Garden.tovelproject:Assets/Last.usda"});
    EXPECT_EQ(kernelWatches(), 3u) << "Pack and Deep, now outside, still watched";

    // Moved back in, it is watched again.
    fs::rename(root_ / "Pack", project_ / "Assets" / "Pack");
    EXPECT_EQ(reports.waitFor(2).back(), "Garden.tovelproject:Assets/Pack/Deep/Far.usda");
    EXPECT_EQ(kernelWatches(), 5u);

    // Moved within the project, it is watched where it went.
    fs::rename(project_ / "Assets" / "Pack", project_ / "Assets" / "Crate");
    std::vector<std::string> seen = reports.waitFor(4);
    std::sort(seen.begin() + 2, seen.end());
    EXPECT_EQ(std::vector<std::string>(seen.begin() + 2, seen.end()),
              (std::vector<std::string>{"Garden.tovelproject:Assets/Crate/Deep/Far.usda",
                                        "Garden.tovelproject:Assets/Pack/Deep/Far.usda"}));
    save("Assets/Crate/Deep/Near.usda", "#usda 1.0\n");
    EXPECT_EQ(reports.waitFor(5).back(), "Garden.tovelproject:Assets/Crate/Deep/Near.usda");
    EXPECT_EQ(kernelWatches(), 5u);
}

// Events the kernel had no room for (a checkout of many files while a
// report is answered): the project is looked at afresh, and a folder made
// meanwhile is watched too, so what is saved into it later is seen.
TEST_F(ProjectFolderWatchTest, AFolderMadeWhileEventsWereLostIsWatched) {
    Reports reports;
    const ProjectFolderWatch::Listener tell = reports.listener();
    std::promise<void> answering;
    std::promise<void> answered;
    const std::shared_future<void> let_go = answered.get_future().share();
    bool first = true;
    ProjectFolderWatch watch([&](const fs::path& root, const ProjectFolderWatch::Changes& changes) {
        tell(root, changes);
        if (!std::exchange(first, false)) return;
        answering.set_value();
        let_go.wait();
    });
    // Lets the first report end whatever happens, before the watch stops.
    struct LetGo {
        std::promise<void>& answered;
        bool done = false;
        void operator()() {
            if (!std::exchange(done, true)) answered.set_value();
        }
        ~LetGo() { (*this)(); }
    } let_go_once{answered};
    watch.watch(project_);

    save("Assets/First.usda", "#usda 1.0\n");
    ASSERT_EQ(answering.get_future().wait_for(std::chrono::seconds(60)), std::future_status::ready);
    std::size_t room = 0;
    std::ifstream("/proc/sys/fs/inotify/max_queued_events") >> room;
    ASSERT_GT(room, 0u);
    // Two files in turn: the kernel folds an event into the same one queued last.
    for (std::size_t i = 0; i <= room; ++i) std::ofstream(project_ / "Assets" / (i % 2 ? "Old.usda" : "First.usda")) << i;
    fs::create_directories(project_ / "Assets" / "Made");
    std::ofstream(project_ / "Assets" / "Made" / "Inside.usda") << "#usda 1.0\n";
    let_go_once();
    std::vector<std::string> seen = reports.waitFor(4);
    std::sort(seen.begin() + 1, seen.end());
    EXPECT_EQ(seen, (std::vector<std::string>{"Garden.tovelproject:Assets/First.usda",
                                              "Garden.tovelproject:Assets/First.usda rewritten",
                                              "Garden.tovelproject:Assets/Made/Inside.usda",
                                              "Garden.tovelproject:Assets/Old.usda rewritten"}));

    save("Assets/Made/Later.usda", "#usda 1.0\n");
    EXPECT_EQ(reports.waitFor(5).back(), "Garden.tovelproject:Assets/Made/Later.usda");
}

// Stopped by hand, then again by its destructor: the thread is joined once.
TEST_F(ProjectFolderWatchTest, StopsOnceHoweverOftenItIsStopped) {
    Reports reports;
    ProjectFolderWatch watch(reports.listener());
    watch.watch(project_);
    watch.stop();
    watch.stop();
}

}  // namespace
}  // namespace tovel::server

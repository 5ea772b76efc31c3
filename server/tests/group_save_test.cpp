#include "server/group_save.hpp"

#include "libs/base/edit_log.hpp"
#include "libs/usd/sdf/layer.hpp"
#include "pipeline/stage_cache/editable_stage_cache.hpp"
#include "pipeline/stage_cache/layer_writes.hpp"
#include "project/tests/temp_folder.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <string>

namespace tovel::server {
namespace {

// Fails a test whose wait never ends instead of hanging the suite.
constexpr auto kFailureDeadline = std::chrono::seconds(60);

class GroupSaveTest : public tovel::test::TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        scene_ = (root_ / "Main.usda").string();
        write(scene_, "#usda 1.0\n");
        layer_ = usd::SdfLayer::FindOrOpen(scene_);
        ASSERT_TRUE(layer_);
    }

    // The layer gets prim `name`, and a ticket for it, under the scene's lock
    // as a change does.
    std::uint64_t change(GroupSave& saves, const std::string& name) {
        const auto scene = scene_lock(scene_);
        layer_->SetDefaultPrim(usd::TfToken(name));
        return saves.add({layer_});
    }

    // A caller that waits for `ticket` and leads the save: true once its
    // gather runs, which goes on until `release_` is set.
    [[nodiscard]] bool start_leader_gathering(GroupSave& saves, std::uint64_t ticket) {
        std::shared_future<void> released = release_.get_future().share();
        leader_ = std::async(std::launch::async, [this, &saves, ticket, released] {
            return saves.wait(ticket, [this, released] {
                gathering_.set_value();
                released.wait();
            });
        });
        return gathering_.get_future().wait_for(kFailureDeadline) == std::future_status::ready;
    }

    // Lets the leader's gather end (once), so that no test leaves it waiting.
    void release() {
        if (released_) return;
        released_ = true;
        release_.set_value();
    }
    void TearDown() override {
        release();
        if (leader_.valid()) leader_.wait();
        TempFolderTest::TearDown();
    }

    std::string scene_;
    usd::SdfLayerRefPtr layer_;
    bool released_ = false;
    std::promise<void> gathering_;
    std::promise<void> release_;
    std::future<std::optional<DurableFailure>> leader_;
};

// A save whose gather waits for changes on their way must not hold up a
// flush that runs inside one of them: the flush writes, and the gatherer
// finds its change written too.
TEST_F(GroupSaveTest, AFlushDuringAGatherWritesWithoutWaitingForIt) {
    GroupSave saves(scene_, {});
    ASSERT_TRUE(start_leader_gathering(saves, change(saves, "First")));
    const std::uint64_t second = change(saves, "Second");
    auto flush = std::async(std::launch::async, [&] { return saves.wait(second, {}, true); });
    if (flush.wait_for(kFailureDeadline) != std::future_status::ready) {
        release();
        FAIL() << "the flush waited for the gather";
    }
    EXPECT_FALSE(flush.get().has_value());
    EXPECT_NE(read(scene_).find("defaultPrim = \"Second\""), std::string::npos) << read(scene_);
    // Written whole while the leader still gathers: a flush finds nothing to wait for.
    EXPECT_TRUE(saves.settled());
    release();
    EXPECT_FALSE(leader_.get().has_value());
}

// A change whose reply waits while another's gather runs joins that save:
// its own gather never runs.
TEST_F(GroupSaveTest, AChangeWaitingWhileAnotherGathersJoinsItsSave) {
    GroupSave saves(scene_, {});
    ASSERT_TRUE(start_leader_gathering(saves, change(saves, "First")));
    const std::uint64_t second = change(saves, "Second");
    bool second_gathered = false;
    auto joining = std::async(std::launch::async, [&] { return saves.wait(second, [&] { second_gathered = true; }); });
    release();
    ASSERT_EQ(joining.wait_for(kFailureDeadline), std::future_status::ready);
    EXPECT_FALSE(joining.get().has_value());
    EXPECT_FALSE(leader_.get().has_value());
    EXPECT_FALSE(second_gathered);
    EXPECT_NE(read(scene_).find("defaultPrim = \"Second\""), std::string::npos) << read(scene_);
}

// Makes the change on another thread; whether it went through before the
// deadline.
bool change_elsewhere(const std::function<void()>& change) {
    auto made = std::async(std::launch::async, change);
    return made.wait_for(kFailureDeadline) == std::future_status::ready;
}

// The scene's lock is held only while a save takes what it writes: a
// change made while its files are written is applied at once, stays in the
// layer (dirty: the file holds what the save took) and the next save writes
// it.
TEST_F(GroupSaveTest, AChangeMadeWhileTheFilesAreWrittenWaitsForNoneOfItAndTheNextSaveWritesIt) {
    std::uint64_t second = 0;
    bool during = false;
    GroupSave* hooked = nullptr;
    GroupSave::Hooks hooks;
    hooks.before_layer_replaced = [&](const usd::SdfLayerRefPtr&, const std::string&, std::size_t) {
        if (second == 0) during = change_elsewhere([&] { second = change(*hooked, "Second"); });
        return true;
    };
    GroupSave saves(scene_, hooks);
    hooked = &saves;
    EXPECT_FALSE(saves.wait(change(saves, "First"), {}).has_value());
    ASSERT_TRUE(during) << "the change waited for the files to be written";
    EXPECT_NE(read(scene_).find("defaultPrim = \"First\""), std::string::npos) << read(scene_);
    EXPECT_TRUE(layer_->IsDirty());
    EXPECT_EQ(layer_->GetDefaultPrim(), usd::TfToken("Second"));
    EXPECT_FALSE(saves.settled());
    EXPECT_FALSE(saves.wait(second, {}).has_value());
    EXPECT_NE(read(scene_).find("defaultPrim = \"Second\""), std::string::npos) << read(scene_);
    EXPECT_FALSE(layer_->IsDirty());
    EXPECT_TRUE(saves.settled());
}

// A layer's new file is handed over before it replaces the old one, and the
// stamp it carries then is the one the layer's file carries after: an edit
// log notes the file before a change can be logged on it.
TEST_F(GroupSaveTest, ALayersNewFileIsHandedOverBeforeItReplacesTheOldWithTheStampItKeeps) {
    std::optional<FileStamp> noted;
    std::string text_then;
    GroupSave::Hooks hooks;
    hooks.before_layer_replaced = [&](const usd::SdfLayerRefPtr&, const std::string& written, std::size_t) {
        noted = file_stamp_once_named(written, scene_);
        text_then = read(scene_);
        return true;
    };
    GroupSave saves(scene_, hooks);
    EXPECT_FALSE(saves.wait(change(saves, "First"), {}).has_value());
    EXPECT_EQ(text_then, "#usda 1.0\n");
    ASSERT_TRUE(noted);
    EXPECT_EQ(noted, file_stamp(scene_));
}

// A hook that calls a layer's replacement off (an edit log that cannot note
// it) fails the save: the file keeps its text and the change is refused and
// taken out of the layer.
TEST_F(GroupSaveTest, AReplacementCalledOffFailsTheSave) {
    GroupSave::Hooks hooks;
    hooks.before_layer_replaced = [](const usd::SdfLayerRefPtr&, const std::string&, std::size_t) { return false; };
    GroupSave saves(scene_, hooks);
    const std::optional<DurableFailure> refused = saves.wait(change(saves, "First"), {});
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(read(scene_), "#usda 1.0\n");
    EXPECT_FALSE(layer_->HasDefaultPrim());
    EXPECT_FALSE(layer_->IsDirty());
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(root_)) {
        (void)entry;
        ++files;
    }
    EXPECT_EQ(files, 1) << "the written text stayed beside the layer";
}

// A save that fails after a change came in while it wrote refuses that
// change too and takes it out of its layer (another layer than the ones
// the save wrote), so no reply says saved for a change no file will hold.
TEST_F(GroupSaveTest, AFailedSaveRefusesAndTakesBackTheChangesMadeWhileItWrote) {
    const std::string other_file = (root_ / "Other.usda").string();
    const std::string failing_file = (root_ / "Failing.usda").string();
    write(other_file, "#usda 1.0\n");
    write(failing_file, "#usda 1.0\n");
    const usd::SdfLayerRefPtr other = usd::SdfLayer::FindOrOpen(other_file);
    const usd::SdfLayerRefPtr failing = usd::SdfLayer::FindOrOpen(failing_file);
    ASSERT_TRUE(other && failing);
    std::uint64_t second = 0;
    bool during = false;
    GroupSave* hooked = nullptr;
    GroupSave::Hooks hooks;
    hooks.before_layer_replaced = [&](const usd::SdfLayerRefPtr&, const std::string&, std::size_t) {
        if (second != 0) return true;
        during = change_elsewhere([&] {
            const auto scene = scene_lock(scene_);
            other->SetDefaultPrim(usd::TfToken("Meanwhile"));
            second = hooked->add({other});
        });
        return true;
    };
    GroupSave saves(scene_, hooks);
    hooked = &saves;
    std::uint64_t first = 0;
    {
        const auto scene = scene_lock(scene_);
        layer_->SetDefaultPrim(usd::TfToken("First"));
        failing->SetDefaultPrim(usd::TfToken("First"));
        first = saves.add({layer_, failing});
    }
    set_layer_save_failure_for_testing([&](const std::string& identifier) { return identifier == failing_file; });
    const std::optional<DurableFailure> refused = saves.wait(first, {});
    set_layer_save_failure_for_testing({});
    ASSERT_TRUE(during) << "the change waited for the files to be written";
    EXPECT_TRUE(refused.has_value());
    EXPECT_TRUE(saves.wait(second, {}).has_value()) << "the change made meanwhile was answered as saved";
    EXPECT_EQ(read(scene_), "#usda 1.0\n") << "the file written first got its old bytes back";
    EXPECT_FALSE(other->HasDefaultPrim()) << "the change made meanwhile stayed in its layer";
    EXPECT_FALSE(layer_->HasDefaultPrim());
    EXPECT_FALSE(other->IsDirty());
}

}  // namespace
}  // namespace tovel::server

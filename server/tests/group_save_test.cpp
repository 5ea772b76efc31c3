#include "server/group_save.hpp"

#include "libs/usd/sdf/layer.hpp"
#include "pipeline/stage_cache/editable_stage_cache.hpp"
#include "project/tests/temp_folder.hpp"

#include <gtest/gtest.h>

#include <chrono>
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

}  // namespace
}  // namespace tovel::server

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

    // A caller that waits for `ticket` and leads the save: returns once its
    // gather runs, which goes on until `release_` is set.
    void start_leader_gathering(GroupSave& saves, std::uint64_t ticket) {
        std::promise<void> gathering;
        std::shared_future<void> released = release_.get_future().share();
        leader_ = std::async(std::launch::async, [&saves, ticket, &gathering, released] {
            return saves.wait(ticket, [&gathering, released] {
                gathering.set_value();
                released.wait();
            });
        });
        gathering.get_future().wait();
    }

    std::string scene_;
    usd::SdfLayerRefPtr layer_;
    std::promise<void> release_;
    std::future<std::optional<DurableFailure>> leader_;
};

// A save whose gather waits for changes on their way must not hold up a
// flush that runs inside one of them: the flush writes, and the gatherer
// finds its change written too.
TEST_F(GroupSaveTest, AFlushDuringAGatherWritesWithoutWaitingForIt) {
    GroupSave saves(scene_, {});
    start_leader_gathering(saves, change(saves, "First"));
    const std::uint64_t second = change(saves, "Second");
    auto flush = std::async(std::launch::async, [&] { return saves.wait(second, {}, true); });
    const bool flushed = flush.wait_for(kFailureDeadline) == std::future_status::ready;
    release_.set_value();
    ASSERT_TRUE(flushed) << "the flush waited for the gather";
    EXPECT_FALSE(flush.get().has_value());
    EXPECT_NE(read(scene_).find("defaultPrim = \"Second\""), std::string::npos) << read(scene_);
    EXPECT_FALSE(leader_.get().has_value());
    EXPECT_TRUE(saves.settled());
}

// A change whose reply waits while another's gather runs joins that save:
// its own gather never runs.
TEST_F(GroupSaveTest, AChangeWaitingWhileAnotherGathersJoinsItsSave) {
    GroupSave saves(scene_, {});
    start_leader_gathering(saves, change(saves, "First"));
    const std::uint64_t second = change(saves, "Second");
    bool second_gathered = false;
    auto joining = std::async(std::launch::async, [&] { return saves.wait(second, [&] { second_gathered = true; }); });
    release_.set_value();
    ASSERT_EQ(joining.wait_for(kFailureDeadline), std::future_status::ready);
    EXPECT_FALSE(joining.get().has_value());
    EXPECT_FALSE(leader_.get().has_value());
    EXPECT_FALSE(second_gathered);
    EXPECT_NE(read(scene_).find("defaultPrim = \"Second\""), std::string::npos) << read(scene_);
}

}  // namespace
}  // namespace tovel::server

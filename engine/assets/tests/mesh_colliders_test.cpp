/*
 * Follows collision artifacts from a collider in the world to a fetch, its answer and the physics
 * world's ready state. The fixture records fetches without answering them, so each stays in flight
 * until a test completes it. ColliderResidency carries the state between calls: fetches in flight,
 * failures with their retry times, and artifacts received. An answer counts only for the asset and
 * hash being waited for, and the injected clock decides when a failed asset may be asked for
 * again.
 */
#include "engine/assets/mesh_colliders.hpp"
#include "engine/world/tests/physics_test_support.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace tovel::runtime {
namespace {

class MeshCollidersTest : public ::testing::Test {
protected:
    MeshCollidersTest() {
        colliders_.clock = [this] { return now_ms_; };
        state_.callbacks.fetch_cooked_collision = [this](std::uint64_t id, std::uint64_t hash,
                                                         const std::string& query) {
            fetches_.push_back({id, hash, query});
        };
    }
    void add_mesh(std::uint64_t asset, std::uint64_t hash) {
        CookedAssetBlob blob;
        blob.asset_id = StableAssetId{asset};
        blob.kind = AssetKind::mesh;
        blob.content_hash = hash;
        state_.world.assets[blob.asset_id] = blob;
    }
    // Gives an entity a transform, a rigid body and a mesh collider. The body type decides whether
    // the mesh is fetched: 0 is static, 1 dynamic and 2 kinematic.
    void add_collider(std::uint64_t entity, std::uint64_t asset, std::uint32_t body_type) {
        RuntimeRegistry& registry = state_.world.entity_registry;
        const StableEntityId id{entity};
        registry.set_component(id, test::record_of(test::transform_at(0, 0, 0)));
        registry.set_component(id, test::record_of(test::rigid_body(body_type, RigidBody::Collider::box, {1, 1, 1})));
        MeshCollider collider;
        collider.asset_id = StableAssetId{asset};
        registry.set_component(id, {component_type_id_of<MeshCollider>(), encode_mesh_collider_payload(collider)});
    }
    // A flat square of side 2 at height 0, made of two triangles whose winding faces up. The
    // artifact carries its asset id and hash, so both must be those of the fetch it answers.
    static std::vector<std::byte> artifact(std::uint64_t asset, std::uint64_t hash) {
        return test::mesh_artifact(StableAssetId{asset}, hash, {{-1, 0, -1}, {1, 0, -1}, {1, 0, 1}, {-1, 0, 1}},
                                   {0, 2, 1, 0, 3, 2});
    }
    void complete(std::uint64_t asset, std::uint64_t hash, const std::vector<std::byte>& bytes) {
        complete_collision_artifact_fetch_locked(state_, colliders_, StableAssetId{asset}, hash,
                                                 std::span<const std::byte>(bytes));
    }
    struct Fetch {
        std::uint64_t id, hash;
        std::string query;
    };
    std::int64_t now_ms_ = 10000;
    RuntimeAppState state_;
    ColliderResidency colliders_;
    std::vector<Fetch> fetches_;
};

TEST_F(MeshCollidersTest, AtMost32FetchesAndEachCompletionStartsAnother) {
    for (std::uint64_t i = 1; i <= 40; ++i) {
        add_mesh(100 + i, 1000 + i);
        add_collider(i, 100 + i, 0);
    }
    request_mesh_colliders_locked(state_, colliders_);
    ASSERT_EQ(fetches_.size(), 32u);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(fetches_[0].query.rfind("/api/asset-representations?assetKind=mesh&usage=collision&assetId=", 0), 0u);
    request_mesh_colliders_locked(state_, colliders_);
    EXPECT_EQ(fetches_.size(), 32u); // nothing twice
    // Copied, not referenced: the completion appends to fetches_, which may move its elements
    // while the id is still needed.
    const Fetch first = fetches_[0];
    complete(first.id, first.hash, artifact(first.id, first.hash));
    EXPECT_EQ(colliders_.collision_artifacts.count(StableAssetId{first.id}), 1u);
    EXPECT_EQ(fetches_.size(), 33u);
    EXPECT_FALSE(colliders_.physics_ready_at);

    // Answer every fetch in the order it started; completions start the rest.
    for (std::size_t i = 1; i < fetches_.size(); ++i) {
        // The size is read again on each pass because the list grows from 33 to 40 during the
        // loop. Indexing stays valid through that growth, where an iterator might not.
        complete(fetches_[i].id, fetches_[i].hash, artifact(fetches_[i].id, fetches_[i].hash));
    }
    EXPECT_EQ(fetches_.size(), 40u);
    EXPECT_EQ(colliders_.collision_artifacts.size(), 40u);
    // Readiness needs an artifact for each of the 40 static colliders; one missing would keep it
    // false.
    EXPECT_TRUE(state_.world.static_mesh_colliders_ready());
    ASSERT_TRUE(colliders_.physics_ready_at);
    const auto mark = *colliders_.physics_ready_at;
    run_mesh_collider_step_locked(state_, colliders_);
    EXPECT_EQ(*colliders_.physics_ready_at, mark); // written once
}

TEST_F(MeshCollidersTest, BodyTypesAndMissingAssetsDecideWhatIsFetched) {
    add_mesh(201, 1);
    add_mesh(202, 2);
    add_mesh(203, 3);
    CookedAssetBlob texture;
    texture.asset_id = StableAssetId{204};
    texture.kind = AssetKind::texture;
    texture.content_hash = 4;
    state_.world.assets[texture.asset_id] = texture;
    add_collider(1, 201, 0); // static
    add_collider(2, 202, 1); // dynamic: never
    add_collider(3, 203, 2); // kinematic
    add_collider(4, 204, 0); // not a mesh
    add_collider(5, 205, 0); // not in the world
    request_mesh_colliders_locked(state_, colliders_);
    // Sorted before comparing, so the test doesn't depend on the order in which colliders are
    // visited.
    std::vector<std::uint64_t> ids;
    for (const Fetch& f : fetches_) ids.push_back(f.id);
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<std::uint64_t>{201, 203}));
}

TEST_F(MeshCollidersTest, RefusalsBackOffAndANewHashStartsOver) {
    add_mesh(301, 7);
    add_collider(1, 301, 0);
    const std::vector<std::byte> junk(40, std::byte{0x11});
    // Delays run 250, 500, 1000 ms. The first failure at 10000 allows a retry at 10250: a request
    // at 10249 does nothing, and one at 10250 fetches.
    std::int64_t expected_delay = 250;
    for (int attempt = 0; attempt < 3; ++attempt) {
        request_mesh_colliders_locked(state_, colliders_);
        ASSERT_EQ(fetches_.size(), static_cast<std::size_t>(attempt + 1));
        complete(301, 7, junk);
        const CollisionFetchFailure& failure = colliders_.collision_fetch_failures[StableAssetId{301}];
        EXPECT_EQ(failure.attempts, static_cast<std::uint32_t>(attempt + 1));
        EXPECT_EQ(failure.retry_not_before_ms, now_ms_ + expected_delay);
        now_ms_ += expected_delay - 1;
        request_mesh_colliders_locked(state_, colliders_);
        EXPECT_EQ(fetches_.size(), static_cast<std::size_t>(attempt + 1)) << "too early";
        now_ms_ += 1;
        expected_delay *= 2;
    }
    // Null bytes or another hash's answer: a failed fetch, or dropped.
    request_mesh_colliders_locked(state_, colliders_);
    complete(301, 8, artifact(301, 8)); // nobody waits for hash 8
    // The answer for hash 8 must not end the wait for hash 7, whose own answer may still come.
    EXPECT_EQ(colliders_.collision_fetches.count(StableAssetId{301}), 1u);
    complete_collision_artifact_fetch_locked(state_, colliders_, StableAssetId{301}, 7, std::nullopt);
    EXPECT_EQ(colliders_.collision_fetch_failures[StableAssetId{301}].attempts, 4u);

    mark_collision_fetch_failed_locked(colliders_, StableAssetId{301}, 9);
    // Failures are counted per hash, so new content isn't delayed by what the old content ran up.
    EXPECT_EQ(colliders_.collision_fetch_failures[StableAssetId{301}].attempts, 1u);
    EXPECT_EQ(colliders_.collision_fetch_failures[StableAssetId{301}].retry_not_before_ms, now_ms_ + 250);
    for (int i = 0; i < 10; ++i) mark_collision_fetch_failed_locked(colliders_, StableAssetId{301}, 9);
    // One failure plus ten more would make 11, but the count stops at 8. The delay stops sooner:
    // doubling from 250 reaches 4000 at the fifth failure, and the eighth would otherwise wait
    // 32000 ms.
    EXPECT_EQ(colliders_.collision_fetch_failures[StableAssetId{301}].attempts, 8u);
    EXPECT_EQ(colliders_.collision_fetch_failures[StableAssetId{301}].retry_not_before_ms, now_ms_ + 4000);
}

TEST_F(MeshCollidersTest, AnArtifactPhysicsAlreadyHoldsIsNotFetched) {
    add_mesh(401, 5);
    add_collider(1, 401, 0);
    std::string error;
    ASSERT_TRUE(state_.world.set_mesh_collider_artifact(StableAssetId{401}, 5, artifact(401, 5), &error)) << error;
    add_collider(2, 401, 2);
    // Drops the residency's own record, so only the copy held by the physics world can make the
    // fetch needless.
    colliders_.collision_artifacts.clear();
    request_mesh_colliders_locked(state_, colliders_);
    EXPECT_TRUE(fetches_.empty());
}

TEST_F(MeshCollidersTest, WithoutAFetcherTheColliderFailsAtOnce) {
    state_.callbacks.fetch_cooked_collision = nullptr;
    add_mesh(501, 5);
    add_collider(1, 501, 0);
    run_mesh_collider_step_locked(state_, colliders_);
    // No entry may remain in flight, as no answer would ever clear it. The failure is recorded
    // instead, and physics start-up stays pending because the static collider still has no
    // artifact.
    EXPECT_TRUE(colliders_.collision_fetches.empty());
    EXPECT_EQ(colliders_.collision_fetch_failures[StableAssetId{501}].attempts, 1u);
    EXPECT_TRUE(state_.world.physics_bootstrap_pending());
    EXPECT_FALSE(colliders_.physics_ready_at);
}

TEST(MeshColliderHostEntry, NullBytesWithAHugeCountIsAFailedFetch) {
    RuntimeAppState& state = renderer_state();
    {
        // The lock ends with this block, so the host entry is called with the mutex free.
        std::lock_guard lock(state.mutex);
        collider_residency().collision_fetches[StableAssetId{601}] = 6;
    }
    // Id and hash arrive as decimal text. The count must not be used with a null pointer: a span
    // of that length would point at no memory.
    varev_renderer_complete_collision_artifact_fetch("601", "6", nullptr, std::numeric_limits<std::size_t>::max());
    std::lock_guard lock(state.mutex);
    EXPECT_TRUE(collider_residency().collision_fetches.empty());
    EXPECT_EQ(collider_residency().collision_fetch_failures[StableAssetId{601}].attempts, 1u);
    // This residency is shared by the whole process, so it is reset for later tests.
    collider_residency() = ColliderResidency{};
}

} // namespace
} // namespace tovel::runtime

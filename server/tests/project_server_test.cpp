// The server in process on 127.0.0.1:0, driven through the client transport
// and raw gRPC stubs: runtime streams, control routing, tool state, previews,
// reloads, refusals and the bearer check.

#include "client/transport/authoring_calls.hpp"
#include "client/transport/runtime_update_stream.hpp"
#include "client/transport/tool_state.hpp"
#include "engine/core/binary/cooked_asset_compression.hpp"
#include "engine/core/mesh/mesh_geometry_payload.hpp"
#include "engine/core/scene/component_payloads.hpp"
#include "project/workspace_history.hpp"
#include "protocol/tovel_runtime.grpc.pb.h"
#include "pipeline/cook/tests/skinned_rig_fixture.hpp"
#include "pipeline/stage_cache/editable_stage_cache.hpp"
#include "pipeline/stage_cache/layer_writes.hpp"
#include "libs/usd/sdf/layer.hpp"
#include "libs/base/edit_log.hpp"
#include "server/project_server.hpp"
#include "server/tests/served_project_test.hpp"
#include "server/stage_store_edit_applier.hpp"
#include "server/tests/synthetic_edit_applier.hpp"

#include <fstream>
#include <grpcpp/grpcpp.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <latch>
#include <map>
#include <memory>
#include <set>
#include <thread>
#include <utility>

namespace tovel::server {
namespace {

namespace fs = std::filesystem;
namespace v1 = protocol::v1;
using nlohmann::json;
using testing::Collector;

// A runtime on its own thread: snapshots, patches and previews are collected,
// control requests answered (after `gate`, when one is set).
class RuntimeStandIn {
public:
    // `gate` holds control answers, `patch_gate` every patch, until released.
    RuntimeStandIn(const std::string& address, const std::string& scene, const std::string& runtime_id,
                   std::shared_future<void> gate = {}, std::shared_future<void> patch_gate = {}) {
        transport::RuntimeStreamOptions options;
        options.runtime_id = runtime_id;
        options.runtime_instance_id = runtime_id + "-instance";
        options.control_handler = [gate](const transport::RuntimeControlRequest& request) {
            if (gate.valid()) gate.wait();
            transport::RuntimeControlResponse response;
            response.accepted = true;
            response.message = "handled " + request.request_id;
            response.json = "{\"kind\":" + std::to_string(request.kind) + "}";
            return response;
        };
        thread_ = std::thread([this, address, scene, options, patch_gate] {
            transport::stream_runtime_updates(
                address, scene, [this](CookedSceneSnapshot snapshot) { snapshots.add(std::move(snapshot)); },
                [this, patch_gate](LiveEditPatch patch) {
                    if (patch_gate.valid()) patch_gate.wait();
                    patches.add(std::move(patch));
                    return true;
                },
                [this](AuthoringPreviewPatch preview) { previews.add(std::move(preview)); }, stop_, false,
                [this](const transport::StreamFailure& failure) { failures.add(failure); }, "", options);
            ended.add(true);
        });
    }
    ~RuntimeStandIn() {
        stop_->store(true);
        thread_.join();
    }

    Collector<CookedSceneSnapshot> snapshots;
    Collector<LiveEditPatch> patches;
    Collector<AuthoringPreviewPatch> previews;
    Collector<transport::StreamFailure> failures;
    Collector<bool> ended;

private:
    transport::StopFlag stop_ = std::make_shared<std::atomic<bool>>(false);
    std::thread thread_;
};

// A tool-state subscriber on its own thread.
class ToolWatcher {
public:
    ToolWatcher(const std::string& address, const std::string& client_id, const std::string& scene) {
        thread_ = std::thread([this, address, client_id, scene] {
            transport::stream_tool_state(
                address, client_id, [this](const transport::ToolSelection& s) { selections.add(s); },
                [this](const transport::ToolStageChanged& c) { stage_changes.add(c); },
                [this](const transport::ToolProjectChanged& c) { project_changes.add(c); }, stop_, scene, "");
        });
    }
    ~ToolWatcher() {
        stop_->store(true);
        thread_.join();
    }
    Collector<transport::ToolSelection> selections;
    Collector<transport::ToolStageChanged> stage_changes;
    Collector<transport::ToolProjectChanged> project_changes;

private:
    transport::StopFlag stop_ = std::make_shared<std::atomic<bool>>(false);
    std::thread thread_;
};

// A scene whose root holds the spinner's colour, stronger than the edit
// layer below it (`edits`, beside it): a colour edit writes the edit layer
// and takes the root's value out, so it changes two files.
void write_colour_over_two_layers(const fs::path& scene, const fs::path& edits) {
    std::ofstream(edits, std::ios::binary) << "#usda 1.0\n";
    std::ofstream(scene, std::ios::binary) << R"(#usda 1.0
(
    defaultPrim = "World"
    subLayers = [@./)" << edits.filename().string() << R"(@]
)

def Xform "World"
{
    def Xform "Spinner"
    {
        custom bool tovel:entity = true

        def "TovelComponents"
        {
            def "RenderShape"
            {
                custom token tovel:shape = "sphere"
                custom float3 tovel:color = (0.3, 0.6, 0.9)
            }
        }
    }
}
)";
}

// The spinner's colour set to (red, 0, 0).
transport::ComponentEditOperation spinner_colour(double red) {
    transport::ComponentEditOperation colour;
    colour.entity_path = "/World/Spinner";
    colour.component_type = "RenderShape";
    colour.property_name = "color";
    colour.number_values = {red, 0, 0};
    return colour;
}

class ProjectServerTest : public testing::InProcessServerTest {
protected:
    std::shared_ptr<grpc::Channel> channel() const {
        return grpc::CreateChannel(address_, grpc::InsecureChannelCredentials());
    }

    // The entity scene, without its snapshot file, served by the stage
    // store: the scene is cooked from its layers.
    void start_entity_scene_on_the_stage_store() {
        testing::write_entity_scene(scene_);
        start_on_the_stage_store();
    }
    // The same on the scene as the test wrote it.
    void start_on_the_stage_store() {
        fs::remove(scene_ + ".vorn-runtime-snapshot-v1");
        ProjectServerConfig config;
        config.edit_applier = std::make_shared<StageStoreEditApplier>();
        start(config);
    }

    // The entity scene with `metadata` (lines of the root's metadata) in its
    // root; its text.
    std::string write_entity_scene_with(const std::string& metadata) {
        testing::write_entity_scene(scene_);
        std::string root = read(scene_);
        root.replace(root.find("    upAxis"), 0, metadata);
        write(scene_, root);
        return root;
    }
    // The scene's text once `applier` saved what it holds.
    std::string saved_text(StageStoreEditApplier& applier) const {
        applier.flush_saves(SceneScope{});
        return read(scene_);
    }
    // The entity scene served with the edit log, whose background saves
    // never run: every save is the test's own (flush_saves).
    std::shared_ptr<StageStoreEditApplier> start_with_held_edit_log() {
        testing::write_entity_scene(scene_);
        return start_held_edit_log_on_scene();
    }
    // The same on the scene as the test wrote it.
    std::shared_ptr<StageStoreEditApplier> start_held_edit_log_on_scene() {
        fs::remove(scene_ + ".vorn-runtime-snapshot-v1");
        const std::chrono::hours never{24};
        auto applier = std::make_shared<StageStoreEditApplier>(StageStoreEditApplier::kDefaultUndoBudgetBytes, true,
                                                               StageStoreEditApplier::FlushDelays{never, never, never});
        ProjectServerConfig config;
        config.edit_applier = applier;
        start(config);
        return applier;
    }

    // A Transform component's translation set on `entity`.
    static transport::ComponentEditOperation translation_edit(const std::string& entity, std::vector<double> numbers) {
        transport::ComponentEditOperation operation;
        operation.entity_path = entity;
        operation.component_type = "Transform";
        operation.property_name = "translation";
        operation.number_values = std::move(numbers);
        return operation;
    }
    // An undo of client "a"'s last step in `scope` gives `before` back in
    // the files `read_files` reads, and its redo `after` again.
    template <class ReadFiles, class Files>
    void expect_undo_and_redo_give(const transport::AuthoringScope& scope, const ReadFiles& read_files,
                                   const Files& before, const Files& after) {
        const auto undone = transport::submit_authoring_history(address_, 0, false, "a", "", scope);
        ASSERT_TRUE(undone.accepted) << undone.message;
        EXPECT_EQ(read_files(), before);
        const auto redone = transport::submit_authoring_history(address_, 0, true, "a", "", scope);
        ASSERT_TRUE(redone.accepted) << redone.message;
        EXPECT_EQ(read_files(), after);
    }
    static transport::PrimEditOperation prim_edit(transport::PrimEditKind kind, const char* parent, const char* name,
                                                  const char* source, const char* primitive = "") {
        transport::PrimEditOperation op;
        op.kind = kind;
        op.parent_path = parent;
        op.prim_name = name;
        op.source_path = source;
        op.primitive_kind = primitive;
        return op;
    }
    // A reload cooks the files whole and sends nothing when that gives the
    // scene the server kept: the check that patches left `runtime` where a
    // whole cook would. On a difference, the two scenes are compared.
    void expect_reload_sends_nothing(RuntimeStandIn& runtime) {
        RuntimeStandIn joined(address_, scene_, "joined");
        ASSERT_TRUE(joined.snapshots.wait_for(1));
        const auto reloaded = transport::open_authoring_scene(address_, scene_, "editor", "", false, true, "");
        ASSERT_TRUE(reloaded.accepted) << reloaded.message;
        EXPECT_EQ(reloaded.revision, joined.snapshots.values()[0].revision) << "the whole cook differs";
        const auto sorted = [](std::vector<CookedEntity> entities) {
            std::sort(entities.begin(), entities.end(),
                      [](const CookedEntity& a, const CookedEntity& b) { return a.entity_path < b.entity_path; });
            return entities;
        };
        if (reloaded.revision != joined.snapshots.values()[0].revision && runtime.snapshots.wait_for(2)) {
            EXPECT_EQ(sorted(joined.snapshots.values()[0].entities), sorted(runtime.snapshots.values().back().entities));
        }
    }
    // `result` accepted, and the runtime given it as the next patch
    // (`patches` counts them), not a whole scene, which leaves the scene a
    // whole cook gives.
    void expect_patch_as_a_whole_cook(RuntimeStandIn& runtime, std::size_t& patches,
                                      const transport::SubmitEditResult& result, const std::string& what) {
        SCOPED_TRACE(what);
        ASSERT_TRUE(result.accepted) << result.message;
        ++patches;
        ASSERT_TRUE(runtime.patches.wait_for(patches)) << "a patch, not the whole scene";
        EXPECT_EQ(runtime.patches.values()[patches - 1].revision, result.revision);
        expect_reload_sends_nothing(runtime);
    }
    // The prim at `path` (below /World) deleted, then renamed, and each
    // undone, as patches that leave the scene a whole cook gives.
    void expect_deleted_and_renamed_as_a_whole_cook(RuntimeStandIn& runtime, std::size_t& patches,
                                                    const std::string& path, const transport::AuthoringScope& scope) {
        const struct {
            const char* what;
            transport::PrimEditOperation edit;
        } edits[] = {
            {"deleted", prim_edit(transport::PrimEditKind::delete_, "", "", path.c_str())},
            {"renamed", prim_edit(transport::PrimEditKind::reparent, "/World", "Others", path.c_str())},
        };
        for (const auto& edit : edits) {
            SCOPED_TRACE(edit.what);
            expect_patch_as_a_whole_cook(
                runtime, patches, transport::submit_prim_operation(address_, 0, edit.edit, "a", "", scope), "the edit");
            expect_patch_as_a_whole_cook(
                runtime, patches, transport::submit_authoring_history(address_, 0, false, "a", "", scope), "its undo");
        }
    }
    // One prim operation on the test's scene, from client "a".
    v1::UsdOperationDiff prim_batch(v1::PrimOperation::Kind kind, const std::string& source, const std::string& parent,
                                    const std::string& name) const {
        v1::UsdOperationDiff batch;
        batch.set_scene_uri(scene_);
        batch.set_source_client_id("a");
        v1::PrimOperation& operation = *batch.add_prim_operations();
        operation.set_kind(kind);
        operation.set_source_path(source);
        operation.set_parent_path(parent);
        operation.set_prim_name(name);
        operation.set_primitive_kind("xform");
        return batch;
    }
    // Client "a"'s undo or redo of its last step on the scene, straight on the applier.
    AppliedEdit step_history(StageStoreEditApplier& applier, const SceneScope& scope, v1::UndoRequest::Kind kind,
                             std::optional<CookedSceneSnapshot>& snapshot) const {
        v1::UndoRequest request;
        request.set_kind(kind);
        request.set_scene_uri(scene_);
        request.set_source_client_id("a");
        return applier.undo(scope, request, snapshot);
    }
    // ADD is a macro in one of the headers here: the kind by its parse.
    static v1::PrimOperation::Kind add_kind() {
        v1::PrimOperation::Kind add = v1::PrimOperation::KIND_UNSPECIFIED;
        v1::PrimOperation::Kind_Parse("ADD", &add);
        return add;
    }

    // A second scene in the package, written before the server starts.
    std::string write_other_scene() {
        write(package_ / "Scenes" / "Other.usda", "#usda 1.0\n");
        return (package_ / "Scenes" / "Other.usda").string();
    }

    // A watcher of `scene` that the server has subscribed: it holds the
    // selection that "sync", which watches nothing, left there. Null when
    // either step failed.
    std::unique_ptr<ToolWatcher> subscribed_watcher(const std::string& client_id, const std::string& scene) {
        if (!transport::submit_tool_selection(address_, "sync", "/World/E0", 0, "", "", scene, "", "").accepted) {
            return nullptr;
        }
        auto watcher = std::make_unique<ToolWatcher>(address_, client_id, scene);
        if (!watcher->selections.wait_for(1)) return nullptr;
        return watcher;
    }

    transport::SubmitEditResult set_spinner_colour(double red, const std::string& token = "") {
        return transport::submit_component_operation(address_, 0, spinner_colour(red), "a", "",
                                                     {scene_, "a", "", token});
    }
};

TEST_F(ProjectServerTest, RuntimeGetsTheSnapshotIsListedAndAnswersControl) {
    start();
    RuntimeStandIn runtime(address_, scene_, "player-1");
    ASSERT_TRUE(runtime.snapshots.wait_for(1));
    const CookedSceneSnapshot snapshot = runtime.snapshots.values().front();
    EXPECT_EQ(snapshot.revision, 1u);
    ASSERT_EQ(snapshot.entities.size(), 3u);
    EXPECT_EQ(snapshot.entities[2].entity_path, "/World/E2");

    const auto listed = transport::list_runtimes(address_, scene_, "", "");
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0], (transport::RuntimeDescriptor{"player-1", "player-1-instance", scene_, ""}));
    EXPECT_EQ(transport::list_runtimes(address_, scene_, "main", "").size(), 1u);
    EXPECT_TRUE(transport::list_runtimes(address_, scene_, "feature", "").empty());

    transport::RuntimeControlRequest request;
    request.request_id = "r-1";
    request.runtime_id = "player-1";
    request.kind = 5;
    const auto answered = transport::send_runtime_control(address_, request, "");
    EXPECT_TRUE(answered.accepted);
    EXPECT_EQ(answered.message, "handled r-1");
    EXPECT_EQ(answered.json, "{\"kind\":5}");
    EXPECT_EQ(answered.request_id, "r-1");

    // Without a request id the server names the request itself.
    request.request_id.clear();
    EXPECT_TRUE(transport::send_runtime_control(address_, request, "").message.starts_with("handled server-control-"));

    request.request_id = "r-2";
    request.runtime_instance_id = "someone-else";
    const auto unmatched = transport::send_runtime_control(address_, request, "");
    EXPECT_FALSE(unmatched.accepted);
    EXPECT_EQ(unmatched.message, "no runtime matches");
    EXPECT_EQ(unmatched.request_id, "r-2");
}

TEST_F(ProjectServerTest, ControlWithoutAnAnswerEndsAtTheDeadline) {
    ProjectServerConfig config;
    config.limits.control_answer_timeout = std::chrono::milliseconds(200);
    start(config);
    std::promise<void> release;
    RuntimeStandIn runtime(address_, scene_, "slow", release.get_future().share());
    ASSERT_TRUE(runtime.snapshots.wait_for(1));
    transport::RuntimeControlRequest request;
    request.request_id = "late";
    request.runtime_id = "slow";
    const auto response = transport::send_runtime_control(address_, request, "");
    release.set_value();
    EXPECT_FALSE(response.accepted);
    EXPECT_EQ(response.message, "the runtime did not answer in time");
}

TEST_F(ProjectServerTest, SceneWithoutSnapshotFailsTheStreamAsNotFound) {
    write(package_ / "Scenes" / "Bare.usda", "#usda 1.0\n");
    start();
    RuntimeStandIn runtime(address_, (package_ / "Scenes" / "Bare.usda").string(), "player");
    ASSERT_TRUE(runtime.failures.wait_for(1));
    const transport::StreamFailure failure = runtime.failures.values().front();
    EXPECT_EQ(failure.code, static_cast<int>(grpc::StatusCode::NOT_FOUND));
    EXPECT_EQ(failure.message, "scene has no cooked snapshot yet");

    RuntimeStandIn outside(address_, (root_ / "elsewhere.usda").string(), "player");
    ASSERT_TRUE(outside.failures.wait_for(1));
    EXPECT_EQ(outside.failures.values().front().message, "project not found: " + (root_ / "elsewhere.usda").string());
}

TEST_F(ProjectServerTest, ReloadSendsTheNewSnapshotAtTheNextRevisionAndAStageChange) {
    start();
    RuntimeStandIn runtime(address_, scene_, "player");
    ASSERT_TRUE(runtime.snapshots.wait_for(1));
    // The watcher's first message (another client's selection) proves it is subscribed.
    ASSERT_TRUE(transport::submit_tool_selection(address_, "sync", "/World/E0", 0, "", "", scene_, "", "").accepted);
    ToolWatcher watcher(address_, "watcher", scene_);
    ASSERT_TRUE(watcher.selections.wait_for(1));

    const auto unchanged = transport::open_authoring_scene(address_, scene_, "editor", "", false, true, "");
    EXPECT_TRUE(unchanged.accepted);
    EXPECT_EQ(unchanged.revision, 1u);

    testing::write_snapshot(scene_, testing::sample_snapshot(5));
    const auto reloaded = transport::open_authoring_scene(address_, scene_, "editor", "", false, true, "");
    EXPECT_TRUE(reloaded.accepted);
    EXPECT_EQ(reloaded.revision, 2u);
    ASSERT_TRUE(runtime.snapshots.wait_for(2));
    EXPECT_EQ(runtime.snapshots.values()[1].revision, 2u);
    EXPECT_EQ(runtime.snapshots.values()[1].entities.size(), 5u);
    ASSERT_TRUE(watcher.stage_changes.wait_for(1));
    EXPECT_EQ(watcher.stage_changes.values()[0].revision, 2u);
    EXPECT_EQ(watcher.stage_changes.values()[0].source_client_id, "editor");

    // A runtime that joins later starts from the reloaded scene.
    RuntimeStandIn late(address_, scene_, "late");
    ASSERT_TRUE(late.snapshots.wait_for(1));
    EXPECT_EQ(late.snapshots.values()[0].revision, 2u);
    EXPECT_EQ(late.snapshots.values()[0].entities.size(), 5u);
}

TEST_F(ProjectServerTest, SelectionsReachOthersOnlyAndNewcomersGetTheCurrentOnes) {
    const std::string other_scene = write_other_scene();
    start();
    const auto first_watcher = subscribed_watcher("first", scene_);
    ASSERT_NE(first_watcher, nullptr);
    ToolWatcher& first = *first_watcher;
    const auto elsewhere_watcher = subscribed_watcher("elsewhere", other_scene);
    ASSERT_NE(elsewhere_watcher, nullptr);
    ToolWatcher& elsewhere = *elsewhere_watcher;

    const auto published = transport::submit_tool_selection(address_, "first", std::vector<std::string>{"/World/E1", "/World/E2"}, 0,
                                                            "First", "#ff0000", scene_, "", "Layer.usda");
    ASSERT_TRUE(published.accepted);

    // A newcomer gets both current selections of the others, oldest first.
    ToolWatcher second(address_, "second", scene_);
    ASSERT_TRUE(second.selections.wait_for(2));
    const auto received = second.selections.values();
    EXPECT_EQ(received[0].source_client_id, "sync");
    EXPECT_EQ(received[1].source_client_id, "first");
    EXPECT_EQ(received[1].entity_paths, (std::vector<std::string>{"/World/E1", "/World/E2"}));
    EXPECT_EQ(received[1].display_name, "First");
    EXPECT_EQ(received[1].color, "#ff0000");
    EXPECT_EQ(received[1].active_layer, "Layer.usda");
    EXPECT_EQ(received[1].scene_uri, scene_);

    // A live selection goes to the other subscriber of the scene only.
    ASSERT_TRUE(transport::submit_tool_selection(address_, "second", "/World/E2", 0, "", "", scene_, "", "").accepted);
    ASSERT_TRUE(first.selections.wait_for(2));
    EXPECT_EQ(first.selections.values()[1].source_client_id, "second");

    // A project change goes to every subscriber of the project, the sender
    // included. Ahead of it each watcher heard of the watchers that became
    // listed while it watched, never of itself: first of second, elsewhere
    // of both, second of nobody.
    ASSERT_TRUE(transport::submit_tool_project_changed(address_, "first", 4, {"assets"}, scene_, "").accepted);
    const std::vector<std::pair<ToolWatcher*, std::vector<std::string>>> told{
        {&first, {"second"}}, {&second, {}}, {&elsewhere, {"first", "second"}}};
    for (const auto& [watcher, listed] : told) {
        ASSERT_TRUE(watcher->project_changes.wait_for(listed.size() + 1));
        const auto changes = watcher->project_changes.values();
        ASSERT_EQ(changes.size(), listed.size() + 1);
        for (std::size_t index = 0; index < listed.size(); ++index) {
            EXPECT_EQ(changes[index].domains, std::vector<std::string>{"sceneClients"});
            EXPECT_EQ(changes[index].source_client_id, listed[index]);
        }
        EXPECT_EQ(changes.back().domains, std::vector<std::string>{"assets"});
        EXPECT_EQ(changes.back().source_client_id, "first");
    }
    // Nothing came back to its publisher and nothing crossed scenes.
    EXPECT_EQ(second.selections.values().size(), 2u);
    EXPECT_EQ(elsewhere.selections.values().size(), 1u);
    EXPECT_EQ(first.selections.values().size(), 2u);
}

// Through real streams: a watcher's first named selection and its stream's
// end each reach a watcher of another scene of the project as one project
// change; a repeated selection sends none, and the watcher itself hears of
// neither.
TEST_F(ProjectServerTest, AWatcherNamedOrGoneIsToldToTheOtherWatchersOfTheProjectOnce) {
    const std::string other_scene = write_other_scene();
    start();
    const auto stays_watcher = subscribed_watcher("stays", other_scene);
    ASSERT_NE(stays_watcher, nullptr);
    ToolWatcher& stays = *stays_watcher;
    auto comes = subscribed_watcher("comes", scene_);
    ASSERT_NE(comes, nullptr);

    for (int time = 0; time < 2; ++time) {
        ASSERT_TRUE(
            transport::submit_tool_selection(address_, "comes", "/World/E1", 0, "Comes", "#30a46c", scene_, "", "")
                .accepted);
    }
    // A relayed change behind the two selections: whatever they caused is queued ahead of it.
    ASSERT_TRUE(transport::submit_tool_project_changed(address_, "sync", 2, {"assets"}, scene_, "").accepted);
    ASSERT_TRUE(stays.project_changes.wait_for(2));
    ASSERT_TRUE(comes->project_changes.wait_for(1));
    const auto domains = [](const std::vector<transport::ToolProjectChanged>& changes) {
        std::vector<std::string> out;
        for (const transport::ToolProjectChanged& change : changes) {
            for (const std::string& domain : change.domains) out.push_back(change.source_client_id + ":" + domain);
        }
        return out;
    };
    EXPECT_EQ(domains(stays.project_changes.values()), (std::vector<std::string>{"comes:sceneClients", "sync:assets"}));
    EXPECT_EQ(domains(comes->project_changes.values()), std::vector<std::string>{"sync:assets"});

    comes.reset();
    ASSERT_TRUE(stays.project_changes.wait_for(3));
    EXPECT_EQ(domains(stays.project_changes.values()),
              (std::vector<std::string>{"comes:sceneClients", "sync:assets", "comes:sceneClients"}));
}

TEST_F(ProjectServerTest, AcceptedEditsReachEveryRuntimeAndToolInRevisionOrder) {
    ProjectServerConfig config;
    config.edit_applier = std::make_shared<testing::SyntheticEditApplier>();
    start(config);
    std::vector<std::unique_ptr<RuntimeStandIn>> runtimes;
    for (int index = 0; index < 3; ++index) {
        runtimes.push_back(std::make_unique<RuntimeStandIn>(address_, scene_, "player-" + std::to_string(index)));
        ASSERT_TRUE(runtimes.back()->snapshots.wait_for(1));
    }
    ASSERT_TRUE(transport::submit_tool_selection(address_, "sync", "/World/E0", 0, "", "", scene_, "", "").accepted);
    ToolWatcher watcher(address_, "editor", scene_);
    ASSERT_TRUE(watcher.selections.wait_for(1));

    // Edits from several threads at once: each takes one revision, and every
    // runtime sees every patch in revision order.
    constexpr int kThreads = 4;
    constexpr int kEditsPerThread = 10;
    const transport::AuthoringScope scope{scene_, "editor", "", ""};
    std::vector<std::thread> editors;
    std::atomic<int> accepted{0};
    for (int thread = 0; thread < kThreads; ++thread) {
        editors.emplace_back([&, thread] {
            for (int edit = 0; edit < kEditsPerThread; ++edit) {
                transport::ComponentEditOperation operation;
                operation.entity_path = "/World/E" + std::to_string(thread % 3);
                operation.component_type = "Transform";
                operation.property_name = "position";
                operation.number_values = {double(thread), double(edit), 0.0};
                if (transport::submit_component_operation(address_, 0, operation, "a", "", scope).accepted) ++accepted;
            }
        });
    }
    for (std::thread& editor : editors) editor.join();
    constexpr std::size_t kEdits = kThreads * kEditsPerThread;
    EXPECT_EQ(accepted.load(), static_cast<int>(kEdits));
    for (const auto& runtime : runtimes) {
        ASSERT_TRUE(runtime->patches.wait_for(kEdits));
        const auto patches = runtime->patches.values();
        for (std::size_t at = 0; at < patches.size(); ++at) {
            EXPECT_EQ(patches[at].base_revision, at + 1);
            EXPECT_EQ(patches[at].revision, at + 2);
            EXPECT_EQ(patches[at].replace_components.size(), 1u);
        }
    }
    ASSERT_TRUE(watcher.stage_changes.wait_for(kEdits));
    const auto changes = watcher.stage_changes.values();
    for (std::size_t at = 0; at < changes.size(); ++at) {
        EXPECT_EQ(changes[at].revision, at + 2);
        EXPECT_EQ(changes[at].source_client_id, "editor");  // the sender's own changes come back too
    }

    // A base from before those edits is stale; the refusal names the current revision.
    transport::ComponentEditOperation late;
    late.entity_path = "/World/E1";
    late.component_type = "Transform";
    const auto stale = transport::submit_component_operation(address_, 1, late, "a", "", scope);
    EXPECT_FALSE(stale.accepted);
    EXPECT_EQ(stale.message, "stale base revision 1; current revision is " + std::to_string(kEdits + 1));
    EXPECT_EQ(stale.revision, kEdits + 1);

    // A created prim is named in the acknowledgement and joins the snapshot of later runtimes.
    transport::PrimEditOperation add;
    add.prim_name = "Lamp";
    const auto created = transport::submit_prim_operation(address_, kEdits + 1, add, "a", "", scope);
    ASSERT_TRUE(created.accepted) << created.message;
    EXPECT_EQ(created.revision, kEdits + 2);
    ASSERT_EQ(created.created_prims.size(), 1u);
    EXPECT_EQ(created.created_prims[0].entity_path, "/World/Lamp");
    EXPECT_EQ(created.created_prims[0].entity_id, make_stable_entity_id("/World/Lamp").value);
    RuntimeStandIn late_runtime(address_, scene_, "late");
    ASSERT_TRUE(late_runtime.snapshots.wait_for(1));
    EXPECT_EQ(late_runtime.snapshots.values()[0].revision, kEdits + 2);
    EXPECT_EQ(late_runtime.snapshots.values()[0].entities.back().entity_path, "/World/Lamp");

    // An undo sends the whole snapshot at its revision.
    const auto undone = transport::submit_authoring_history(address_, 0, false, "a", "", scope);
    ASSERT_TRUE(undone.accepted);
    EXPECT_EQ(undone.revision, kEdits + 3);
    ASSERT_TRUE(late_runtime.snapshots.wait_for(2));
    EXPECT_EQ(late_runtime.snapshots.values()[1].revision, kEdits + 3);
}

TEST_F(ProjectServerTest, StageStoreCooksTheSceneAndPatchesWhatAnEditNames) {
    start_entity_scene_on_the_stage_store();
    RuntimeStandIn runtime(address_, scene_, "player");
    ASSERT_TRUE(runtime.snapshots.wait_for(1)) << (runtime.failures.values().empty() ? "" : runtime.failures.values()[0].message);
    const auto spinner_of = [](const std::vector<CookedEntity>& entities) {
        const auto found = std::find_if(entities.begin(), entities.end(),
                                        [](const CookedEntity& e) { return e.entity_path == "/World/Spinner"; });
        return found == entities.end() ? std::optional<CookedEntity>() : std::optional<CookedEntity>(*found);
    };
    const auto before = spinner_of(runtime.snapshots.values()[0].entities);
    ASSERT_TRUE(before);

    const transport::AuthoringScope scope{scene_, "editor", "", ""};
    const transport::ComponentEditOperation move = translation_edit("/World/Spinner", {4, 5, 6});
    const auto moved = transport::submit_component_operation(address_, 1, move, "a", "", scope);
    ASSERT_TRUE(moved.accepted) << moved.message;
    EXPECT_EQ(moved.revision, 2u);
    ASSERT_TRUE(runtime.patches.wait_for(1));
    const LiveEditPatch patch = runtime.patches.values()[0];
    EXPECT_EQ(patch.revision, 2u);
    const auto patched = spinner_of(patch.replace_entities);
    ASSERT_TRUE(patched);
    EXPECT_NE(patched->components, before->components);

    // A runtime that joins now starts where the first one is after the patch.
    RuntimeStandIn late(address_, scene_, "late");
    ASSERT_TRUE(late.snapshots.wait_for(1));
    EXPECT_EQ(late.snapshots.values()[0].revision, 2u);
    EXPECT_EQ(spinner_of(late.snapshots.values()[0].entities), patched);

    struct Refusal {
        std::function<transport::SubmitEditResult()> call;
        std::string message;
    };
    transport::ComponentEditOperation unknown = move;
    unknown.entity_path = "/World/Nobody";
    transport::UsdPropertyEditOperation missing_prim;
    missing_prim.kind = transport::UsdPropertyEditKind::set;
    missing_prim.prim_path = "/World/Nobody";
    missing_prim.property_name = "tovel:roughness";
    missing_prim.number_values = {0.5};
    transport::UsdPropertyEditOperation nothing_to_reset;
    nothing_to_reset.kind = transport::UsdPropertyEditKind::reset;
    nothing_to_reset.prim_path = "/World/Spinner";
    nothing_to_reset.property_name = "tovel:roughness";
    // The editors read "no valid authored change" as the edit being in
    // effect already: a set that did not take is worded otherwise, so that
    // its value is not left shown as if it had.
    const std::vector<Refusal> refusals = {
        {[&] { return transport::submit_component_operation(address_, 0, unknown, "a", "", scope); },
         "no valid authored change for Transform of /World/Nobody"},
        {[&] { return transport::submit_usd_property_operation(address_, 0, missing_prim, "a", "", scope); },
         "refused to set tovel:roughness of /World/Nobody"},
        {[&] { return transport::submit_usd_property_operation(address_, 0, nothing_to_reset, "a", "", scope); },
         "no valid authored change for tovel:roughness of /World/Spinner"},
        {[&] { return transport::submit_authoring_history(address_, 0, true, "a", "", scope); }, "nothing to redo"},
        {[&] {
             // Another client's history is its own.
             return transport::submit_authoring_history(address_, 0, false, "a", "",
                                                        transport::AuthoringScope{scene_, "someone-else", "", ""});
         },
         "nothing to undo"},
    };
    for (const Refusal& refusal : refusals) {
        const auto result = refusal.call();
        EXPECT_FALSE(result.accepted) << refusal.message;
        EXPECT_EQ(result.message, refusal.message);
        EXPECT_EQ(result.revision, 2u) << refusal.message;
    }
    // Undo brings the layer's text back and every runtime a patch of the
    // entity it changed; redo takes it forward again.
    const auto undone = transport::submit_authoring_history(address_, 2, false, "a", "", scope);
    ASSERT_TRUE(undone.accepted) << undone.message;
    EXPECT_EQ(undone.revision, 3u);
    ASSERT_TRUE(runtime.patches.wait_for(2));
    EXPECT_EQ(runtime.patches.values()[1].base_revision, 2u);
    EXPECT_EQ(runtime.patches.values()[1].revision, 3u);
    EXPECT_EQ(spinner_of(runtime.patches.values()[1].replace_entities), before);
    const auto redone = transport::submit_authoring_history(address_, 3, true, "a", "", scope);
    ASSERT_TRUE(redone.accepted) << redone.message;
    ASSERT_TRUE(runtime.patches.wait_for(3));
    EXPECT_EQ(runtime.patches.values()[2].revision, 4u);
    EXPECT_EQ(spinner_of(runtime.patches.values()[2].replace_entities), patched);
    EXPECT_EQ(runtime.snapshots.values().size(), 1u) << "no whole scene for an undo or a redo";
    EXPECT_EQ(transport::submit_authoring_history(address_, 4, true, "a", "", scope).message, "nothing to redo");

    // A reload reads the scene's files again: a change made on disk reaches the runtimes.
    std::string text = read(scene_);
    const auto at = text.find("(4, 5, 6)");  // the redone edit, saved
    ASSERT_NE(at, std::string::npos) << text;
    text.replace(at, 9, "(7, 8, 9)");
    write(scene_, text);
    const auto reloaded = transport::open_authoring_scene(address_, scene_, "editor", "", false, true, "");
    ASSERT_TRUE(reloaded.accepted) << reloaded.message;
    EXPECT_EQ(reloaded.revision, 5u);
    ASSERT_TRUE(runtime.snapshots.wait_for(2));
    EXPECT_NE(spinner_of(runtime.snapshots.values()[1].entities), patched);

    const auto unknown_asset =
        transport::refresh_authoring_asset_dependencies(address_, scene_, StableAssetId(12345), "editor", "", "", "");
    EXPECT_FALSE(unknown_asset.accepted);
    EXPECT_EQ(unknown_asset.message, "unknown asset: 12345");
    EXPECT_EQ(unknown_asset.revision, 5u);

    // A created prim is named in the acknowledgement, and the runtimes get it
    // in a patch; one that joins now starts with it.
    transport::PrimEditOperation add;
    add.prim_name = "Lamp";
    add.primitive_kind = "sphereLight";
    const auto added = transport::submit_prim_operation(address_, 5, add, "a", "", scope);
    ASSERT_TRUE(added.accepted) << added.message;
    EXPECT_EQ(added.revision, 6u);
    ASSERT_EQ(added.created_prims.size(), 1u);
    EXPECT_EQ(added.created_prims[0].entity_path, "/World/Lamp");
    EXPECT_EQ(added.created_prims[0].entity_id, make_stable_entity_id("/World/Lamp").value);
    const auto lamp_in = [](const std::vector<CookedEntity>& entities) {
        return std::any_of(entities.begin(), entities.end(),
                           [](const CookedEntity& entity) { return entity.entity_path == "/World/Lamp"; });
    };
    ASSERT_TRUE(runtime.patches.wait_for(4));
    const LiveEditPatch with_lamp = runtime.patches.values()[3];
    EXPECT_EQ(with_lamp.revision, 6u);
    EXPECT_TRUE(lamp_in(with_lamp.replace_entities));
    RuntimeStandIn joined(address_, scene_, "joined");
    ASSERT_TRUE(joined.snapshots.wait_for(1));
    EXPECT_EQ(joined.snapshots.values()[0].revision, 6u);
    EXPECT_TRUE(lamp_in(joined.snapshots.values()[0].entities));

    // A failure inside the store (here: a workspace of a project without a
    // version-control remote) is a refusal with its text, not a failed call.
    const auto elsewhere = transport::submit_component_operation(address_, 0, move, "a", "feature", scope);
    EXPECT_FALSE(elsewhere.accepted);
    EXPECT_EQ(elsewhere.revision, 1u);
    EXPECT_FALSE(elsewhere.message.empty());
    EXPECT_EQ(elsewhere.message.find("Unexpected"), std::string::npos) << elsewhere.message;
}

// Prims added, copied, moved and removed reach the runtimes as patches, and
// the scene the server keeps for a runtime that joins is the one a whole
// cook of the files gives. Each pair of operations starts on a scene just
// cooked whole (a reload) and goes on from what the first one left.
TEST_F(ProjectServerTest, HierarchyEditsArePatchesThatLeaveTheSceneAWholeCookGives) {
    start_entity_scene_on_the_stage_store();
    const transport::AuthoringScope scope{scene_, "a", "", ""};
    RuntimeStandIn runtime(address_, scene_, "player");
    ASSERT_TRUE(runtime.snapshots.wait_for(1));
    using Kind = transport::PrimEditKind;
    const std::vector<std::pair<transport::PrimEditOperation, transport::PrimEditOperation>> pairs = {
        {prim_edit(Kind::add, "/World", "Box", "", "cube"), prim_edit(Kind::add, "/World/Box", "Inner", "", "sphere")},
        {prim_edit(Kind::duplicate, "/World", "BoxCopy", "/World/Box"), prim_edit(Kind::delete_, "", "", "/World/Box")},
        {prim_edit(Kind::reparent, "/World/Spinner", "Moved", "/World/BoxCopy"),
         prim_edit(Kind::add, "/World/Spinner/Moved/Inner", "Deep", "", "cube")},
        {prim_edit(Kind::delete_, "", "", "/World/Spinner"), prim_edit(Kind::add, "/World", "Last", "", "cube")},
    };
    std::size_t patches = 0;
    for (const auto& [first, second] : pairs) {
        SCOPED_TRACE(first.prim_name + first.source_path + " then " + second.prim_name + second.source_path);
        for (const transport::PrimEditOperation& op : {first, second}) {
            const auto applied = transport::submit_prim_operation(address_, 0, op, "a", "", scope);
            ASSERT_TRUE(applied.accepted) << applied.message;
            ++patches;
            ASSERT_TRUE(runtime.patches.wait_for(patches)) << "a patch, not the whole scene";
            EXPECT_EQ(runtime.patches.values()[patches - 1].revision, applied.revision);
        }
        expect_reload_sends_nothing(runtime);
    }
    EXPECT_EQ(runtime.snapshots.values().size(), 1u) << "no whole scene after the first";
}

// The ground drawn with a material that reads a texture, both in the
// scene's root layer; with `edits`, below an empty sublayer of that name
// beside it, which edits then go to.
void write_painted_ground(const fs::path& scene, const std::string& edits = "") {
    if (!edits.empty()) std::ofstream(scene.parent_path() / edits, std::ios::binary) << "#usda 1.0\n";
    const std::string sublayers = edits.empty() ? "" : "    subLayers = [@./" + edits + "@]\n";
    std::ofstream(scene, std::ios::binary) << R"(#usda 1.0
(
    defaultPrim = "World"
)" << sublayers << R"()

def Xform "World"
{
    def Cube "Crate"
    {
        double size = 1
    }

    def Mesh "Ground" (
        prepend apiSchemas = ["MaterialBindingAPI"]
    )
    {
        float3[] extent = [(-4, 0, -4), (4, 0, 4)]
        int[] faceVertexCounts = [4]
        int[] faceVertexIndices = [0, 1, 2, 3]
        point3f[] points = [(-4, 0, 4), (4, 0, 4), (4, 0, -4), (-4, 0, -4)]
        rel material:binding = </World/Looks/Paint>
    }

    def Scope "Looks"
    {
        def Material "Paint"
        {
            token outputs:surface.connect = </World/Looks/Paint/Surface.outputs:surface>

            def Shader "Surface"
            {
                uniform token info:id = "UsdPreviewSurface"
                color3f inputs:diffuseColor.connect = </World/Looks/Paint/Grain.outputs:rgb>
                token outputs:surface
            }

            def Shader "Grain"
            {
                uniform token info:id = "UsdUVTexture"
                asset inputs:file = @./grain.png@
                float3 outputs:rgb
            }
        }
    }
}
)";
    // One orange texel.
    std::ofstream(scene.parent_path() / "grain.png", std::ios::binary)
        << std::string("\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x01\x00\x00\x00"
                       "\x01\x08\x02\x00\x00\x00\x90\x77\x53\xde\x00\x00\x00\x0c\x49\x44\x41\x54\x78\x9c\x63\x38\x63"
                       "\x2c\x08\x00\x02\xdf\x01\x11\xf1\x93\x72\xc7\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82",
                       69);
}

// A move or rename of a material rewrites the binding of the mesh drawn with
// it (a prim outside the moved subtree), and a delete of it leaves that
// binding naming nothing: each, and its undo and redo, reaches the runtimes
// as a patch that leaves the scene a whole cook of the files gives, the
// mesh's material included. The material reads a texture, which the
// material at its new place reads again: no patch takes away an asset it
// also sends.
// A prim operation a case makes, with what it is called.
struct NamedPrimEdit {
    const char* what;
    transport::PrimEditKind kind;
    const char* parent;
    const char* name;
    const char* source;
    // What a reference names (a prim of the scene, a file, or both) or the
    // file a payload loads.
    const char* referenced_prim = "";
    const char* file = "";
    // The asset an added prim places.
    const char* asset = "";
};

class AMaterialMovedRenamedOrDeleted : public ProjectServerTest, public ::testing::WithParamInterface<NamedPrimEdit> {};

INSTANTIATE_TEST_SUITE_P(
    Edits, AMaterialMovedRenamedOrDeleted,
    ::testing::Values(NamedPrimEdit{"MovedBelowTheCrate", transport::PrimEditKind::reparent, "/World/Crate", "Paint",
                                   "/World/Looks/Paint"},
                      NamedPrimEdit{"ItsScopeRenamed", transport::PrimEditKind::reparent, "/World", "Materials",
                                   "/World/Looks"},
                      NamedPrimEdit{"Deleted", transport::PrimEditKind::delete_, "", "", "/World/Looks/Paint"}),
    [](const ::testing::TestParamInfo<NamedPrimEdit>& info) { return std::string(info.param.what); });

TEST_P(AMaterialMovedRenamedOrDeleted, LeavesItsMeshWhereAWholeCookDoes) {
    const NamedPrimEdit& c = GetParam();
    const transport::PrimEditOperation edit = prim_edit(c.kind, c.parent, c.name, c.source);
    write_painted_ground(scene_);
    start_on_the_stage_store();
    const transport::AuthoringScope scope{scene_, "a", "", ""};
    RuntimeStandIn runtime(address_, scene_, "player");
    ASSERT_TRUE(runtime.snapshots.wait_for(1));
    std::size_t patches = 0;
    expect_patch_as_a_whole_cook(runtime, patches, transport::submit_prim_operation(address_, 0, edit, "a", "", scope),
                                 "the edit");
    expect_patch_as_a_whole_cook(runtime, patches,
                                 transport::submit_authoring_history(address_, 0, false, "a", "", scope), "its undo");
    expect_patch_as_a_whole_cook(runtime, patches,
                                 transport::submit_authoring_history(address_, 0, true, "a", "", scope), "its redo");
    EXPECT_EQ(runtime.snapshots.values().size(), 1u) << "no whole scene after the first";
    for (const LiveEditPatch& patch : runtime.patches.values()) {
        for (const CookedAssetBlob& sent : patch.replace_assets) {
            EXPECT_EQ(std::count(patch.delete_assets.begin(), patch.delete_assets.end(), sent.asset_id), 0)
                << "revision " << patch.revision << " takes away asset " << sent.asset_id.value << " and sends it";
        }
    }
}

// A value of a mesh prim, which the scene also holds as the mesh asset it
// cooks to (its place, whether it is drawn double-sided), reaches the
// runtimes as a patch, and the scene kept is the one a whole cook gives: the
// mesh's subtree is read again, not the whole scene.
TEST_F(ProjectServerTest, AValueOfAMeshPrimReachesTheRuntimesInAPatchAWholeCookGives) {
    write_painted_ground(scene_, "Edits.usda");
    start_on_the_stage_store();
    const transport::AuthoringScope scope{scene_, "a", "", ""};
    RuntimeStandIn runtime(address_, scene_, "player");
    ASSERT_TRUE(runtime.snapshots.wait_for(1));
    const struct {
        const char* property;
        std::vector<double> numbers;
        bool flag;
    } edits[] = {
        {"xformOp:translate", {1, 0, 2}, false},
        {"xformOp:translate", {3, 0, 2}, false},
        {"tovel:doubleSided", {}, true},
    };
    std::size_t patches = 0;
    for (const auto& edit : edits) {
        SCOPED_TRACE(edit.property);
        transport::UsdPropertyEditOperation operation;
        operation.prim_path = "/World/Ground";
        operation.property_name = edit.property;
        operation.number_values = edit.numbers;
        operation.bool_value = edit.flag;
        expect_patch_as_a_whole_cook(
            runtime, patches, transport::submit_usd_property_operation(address_, 0, operation, "a", "", scope), "");
    }
    EXPECT_EQ(runtime.snapshots.values().size(), 1u) << "no whole scene after the first";
}

// A skinned body inside a skeleton root, in a scene whose edits go to
// `edits`.
void write_skinned_rig(const fs::path& scene, const std::string& edits) {
    std::ofstream(scene.parent_path() / edits, std::ios::binary) << "#usda 1.0\n";
    std::ofstream(scene, std::ios::binary) << R"(#usda 1.0
(
    defaultPrim = "World"
    timeCodesPerSecond = 24
    subLayers = [@./)" << edits << R"(@]
)
def Xform "World"
{
)" << test::skinned_rig_usda("/World/Rig") << R"(
    def Cube "Crate"
    {
        double size = 1
    }
}
)";
}

// Edits beside a skinned mesh inside its skeleton root (its skeleton moved)
// and outside it reach the runtimes as patches that leave the scene a whole
// cook gives: the mesh's cook follows what it reads of the skeleton root.
TEST_F(ProjectServerTest, EditsBesideASkinnedMeshReachTheRuntimesInPatchesAWholeCookGives) {
    write_skinned_rig(scene_, "Edits.usda");
    start_on_the_stage_store();
    const transport::AuthoringScope scope{scene_, "a", "", ""};
    RuntimeStandIn runtime(address_, scene_, "player");
    ASSERT_TRUE(runtime.snapshots.wait_for(1));
    const struct {
        const char* prim;
        std::vector<double> numbers;
    } edits[] = {
        {"/World/Crate", {2, 0, 0}},
        {"/World/Rig/Skel", {0, 2, 0}},
        {"/World/Rig/Body", {1, 0, 0}},
        {"/World/Rig", {0, 0, 3}},
        {"/World/Rig/Skel", {0, 0, 0}},
    };
    std::size_t patches = 0;
    for (const auto& edit : edits) {
        SCOPED_TRACE(edit.prim);
        transport::UsdPropertyEditOperation operation;
        operation.prim_path = edit.prim;
        operation.property_name = "xformOp:translate";
        operation.number_values = edit.numbers;
        expect_patch_as_a_whole_cook(
            runtime, patches, transport::submit_usd_property_operation(address_, 0, operation, "a", "", scope), "");
    }
    EXPECT_EQ(runtime.snapshots.values().size(), 1u) << "no whole scene after the first";
}

// What a skinned mesh's cook reads inside its skeleton root changed by a
// change of the hierarchy there (its animation deleted, renamed, or a
// skeleton renamed), and the undo, reach the runtimes as patches that leave
// the scene a whole cook gives: the body plays what is left.
TEST_F(ProjectServerTest, HierarchyChangesInsideASkeletonRootReachTheRuntimesInPatchesAWholeCookGives) {
    write_skinned_rig(scene_, "Edits.usda");
    start_on_the_stage_store();
    const transport::AuthoringScope scope{scene_, "a", "", ""};
    RuntimeStandIn runtime(address_, scene_, "player");
    ASSERT_TRUE(runtime.snapshots.wait_for(1));
    const struct {
        const char* what;
        transport::PrimEditOperation edit;
    } edits[] = {
        {"the animation deleted", prim_edit(transport::PrimEditKind::delete_, "", "", "/World/Rig/Skel/Anim")},
        {"the animation renamed", prim_edit(transport::PrimEditKind::reparent, "/World/Rig/Skel", "Walk", "/World/Rig/Skel/Anim")},
        {"the skeleton renamed", prim_edit(transport::PrimEditKind::reparent, "/World/Rig", "Bones", "/World/Rig/Skel")},
    };
    std::size_t patches = 0;
    for (const auto& edit : edits) {
        SCOPED_TRACE(edit.what);
        expect_patch_as_a_whole_cook(runtime, patches,
                                     transport::submit_prim_operation(address_, 0, edit.edit, "a", "", scope), "the edit");
        expect_patch_as_a_whole_cook(runtime, patches,
                                     transport::submit_authoring_history(address_, 0, false, "a", "", scope), "its undo");
    }
    EXPECT_EQ(runtime.snapshots.values().size(), 1u) << "no whole scene after the first";
}

// A skinned rig in a group beside a library of animations, in a scene whose
// edits go to Edits.usda.
void write_rig_beside_a_library(const fs::path& scene) {
    std::ofstream(fs::path(scene).parent_path() / "Edits.usda", std::ios::binary) << "#usda 1.0\n";
    std::ofstream(scene, std::ios::binary) << R"(#usda 1.0
(
    defaultPrim = "World"
    timeCodesPerSecond = 24
    subLayers = [@./Edits.usda@]
)
def Xform "World"
{
    def Xform "Chars"
    {
)" << test::skinned_rig_usda("/World/Chars/Rig") << R"(
    }
    def Scope "Library"
    {
        def SkelAnimation "Wave"
        {
            uniform token[] joints = ["Root", "Root/Arm"]
            float3[] translations.timeSamples = {
                0: [(0, 0, 0), (0, 1, 0)],
                12: [(0, 5, 0), (0, 1, 0)],
            }
            quatf[] rotations = [(1, 0, 0, 0), (1, 0, 0, 0)]
            half3[] scales = [(1, 1, 1), (1, 1, 1)]
        }
    }
}
)";
}

// Animations chosen from the whole stage by a prim above a skeleton root
// (a library's animation besides the rig's own), and that choice taken
// back, reach the runtimes as patches that leave the scene a whole cook
// gives: the body inside plays what is chosen.
TEST_F(ProjectServerTest, AnimationsChosenAboveASkeletonRootReachTheRuntimesInPatchesAWholeCookGives) {
    write_rig_beside_a_library(scene_);
    start_on_the_stage_store();
    const transport::AuthoringScope scope{scene_, "a", "", ""};
    RuntimeStandIn runtime(address_, scene_, "player");
    ASSERT_TRUE(runtime.snapshots.wait_for(1));
    std::size_t patches = 0;
    transport::UsdPropertyEditOperation choice;
    choice.prim_path = "/World/Chars";
    choice.property_name = "tovel:animationClips";
    choice.string_value = "*";
    expect_patch_as_a_whole_cook(runtime, patches,
                                 transport::submit_usd_property_operation(address_, 0, choice, "a", "", scope), "chosen");
    expect_patch_as_a_whole_cook(runtime, patches,
                                 transport::submit_authoring_history(address_, 0, false, "a", "", scope), "its undo");
    EXPECT_EQ(runtime.snapshots.values().size(), 1u) << "no whole scene after the first";
}

// Animations chosen on a root prim reach every skeleton root of the scene:
// the choice and its undo send the runtimes the scene a whole cook gives.
TEST_F(ProjectServerTest, AnimationsChosenOnARootPrimReachTheRuntimesAsAWholeCook) {
    write_rig_beside_a_library(scene_);
    start_on_the_stage_store();
    const transport::AuthoringScope scope{scene_, "a", "", ""};
    RuntimeStandIn runtime(address_, scene_, "player");
    ASSERT_TRUE(runtime.snapshots.wait_for(1));
    transport::UsdPropertyEditOperation choice;
    choice.prim_path = "/World";
    choice.property_name = "tovel:animationClips";
    choice.string_value = "*";
    const transport::SubmitEditResult chosen = transport::submit_usd_property_operation(address_, 0, choice, "a", "", scope);
    ASSERT_TRUE(chosen.accepted) << chosen.message;
    ASSERT_TRUE(runtime.snapshots.wait_for(2));
    expect_reload_sends_nothing(runtime);
    const transport::SubmitEditResult undone = transport::submit_authoring_history(address_, 0, false, "a", "", scope);
    ASSERT_TRUE(undone.accepted) << undone.message;
    ASSERT_TRUE(runtime.snapshots.wait_for(3));
    expect_reload_sends_nothing(runtime);
}

// A character whose skeleton root is a prim of the scene layer, referenced
// from a file of its own or written in the scene, and choosing animations
// from the whole stage, so its body has no content key; or written in the
// scene with no skeleton root, its body naming a skeleton beside it.
enum class Character { referenced, in_the_scene, bound_directly };
class ACharacterChoosingAnimations : public ProjectServerTest, public ::testing::WithParamInterface<Character> {};

INSTANTIATE_TEST_SUITE_P(Characters, ACharacterChoosingAnimations,
                         ::testing::Values(Character::referenced, Character::in_the_scene, Character::bound_directly),
                         [](const auto& info) {
                             return info.param == Character::referenced     ? "Referenced"
                                    : info.param == Character::in_the_scene ? "InTheScene"
                                                                            : "BoundDirectly";
                         });

// An edit elsewhere in the scene layer reaches the runtimes as a patch that
// leaves the scene a whole cook gives.
TEST_P(ACharacterChoosingAnimations, PatchesTheRuntimesAsAWholeCookAfterEditsBesideIt) {
    const bool referenced = GetParam() == Character::referenced;
    std::ofstream(fs::path(scene_).parent_path() / "Character.usda", std::ios::binary)
        << "#usda 1.0\n" << test::skinned_rig_usda("/Rig");
    std::string character = referenced ? R"(
    def SkelRoot "Hero" (
        references = @./Character.usda@</Rig>
    )
    {
        string tovel:animationClips = "*"
    }
)"
                                       : test::skinned_rig_usda("/World/Hero");
    if (!referenced) {
        const std::string opening = "def SkelRoot \"Hero\"\n{\n";
        character.replace(character.find(opening), opening.size(), opening + "    string tovel:animationClips = \"*\"\n");
    }
    if (GetParam() == Character::bound_directly) {
        character.replace(character.find("def SkelRoot"), std::string("def SkelRoot").size(), "def Xform");
    }
    std::ofstream(scene_, std::ios::binary) << R"(#usda 1.0
(
    defaultPrim = "World"
    timeCodesPerSecond = 24
)
def Xform "World"
{
)" << character << R"(
    def Xform "Lamp"
    {
        double3 xformOp:translate = (0, 0, 0)
        uniform token[] xformOpOrder = ["xformOp:translate"]
    }
}
)";
    start_on_the_stage_store();
    const transport::AuthoringScope scope{scene_, "a", "", ""};
    RuntimeStandIn runtime(address_, scene_, "player");
    ASSERT_TRUE(runtime.snapshots.wait_for(1));
    std::size_t patches = 0;
    expect_patch_as_a_whole_cook(
        runtime, patches,
        transport::submit_component_operation(address_, 0, translation_edit("/World/Lamp", {4, 5, 6}), "a", "", scope),
        "the lamp moved");
    expect_patch_as_a_whole_cook(runtime, patches,
                                 transport::submit_authoring_history(address_, 0, false, "a", "", scope), "its undo");
    EXPECT_EQ(runtime.snapshots.values().size(), 1u) << "no whole scene after the first";
}

// A crate in a group bound through the collection of /World/Sets, which
// includes `includes`, with `more` beside them in /World.
void write_collection_bound_crate(const std::string& scene, const std::string& includes, const std::string& more) {
    std::ofstream(fs::path(scene).parent_path() / "Edits.usda", std::ios::binary) << "#usda 1.0\n";
    std::ofstream(scene, std::ios::binary) << R"(#usda 1.0
(
    defaultPrim = "World"
    subLayers = [@./Edits.usda@]
)
def Xform "World"
{
    def Xform "Group" (
        prepend apiSchemas = ["MaterialBindingAPI"]
    )
    {
        rel material:binding:collection:Shiny = [</World/Sets.collection:shiny>, </World/Looks/Green>]
        def Mesh "Crate"
        {
            point3f[] points = [(0, 0, 0), (1, 0, 0), (0, 1, 0)]
            int[] faceVertexCounts = [3]
            int[] faceVertexIndices = [0, 1, 2]
        }
    }
    def Xform "Sets" (
        prepend apiSchemas = ["CollectionAPI:shiny"]
    )
    {
        rel collection:shiny:includes = [)" << includes << R"(]
        uniform token collection:shiny:expansionRule = "expandPrims"
    }
)" << more << R"(    def Scope "Looks"
    {
        def Material "Green"
        {
            token outputs:surface.connect = </World/Looks/Green/S.outputs:surface>
            def Shader "S"
            {
                uniform token info:id = "UsdPreviewSurface"
                color3f inputs:diffuseColor = (0, 1, 0)
                token outputs:surface
            }
        }
    }
}
)";
}

// A crate bound through a collection that a prim beside it holds: a value
// of the holder, the holder deleted or renamed (which leaves the crate
// unbound), and their undo reach the runtimes as patches that leave the
// scene a whole cook gives.
TEST_F(ProjectServerTest, ACollectionsHolderEditedReachesTheRuntimesInPatchesAWholeCookGives) {
    write_collection_bound_crate(scene_, "</World/Group>", "");
    start_on_the_stage_store();
    const transport::AuthoringScope scope{scene_, "a", "", ""};
    RuntimeStandIn runtime(address_, scene_, "player");
    ASSERT_TRUE(runtime.snapshots.wait_for(1));
    std::size_t patches = 0;
    transport::UsdPropertyEditOperation value;
    value.prim_path = "/World/Sets";
    value.property_name = "xformOp:translate";
    value.number_values = {0, 1, 0};
    expect_patch_as_a_whole_cook(runtime, patches,
                                 transport::submit_usd_property_operation(address_, 0, value, "a", "", scope), "a value");
    expect_deleted_and_renamed_as_a_whole_cook(runtime, patches, "/World/Sets", scope);
    EXPECT_EQ(runtime.snapshots.values().size(), 1u) << "no whole scene after the first";
}

// A crate bound through a collection that holds it only through a
// collection it includes: that collection's holder deleted or renamed
// leaves the crate unbound, and its undo binds it again, in patches that
// leave the scene a whole cook gives.
TEST_F(ProjectServerTest, AnIncludedCollectionsHolderMovedReachesTheRuntimesInPatchesAWholeCookGives) {
    write_collection_bound_crate(scene_, "</World/More.collection:more>", R"(
    def Xform "More" (
        prepend apiSchemas = ["CollectionAPI:more"]
    )
    {
        rel collection:more:includes = [</World/Group>]
    }
)");
    start_on_the_stage_store();
    const transport::AuthoringScope scope{scene_, "a", "", ""};
    RuntimeStandIn runtime(address_, scene_, "player");
    ASSERT_TRUE(runtime.snapshots.wait_for(1));
    std::size_t patches = 0;
    expect_deleted_and_renamed_as_a_whole_cook(runtime, patches, "/World/More", scope);
    EXPECT_EQ(runtime.snapshots.values().size(), 1u) << "no whole scene after the first";
}

// A value of a material (its shader model, its roughness as the inspector
// sets it) or of its shader reaches the runtimes as a patch that sends the
// material as it is now, though the ground's cook listed the material as it
// read it then; the scene kept is the one a whole cook gives.
TEST_F(ProjectServerTest, AMaterialsValuesReachTheRuntimesInAPatchOfTheMaterial) {
    write_painted_ground(scene_, "Edits.usda");
    start_on_the_stage_store();
    const transport::AuthoringScope scope{scene_, "a", "", ""};
    RuntimeStandIn runtime(address_, scene_, "player");
    ASSERT_TRUE(runtime.snapshots.wait_for(1));
    const StableAssetId paint = make_stable_asset_id("/World/Looks/Paint");
    const auto hash_in = [&](const std::vector<CookedAssetBlob>& assets) -> std::optional<std::uint64_t> {
        for (const CookedAssetBlob& asset : assets) {
            if (asset.asset_id == paint) return asset.content_hash;
        }
        return std::nullopt;
    };
    std::optional<std::uint64_t> hash = hash_in(runtime.snapshots.values()[0].assets);
    ASSERT_TRUE(hash) << "the scene has no material";
    const struct {
        const char* prim;
        const char* property;
        std::vector<double> numbers;
        const char* text;
    } edits[] = {
        {"/World/Looks/Paint", "tovel:shaderModel", {}, "unlit"},
        {"/World/Looks/Paint/Surface", "inputs:roughness", {0.25}, ""},
        {"/World/Looks/Paint", "tovel:roughness", {0.75}, ""},
    };
    std::size_t patches = 0;
    for (const auto& edit : edits) {
        SCOPED_TRACE(std::string(edit.prim) + "." + edit.property);
        transport::UsdPropertyEditOperation operation;
        operation.prim_path = edit.prim;
        operation.property_name = edit.property;
        operation.number_values = edit.numbers;
        operation.string_value = edit.text;
        expect_patch_as_a_whole_cook(
            runtime, patches, transport::submit_usd_property_operation(address_, 0, operation, "a", "", scope), "");
        const std::optional<std::uint64_t> sent = hash_in(runtime.patches.values()[patches - 1].replace_assets);
        ASSERT_TRUE(sent) << "the patch sends no material";
        EXPECT_NE(*sent, *hash) << "the patch sends the material as it was";
        hash = sent;
    }
    EXPECT_EQ(runtime.snapshots.values().size(), 1u) << "no whole scene after the first";
}

// A colour set on a textured material goes on the scale of the texture its
// diffuse reads, through a copy of its own where that texture is another
// material's (the root layer defines the texture, the edit layer in a folder
// of its own takes the edit). Undo puts both layers back as they were, the
// copy and its connection gone, and redo brings the colour again; each step
// reaches the runtimes as a patch that sends the material as it is then and
// leaves the scene a whole cook gives.
TEST_F(ProjectServerTest, AColourOnATexturedMaterialIsUndoneAndRedoneExactly) {
    const fs::path folder = fs::path(scene_).parent_path();
    fs::create_directories(folder / "Layers");
    write_painted_ground(scene_, "Layers/Edits.usda");
    std::string root = read(scene_);
    const std::string looks = "    def Scope \"Looks\"\n    {\n";
    ASSERT_NE(root.find(looks), std::string::npos) << root;
    root.insert(root.find(looks) + looks.size(), R"(        def Material "Borrower"
        {
            token outputs:surface.connect = </World/Looks/Borrower/Surface.outputs:surface>

            def Shader "Surface"
            {
                uniform token info:id = "UsdPreviewSurface"
                color3f inputs:diffuseColor.connect = </World/Looks/Paint/Grain.outputs:rgb>
                token outputs:surface
            }
        }

)");
    write(scene_, root);
    const fs::path edits = folder / "Layers" / "Edits.usda";
    write(edits, R"(#usda 1.0
over "World"
{
    over "Crate" (
        prepend apiSchemas = ["MaterialBindingAPI"]
    )
    {
        rel material:binding = </World/Looks/Borrower>
    }
}
)");
    start_on_the_stage_store();
    const transport::AuthoringScope scope{scene_, "a", "", ""};
    RuntimeStandIn runtime(address_, scene_, "player");
    ASSERT_TRUE(runtime.snapshots.wait_for(1));
    const auto hash_in = [](const std::vector<CookedAssetBlob>& assets,
                            const char* material) -> std::optional<std::uint64_t> {
        for (const CookedAssetBlob& asset : assets) {
            if (asset.asset_id == make_stable_asset_id(material)) return asset.content_hash;
        }
        return std::nullopt;
    };
    const auto set = [&](const char* material, const char* property, std::vector<double> numbers) {
        transport::UsdPropertyEditOperation operation;
        operation.prim_path = material;
        operation.property_name = property;
        operation.number_values = std::move(numbers);
        return transport::submit_usd_property_operation(address_, 0, operation, "a", "", scope);
    };
    // A layer as the server would write it: the root, never saved before the
    // first edit that must change it, is compared by what it holds.
    const auto held = [](const fs::path& file) {
        const usd::SdfLayerRefPtr layer = usd::SdfLayer::CreateAnonymous();
        if (!layer->ImportFromString(read(file.string()))) return "unreadable: " + read(file.string());
        return layer->ExportToString();
    };
    const fs::path root_file(scene_);
    std::size_t patches = 0;
    for (const char* material : {"/World/Looks/Borrower", "/World/Looks/Paint"}) {
        SCOPED_TRACE(material);
        // A first edit of the material: what it leaves is what the undo of
        // the colour must give back.
        expect_patch_as_a_whole_cook(runtime, patches, set(material, "tovel:roughness", {0.5}), "its roughness");
        const std::string root_before = held(root_file);
        const std::string edits_before = held(edits);
        const std::optional<std::uint64_t> untinted = hash_in(runtime.patches.values()[patches - 1].replace_assets, material);
        ASSERT_TRUE(untinted) << "the roughness's patch sends no material";

        expect_patch_as_a_whole_cook(runtime, patches, set(material, "tovel:baseColor", {1, 0.125, 0.125}),
                                     "its colour");
        const std::string root_tinted = held(root_file);
        const std::string edits_tinted = held(edits);
        EXPECT_NE(edits_tinted.find("float4 inputs:scale = (1, 0.125, 0.125, 1)"), std::string::npos) << edits_tinted;
        const std::optional<std::uint64_t> tinted = hash_in(runtime.patches.values()[patches - 1].replace_assets, material);
        ASSERT_TRUE(tinted) << "the colour's patch sends no material";
        EXPECT_NE(*tinted, *untinted) << "the colour's patch sends the material as it was";

        // Undo gives back the layers and the material as they were, redo
        // as the colour left them.
        const struct {
            bool redo;
            const std::string& root;
            const std::string& edits;
            std::optional<std::uint64_t> material;
        } steps[] = {{false, root_before, edits_before, untinted}, {true, root_tinted, edits_tinted, tinted}};
        for (const auto& step : steps) {
            const char* what = step.redo ? "redone" : "undone";
            expect_patch_as_a_whole_cook(
                runtime, patches, transport::submit_authoring_history(address_, 0, step.redo, "a", "", scope), what);
            EXPECT_EQ(held(root_file), step.root) << what;
            EXPECT_EQ(held(edits), step.edits) << what;
            EXPECT_EQ(hash_in(runtime.patches.values()[patches - 1].replace_assets, material), step.material)
                << "the patch of the step " << what << " sends another material";
        }
    }
    EXPECT_EQ(runtime.snapshots.values().size(), 1u) << "no whole scene after the first";
}

// A reset takes the edit layer's opinions of a prim out: the spinner the
// base layer defines goes back to the base's place, and one the edit layer
// alone defines goes. Each reaches the runtimes as a patch, as do its undo
// and redo, and leaves the scene a whole cook of the files gives.
TEST_F(ProjectServerTest, AResetIsAPatchThatLeavesTheSceneAWholeCookGives) {
    const fs::path folder = fs::path(scene_).parent_path();
    write(folder / "ResetBase.usda", R"(#usda 1.0
def Xform "World"
{
    def Xform "Spinner"
    {
        custom bool tovel:entity = true
        double3 xformOp:translate = (1.5, 0.75, 0)
        uniform token[] xformOpOrder = ["xformOp:translate"]
    }
}
)");
    // The strongest sublayer is where edits go.
    const fs::path edits = folder / "ResetEdits.usda";
    write(scene_, "#usda 1.0\n(\n    defaultPrim = \"World\"\n    subLayers = [@./ResetEdits.usda@, @./ResetBase.usda@]\n)\n");
    write(edits, R"(#usda 1.0
over "World"
{
    over "Spinner"
    {
        double3 xformOp:translate = (4, 5, 6)
    }

    def Xform "Lamp"
    {
        custom bool tovel:entity = true
    }
}
)");
    start_on_the_stage_store();
    const transport::AuthoringScope scope{scene_, "a", "", ""};
    RuntimeStandIn runtime(address_, scene_, "player");
    ASSERT_TRUE(runtime.snapshots.wait_for(1));
    const auto spinner_at = [](const LiveEditPatch& patch) -> std::optional<std::array<float, 3>> {
        for (const CookedEntity& entity : patch.replace_entities) {
            if (entity.entity_path != "/World/Spinner") continue;
            for (const ComponentRecord& component : entity.components) {
                if (component.type_id == component_type_id_of<Transform>()) {
                    return decode_transform_payload(component.payload).translation;
                }
            }
        }
        return std::nullopt;
    };
    std::size_t patches = 0;
    const auto patched = [&](const transport::SubmitEditResult& result, const std::string& what) {
        SCOPED_TRACE(what);
        EXPECT_TRUE(result.accepted) << result.message;
        ++patches;
        EXPECT_TRUE(runtime.patches.wait_for(patches)) << "a patch, not the whole scene";
        expect_reload_sends_nothing(runtime);
    };
    using Kind = transport::PrimEditKind;
    patched(transport::submit_prim_operation(address_, 0, prim_edit(Kind::reset, "", "", "/World/Spinner"), "a", "",
                                             scope),
            "reset of the spinner");
    EXPECT_EQ(spinner_at(runtime.patches.values()[0]), (std::array<float, 3>{1.5f, 0.75f, 0.0f}));
    EXPECT_EQ(read(edits.string()).find("(4, 5, 6)"), std::string::npos) << read(edits.string());
    patched(transport::submit_prim_operation(address_, 0, prim_edit(Kind::reset, "", "", "/World/Lamp"), "a", "",
                                             scope),
            "reset of the lamp");
    EXPECT_EQ(read(edits.string()).find("Lamp"), std::string::npos) << read(edits.string());
    patched(transport::submit_authoring_history(address_, 0, false, "a", "", scope), "undo of the lamp's reset");
    patched(transport::submit_authoring_history(address_, 0, false, "a", "", scope), "undo of the spinner's reset");
    EXPECT_EQ(spinner_at(runtime.patches.values()[3]), (std::array<float, 3>{4.0f, 5.0f, 6.0f}));
    patched(transport::submit_authoring_history(address_, 0, true, "a", "", scope), "redo of the spinner's reset");
    EXPECT_EQ(runtime.snapshots.values().size(), 1u) << "no whole scene after the first";
}

// Undo and redo of prims added, copied, moved and removed reach the runtimes
// as patches too, each leaving the scene a whole cook of the files gives.
TEST_F(ProjectServerTest, UndoAndRedoOfHierarchyEditsArePatchesThatLeaveTheSceneAWholeCookGives) {
    start_entity_scene_on_the_stage_store();
    const transport::AuthoringScope scope{scene_, "a", "", ""};
    RuntimeStandIn runtime(address_, scene_, "player");
    ASSERT_TRUE(runtime.snapshots.wait_for(1));
    using Kind = transport::PrimEditKind;
    const std::vector<transport::PrimEditOperation> edits = {
        prim_edit(Kind::add, "/World", "Box", "", "cube"),
        prim_edit(Kind::add, "/World/Box", "Inner", "", "sphere"),
        prim_edit(Kind::duplicate, "/World", "BoxCopy", "/World/Box"),
        prim_edit(Kind::reparent, "/World/Spinner", "Moved", "/World/BoxCopy"),
        prim_edit(Kind::delete_, "", "", "/World/Box"),
    };
    std::size_t patches = 0;
    const auto patched = [&](const transport::SubmitEditResult& result, const std::string& what) {
        expect_patch_as_a_whole_cook(runtime, patches, result, what);
    };
    for (const transport::PrimEditOperation& op : edits) {
        patched(transport::submit_prim_operation(address_, 0, op, "a", "", scope), op.prim_name + op.source_path);
    }
    for (std::size_t at = edits.size(); at > 0; --at) {
        patched(transport::submit_authoring_history(address_, 0, false, "a", "", scope),
                "undo of " + edits[at - 1].prim_name + edits[at - 1].source_path);
    }
    for (const transport::PrimEditOperation& op : edits) {
        patched(transport::submit_authoring_history(address_, 0, true, "a", "", scope),
                "redo of " + op.prim_name + op.source_path);
    }
    EXPECT_EQ(runtime.snapshots.values().size(), 1u) << "no whole scene after the first";
}

// A copy that references a prim of the scene (an internal reference) is
// composed from it: a value edit of the prim, a prim added below it, its move
// (the reference follows it) and its deletion (the copy composes from nothing
// any more), and their undo and redo, reach the runtimes as patches that
// bring the copy along and leave the scene a whole cook gives.
TEST_F(ProjectServerTest, ACopyReferencingAnEditedPrimChangesWithItInTheRuntimes) {
    start_entity_scene_on_the_stage_store();
    const transport::AuthoringScope scope{scene_, "a", "", ""};
    RuntimeStandIn runtime(address_, scene_, "player");
    ASSERT_TRUE(runtime.snapshots.wait_for(1));
    transport::PrimEditOperation echo = prim_edit(transport::PrimEditKind::add_reference, "/World", "Echo", "");
    echo.reference_prim_path = "/World/Spinner";
    std::size_t patches = 0;
    expect_patch_as_a_whole_cook(runtime, patches, transport::submit_prim_operation(address_, 0, echo, "a", "", scope),
                                 "the copy");
    const auto last_patch = [&] {
        const std::vector<LiveEditPatch> sent = runtime.patches.values();
        return sent.size() >= patches ? sent[patches - 1] : LiveEditPatch{};
    };
    const auto last_patch_holds = [&](const std::string& path) {
        const LiveEditPatch patch = last_patch();
        return std::any_of(patch.replace_entities.begin(), patch.replace_entities.end(),
                           [&](const CookedEntity& entity) { return entity.entity_path == path; });
    };
    const auto last_patch_drops = [&](const std::string& path) {
        const LiveEditPatch patch = last_patch();
        return std::find(patch.delete_entities.begin(), patch.delete_entities.end(), make_stable_entity_id(path)) !=
               patch.delete_entities.end();
    };
    const auto step_back = [&](bool redo, const std::string& what) {
        expect_patch_as_a_whole_cook(runtime, patches,
                                     transport::submit_authoring_history(address_, 0, redo, "a", "", scope),
                                     what + (redo ? " redone" : " undone"));
    };

    expect_patch_as_a_whole_cook(runtime, patches, set_spinner_colour(0.25), "the colour");
    EXPECT_TRUE(last_patch_holds("/World/Echo")) << "the copy is not in the colour's patch";
    step_back(false, "the colour");
    EXPECT_TRUE(last_patch_holds("/World/Echo")) << "the copy is not in the undo's patch";

    expect_patch_as_a_whole_cook(
        runtime, patches,
        transport::submit_prim_operation(
            address_, 0, prim_edit(transport::PrimEditKind::add, "/World/Spinner", "Inner", "", "sphere"), "a", "",
            scope),
        "a prim below the referenced one");
    EXPECT_TRUE(last_patch_holds("/World/Echo/Inner")) << "the copy does not gain the prim";
    step_back(false, "the prim below");
    EXPECT_TRUE(last_patch_drops("/World/Echo/Inner")) << "the copy keeps the prim undone";
    step_back(true, "the prim below");
    EXPECT_TRUE(last_patch_holds("/World/Echo/Inner"));

    expect_patch_as_a_whole_cook(
        runtime, patches,
        transport::submit_prim_operation(address_, 0, prim_edit(transport::PrimEditKind::add, "/World", "Shelf", ""),
                                         "a", "", scope),
        "a shelf");
    expect_patch_as_a_whole_cook(
        runtime, patches,
        transport::submit_prim_operation(
            address_, 0, prim_edit(transport::PrimEditKind::reparent, "/World/Shelf", "Spinner", "/World/Spinner"),
            "a", "", scope),
        "the referenced prim moved onto the shelf");
    step_back(false, "the move");
    step_back(true, "the move");

    expect_patch_as_a_whole_cook(
        runtime, patches,
        transport::submit_prim_operation(
            address_, 0, prim_edit(transport::PrimEditKind::delete_, "", "", "/World/Shelf/Spinner"), "a", "", scope),
        "the referenced prim deleted");
    EXPECT_TRUE(last_patch_drops("/World/Echo/Inner")) << "the copy keeps what it read from the deleted prim";
    step_back(false, "the deletion");
    EXPECT_TRUE(last_patch_holds("/World/Echo/Inner")) << "the copy does not read the prim again";
    step_back(true, "the deletion");
    EXPECT_EQ(runtime.snapshots.values().size(), 1u) << "no whole scene after the first";
}

// Prims that bring meshes and materials with them, and their undo and redo,
// reach the runtimes as patches of the prims and the assets they bring, and
// leave the scene a whole cook of the files gives: a reference to a file
// holding a mesh bound to its own material, an internal reference to that
// prim, an asset of the scene placed, a payload (with the asset it
// declares), two instances of the file (the first made plain and an
// instance again), and a copy and a move of the
// reference (its assets go from the old place and come at the new one). So
// do an asset the scene gains and one it loses.
// The scope a scene keeps its assets in, of the type the system makes and of
// the type Garden's has: an asset brought in below an Xform leaves it an
// Xform (an entity of the scene), so a patch serves there too.
class PrimsBringingAssets : public ProjectServerTest, public ::testing::WithParamInterface<const char*> {};

INSTANTIATE_TEST_SUITE_P(AssetsScopes, PrimsBringingAssets, ::testing::Values("Scope", "Xform"));

TEST_P(PrimsBringingAssets, ArePatchesThatLeaveTheSceneAWholeCookGivesAndTheirScopeItsType) {
    const std::string scope_type = GetParam();
    const fs::path folder = fs::path(scene_).parent_path();
    write(folder / "Prop.usda", R"(#usda 1.0
(
    defaultPrim = "Prop"
)

def Xform "Prop"
{
    def Mesh "Body" (
        prepend apiSchemas = ["MaterialBindingAPI"]
    )
    {
        float3[] extent = [(-1, 0, -1), (1, 0, 1)]
        int[] faceVertexCounts = [4]
        int[] faceVertexIndices = [0, 1, 2, 3]
        point3f[] points = [(-1, 0, 1), (1, 0, 1), (1, 0, -1), (-1, 0, -1)]
        rel material:binding = </Prop/Looks/Paint>
    }

    def Scope "Looks"
    {
        def Material "Paint"
        {
            token outputs:surface.connect = </Prop/Looks/Paint/Surface.outputs:surface>

            def Shader "Surface"
            {
                uniform token info:id = "UsdPreviewSurface"
                color3f inputs:diffuseColor = (0.8, 0.2, 0.1)
                token outputs:surface
            }
        }
    }
}
)");
    write(scene_, R"(#usda 1.0
(
    defaultPrim = "World"
)

def Xform "World"
{
    def Xform "Spinner"
    {
        custom bool tovel:entity = true
    }

    def )" + scope_type + R"( "TovelAssets"
    {
        def "Crate"
        {
            custom token tovel:assetType = "mesh"
            custom string tovel:name = "Crate"
            custom asset tovel:source = @./Prop.usda@
        }
    }
}
)");
    start_on_the_stage_store();
    const transport::AuthoringScope scope{scene_, "a", "", ""};
    RuntimeStandIn runtime(address_, scene_, "player");
    ASSERT_TRUE(runtime.snapshots.wait_for(1));
    const std::string scope_line = "def " + scope_type + " \"TovelAssets\"";
    using Kind = transport::PrimEditKind;
    transport::PrimEditOperation reference = prim_edit(Kind::add_reference, "/World", "Prop", "");
    reference.reference_uri = "./Prop.usda";
    transport::PrimEditOperation internal = prim_edit(Kind::add_reference, "/World", "Twin", "");
    internal.reference_prim_path = "/World/Prop";
    transport::PrimEditOperation placed = prim_edit(Kind::add, "/World", "Placed", "", "mesh");
    placed.asset_name = "Crate";
    transport::PrimEditOperation payload = prim_edit(Kind::add_payload, "/World", "Heavy", "");
    payload.payload_uri = "./Prop.usda";
    // Two instances of the file: the first makes a prototype, the second
    // shares it.
    transport::PrimEditOperation instanced = prim_edit(Kind::add_reference, "/World", "Instance", "");
    instanced.reference_uri = "./Prop.usda";
    instanced.instanceable = true;
    transport::PrimEditOperation another = instanced;
    another.prim_name = "AnotherInstance";
    // The first made plain (its prims the runtimes' entities), then an
    // instance again.
    transport::PrimEditOperation made_plain = prim_edit(Kind::set_instanceable, "", "", "/World/Instance");
    made_plain.instanceable = false;
    transport::PrimEditOperation made_instance = made_plain;
    made_instance.instanceable = true;
    const auto asset_edit = [](transport::AssetEditKind kind, const char* name, const char* asset_kind,
                               const char* source) {
        transport::AssetEditOperation op;
        op.kind = kind;
        op.name = name;
        op.asset_kind = asset_kind;
        op.source_uri = source;
        return op;
    };
    using Edit = std::pair<std::string, std::function<transport::SubmitEditResult()>>;
    std::vector<Edit> edits;
    for (const transport::PrimEditOperation& op :
         {reference, internal, placed, payload, instanced, another, made_plain, made_instance,
          prim_edit(Kind::duplicate, "/World", "PropCopy", "/World/Prop"),
          prim_edit(Kind::reparent, "/World/Spinner", "Moved", "/World/PropCopy")}) {
        const std::string what = op.kind == Kind::set_instanceable
                                     ? op.source_path + (op.instanceable ? " made an instance" : " made plain")
                                     : op.prim_name;
        edits.emplace_back(what, [&, op] { return transport::submit_prim_operation(address_, 0, op, "a", "", scope); });
    }
    // A new asset of the scene, a new material, and an asset taken away
    // (the placed prim names it still).
    for (const transport::AssetEditOperation& op :
         {asset_edit(transport::AssetEditKind::replace, "Board", "mesh", "./Prop.usda"),
          asset_edit(transport::AssetEditKind::replace, "Lacquer", "material", ""),
          asset_edit(transport::AssetEditKind::remove, "Crate", "", "")}) {
        edits.emplace_back("asset " + op.name,
                           [&, op] { return transport::submit_asset_operation(address_, 0, op, "a", "", scope); });
    }
    std::size_t patches = 0;
    const auto patched = [&](const transport::SubmitEditResult& result, const std::string& what) {
        expect_patch_as_a_whole_cook(runtime, patches, result, what);
    };
    for (const auto& [what, edit] : edits) patched(edit(), what);
    EXPECT_NE(read(scene_).find(scope_line), std::string::npos) << read(scene_);
    // The reference's patch brought its mesh and the material the mesh is drawn with.
    ASSERT_FALSE(runtime.patches.values().empty());
    const LiveEditPatch first = runtime.patches.values()[0];
    const auto brought = [&](const char* path) {
        return std::any_of(first.replace_assets.begin(), first.replace_assets.end(),
                           [&](const CookedAssetBlob& asset) { return asset.asset_id == make_stable_asset_id(path); });
    };
    EXPECT_TRUE(brought("/World/Prop/Body"));
    EXPECT_TRUE(brought("/World/Prop/Looks/Paint"));
    for (std::size_t at = edits.size(); at > 0; --at) {
        patched(transport::submit_authoring_history(address_, 0, false, "a", "", scope), "undo of " + edits[at - 1].first);
    }
    for (const auto& [what, edit] : edits) {
        patched(transport::submit_authoring_history(address_, 0, true, "a", "", scope), "redo of " + what);
    }
    EXPECT_NE(read(scene_).find(scope_line), std::string::npos) << read(scene_);
    EXPECT_EQ(runtime.snapshots.values().size(), 1u) << "no whole scene after the first";
}

// An asset the scene holds made from another file (here a mesh a placed prim
// draws), and its undo and redo, reach the runtimes as patches of the asset:
// the prim names it by its id, and the runtimes draw the new mesh, as a
// whole cook of the files would.
TEST_F(ProjectServerTest, AnAssetMadeFromAnotherFileIsAPatchOfTheAsset) {
    const fs::path folder = fs::path(scene_).parent_path();
    const auto mesh_file = [&](const char* name, const char* points) {
        write(folder / name, std::string("#usda 1.0\n(\n    defaultPrim = \"Shape\"\n)\n\ndef Mesh \"Shape\"\n{\n"
                                         "    int[] faceVertexCounts = [3]\n    int[] faceVertexIndices = [0, 1, 2]\n"
                                         "    point3f[] points = ") +
                                 points + "\n}\n");
    };
    mesh_file("Flat.usda", "[(-1, 0, 1), (1, 0, 1), (1, 0, -1)]");
    mesh_file("Tall.usda", "[(-1, 0, 0), (1, 0, 0), (0, 3, 0)]");
    write(scene_, R"(#usda 1.0
(
    defaultPrim = "World"
)

def Xform "World"
{
    def Scope "TovelAssets"
    {
        def Scope "Shape"
        {
            custom token tovel:assetType = "mesh"
            custom string tovel:name = "Shape"
            custom asset tovel:source = @./Flat.usda@
        }
    }
}
)");
    start_on_the_stage_store();
    const transport::AuthoringScope scope{scene_, "a", "", ""};
    RuntimeStandIn runtime(address_, scene_, "player");
    ASSERT_TRUE(runtime.snapshots.wait_for(1));
    std::size_t patches = 0;
    transport::PrimEditOperation placed = prim_edit(transport::PrimEditKind::add, "/World", "Placed", "", "mesh");
    placed.asset_name = "Shape";
    expect_patch_as_a_whole_cook(runtime, patches, transport::submit_prim_operation(address_, 0, placed, "a", "", scope),
                                 "the placed prim");
    transport::AssetEditOperation tall;
    tall.kind = transport::AssetEditKind::replace;
    tall.name = "Shape";
    tall.asset_kind = "mesh";
    tall.source_uri = "./Tall.usda";
    expect_patch_as_a_whole_cook(runtime, patches, transport::submit_asset_operation(address_, 0, tall, "a", "", scope),
                                 "the asset made from another file");
    const LiveEditPatch changed = runtime.patches.values()[patches - 1];
    EXPECT_TRUE(std::any_of(changed.replace_assets.begin(), changed.replace_assets.end(), [](const CookedAssetBlob& asset) {
        return asset.asset_id == make_stable_asset_id("/World/TovelAssets/Shape");
    })) << "the patch does not bring the asset again";
    for (const bool redo : {false, true}) {
        expect_patch_as_a_whole_cook(runtime, patches,
                                     transport::submit_authoring_history(address_, 0, redo, "a", "", scope),
                                     redo ? "redone" : "undone");
    }
    EXPECT_EQ(runtime.snapshots.values().size(), 1u) << "no whole scene after the first";
}

// A Store mesh previewed in the scene, as the editor makes the preview (a
// cube given a MeshAsset that names the catalogue item, its shape removed),
// one edit at a time: a runtime drawing it is served the item's mesh for the
// content hash its record carries. No file holds a catalogue item, so its
// mesh comes from the catalogue itself.
TEST_F(ProjectServerTest, AStoreMeshPreviewedInTheSceneIsServedForTheRecordARuntimeHolds) {
    start_entity_scene_on_the_stage_store();
    RuntimeStandIn runtime(address_, scene_, "player");
    ASSERT_TRUE(runtime.snapshots.wait_for(1));

    const std::string uri = "tovel-store://mesh/tall-marker";
    const transport::AuthoringScope scope{scene_, "editor", "", ""};
    transport::PrimEditOperation add;
    add.prim_name = "Preview_Tall_Marker";
    add.initial_translation = std::array<float, 3>{2, 0, 1};
    const auto added = transport::submit_prim_operation(address_, 0, add, "a", "", scope);
    ASSERT_TRUE(added.accepted) << added.message;
    const std::string path = "/World/Preview_Tall_Marker";
    const auto component = [&](transport::ComponentEditKind kind, const char* type, const char* property = "") {
        transport::ComponentEditOperation operation;
        operation.kind = kind;
        operation.entity_path = path;
        operation.component_type = type;
        operation.property_name = property;
        return operation;
    };
    transport::ComponentEditOperation names = component(transport::ComponentEditKind::set_property, "MeshAsset", "asset");
    names.string_value = uri;
    for (const transport::ComponentEditOperation& operation :
         {component(transport::ComponentEditKind::add, "MeshAsset"), names,
          component(transport::ComponentEditKind::remove, "RenderShape")}) {
        const auto edited = transport::submit_component_operation(address_, 0, operation, "a", "", scope);
        ASSERT_TRUE(edited.accepted) << operation.component_type << ": " << edited.message;
    }

    // The record the runtimes hold now, as a runtime joining gets it.
    RuntimeStandIn joining(address_, scene_, "joining");
    ASSERT_TRUE(joining.snapshots.wait_for(1));
    const CookedSceneSnapshot held = joining.snapshots.values()[0];
    const StableAssetId id = make_stable_asset_id(uri);
    const auto record = std::find_if(held.assets.begin(), held.assets.end(),
                                     [&](const CookedAssetBlob& asset) { return asset.asset_id == id; });
    ASSERT_NE(record, held.assets.end()) << "the runtimes are not told of the previewed item";
    ASSERT_NE(record->content_hash, 0u);

    httplib::Client http("127.0.0.1", port_);
    const std::string scoped = "p=" + project_id_ + "&s=Scenes/Main.usda&w=main";
    const auto answer = http.Get("/api/asset-representations?assetKind=mesh&assetId=" + std::to_string(id.value) +
                                 "&contentHash=" + std::to_string(record->content_hash) + "&" + scoped);
    ASSERT_TRUE(answer);
    ASSERT_EQ(answer->status, 200) << answer->body;
    const json body = json::parse(answer->body);
    EXPECT_EQ(body["contentHash"].get<std::uint64_t>(), record->content_hash);
    const auto content = http.Get(body["contentUrl"].get<std::string>() + "?" + scoped);
    ASSERT_TRUE(content);
    ASSERT_EQ(content->status, 200);
    CookedAssetBlob served = *record;
    served.compressed_payload.assign(reinterpret_cast<const std::byte*>(content->body.data()),
                                     reinterpret_cast<const std::byte*>(content->body.data()) + content->body.size());
    served.compressed_size = served.compressed_payload.size();
    served.uncompressed_size = body["uncompressedSize"].get<std::uint64_t>();
    const MeshGeometry mesh = decode_mesh_geometry_payload(decompress_cooked_asset_payload(served));
    EXPECT_FALSE(mesh.vertices.empty());
    EXPECT_GT(mesh.bounds_dimensions[1], 0.0f);
}

// The Spinner's colour is authored in the root layer; edits go to the first
// sublayer, Extra.usda, and take the root's stronger opinion out so they show.
class RootOpinionUndoTest : public ProjectServerTest {
protected:
    void SetUp() override {
        ProjectServerTest::SetUp();
        scope_ = {scene_, "editor", "", ""};
        extra_ = fs::path(scene_).parent_path() / "Extra.usda";
        write(extra_, "#usda 1.0\n");
        testing::write_entity_scene(scene_);
        std::string root_text = read(scene_);
        root_text.replace(root_text.find("    upAxis"), 0, "    subLayers = [@Extra.usda@]\n");
        write(scene_, root_text);
        fs::remove(scene_ + ".vorn-runtime-snapshot-v1");
        ProjectServerConfig config;
        config.edit_applier = std::make_shared<StageStoreEditApplier>();
        start(config);
    }

    transport::SubmitEditResult recolourSpinner() {
        return transport::submit_component_operation(address_, 1, spinner_colour(1), "a", "", scope_);
    }
    transport::SubmitEditResult history(std::uint64_t revision, bool redo) {
        return transport::submit_authoring_history(address_, revision, redo, "a", "", scope_);
    }

    fs::path extra_;
    transport::AuthoringScope scope_;
};

TEST_F(RootOpinionUndoTest, UndoBringsBackTheRootOpinionAnEditTookOut) {
    ASSERT_NE(read(scene_).find("(0.3, 0.6, 0.9)"), std::string::npos);
    const auto set = recolourSpinner();
    ASSERT_TRUE(set.accepted) << set.message;
    EXPECT_EQ(read(scene_).find("(0.3, 0.6, 0.9)"), std::string::npos) << "the root still hides the edit";
    EXPECT_NE(read(extra_).find("(1, 0, 0)"), std::string::npos) << read(extra_);

    const auto undone = history(set.revision, false);
    ASSERT_TRUE(undone.accepted) << undone.message;
    EXPECT_NE(read(scene_).find("(0.3, 0.6, 0.9)"), std::string::npos) << read(scene_);
    EXPECT_EQ(read(extra_).find("(1, 0, 0)"), std::string::npos) << read(extra_);

    const auto redone = history(undone.revision, true);
    ASSERT_TRUE(redone.accepted) << redone.message;
    EXPECT_EQ(read(scene_).find("(0.3, 0.6, 0.9)"), std::string::npos) << read(scene_);
    EXPECT_NE(read(extra_).find("(1, 0, 0)"), std::string::npos) << read(extra_);
}

TEST_F(RootOpinionUndoTest, UndoKeepsWhatChangedTheRootLayerSince) {
    const auto set = recolourSpinner();
    ASSERT_TRUE(set.accepted) << set.message;
    // A layer joins the root's stack after the edit.
    transport::LayerEditOperation add;
    add.kind = transport::LayerEditKind::add;
    add.name = "Props";
    const auto added = transport::submit_layer_operation(address_, set.revision, add, "a", "", scope_);
    ASSERT_TRUE(added.accepted) << added.message;
    ASSERT_NE(read(scene_).find("Props"), std::string::npos) << read(scene_);

    const auto undone = history(added.revision, false);
    ASSERT_TRUE(undone.accepted) << undone.message;
    const std::string after_undo = read(scene_);
    EXPECT_NE(after_undo.find("(0.3, 0.6, 0.9)"), std::string::npos) << after_undo;
    EXPECT_NE(after_undo.find("Props"), std::string::npos) << "the added layer left the stack:\n" << after_undo;
    EXPECT_EQ(read(extra_).find("(1, 0, 0)"), std::string::npos) << read(extra_);

    const auto redone = history(undone.revision, true);
    ASSERT_TRUE(redone.accepted) << redone.message;
    const std::string after_redo = read(scene_);
    EXPECT_EQ(after_redo.find("(0.3, 0.6, 0.9)"), std::string::npos) << after_redo;
    EXPECT_NE(after_redo.find("Props"), std::string::npos) << after_redo;
    EXPECT_NE(read(extra_).find("(1, 0, 0)"), std::string::npos) << read(extra_);
}

// A layered scene: the entity scene as its base, a copy of the spinner
// (an internal reference) above it, a layer that paints the spinner red (its
// own sublayer adds a halo) and one that sets the world's background. A
// layer added, moved, muted, unmuted, cleared, removed, given a new text,
// merged down or made from a text reaches the runtimes as a patch of the
// prims its opinions and its sublayers' reach (none for a new empty layer),
// the copy with the spinner, each leaving them where a whole cook would; one
// with an opinion of /World's own sends the whole scene. With the edit log,
// which takes them all but the texts and the merge (written before the
// reply), a reply finds the files as they were.
class LayerOperationPatches : public ProjectServerTest, public ::testing::WithParamInterface<bool> {};

INSTANTIATE_TEST_SUITE_P(EditLog, LayerOperationPatches, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Logged" : "Saved"; });

TEST_P(LayerOperationPatches, ReachTheRuntimesAsPatchesOfThePrimsTheirLayersHold) {
    const bool logged = GetParam();
    const fs::path layers = fs::path(scene_).parent_path() / "Layers";
    testing::write_entity_scene(layers / "base.usda");
    write(layers / "Paint.usda", "#usda 1.0\n(\n    subLayers = [@./Glow.usda@]\n)\n"
                                 "over \"World\" { over \"Spinner\" { over \"TovelComponents\" {\n"
                                 "  over \"RenderShape\" { custom float3 tovel:color = (1, 0, 0) } } } }\n");
    // The paint's own sublayer: it comes and goes with the paint.
    write(layers / "Glow.usda", "#usda 1.0\nover \"World\" { def Xform \"Halo\" { custom bool tovel:entity = true\n"
                                "  double3 xformOp:translate = (0, 3, 0)\n"
                                "  uniform token[] xformOpOrder = [\"xformOp:translate\"] } }\n");
    // The sky also binds the spinner to a material no layer defines yet.
    write(layers / "Sky.usda", "#usda 1.0\nover \"World\" { custom float3 tovel:backgroundColor = (0, 0, 1)\n"
                               "  over \"Spinner\" (prepend apiSchemas = [\"MaterialBindingAPI\"]) {\n"
                               "    rel material:binding = </World/Looks/Red> } }\n");
    write(layers / "Echo.usda",
          "#usda 1.0\nover \"World\" { def Xform \"Echo\" (prepend references = </World/Spinner>) {} }\n");
    write(scene_, "#usda 1.0\n(\n    defaultPrim = \"World\"\n"
                  "    subLayers = [@./Layers/Sky.usda@, @./Layers/Paint.usda@, @./Layers/Echo.usda@, "
                  "@./Layers/base.usda@]\n)\n");
    std::shared_ptr<StageStoreEditApplier> applier;
    if (logged) {
        applier = start_held_edit_log_on_scene();
    } else {
        fs::remove(scene_ + ".vorn-runtime-snapshot-v1");
        ProjectServerConfig config;
        config.edit_applier = std::make_shared<StageStoreEditApplier>();
        start(config);
    }
    const transport::AuthoringScope scope{scene_, "a", "", ""};
    RuntimeStandIn runtime(address_, scene_, "player");
    ASSERT_TRUE(runtime.snapshots.wait_for(1));

    const std::string paint = (layers / "Paint.usda").string();
    const auto op = [](transport::LayerEditKind kind, std::string identifier, std::string direction = "",
                       bool muted = false) {
        transport::LayerEditOperation operation;
        operation.kind = kind;
        operation.identifier = std::move(identifier);
        operation.name = "Props";
        operation.direction = std::move(direction);
        operation.muted = muted;
        return operation;
    };
    using Kind = transport::LayerEditKind;
    const std::string echo = (layers / "Echo.usda").string();
    // The copy kept, a drum beside it and the spinner deactivated: the new
    // text reaches further than the old one.
    const auto with_text = [](transport::LayerEditOperation operation) {
        operation.contents = "#usda 1.0\nover \"World\" {\n"
                             "    def Xform \"Echo\" (prepend references = </World/Spinner>) {}\n"
                             "    def Xform \"Drum\" { custom bool tovel:entity = true }\n"
                             "    over \"Spinner\" (active = false) {}\n}\n";
        return operation;
    };
    // A new layer named `name` made from `contents`.
    const auto from_text = [&op](const char* name, const char* contents) {
        transport::LayerEditOperation operation = op(Kind::import, "");
        operation.name = name;
        operation.contents = contents;
        return operation;
    };
    // A bell beside the spinner, which it makes active again (the copy's
    // layer took it out) and paints green: the copy changes too.
    const transport::LayerEditOperation bell =
        from_text("Bell", "#usda 1.0\nover \"World\" {\n"
                          "    def Xform \"Bell\" { custom bool tovel:entity = true }\n"
                          "    over \"Spinner\" (active = true) { over \"TovelComponents\" {\n"
                          "        over \"RenderShape\" {\n"
                          "        custom float3 tovel:color = (0, 1, 0) } } }\n}\n");
    // The material the sky binds the spinner to: the spinner cooks to it.
    const transport::LayerEditOperation red =
        from_text("Red", "#usda 1.0\nover \"World\" { def Scope \"Looks\" { def Material \"Red\" {\n"
                         "  token outputs:surface.connect = </World/Looks/Red/Surface.outputs:surface>\n"
                         "  def Shader \"Surface\" { uniform token info:id = \"UsdPreviewSurface\"\n"
                         "    color3f inputs:diffuseColor = (1, 0, 0)\n    token outputs:surface } } } }\n");
    // An opinion of /World's own, which every record below reads.
    const transport::LayerEditOperation tint =
        from_text("Tint", "#usda 1.0\nover \"World\" { custom float3 tovel:backgroundColor = (1, 0, 0) }\n");
    const struct {
        const char* what;
        transport::LayerEditOperation operation;
        bool whole;
        bool copy_changes;  // the spinner's paint changes, and the copy's with it
        bool written = false;  // its layers written whole before the reply, which the log does not take
        const char* restated = nullptr;  // an entity the patch must send again, if any
    } cases[] = {
        {"a new layer", op(Kind::add, ""), false, false},
        {"the paint moved below the base", op(Kind::move, paint, "down"), false, true},
        {"the paint moved back", op(Kind::move, paint, "up"), false, true},
        {"the paint muted", op(Kind::mute, paint, "", true), false, true},
        {"the paint unmuted", op(Kind::mute, paint, "", false), false, true},
        {"the paint cleared", op(Kind::clear, paint), false, true},
        {"the cleared paint removed", op(Kind::remove, paint), false, false},
        {"the copy's layer given a new text", with_text(op(Kind::import, echo)), false, false, true},
        {"the copy's layer merged down into the base", op(Kind::merge_down, echo), false, false},
        {"a new layer made from a text", bell, false, true, true},
        {"a new layer made from a text of the world's own", tint, true, false, true},
        {"a new layer made from a text defining the material the spinner binds", red, false, false,
         true, "/World/Spinner"},
        {"the sky muted", op(Kind::mute, (layers / "Sky.usda").string(), "", true), true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::size_t patches = runtime.patches.values().size();
        const std::size_t snapshots = runtime.snapshots.values().size();
        // The logged operations before are written first (as the next one
        // would write them): what is left unsaved is this one's.
        if (applier) applier->flush_saves(SceneScope{});
        const std::string root = read(scene_);
        const std::string painted = read(layers / "Paint.usda");
        const auto done = transport::submit_layer_operation(address_, 0, c.operation, "a", "", scope);
        ASSERT_TRUE(done.accepted) << done.message;
        if (logged && !c.written) {
            EXPECT_EQ(read(scene_), root) << "the operation is only in the log yet";
            EXPECT_EQ(read(layers / "Paint.usda"), painted) << "the operation is only in the log yet";
        }
        if (c.whole) {
            ASSERT_TRUE(runtime.snapshots.wait_for(snapshots + 1)) << "the whole scene";
        } else {
            ASSERT_TRUE(runtime.patches.wait_for(patches + 1)) << "a patch, not the whole scene";
            const LiveEditPatch patch = runtime.patches.values()[patches];
            EXPECT_EQ(patch.revision, done.revision);
            if (c.restated) {
                EXPECT_TRUE(std::any_of(patch.replace_entities.begin(), patch.replace_entities.end(),
                                        [&c](const CookedEntity& entity) { return entity.entity_path == c.restated; }))
                    << c.restated << " is not sent again";
            }
            if (c.copy_changes) {
                EXPECT_TRUE(std::any_of(patch.replace_entities.begin(), patch.replace_entities.end(),
                                        [](const CookedEntity& entity) { return entity.entity_path == "/World/Echo"; }))
                    << "the copy does not change with the spinner";
            }
        }
        expect_reload_sends_nothing(runtime);
    }
}

// A save that fails answers the edits it was to cover as refused, and takes
// them back: the next save does not write them, their undo steps are gone,
// the runtimes get the scene without them, and a client that sends a
// refused edit again gets it once.
TEST_F(ProjectServerTest, AnEditWhoseSaveFailsIsRefusedAndTakenBack) {
    start_entity_scene_on_the_stage_store();
    const transport::AuthoringScope scope{scene_, "a", "", ""};
    RuntimeStandIn runtime(address_, scene_, "watcher");
    ASSERT_TRUE(runtime.snapshots.wait_for(1));
    // The watcher's first message (another client's selection) proves it is subscribed.
    ASSERT_TRUE(transport::submit_tool_selection(address_, "sync", "/World/Spinner", 0, "", "", scene_, "", "").accepted);
    ToolWatcher tool(address_, "tool", scene_);
    ASSERT_TRUE(tool.selections.wait_for(1));
    const auto recolour = [&](double red) {
        return transport::submit_component_operation(address_, 0, spinner_colour(red), "a", "", scope);
    };
    transport::PrimEditOperation add;
    add.prim_name = "Lamp";
    add.primitive_kind = "sphereLight";

    set_layer_save_failure_for_testing([](const std::string&) { return true; });
    const auto refused = recolour(0.25);
    const auto refused_prim = transport::submit_prim_operation(address_, 0, add, "a", "", scope);
    set_layer_save_failure_for_testing({});
    EXPECT_FALSE(refused.accepted);
    EXPECT_TRUE(refused.message.starts_with("the edit could not be saved")) << refused.message;
    EXPECT_FALSE(refused_prim.accepted);
    EXPECT_TRUE(refused_prim.created_prims.empty());
    EXPECT_EQ(transport::submit_authoring_history(address_, 0, false, "a", "", scope).message, "nothing to undo");
    // The runtime saw each change (a patch, then one with the lamp); it gets
    // the scene again without it after each refusal.
    ASSERT_TRUE(runtime.patches.wait_for(2));
    const LiveEditPatch with_lamp = runtime.patches.values()[1];
    EXPECT_TRUE(std::any_of(with_lamp.replace_entities.begin(), with_lamp.replace_entities.end(),
                            [](const CookedEntity& entity) { return entity.entity_path == "/World/Lamp"; }));
    ASSERT_TRUE(runtime.snapshots.wait_for(3));
    const CookedSceneSnapshot taken_back = runtime.snapshots.values()[2];
    EXPECT_EQ(taken_back.revision, refused_prim.revision);
    EXPECT_EQ(runtime.snapshots.values()[0].entities.size(), taken_back.entities.size());
    EXPECT_TRUE(std::none_of(taken_back.entities.begin(), taken_back.entities.end(),
                             [](const CookedEntity& entity) { return entity.entity_path == "/World/Lamp"; }));
    // Tools heard of each change, then that the stage changed again.
    ASSERT_TRUE(tool.stage_changes.wait_for(4));
    const transport::ToolStageChanged last_change = tool.stage_changes.values()[3];
    EXPECT_EQ(last_change.revision, refused_prim.revision);
    EXPECT_TRUE(last_change.entity_paths.empty());
    EXPECT_TRUE(last_change.prim_operations.empty());

    transport::ComponentEditOperation move = translation_edit("/World/Spinner", {4, 5, 6});
    const auto saved = transport::submit_component_operation(address_, 0, move, "a", "", scope);
    ASSERT_TRUE(saved.accepted) << saved.message;
    EXPECT_EQ(read(scene_).find("(0.25, 0, 0)"), std::string::npos) << read(scene_);
    EXPECT_EQ(read(scene_).find("Lamp"), std::string::npos) << read(scene_);
    EXPECT_NE(read(scene_).find("(4, 5, 6)"), std::string::npos) << read(scene_);

    // Sent again, each refused edit is applied once.
    ASSERT_TRUE(recolour(0.25).accepted);
    const auto lamp = transport::submit_prim_operation(address_, 0, add, "a", "", scope);
    ASSERT_TRUE(lamp.accepted) << lamp.message;
    ASSERT_EQ(lamp.created_prims.size(), 1u);
    EXPECT_EQ(lamp.created_prims[0].entity_path, "/World/Lamp");
    EXPECT_NE(read(scene_).find("(0.25, 0, 0)"), std::string::npos) << read(scene_);

    // Several clients at once, however their saves are grouped: every one
    // refused, none written.
    set_layer_save_failure_for_testing([](const std::string&) { return true; });
    std::vector<std::thread> clients;
    std::vector<transport::SubmitEditResult> replies(6);
    for (std::size_t at = 0; at < replies.size(); ++at) {
        clients.emplace_back([&, at] { replies[at] = recolour(0.5 + 0.01 * static_cast<double>(at)); });
    }
    for (std::thread& client : clients) client.join();
    set_layer_save_failure_for_testing({});
    for (const auto& reply : replies) EXPECT_FALSE(reply.accepted) << reply.message;
    move.number_values = {7, 8, 9};
    ASSERT_TRUE(transport::submit_component_operation(address_, 0, move, "a", "", scope).accepted);
    EXPECT_EQ(read(scene_).find("(0.5"), std::string::npos) << read(scene_);
    EXPECT_NE(read(scene_).find("(0.25, 0, 0)"), std::string::npos) << read(scene_);
    EXPECT_NE(read(scene_).find("(7, 8, 9)"), std::string::npos) << read(scene_);
}

// With the edit log a value edit, a prim made, a binding of a catalog
// material (which brings the material onto the stage) and a component added
// are acknowledged once their records are synced, before their layer is
// saved. A save that fails afterwards (the background save, a flush) reads
// the layers back from their files, as for any refusal, and applies the
// logged edits again: all of them stay, and the next save writes them.
TEST_F(ProjectServerTest, ALoggedEditOutlivesFailedSavesAndIsWrittenByTheNext) {
    const auto applier = start_with_held_edit_log();
    const transport::AuthoringScope scope{scene_, "a", "", ""};
    const std::string before = read(scene_);
    transport::PrimEditOperation add;
    add.prim_name = "Lamp";
    add.primitive_kind = "sphereLight";

    set_layer_save_failure_for_testing([](const std::string&) { return true; });
    const auto logged = set_spinner_colour(0.25);
    EXPECT_TRUE(logged.accepted) << logged.message;
    const auto made = transport::submit_prim_operation(address_, 0, add, "a", "", scope);
    EXPECT_TRUE(made.accepted) << made.message;
    write(package_ / "Assets" / "Metal.mat", "mat");
    transport::ComponentEditOperation bind;
    bind.entity_path = "/World/Spinner";
    bind.component_type = "MaterialBinding";
    bind.property_name = "material";
    bind.string_value = "/World/TovelAssets/Metal";
    const auto bound = transport::submit_component_operation(address_, 0, bind, "a", "", scope);
    EXPECT_TRUE(bound.accepted) << bound.message;
    transport::ComponentEditOperation light;
    light.kind = transport::ComponentEditKind::add;
    light.entity_path = "/World/Spinner";
    light.component_type = "Light";
    const auto lit = transport::submit_component_operation(address_, 0, light, "a", "", scope);
    EXPECT_TRUE(lit.accepted) << lit.message;
    // A commit would read the files: the failed flush says so.
    EXPECT_THROW(applier->flush_saves(SceneScope{}), std::runtime_error);
    EXPECT_THROW(applier->flush_saves(SceneScope{}), std::runtime_error);
    EXPECT_EQ(read(scene_), before);
    set_layer_save_failure_for_testing({});

    applier->flush_saves(SceneScope{});
    EXPECT_NE(read(scene_).find("(0.25, 0, 0)"), std::string::npos) << read(scene_);
    EXPECT_NE(read(scene_).find("def SphereLight \"Lamp\""), std::string::npos) << read(scene_);
    EXPECT_NE(read(scene_).find("material:binding = </World/TovelAssets/Metal>"), std::string::npos) << read(scene_);
    EXPECT_NE(read(scene_).find("def Material \"Metal\""), std::string::npos) << read(scene_);
    EXPECT_NE(read(scene_).find("def Scope \"Light\""), std::string::npos) << read(scene_);
}

// A binding of a catalog material, logged with the material it brought,
// reaches the runtimes as a patch that leaves the scene a whole cook gives.
TEST_F(ProjectServerTest, ALoggedCatalogMaterialBindingReachesTheRuntimesAsAPatch) {
    write(package_ / "Assets" / "Metal.mat", "mat");
    (void)start_with_held_edit_log();
    const transport::AuthoringScope scope{scene_, "a", "", ""};
    RuntimeStandIn runtime(address_, scene_, "player");
    ASSERT_TRUE(runtime.snapshots.wait_for(1));
    const std::string before = read(scene_);
    transport::ComponentEditOperation bind;
    bind.entity_path = "/World/Spinner";
    bind.component_type = "MaterialBinding";
    bind.property_name = "material";
    bind.string_value = "/World/TovelAssets/Metal";
    std::size_t patches = 0;
    expect_patch_as_a_whole_cook(runtime, patches, transport::submit_component_operation(address_, 0, bind, "a", "", scope),
                                 "the binding");
    EXPECT_EQ(read(scene_), before) << "the binding is only in the log yet";
    EXPECT_EQ(runtime.snapshots.values().size(), 1u) << "no whole scene after the first";
}

// A component added, moved, disabled and removed, logged as what it left
// below its entity, and the undo of the last, reach the runtimes each as a
// patch that leaves the scene a whole cook gives, as when they were saved
// whole; the file holds none of them yet.
TEST_F(ProjectServerTest, LoggedComponentsAddedMovedDisabledAndRemovedReachTheRuntimesAsPatches) {
    (void)start_with_held_edit_log();
    const transport::AuthoringScope scope{scene_, "a", "", ""};
    RuntimeStandIn runtime(address_, scene_, "player");
    ASSERT_TRUE(runtime.snapshots.wait_for(1));
    const std::string before = read(scene_);
    const auto component = [](transport::ComponentEditKind kind, const char* type) {
        transport::ComponentEditOperation operation;
        operation.kind = kind;
        operation.entity_path = "/World/Spinner";
        operation.component_type = type;
        return operation;
    };
    transport::ComponentEditOperation first = component(transport::ComponentEditKind::reorder, "Light");
    first.number_values = {0};
    transport::ComponentEditOperation disabled = component(transport::ComponentEditKind::set_enabled, "RenderShape");
    disabled.bool_value = false;
    const std::pair<const char*, transport::ComponentEditOperation> edits[] = {
        {"a light added", component(transport::ComponentEditKind::add, "Light")},
        {"the light moved first", first},
        {"the shape disabled", disabled},
        {"the light removed", component(transport::ComponentEditKind::remove, "Light")},
    };
    std::size_t patches = 0;
    for (const auto& [what, operation] : edits) {
        expect_patch_as_a_whole_cook(runtime, patches, transport::submit_component_operation(address_, 0, operation, "a", "", scope),
                                     what);
    }
    expect_patch_as_a_whole_cook(runtime, patches, transport::submit_authoring_history(address_, 0, false, "a", "", scope),
                                 "the removal undone");
    EXPECT_EQ(read(scene_), before) << "the edits are only in the log yet";
    EXPECT_EQ(runtime.snapshots.values().size(), 1u) << "no whole scene after the first";
}

// A payload placed below a prim other than /World, logged with the asset's
// prim it writes under the assets' scope (and the scope it makes), and its
// undo and redo reach the runtimes each as a patch that leaves the scene a
// whole cook gives; the file holds none of them yet.
TEST_F(ProjectServerTest, ALoggedPayloadBelowAPrimReachesTheRuntimesAsPatches) {
    write(fs::path(scene_).parent_path() / "Pebble.usda", R"(#usda 1.0
(
    defaultPrim = "Pebble"
)

def Xform "Pebble"
{
    def Mesh "Body"
    {
        float3[] extent = [(-1, 0, -1), (1, 0, 1)]
        int[] faceVertexCounts = [4]
        int[] faceVertexIndices = [0, 1, 2, 3]
        point3f[] points = [(-1, 0, 1), (1, 0, 1), (1, 0, -1), (-1, 0, -1)]
    }
}
)");
    (void)start_with_held_edit_log();
    const transport::AuthoringScope scope{scene_, "a", "", ""};
    RuntimeStandIn runtime(address_, scene_, "player");
    ASSERT_TRUE(runtime.snapshots.wait_for(1));
    const std::string before = read(scene_);
    transport::PrimEditOperation payload = prim_edit(transport::PrimEditKind::add_payload, "/World/Spinner", "Rock", "");
    payload.payload_uri = "./Pebble.usda";
    std::size_t patches = 0;
    expect_patch_as_a_whole_cook(runtime, patches, transport::submit_prim_operation(address_, 0, payload, "a", "", scope),
                                 "the payload");
    for (const bool redo : {false, true}) {
        expect_patch_as_a_whole_cook(runtime, patches,
                                     transport::submit_authoring_history(address_, 0, redo, "a", "", scope),
                                     redo ? "redone" : "undone");
    }
    EXPECT_EQ(read(scene_), before) << "the edits are only in the log yet";
    EXPECT_EQ(runtime.snapshots.values().size(), 1u) << "no whole scene after the first";
}

// A change the log does not take is saved whole, and its reply lets other
// changes in before that save: here an unmute of a layer whose colour the
// root also sets, which drops the root's value so that the layer's shows, at
// a prim of the root its record (the root's muted list) does not carry. A
// change logged meanwhile would lie on text no file holds yet: a kill before
// the save would leave its record nothing to apply to. It is saved by that
// same save instead, so once it is acknowledged the file holds it.
TEST_F(ProjectServerTest, AChangeMadeWhileAnotherWaitsForItsSaveIsSavedWithIt) {
    const fs::path paint = fs::path(scene_).parent_path() / "Paint.usda";
    write(paint, "#usda 1.0\nover \"World\" { over \"Spinner\" { over \"TovelComponents\" {\n"
                 "  over \"RenderShape\" { custom float3 tovel:color = (1, 0, 0) } } } }\n");
    write_entity_scene_with("    customLayerData = {\n        string \"tovel:mutedLayers\" = \"" + paint.string() +
                            "\\n\"\n    }\n    subLayers = [@./Paint.usda@]\n");
    const auto applier = start_held_edit_log_on_scene();
    const SceneScope scope = server_->state().catalog.resolve(scene_, "main");
    std::optional<CookedSceneSnapshot> snapshot;
    v1::UsdOperationDiff unmuting;
    unmuting.set_scene_uri(scene_);
    unmuting.set_source_client_id("a");
    v1::LayerOperation& unmute = *unmuting.add_layer_operations();
    unmute.set_kind(v1::LayerOperation::MUTE);
    unmute.set_identifier(paint.string());
    unmute.set_muted(false);
    AppliedEdit unmuted = applier->apply(scope, unmuting, snapshot);
    ASSERT_TRUE(unmuted.accepted) << unmuted.message;
    ASSERT_TRUE(unmuted.durable);
    // The unmute's save has not run: its reply has not waited for it yet.
    AppliedEdit added = applier->apply(scope, prim_batch(add_kind(), "", "/World", "Cap"), snapshot);
    ASSERT_TRUE(added.accepted) << added.message;
    ASSERT_TRUE(added.durable);
    EXPECT_FALSE(added.durable({}).has_value());
    const std::string text = read(scene_);
    EXPECT_EQ(text.find("tovel:mutedLayers"), std::string::npos) << text;
    EXPECT_EQ(text.find("(0.3, 0.6, 0.9)"), std::string::npos) << text;
    EXPECT_NE(read(paint).find("def Xform \"Cap\""), std::string::npos) << read(paint);
    EXPECT_FALSE(unmuted.durable({}).has_value());
}

// Files of the scene saved by another program while the server holds a
// change not yet saved (in the edit layer, the scene's last): the root is
// read again and drawn with the change; the edit layer is not read again
// (that would drop the change) and the server's save writes the change.
TEST_F(ProjectServerTest, FilesSavedByAnotherProgramLeaveTheChangesTheServerHoldsUnsaved) {
    const fs::path edits = fs::path(scene_).parent_path() / "Edits.usda";
    write(edits, "#usda 1.0\n");
    const std::string root = write_entity_scene_with("    subLayers = [@./Edits.usda@]\n");
    const auto applier = start_held_edit_log_on_scene();
    RuntimeStandIn runtime(address_, scene_, "player");
    ASSERT_TRUE(runtime.snapshots.wait_for(1));
    const auto watcher = subscribed_watcher("watcher", scene_);
    ASSERT_NE(watcher, nullptr);
    const transport::AuthoringScope scope{scene_, "a", "", ""};
    transport::PrimEditOperation add;
    add.prim_name = "Lamp";
    add.primitive_kind = "sphereLight";
    const auto added = transport::submit_prim_operation(address_, 1, add, "a", "", scope);
    ASSERT_TRUE(added.accepted) << added.message;
    ASSERT_EQ(read(edits), "#usda 1.0\n") << "the change is only in the log yet";

    // As another program saves: a new file renamed over the old.
    const auto save_beside = [&](const fs::path& file, const std::string& text) {
        const fs::path beside = root_ / "saving.usda";
        write(beside, text);
        fs::rename(beside, file);
    };
    const auto has = [](const CookedSceneSnapshot& snapshot, const std::string& path) {
        return std::any_of(snapshot.entities.begin(), snapshot.entities.end(),
                           [&](const CookedEntity& entity) { return entity.entity_path == path; });
    };
    save_beside(scene_, root + "def Xform \"Rock\" { custom bool tovel:entity = true }\n");
    ASSERT_TRUE(runtime.snapshots.wait_until([&](const std::vector<CookedSceneSnapshot>& snapshots) {
        return has(snapshots.back(), "/Rock");
    })) << "the root saved again was never drawn";
    EXPECT_TRUE(has(runtime.snapshots.values().back(), "/World/Lamp")) << "the change the server holds";
    // Told of the project after the root is drawn: its change comes first.
    ASSERT_TRUE(watcher->project_changes.wait_for(1));
    save_beside(edits, "#usda 1.0\nover \"World\" { def Xform \"Tree\" { custom bool tovel:entity = true } }\n");
    ASSERT_TRUE(watcher->project_changes.wait_for(2)) << "the server never saw the edit layer saved again";
    const CookedSceneSnapshot drawn = runtime.snapshots.values().back();
    EXPECT_TRUE(has(drawn, "/World/Lamp")) << "the change the server holds";
    EXPECT_FALSE(has(drawn, "/World/Tree")) << "the layer holding the change, not read again";
    applier->flush_saves(SceneScope{});
    EXPECT_NE(read(edits).find("\"Lamp\""), std::string::npos) << read(edits);
}

// A batch of layer operations is one change: when a later operation is
// refused, the ones before it are taken back, from the files, from memory
// and from the process's muted layers, and the next change saves none of it.
TEST_F(ProjectServerTest, ALayerBatchRefusedPartWayLeavesNothingOfItsEarlierOperations) {
    const fs::path folder = fs::path(scene_).parent_path();
    // Every file under the scene's folder with its bytes.
    const auto files_under = [](const fs::path& under) {
        std::map<std::string, std::string> files;
        for (const auto& entry : fs::recursive_directory_iterator(under)) {
            if (entry.is_regular_file()) files[fs::relative(entry.path(), under).string()] = read(entry.path());
        }
        return files;
    };
    const fs::path paint = folder / "Paint.usda";
    const fs::path base = folder / "Base.usda";
    write(paint, "#usda 1.0\nover \"World\" { over \"Spinner\" { over \"TovelComponents\" {\n"
                 "  over \"RenderShape\" { custom float3 tovel:color = (1, 0, 0) } } } }\n");
    write(base, "#usda 1.0\nover \"World\" { def Xform \"Rock\" {} }\n");
    write_entity_scene_with("    subLayers = [@./Paint.usda@, @./Base.usda@]\n");
    const auto applier = start_held_edit_log_on_scene();
    const SceneScope scope = server_->state().catalog.resolve(scene_, "main");
    const auto operation = [&](v1::UsdOperationDiff& batch, v1::LayerOperation::Kind kind, const std::string& identifier) {
        v1::LayerOperation& added = *batch.add_layer_operations();
        added.set_kind(kind);
        added.set_identifier(identifier);
        return &added;
    };
    struct Case {
        const char* name;
        std::function<void(v1::UsdOperationDiff&)> first;
    };
    const Case cases[] = {
        {"a mute", [&](v1::UsdOperationDiff& batch) { operation(batch, v1::LayerOperation::MUTE, paint.string())->set_muted(true); }},
        {"a new layer, the root's prims moved into a base layer first",
         [&](v1::UsdOperationDiff& batch) {
             v1::LayerOperation* add = operation(batch, v1::LayerOperation_Kind_ADD, "");
             add->set_name("Extra");
             add->set_move_root_content_to_base_layer(true);
         }},
        {"a layer taken out", [&](v1::UsdOperationDiff& batch) { operation(batch, v1::LayerOperation::REMOVE, paint.string()); }},
        {"a layer's text replaced",
         [&](v1::UsdOperationDiff& batch) {
             operation(batch, v1::LayerOperation::IMPORT, paint.string())->set_contents("#usda 1.0\ndef Xform \"Imported\" {}\n");
         }},
        {"a layer moved down", [&](v1::UsdOperationDiff& batch) { operation(batch, v1::LayerOperation::MOVE, paint.string())->set_direction("down"); }},
        {"a layer cleared", [&](v1::UsdOperationDiff& batch) { operation(batch, v1::LayerOperation::CLEAR, paint.string()); }},
        {"a layer merged down", [&](v1::UsdOperationDiff& batch) { operation(batch, v1::LayerOperation::MERGE_DOWN, paint.string()); }},
        {"a mute, an unmute and a clear of the same layer",
         [&](v1::UsdOperationDiff& batch) {
             operation(batch, v1::LayerOperation::MUTE, paint.string())->set_muted(true);
             operation(batch, v1::LayerOperation::MUTE, paint.string())->set_muted(false);
             operation(batch, v1::LayerOperation::CLEAR, paint.string());
         }},
    };
    // The refusals: one that writes nothing, one that undoes its own write.
    const std::function<void(v1::UsdOperationDiff&)> refusals[] = {
        [&](v1::UsdOperationDiff& batch) { operation(batch, v1::LayerOperation::REMOVE, (folder / "Missing.usda").string()); },
        [&](v1::UsdOperationDiff& batch) { operation(batch, v1::LayerOperation::MUTE, base.string())->set_muted(false); },
    };
    const std::map<std::string, std::string> files = files_under(folder);
    const std::set<std::string> muted = usd::SdfLayer::GetMutedLayers();
    // Whatever fails here, the process's muted layers are as before for the next test.
    const std::shared_ptr<void> restore_muted(nullptr, [&](void*) {
        for (const std::string& name : usd::SdfLayer::GetMutedLayers()) {
            if (!muted.contains(name)) usd::SdfLayer::RemoveFromMutedLayers(name);
        }
    });
    for (const Case& c : cases) {
        for (std::size_t r = 0; r < std::size(refusals); ++r) {
            SCOPED_TRACE(std::string(c.name) + (r == 0 ? ", then a layer not in the stack" : ", then an unmute of a layer not muted"));
            v1::UsdOperationDiff batch;
            batch.set_scene_uri(scene_);
            batch.set_source_client_id("a");
            c.first(batch);
            refusals[r](batch);
            std::optional<CookedSceneSnapshot> snapshot;
            const AppliedEdit refused = applier->apply(scope, batch, snapshot);
            EXPECT_FALSE(refused.accepted);
            EXPECT_EQ(files_under(folder), files);
            EXPECT_EQ(usd::SdfLayer::GetMutedLayers(), muted);
        }
    }
    // The next change saves only itself: the stack is as it was, Paint still
    // above Base and with its colour.
    std::optional<CookedSceneSnapshot> snapshot;
    const AppliedEdit added = applier->apply(scope, prim_batch(add_kind(), "", "/World", "Cap"), snapshot);
    ASSERT_TRUE(added.accepted) << added.message;
    applier->flush_saves(SceneScope{});
    std::map<std::string, std::string> after = files_under(folder);
    std::map<std::string, std::string> unchanged = files;
    ASSERT_EQ(after.erase("Paint.usda"), 1u);
    unchanged.erase("Paint.usda");
    EXPECT_EQ(after, unchanged);
    EXPECT_NE(read(paint).find("def Xform \"Cap\""), std::string::npos) << read(paint);
    EXPECT_NE(read(paint).find("(1, 0, 0)"), std::string::npos) << read(paint);
    EXPECT_NE(read(scene_).find("subLayers = [@./Paint.usda@, @./Base.usda@]"), std::string::npos) << read(scene_);
}

// A move fixes the paths that pointed at what it moved, here a lamp's aim
// outside both parents: its undo puts that aim back too, and its redo
// fixes it again.
TEST_F(ProjectServerTest, UndoOfAMoveBringsBackThePathsItFixedElsewhere) {
    testing::write_aimed_jar_scene(scene_);
    const auto applier = start_held_edit_log_on_scene();
    const SceneScope scope = server_->state().catalog.resolve(scene_, "main");
    std::optional<CookedSceneSnapshot> snapshot;
    const AppliedEdit moved = applier->apply(
        scope, prim_batch(v1::PrimOperation::REPARENT, "/World/Shelf/Jar", "/World/Table", "Jar"), snapshot);
    ASSERT_TRUE(moved.accepted) << moved.message;
    const std::string after = saved_text(*applier);
    ASSERT_NE(after.find("rel aims = </World/Table/Jar>"), std::string::npos) << after;

    const auto history = [&](v1::UndoRequest::Kind kind) { return step_history(*applier, scope, kind, snapshot); };
    const AppliedEdit undone = history(v1::UndoRequest::UNDO);
    ASSERT_TRUE(undone.accepted) << undone.message;
    const std::string back = saved_text(*applier);
    EXPECT_NE(back.find("rel aims = </World/Shelf/Jar>"), std::string::npos) << back;
    EXPECT_EQ(back.find("/World/Table/Jar"), std::string::npos) << back;
    const AppliedEdit redone = history(v1::UndoRequest::REDO);
    ASSERT_TRUE(redone.accepted) << redone.message;
    EXPECT_EQ(saved_text(*applier), after);
}

// Two moves in one batch asked onto a name an active child holds: the
// first lands on the next number, the second on the one after, and both
// numbers are inactive prims the layer holds. The undo brings both back.
TEST_F(ProjectServerTest, ABatchOfMovesOntoOneTakenNameIsTakenBackWhole) {
    std::ofstream(scene_, std::ios::binary) << R"(#usda 1.0

def Xform "World"
{
    def Xform "Pot"
    {
        custom bool tovel:entity = true
    }

    over "Pot2" (
        active = false
    )
    {
    }

    def Xform "Pot3" (
        active = false
    )
    {
        def Cube "Lid"
        {
        }
    }
}

def Xform "Shed"
{
    def Xform "Sun"
    {
        custom bool tovel:entity = true
    }

    def Xform "Moon"
    {
        custom bool tovel:entity = true
    }
}
)";
    const auto applier = start_held_edit_log_on_scene();
    const SceneScope scope = server_->state().catalog.resolve(scene_, "main");
    std::optional<CookedSceneSnapshot> snapshot;
    // A first edit leaves the file in the writer's own form.
    ASSERT_TRUE(applier->apply(scope, prim_batch(add_kind(), "", "/Shed", "Lamp"), snapshot).accepted);
    const std::string before = saved_text(*applier);
    v1::UsdOperationDiff batch = prim_batch(v1::PrimOperation::REPARENT, "/Shed/Sun", "/World", "Pot");
    *batch.add_prim_operations() = batch.prim_operations(0);
    batch.mutable_prim_operations(1)->set_source_path("/Shed/Moon");
    const AppliedEdit moved = applier->apply(scope, batch, snapshot);
    ASSERT_TRUE(moved.accepted) << moved.message;
    const std::string after = saved_text(*applier);
    ASSERT_EQ(after.find("def Cube \"Lid\""), std::string::npos) << "the moon took Pot3's place: " << after;

    const auto history = [&](v1::UndoRequest::Kind kind) { return step_history(*applier, scope, kind, snapshot); };
    ASSERT_TRUE(history(v1::UndoRequest::UNDO).accepted);
    EXPECT_EQ(saved_text(*applier), before);
    ASSERT_TRUE(history(v1::UndoRequest::REDO).accepted);
    EXPECT_EQ(saved_text(*applier), after);
}

// An add under a wide parent leaves the parent's children list to the
// layer: neither its undo step nor the operation's journal holds the list,
// so the next add grows it where it is instead of copying it first (a copy
// would cost every add all its siblings). Undo and redo still give the
// children back.
TEST_F(ProjectServerTest, AnAddsUndoStepLeavesAWideParentsListToGrowInPlace) {
    constexpr int kChildren = 200;
    std::string text = "#usda 1.0\n\ndef Xform \"World\"\n{\n";
    for (int i = 0; i < kChildren; ++i) text += "    def Xform \"C" + std::to_string(i) + "\"\n    {\n    }\n";
    write(scene_, text + "}\n");
    const auto applier = start_held_edit_log_on_scene();
    const SceneScope scope = server_->state().catalog.resolve(scene_, "main");
    std::optional<CookedSceneSnapshot> snapshot;
    const auto storage = [&] {
        const usd::SdfLayerRefPtr layer = editable_stage_for_scene(scene_)->GetRootLayer();
        const usd::VtValue* listed = layer->GetData().Get(usd::SdfPath("/World"), usd::SdfChildrenKeys().PrimChildren);
        return listed->UncheckedGet<usd::TfTokenVector>().data();
    };
    // The first add may grow the list past what the file's read gave it room for.
    ASSERT_TRUE(applier->apply(scope, prim_batch(add_kind(), "", "/World", "Pot"), snapshot).accepted);
    const usd::TfToken* grown = storage();
    for (const char* name : {"Jar", "Cup"}) {
        ASSERT_TRUE(applier->apply(scope, prim_batch(add_kind(), "", "/World", name), snapshot).accepted);
        EXPECT_EQ(storage(), grown) << "adding " << name << " copied the list";
    }
    const auto history = [&](v1::UndoRequest::Kind kind) { return step_history(*applier, scope, kind, snapshot); };
    ASSERT_TRUE(history(v1::UndoRequest::UNDO).accepted);
    const std::string undone = saved_text(*applier);
    EXPECT_EQ(undone.find("\"Cup\""), std::string::npos) << undone;
    EXPECT_NE(undone.find("\"Jar\""), std::string::npos) << undone;
    ASSERT_TRUE(history(v1::UndoRequest::REDO).accepted);
    EXPECT_NE(saved_text(*applier).find("def Xform \"Cup\""), std::string::npos);
}

// A prim moved beside a sibling of its name is given a free one: the reply
// names the prim where it landed, and the runtimes' patch brings it there.
TEST_F(ProjectServerTest, AMoveOntoATakenNameNamesThePrimWhereItLanded) {
    testing::write_aimed_jar_scene(scene_);
    const auto applier = start_held_edit_log_on_scene();
    const SceneScope scope = server_->state().catalog.resolve(scene_, "main");
    std::optional<CookedSceneSnapshot> snapshot;
    for (const char* parent : {"/World/Shelf", "/World/Table"}) {
        const AppliedEdit added = applier->apply(scope, prim_batch(add_kind(), "", parent, "Pot"), snapshot);
        ASSERT_TRUE(added.accepted) << added.message;
    }
    const AppliedEdit moved = applier->apply(
        scope, prim_batch(v1::PrimOperation::REPARENT, "/World/Shelf/Pot", "/World/Table", "Pot"), snapshot);
    ASSERT_TRUE(moved.accepted) << moved.message;
    const std::string landed = "/World/Table/Pot2";
    ASSERT_EQ(moved.created_prims.size(), 1u);
    EXPECT_EQ(moved.created_prims[0].first, landed);
    ASSERT_TRUE(moved.patch.has_value()) << "the move sent the whole scene";
    const auto& brought = moved.patch->replace_entities;
    EXPECT_TRUE(std::any_of(brought.begin(), brought.end(),
                            [&](const CookedEntity& entity) { return entity.entity_path == landed; }))
        << "the patch does not bring " << landed;
}

// The first asset of a layer makes the assets' scope there: its undo takes
// the scope away too, leaving the file as it was, and its redo brings both.
TEST_F(ProjectServerTest, UndoOfTheFirstAssetLeavesTheFileAsItWas) {
    testing::write_aimed_jar_scene(scene_);
    const auto applier = start_held_edit_log_on_scene();
    const SceneScope scope = server_->state().catalog.resolve(scene_, "main");
    std::optional<CookedSceneSnapshot> snapshot;
    const std::string before = read(scene_);
    v1::UsdOperationDiff material;
    material.set_scene_uri(scene_);
    material.set_source_client_id("a");
    v1::AssetOperation& asset = *material.add_asset_operations();
    asset.set_kind(v1::AssetOperation::REPLACE);
    asset.set_name("Stone");
    asset.set_asset_kind("material");
    const AppliedEdit added = applier->apply(scope, material, snapshot);
    ASSERT_TRUE(added.accepted) << added.message;
    const std::string after = saved_text(*applier);
    ASSERT_NE(after.find("def Material \"Stone\""), std::string::npos) << after;

    const auto history = [&](v1::UndoRequest::Kind kind) { return step_history(*applier, scope, kind, snapshot); };
    const AppliedEdit undone = history(v1::UndoRequest::UNDO);
    ASSERT_TRUE(undone.accepted) << undone.message;
    EXPECT_EQ(saved_text(*applier), before);
    const AppliedEdit redone = history(v1::UndoRequest::REDO);
    ASSERT_TRUE(redone.accepted) << redone.message;
    EXPECT_EQ(saved_text(*applier), after);
}

// POST /api/flush: behind the bearer check like every /api route; "p"
// confines it to one served project (an unknown one is 404 and writes
// nothing; the applier writes no scene of another project); a save that
// fails is 500 "not_saved" in the failure shape; else {"flushed":true} once
// the logged edit is in the file.
TEST_F(ProjectServerTest, TheFlushRouteWritesTheNamedProjectsLoggedEditsBehindTheBearerCheck) {
    testing::write_entity_scene(scene_);
    fs::remove(scene_ + ".vorn-runtime-snapshot-v1");
    const std::chrono::hours never{24};
    const auto applier = std::make_shared<StageStoreEditApplier>(
        StageStoreEditApplier::kDefaultUndoBudgetBytes, true, StageStoreEditApplier::FlushDelays{never, never, never});
    ProjectServerConfig config;
    config.edit_applier = applier;
    config.token = "t0ken";
    start(config);
    const auto logged = set_spinner_colour(0.75, "t0ken");
    ASSERT_TRUE(logged.accepted) << logged.message;
    const std::string edited = "(0.75, 0, 0)";
    ASSERT_EQ(read(scene_).find(edited), std::string::npos) << "the edit is only in the log yet";

    httplib::Client http("127.0.0.1", port_);
    const httplib::Headers signed_in{{"Authorization", "Bearer t0ken"}};
    struct Refusal {
        std::string path;
        httplib::Headers headers;
        int status;
        std::string code;
    };
    for (const Refusal& refusal : {Refusal{"/api/flush", {}, 401, "login_required"},
                                   Refusal{"/api/flush", {{"Authorization", "Bearer t0ken "}}, 401, "login_required"},
                                   Refusal{"/api/flush?p=unknown", signed_in, 404, "project_not_found"},
                                   Refusal{"/api/flush?p=", signed_in, 400, "project_context_required"}}) {
        SCOPED_TRACE(refusal.path);
        const auto reply = http.Post(refusal.path, refusal.headers, "", "application/json");
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, refusal.status) << reply->body;
        EXPECT_EQ(json::parse(reply->body)["code"], refusal.code) << reply->body;
        EXPECT_EQ(read(scene_).find(edited), std::string::npos) << "a refused flush wrote the scene";
    }
    // Another project's flush leaves this one's scenes alone.
    const ServedProject elsewhere{root_ / "Elsewhere.tovelproject", root_ / "Elsewhere.tovelproject", "elsewhere",
                                  "Elsewhere", root_ / "Elsewhere.tovelproject" / "Scenes" / "Main.usda"};
    applier->flush_saves(SceneScope{&elsewhere, elsewhere.main_scene, "main", false});
    EXPECT_EQ(read(scene_).find(edited), std::string::npos) << "another project's flush wrote this scene";

    set_layer_save_failure_for_testing([](const std::string&) { return true; });
    auto reply = http.Post("/api/flush?p=" + project_id_, signed_in, "", "application/json");
    set_layer_save_failure_for_testing({});
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 500) << reply->body;
    EXPECT_EQ(json::parse(reply->body)["code"], "not_saved") << reply->body;
    EXPECT_EQ(read(scene_).find(edited), std::string::npos);

    reply = http.Post("/api/flush?p=" + project_id_, signed_in, "", "application/json");
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 200) << reply->body;
    EXPECT_EQ(reply->body, "{\"flushed\":true}");
    EXPECT_NE(read(scene_).find(edited), std::string::npos) << read(scene_);
}

// A log counts its records on the layer files as its header stamped them.
// When a writer the log does not see replaces the file (a layer operation, a
// tool), the next logged edit must start the log on the new file: on the old
// stamps a start after a kill would take its records for saved and drop them.
// The saves here are driven by the test alone (background delays of hours).
TEST_F(ProjectServerTest, ALoggedEditAfterItsFileWasReplacedIsLoggedOnTheNewFile) {
    const auto applier = start_with_held_edit_log();
    const fs::path log = package_ / ".derived" / "edit-logs" / "Scenes%2FMain.usda.log";

    const auto first = set_spinner_colour(0.25);
    ASSERT_TRUE(first.accepted) << first.message;
    applier->flush_saves(SceneScope{});
    const std::string saved = read(scene_);
    ASSERT_NE(saved.find("(0.25, 0, 0)"), std::string::npos) << saved;

    // Same bytes, new file.
    const fs::path replacement = scene_ + ".replacement";
    std::ofstream(replacement, std::ios::binary) << saved;
    fs::rename(replacement, scene_);

    const auto second = set_spinner_colour(0.5);
    ASSERT_TRUE(second.accepted) << second.message;
    const std::optional<EditLog::Contents> contents = EditLog::read(log);
    ASSERT_TRUE(contents.has_value());
    EXPECT_EQ(contents->records.size(), 1u);
    EXPECT_TRUE(EditLog::applies(*contents)) << "the record lies on a file that is gone";

    applier->flush_saves(SceneScope{});
    EXPECT_NE(read(scene_).find("(0.5, 0, 0)"), std::string::npos) << read(scene_);
}

// A save of a logged edit over two layers that fails puts the files back by
// writing them anew, so none of them carries the stamp the log's header
// names any more (as when the last layer fails after its rename). The log
// is then started again on the files as they are, with its records: a kill
// before the next save must find them and apply them.
TEST_F(ProjectServerTest, AFailedSaveOverTwoLayersKeepsTheLoggedEditInALogOnTheFilesAsTheyAre) {
    const auto applier = start_with_held_edit_log();
    const fs::path folder = fs::path(scene_).parent_path();
    const fs::path scene = folder / "Torn.usda";
    const fs::path edits = folder / "TornEdits.usda";
    write_colour_over_two_layers(scene, edits);
    const fs::path log = package_ / ".derived" / "edit-logs" / "Scenes%2FTorn.usda.log";
    const transport::ComponentEditOperation colour = spinner_colour(0.25);
    const auto logged =
        transport::submit_component_operation(address_, 0, colour, "a", "", {scene.string(), "a", "", ""});
    ASSERT_TRUE(logged.accepted) << logged.message;

    auto saves = std::make_shared<int>(0);
    set_layer_save_failure_for_testing([saves](const std::string&) { return ++*saves == 2; });
    EXPECT_THROW(applier->flush_saves(SceneScope{}), std::runtime_error);
    set_layer_save_failure_for_testing({});
    ASSERT_EQ(*saves, 2) << "the edit spans both layers";

    const std::optional<EditLog::Contents> contents = EditLog::read(log);
    ASSERT_TRUE(contents.has_value());
    EXPECT_EQ(contents->records.size(), 1u);
    ASSERT_EQ(contents->layers.size(), 2u);
    for (const FileStamp& stamp : contents->layers) {
        EXPECT_EQ(file_stamp(stamp.path), stamp) << stamp.path << " was replaced under the log";
    }
    EXPECT_EQ(read(edits.string()).find("0.25"), std::string::npos) << "the files hold their old text";

    applier->flush_saves(SceneScope{});
    EXPECT_NE(read(edits.string()).find("(0.25, 0, 0)"), std::string::npos) << read(edits.string());
}

// The stage store, with one thing done right after every flush of saves:
// there an asset operation has written the logged edits out and has not yet
// written its own files.
class AfterFlushEditApplier final : public EditApplier {
public:
    explicit AfterFlushEditApplier(std::shared_ptr<StageStoreEditApplier> store) : store_(std::move(store)) {}
    std::function<void()> after_flush;

    std::optional<CookedSceneSnapshot> cook(const SceneScope& scope, std::uint64_t revision) override {
        return store_->cook(scope, revision);
    }
    void reload_from_disk(const SceneScope& scope) override { store_->reload_from_disk(scope); }
    void flush_saves(const SceneScope& scope) override {
        store_->flush_saves(scope);
        if (const std::function<void()> once = std::exchange(after_flush, {})) once();
    }
    std::unique_ptr<ChangesHeld> hold_changes(const SceneScope& scope) override { return store_->hold_changes(scope); }
    void read_stage(const SceneScope& scope, const std::function<void()>& read) override {
        store_->read_stage(scope, read);
    }
    AppliedEdit apply(const SceneScope& scope, const v1::UsdOperationDiff& batch,
                      std::optional<CookedSceneSnapshot>& snapshot) override {
        return store_->apply(scope, batch, snapshot);
    }
    AppliedEdit undo(const SceneScope& scope, const v1::UndoRequest& request,
                     std::optional<CookedSceneSnapshot>& snapshot) override {
        return store_->undo(scope, request, snapshot);
    }

private:
    std::shared_ptr<StageStoreEditApplier> store_;
};

// An edit logged after an asset operation wrote the logged edits out, but
// before it replaced a layer, is neither saved over the new file later nor
// left in the log to be replayed over it; the next edit lands on the new
// text.
TEST_F(ProjectServerTest, AnEditLoggedJustBeforeALayerIsReplacedIsNotWrittenOverIt) {
    const fs::path folder = fs::path(scene_).parent_path();
    const fs::path scene = folder / "Torn.usda";
    const fs::path edits = folder / "TornEdits.usda";
    write_colour_over_two_layers(scene, edits);
    const std::chrono::hours never{24};
    const auto store = std::make_shared<StageStoreEditApplier>(StageStoreEditApplier::kDefaultUndoBudgetBytes, true,
                                                               StageStoreEditApplier::FlushDelays{never, never, never});
    const auto applier = std::make_shared<AfterFlushEditApplier>(store);
    ProjectServerConfig config;
    config.edit_applier = applier;
    start(config);
    const transport::AuthoringScope torn{scene.string(), "a", "", ""};
    const auto set_colour = [&](double red) {
        return transport::submit_component_operation(address_, 0, spinner_colour(red), "a", "", torn);
    };
    // Opens the scene, so the store has it (and its log) before the operation.
    ASSERT_TRUE(set_colour(0.125).accepted);

    bool logged = false;
    applier->after_flush = [&] { logged = set_colour(0.25).accepted; };
    const std::string replacement = "#usda 1.0\n\nover \"World\"\n{\n    def Xform \"Marker\"\n    {\n    }\n}\n";
    httplib::Client http("127.0.0.1", port_);
    const auto replaced = http.Post("/api/project-asset/replace?p=" + project_id_ +
                                        "&path=Scenes%2FTornEdits.usda&filename=TornEdits.usda",
                                    replacement, "application/octet-stream");
    ASSERT_TRUE(replaced);
    ASSERT_EQ(replaced->status, 200) << replaced->body;
    ASSERT_EQ(json::parse(replaced->body).at("accepted"), true) << replaced->body;
    ASSERT_TRUE(logged) << "the edit between the flush and the write was not acknowledged";

    const std::optional<EditLog::Contents> contents =
        EditLog::read(package_ / ".derived" / "edit-logs" / "Scenes%2FTorn.usda.log");
    EXPECT_TRUE(!contents || contents->records.empty()) << "a record waits to be replayed over the new file";
    store->flush_saves(SceneScope{});
    EXPECT_EQ(read(edits.string()), replacement) << "the edit's save wrote the old layer over the new file";

    ASSERT_TRUE(set_colour(0.5).accepted);
    store->flush_saves(SceneScope{});
    const std::string after = read(edits.string());
    EXPECT_NE(after.find("Marker"), std::string::npos) << after;
    EXPECT_NE(after.find("(0.5, 0, 0)"), std::string::npos) << after;

    // When that edit cannot be saved, the operation changes nothing and the
    // edit stays for the next save.
    applier->after_flush = [&] {
        logged = set_colour(0.75).accepted;
        set_layer_save_failure_for_testing([](const std::string&) { return true; });
    };
    const auto refused = http.Post("/api/project-asset/replace?p=" + project_id_ +
                                       "&path=Scenes%2FTornEdits.usda&filename=TornEdits.usda",
                                   "#usda 1.0\n", "application/octet-stream");
    set_layer_save_failure_for_testing({});
    ASSERT_TRUE(refused);
    ASSERT_TRUE(logged);
    const json refusal = json::parse(refused->body);
    EXPECT_EQ(refusal.at("accepted"), false) << refused->body;
    EXPECT_TRUE(refusal.at("message").get<std::string>().starts_with("Asset operation failed: ")) << refused->body;
    EXPECT_EQ(read(edits.string()), after);
    store->flush_saves(SceneScope{});
    EXPECT_NE(read(edits.string()).find("(0.75, 0, 0)"), std::string::npos) << read(edits.string());
}

// Edits of every kind (logged values, prims saved before their reply, with
// the log on and off) beside layer replacements of the same scene: every
// request is answered (edits held off by an operation wait for it, an
// operation waits for edits' saves) and the last replacement stands under
// the edits made after it.
TEST_F(ProjectServerTest, EditsBesideLayerReplacementsAllFinishAndTheLastReplacementStands) {
    for (const bool edit_log : {true, false}) {
        SCOPED_TRACE(edit_log ? "edit log on" : "edit log off");
        const fs::path folder = fs::path(scene_).parent_path();
        const std::string name = edit_log ? "Logged" : "Saved";
        const fs::path scene = folder / (name + ".usda");
        const fs::path edits = folder / (name + "Edits.usda");
        write_colour_over_two_layers(scene, edits);
        ProjectServerConfig config;
        config.edit_applier =
            std::make_shared<StageStoreEditApplier>(StageStoreEditApplier::kDefaultUndoBudgetBytes, edit_log);
        start(config);
        const transport::AuthoringScope scope{scene.string(), "a", "", ""};
        constexpr int kReplacements = 8;
        std::atomic<int> refused{0};
        std::vector<std::thread> editors;
        for (const std::string client : {"a", "b"}) {
            editors.emplace_back([&, client] {
                const transport::AuthoringScope own{scene.string(), client, "", ""};
                for (int at = 0; at < 20; ++at) {
                    if (!transport::submit_component_operation(address_, 0, spinner_colour(at / 20.0), client, "", own)
                             .accepted) {
                        ++refused;
                    }
                }
            });
        }
        editors.emplace_back([&] {
            for (int at = 0; at < 8; ++at) {
                transport::PrimEditOperation add;
                add.prim_name = "Lamp" + std::to_string(at);
                if (!transport::submit_prim_operation(address_, 0, add, "c", "", scope).accepted) ++refused;
            }
        });
        httplib::Client http("127.0.0.1", port_);
        const std::string path = "/api/project-asset/replace?p=" + project_id_ + "&path=Scenes%2F" + name +
                                 "Edits.usda&filename=" + name + "Edits.usda";
        for (int at = 0; at < kReplacements; ++at) {
            const auto replaced = http.Post(path,
                                            "#usda 1.0\n\nover \"World\"\n{\n    def Xform \"Marker" +
                                                std::to_string(at) + "\"\n    {\n    }\n}\n",
                                            "application/octet-stream");
            ASSERT_TRUE(replaced);
            EXPECT_EQ(json::parse(replaced->body).value("accepted", false), true) << replaced->body;
        }
        for (std::thread& editor : editors) editor.join();
        EXPECT_EQ(refused.load(), 0);
        config.edit_applier->flush_saves(SceneScope{});
        const std::string text = read(edits.string());
        EXPECT_NE(text.find("Marker" + std::to_string(kReplacements - 1)), std::string::npos) << text;
        server_->stop();
        server_.reset();
        transport::shutdown_live_update_client();
    }
}

// A change that spans two layers, whose second save fails, leaves neither
// file changed: the first gets its old bytes back.
TEST_F(ProjectServerTest, AChangeOverTwoLayersWhoseSecondSaveFailsLeavesBothFiles) {
    const fs::path folder = fs::path(scene_).parent_path();
    const fs::path scene = folder / "Torn.usda";
    const fs::path edits = folder / "TornEdits.usda";
    write_colour_over_two_layers(scene, edits);
    ProjectServerConfig config;
    config.edit_applier = std::make_shared<StageStoreEditApplier>();
    start(config);
    const transport::AuthoringScope scope{scene.string(), "a", "", ""};
    const transport::ComponentEditOperation operation = spinner_colour(0.25);
    const std::string scene_before = read(scene.string());
    const std::string edits_before = read(edits.string());

    auto saves = std::make_shared<std::vector<std::string>>();
    set_layer_save_failure_for_testing([saves](const std::string& layer) {
        saves->push_back(layer);
        return saves->size() == 2;
    });
    const auto refused = transport::submit_component_operation(address_, 0, operation, "a", "", scope);
    set_layer_save_failure_for_testing({});
    EXPECT_FALSE(refused.accepted);
    ASSERT_EQ(saves->size(), 2u) << "the change spans both layers";
    EXPECT_EQ(read(scene.string()), scene_before);
    EXPECT_EQ(read(edits.string()), edits_before);

    const auto applied = transport::submit_component_operation(address_, 0, operation, "a", "", scope);
    ASSERT_TRUE(applied.accepted) << applied.message;
    EXPECT_NE(read(edits.string()).find("(0.25, 0, 0)"), std::string::npos) << read(edits.string());
    EXPECT_EQ(read(scene.string()).find("0.3, 0.6, 0.9"), std::string::npos) << read(scene.string());
}

// Undo of a prim operation brings the scene file back byte for byte and redo
// brings the change again, for prims below /World and at the top of the
// layer alike (a top-level prim is listed by the layer itself).
TEST_F(ProjectServerTest, UndoAndRedoOfPrimOperationsRestoreTheSceneBytes) {
    const auto scene_text = [] {
        return std::string_view(R"(#usda 1.0
(
    defaultPrim = "World"
)

def Xform "World"
{
    def Xform "Spinner"
    {
        custom bool tovel:entity = true
        double3 xformOp:translate = (1.5, 0.75, 0)
        uniform token[] xformOpOrder = ["xformOp:translate"]
    }

    def Scope "TovelAssets"
    {
        def "Crate"
        {
            custom token tovel:assetType = "mesh"
            custom string tovel:name = "Crate"
            custom asset tovel:source = @./Part.usda@
        }
    }

    over "Ghost" (
        active = false
    )
    {
        double3 xformOp:translate = (4, 0, 0)
    }

    def Xform "Spinner2" (
        active = false
    )
    {
        def Cube "Part"
        {
        }
    }
}

def Xform "Environment"
{
    def Xform "Sun"
    {
        custom bool tovel:entity = true
    }
}
)");
    };
    const NamedPrimEdit cases[] = {
        {"delete below World", transport::PrimEditKind::delete_, "", "", "/World/Spinner"},
        {"delete at the top", transport::PrimEditKind::delete_, "", "", "/Environment"},
        {"reparent from the top", transport::PrimEditKind::reparent, "/World", "Environment", "/Environment"},
        {"reparent below World", transport::PrimEditKind::reparent, "/Environment", "Spinner", "/World/Spinner"},
        {"duplicate", transport::PrimEditKind::duplicate, "/World", "Copy", "/World/Spinner"},
        {"duplicate over an inactive over", transport::PrimEditKind::duplicate, "/World", "Ghost", "/World/Spinner"},
        {"reparent over an inactive over", transport::PrimEditKind::reparent, "/World", "Ghost", "/Environment/Sun"},
        {"reparent onto a taken name", transport::PrimEditKind::reparent, "/World", "Spinner", "/Environment/Sun"},
        {"add", transport::PrimEditKind::add, "/Environment", "Lamp", ""},
        {"add placing an asset", transport::PrimEditKind::add, "/World", "Placed", "", "", "", "Crate"},
        {"internal reference", transport::PrimEditKind::add_reference, "/World", "Echo", "", "/World/Spinner"},
        {"reference to a file", transport::PrimEditKind::add_reference, "/Environment", "Prop", "", "", "./Part.usda"},
        {"payload", transport::PrimEditKind::add_payload, "/World", "Heavy", "", "", "./Part.usda"},
    };
    std::ofstream(fs::path(scene_).parent_path() / "Part.usda", std::ios::binary)
        << "#usda 1.0\n(\n    defaultPrim = \"Part\"\n)\n\n"
           "def Xform \"Part\"\n{\n    def Cube \"Body\"\n    {\n    }\n}\n";
    fs::remove(scene_ + ".vorn-runtime-snapshot-v1");
    ProjectServerConfig config;
    config.edit_applier = std::make_shared<StageStoreEditApplier>();
    start(config);
    int index = 0;
    for (const NamedPrimEdit& c : cases) {
        SCOPED_TRACE(c.what);
        // A scene of its own for each case: the stage cache outlives a case.
        const std::string scene = (fs::path(scene_).parent_path() / ("Prims" + std::to_string(index++) + ".usda")).string();
        std::ofstream(scene, std::ios::binary) << scene_text();
        const transport::AuthoringScope scope{scene, "a", "", ""};
        // A move to where the prim already is: the file is then in the
        // writer's own form, which undo must give back exactly.
        const transport::ComponentEditOperation settle = translation_edit("/World/Spinner", {1.5, 0.75, 0});
        ASSERT_TRUE(transport::submit_component_operation(address_, 0, settle, "a", "", scope).accepted);
        const std::string before = read(scene);

        transport::PrimEditOperation operation =
            prim_edit(c.kind, c.parent, c.name, c.source, *c.asset != '\0' ? "mesh" : "");
        operation.asset_name = c.asset;
        operation.reference_prim_path = c.referenced_prim;
        (c.kind == transport::PrimEditKind::add_payload ? operation.payload_uri : operation.reference_uri) = c.file;
        const auto applied = transport::submit_prim_operation(address_, 0, operation, "a", "", scope);
        ASSERT_TRUE(applied.accepted) << applied.message;
        const std::string after = read(scene);
        ASSERT_NE(after, before);

        expect_undo_and_redo_give(scope, [&] { return read(scene); }, before, after);
    }
}

// World settings are /World's own properties: a setting made anew, one
// set again and one written to the sublayer that holds the scene come back
// byte for byte on undo and go again on redo.
TEST_F(ProjectServerTest, UndoAndRedoOfWorldSettingsRestoreTheSceneBytes) {
    const std::string base = (fs::path(scene_).parent_path() / "SettingsBase.usda").string();
    std::ofstream(base, std::ios::binary) << "#usda 1.0\n\ndef Xform \"World\"\n{\n    def Xform \"Box\"\n    {\n"
                                             "        custom bool tovel:entity = true\n    }\n}\n";
    ProjectServerConfig config;
    config.edit_applier = std::make_shared<StageStoreEditApplier>();
    start(config);
    struct Case {
        const char* what;
        const char* text;
        const char* property;
        std::vector<double> numbers;
        bool flag;
    };
    const Case cases[] = {
        {"a setting made",
         "#usda 1.0\n\ndef Xform \"World\"\n{\n    def Xform \"Box\"\n    {\n        custom bool tovel:entity = true\n"
         "    }\n}\n",
         "shadowsEnabled", {}, false},
        {"a setting set again",
         "#usda 1.0\n\ndef Xform \"World\"\n{\n    color3f tovel:ambientColor = (0.1, 0.1, 0.1)\n\n"
         "    def Xform \"Box\"\n    {\n        custom bool tovel:entity = true\n    }\n}\n",
         "ambientColor", {0.5, 0.25, 0.125}, false},
        {"in the sublayer holding the scene", "#usda 1.0\n(\n    subLayers = [\n        @./SettingsBase.usda@\n"
         "    ]\n)\n", "backgroundColor", {0.2, 0.3, 0.4}, false},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string scene =
            (fs::path(scene_).parent_path() / ("Settings" + std::to_string(index++) + ".usda")).string();
        std::ofstream(scene, std::ios::binary) << c.text;
        const transport::AuthoringScope scope{scene, "a", "", ""};
        const auto files = [&] { return read(scene) + read(base); };
        // An edit that leaves the file in the writer's own form first.
        const transport::ComponentEditOperation settle = translation_edit("/World/Box", {1, 0, 0});
        const auto settled = transport::submit_component_operation(address_, 0, settle, "a", "", scope);
        ASSERT_TRUE(settled.accepted) << settled.message;
        const std::string before = files();

        transport::ComponentEditOperation setting;
        setting.entity_path = "/World";
        setting.component_type = "WorldSettings";
        setting.property_name = c.property;
        setting.number_values = c.numbers;
        setting.bool_value = c.flag;
        const auto applied = transport::submit_component_operation(address_, 0, setting, "a", "", scope);
        ASSERT_TRUE(applied.accepted) << applied.message;
        const std::string after = files();
        ASSERT_NE(after, before);

        expect_undo_and_redo_give(scope, files, before, after);
    }
}

// A prim moved in a scene of stacked layers is moved in every layer that
// holds it, the weaker base under the edit layer too; undo brings each layer
// back byte for byte.
TEST_F(ProjectServerTest, UndoOfAMoveBringsBackEveryLayerTheMoveChanged) {
    const fs::path folder = fs::path(scene_).parent_path();
    const auto write_canonical = [](const fs::path& file, const std::string& text) {
        // In the writer's own form, so that a rewrite of the same content
        // gives the same bytes.
        const usd::SdfLayerRefPtr layer = usd::SdfLayer::CreateAnonymous("Canonical.usda");
        std::string canonical;
        ASSERT_TRUE(layer->ImportFromString(text) && layer->ExportToString(&canonical));
        std::ofstream(file, std::ios::binary) << canonical;
    };
    const fs::path scene = folder / "Stacked.usda";
    write_canonical(folder / "StackedBase.usda", R"(#usda 1.0
def Xform "World"
{
    def Xform "Spinner"
    {
        custom bool tovel:entity = true
        double3 xformOp:translate = (1.5, 0.75, 0)
        uniform token[] xformOpOrder = ["xformOp:translate"]
    }
    def Xform "Group"
    {
        custom bool tovel:entity = true
    }
}
)");
    write_canonical(folder / "StackedEdits.usda", "#usda 1.0\n");
    write_canonical(scene, R"(#usda 1.0
(
    defaultPrim = "World"
    subLayers = [@./StackedEdits.usda@, @./StackedBase.usda@]
)
)");
    ProjectServerConfig config;
    config.edit_applier = std::make_shared<StageStoreEditApplier>();
    start(config);
    const transport::AuthoringScope scope{scene.string(), "a", "", ""};
    const auto texts = [&] {
        return std::vector<std::string>{read(scene.string()), read((folder / "StackedEdits.usda").string()),
                                        read((folder / "StackedBase.usda").string())};
    };
    const std::vector<std::string> before = texts();

    const auto moved = transport::submit_prim_operation(
        address_, 0, prim_edit(transport::PrimEditKind::reparent, "/World/Group", "Spinner", "/World/Spinner"), "a", "",
        scope);
    ASSERT_TRUE(moved.accepted) << moved.message;
    const std::vector<std::string> after = texts();
    ASSERT_NE(after[2], before[2]) << "the base layer held the prim and is changed by the move";

    expect_undo_and_redo_give(scope, texts, before, after);

    // A new edit after an undo ends what could be redone; undoing it gives
    // the text from before it.
    ASSERT_TRUE(transport::submit_authoring_history(address_, 0, false, "a", "", scope).accepted);
    transport::PrimEditOperation add;
    add.prim_name = "Lamp";
    ASSERT_TRUE(transport::submit_prim_operation(address_, 0, add, "a", "", scope).accepted);
    EXPECT_EQ(transport::submit_authoring_history(address_, 0, true, "a", "", scope).message, "nothing to redo");
    ASSERT_TRUE(transport::submit_authoring_history(address_, 0, false, "a", "", scope).accepted);
    EXPECT_EQ(texts(), before);
}

// The undo budget spans every client's history and drops the oldest step
// first. Step sizes are measured on one scene; a second, identical scene is
// then served by an applier whose budget holds all but the oldest step.
TEST_F(ProjectServerTest, UndoBudgetDropsTheOldestStepsOfAllHistoriesFirst) {
    const std::string second = (fs::path(scene_).parent_path() / "Second.usda").string();
    for (const std::string& scene : {scene_, second}) testing::write_entity_scene(scene);
    fs::remove(scene_ + ".vorn-runtime-snapshot-v1");
    const auto recolour = [&](const std::string& scene, const std::string& client, double red) {
        return transport::submit_component_operation(address_, 0, spinner_colour(red), "a", "",
                                                     transport::AuthoringScope{scene, client, "", ""});
    };
    const auto history = [&](const std::string& scene, const std::string& client) {
        return transport::submit_authoring_history(address_, 0, false, "a", "",
                                                   transport::AuthoringScope{scene, client, "", ""});
    };

    auto measuring = std::make_shared<StageStoreEditApplier>();
    ProjectServerConfig config;
    config.edit_applier = measuring;
    start(config);
    ASSERT_TRUE(recolour(scene_, "b", 0.1).accepted);
    const std::size_t first = measuring->history_bytes();
    ASSERT_TRUE(recolour(scene_, "a", 0.2).accepted);
    const std::size_t later = measuring->history_bytes() - first;
    ASSERT_GT(first, 0u);
    ASSERT_GT(later, 0u);
    server_->stop();

    auto bounded = std::make_shared<StageStoreEditApplier>(first + 2 * later - 1);
    config.edit_applier = bounded;
    start(config);
    const std::string original = read(second);
    ASSERT_TRUE(recolour(second, "b", 0.1).accepted);
    ASSERT_TRUE(recolour(second, "a", 0.2).accepted);
    const std::string after_first_a = read(second);
    ASSERT_TRUE(recolour(second, "a", 0.3).accepted);
    EXPECT_LE(bounded->history_bytes(), first + 2 * later - 1);

    // b's step was the oldest of all: gone. a's two steps stay and undo in order.
    EXPECT_EQ(history(second, "b").message, "nothing to undo");
    const auto undone = history(second, "a");
    ASSERT_TRUE(undone.accepted) << undone.message;
    EXPECT_EQ(read(second), after_first_a);
    ASSERT_TRUE(history(second, "a").accepted);
    EXPECT_NE(read(second), original) << "b's edit is still there";
    EXPECT_EQ(history(second, "a").message, "nothing to undo");
}

// Two clients edit the one Spinner. An undo takes back exactly what its
// step changed: b's later edit of another property of the prim stays, and
// b's later edit of the same property refuses a's undo, naming it, with b's
// value kept.
TEST_F(ProjectServerTest, UndoTakesBackOnlyItsOwnChangesAndNeverAnotherClientsLaterWork) {
    start_entity_scene_on_the_stage_store();
    const auto edit = [&](const std::string& client, const transport::ComponentEditOperation& operation) {
        return transport::submit_component_operation(address_, 0, operation, client, "",
                                                     transport::AuthoringScope{scene_, client, "", ""});
    };
    const auto history = [&](const std::string& client, bool redo) {
        return transport::submit_authoring_history(address_, 0, redo, client, "",
                                                   transport::AuthoringScope{scene_, client, "", ""});
    };
    transport::ComponentEditOperation resize = spinner_colour(0);
    resize.property_name = "dimensions";
    resize.number_values = {2, 2, 2};

    ASSERT_TRUE(edit("a", spinner_colour(1)).accepted);
    ASSERT_TRUE(edit("b", resize).accepted);
    const auto undone = history("a", false);
    ASSERT_TRUE(undone.accepted) << undone.message;
    EXPECT_NE(read(scene_).find("(0.3, 0.6, 0.9)"), std::string::npos) << read(scene_);
    EXPECT_NE(read(scene_).find("(2, 2, 2)"), std::string::npos) << "b's size went with a's undo:\n" << read(scene_);
    const auto redone = history("a", true);
    ASSERT_TRUE(redone.accepted) << redone.message;
    EXPECT_NE(read(scene_).find("(1, 0, 0)"), std::string::npos) << read(scene_);
    EXPECT_NE(read(scene_).find("(2, 2, 2)"), std::string::npos) << read(scene_);

    // b sets the colour a's step set: a's undo would take b's value away.
    ASSERT_TRUE(edit("b", spinner_colour(0.75)).accepted);
    const std::string before_refusal = read(scene_);
    const auto refused = history("a", false);
    EXPECT_FALSE(refused.accepted);
    // The colour shows twice on the prim (the component's and the display
    // colour it sets): the message names one of them and its prim.
    EXPECT_NE(refused.message.find("another edit changed "), std::string::npos) << refused.message;
    EXPECT_NE(refused.message.find("olor of /World/Spinner"), std::string::npos) << refused.message;
    EXPECT_NE(refused.message.find("nothing was undone"), std::string::npos) << refused.message;
    EXPECT_EQ(read(scene_), before_refusal);
    EXPECT_NE(read(scene_).find("(0.75, 0, 0)"), std::string::npos) << read(scene_);
    // Once b takes its own edit back, a's step holds again and undoes.
    ASSERT_TRUE(history("b", false).accepted);
    const auto later = history("a", false);
    ASSERT_TRUE(later.accepted) << later.message;
    EXPECT_NE(read(scene_).find("(0.3, 0.6, 0.9)"), std::string::npos) << read(scene_);
    EXPECT_NE(read(scene_).find("(2, 2, 2)"), std::string::npos) << read(scene_);
}

TEST_F(ProjectServerTest, RuntimeThatFallsBehindIsEndedAndTheOthersMissNothing) {
    ProjectServerConfig config;
    config.edit_applier = std::make_shared<testing::SyntheticEditApplier>();
    config.limits.stream_queue_capacity = 4;
    start(config);
    RuntimeStandIn steady(address_, scene_, "steady");
    ASSERT_TRUE(steady.snapshots.wait_for(1));

    // The slow runtime reads its snapshot and then nothing, on a connection of
    // its own (as a runtime in its own process has).
    grpc::ChannelArguments arguments;
    arguments.SetInt(GRPC_ARG_USE_LOCAL_SUBCHANNEL_POOL, 1);
    auto slow_stub = v1::RuntimeUpdateService::NewStub(
        grpc::CreateCustomChannel(address_, grpc::InsecureChannelCredentials(), arguments));
    grpc::ClientContext slow_context;
    v1::LoadSceneRequest load;
    load.set_scene_uri(scene_);
    load.set_runtime_id("slow");
    auto slow = slow_stub->StreamUpdates(&slow_context, load);
    v1::RuntimeCommand first;
    ASSERT_TRUE(slow->Read(&first));
    ASSERT_TRUE(first.has_load_snapshot());

    // Patches of 128 KB until the slow runtime's queue of 4 overruns (the
    // connection's buffers hold a few first). A writer that was not blocked
    // when its queue overran (its thread not yet scheduled on a busy machine)
    // ends the stream at once and unregisters it: a slow runtime that is no
    // longer registered has been ended too, since its client never goes away.
    const auto slow_overrun = [&] {
        for (const auto& session : server_->state().sessions.sessions()) {
            for (const RuntimeSubscription& runtime : session->runtimes()) {
                if (runtime.runtime_id == "slow") return runtime.queue->overrun();
            }
        }
        return true;
    };
    const transport::AuthoringScope scope{scene_, "editor", "", ""};
    transport::ComponentEditOperation operation;
    operation.entity_path = "/World/E1";
    operation.component_type = "Transform";
    operation.property_name = "position";
    operation.number_values.assign(16 * 1024, 1.0);
    std::size_t edits = 0;
    while (!slow_overrun() && edits < 512) {
        ASSERT_TRUE(transport::submit_component_operation(address_, 0, operation, "a", "", scope).accepted);
        ++edits;
        ASSERT_TRUE(steady.patches.wait_for(edits));
    }
    ASSERT_TRUE(slow_overrun());

    // The slow runtime gets a gapless prefix of the patches, then the end.
    std::uint64_t expected_revision = 2;
    v1::RuntimeCommand command;
    while (slow->Read(&command)) {
        ASSERT_TRUE(command.has_live_edit());
        EXPECT_EQ(command.live_edit().revision(), expected_revision++);
    }
    EXPECT_LT(expected_revision - 2, edits);
    EXPECT_EQ(slow->Finish().error_code(), grpc::StatusCode::RESOURCE_EXHAUSTED);

    const auto all = steady.patches.values();
    ASSERT_EQ(all.size(), edits);
    for (std::size_t at = 0; at < all.size(); ++at) EXPECT_EQ(all[at].revision, at + 2);
    EXPECT_TRUE(steady.failures.values().empty());
}

TEST_F(ProjectServerTest, PreviewsGoToTheRuntimesOfTheScene) {
    start();
    RuntimeStandIn runtime(address_, scene_, "player");
    ASSERT_TRUE(runtime.snapshots.wait_for(1));
    AuthoringPreviewPatch preview;
    preview.session_id = "drag-1";
    preview.source_client_id = "gizmo";
    preview.scene_uri = scene_;
    preview.sequence = 7;
    preview.entity_paths = {"/World/E1"};
    ASSERT_TRUE(transport::submit_authoring_preview(address_, preview).accepted);
    ASSERT_TRUE(runtime.previews.wait_for(1));
    EXPECT_EQ(runtime.previews.values()[0].session_id, "drag-1");
    EXPECT_EQ(runtime.previews.values()[0].sequence, 7u);
    EXPECT_EQ(runtime.previews.values()[0].entity_paths, std::vector<std::string>{"/World/E1"});
}

TEST_F(ProjectServerTest, BadRequestsGetTheirCodesAndTextsAndTheServerStaysUp) {
    start();
    auto authoring = v1::AuthoringService::NewStub(channel());
    auto runtime = v1::RuntimeUpdateService::NewStub(channel());
    const std::string preview =
        history_preview_workspace_id("main", std::string(64, 'a'));

    struct Case {
        std::string name;
        std::function<grpc::Status(v1::RuntimeAck&)> call;
        grpc::StatusCode code;
        bool accepted;
        std::string message;
        std::uint64_t revision;
    };
    const auto diff = [&](const std::function<void(v1::UsdOperationDiff&)>& fill) {
        return [&, fill](v1::RuntimeAck& ack) {
            v1::UsdOperationDiff request;
            request.set_scene_uri(scene_);
            fill(request);
            grpc::ClientContext context;
            return authoring->SubmitUsdDiff(&context, request, &ack);
        };
    };
    const std::string outside = (root_ / "elsewhere.usda").string();
    const std::vector<Case> cases = {
        {"unknown scene", diff([&](auto& r) { r.set_scene_uri("/no/such/scene.usda"); r.add_component_operations(); }),
         grpc::StatusCode::NOT_FOUND, false, "project not found: /no/such/scene.usda", 0},
        {"path leaving the project",
         diff([&](auto& r) { r.set_scene_uri((package_ / ".." / "elsewhere.usda").string()); r.add_component_operations(); }),
         grpc::StatusCode::NOT_FOUND, false, "project not found: " + (package_ / ".." / "elsewhere.usda").string(), 0},
        {"mixed kinds", diff([](auto& r) { r.add_component_operations(); r.add_prim_operations(); }),
         grpc::StatusCode::OK, false, "an edit batch carries one kind of operation", 1},
        {"operations with trace", diff([](auto& r) { r.add_layer_operations(); r.add_operation_trace("a=b"); }),
         grpc::StatusCode::OK, false, "an edit batch carries one kind of operation", 1},
        {"empty batch", diff([](auto&) {}), grpc::StatusCode::OK, false, "the edit batch holds no operations", 1},
        {"trace alone", diff([](auto& r) { r.add_operation_trace("name=Cube"); r.add_operation_trace(""); }),
         grpc::StatusCode::OK, true, "operation trace recorded", 1},
        {"stale base", diff([](auto& r) { r.set_base_revision(5); r.add_component_operations(); }),
         grpc::StatusCode::OK, false, "stale base revision 5; current revision is 1", 1},
        {"history preview", diff([&](auto& r) { r.set_workspace(preview); r.add_prim_operations(); }),
         grpc::StatusCode::OK, false, "History preview is read-only", 1},
        {"edit without a stage store", diff([](auto& r) { r.add_component_operations(); }), grpc::StatusCode::OK,
         false, "this project server cannot apply edits: it has no stage store", 1},
        {"undo", [&](v1::RuntimeAck& ack) {
             v1::UndoRequest request;
             request.set_scene_uri(scene_);
             grpc::ClientContext context;
             return authoring->SubmitUndo(&context, request, &ack);
         }, grpc::StatusCode::OK, false, "nothing to undo", 1},
        {"redo", [&](v1::RuntimeAck& ack) {
             v1::UndoRequest request;
             request.set_scene_uri(scene_);
             request.set_kind(v1::UndoRequest::REDO);
             grpc::ClientContext context;
             return authoring->SubmitUndo(&context, request, &ack);
         }, grpc::StatusCode::OK, false, "nothing to redo", 1},
        {"undo in a history preview", [&](v1::RuntimeAck& ack) {
             v1::UndoRequest request;
             request.set_scene_uri(scene_);
             request.set_workspace(preview);
             grpc::ClientContext context;
             return authoring->SubmitUndo(&context, request, &ack);
         }, grpc::StatusCode::OK, false, "History preview is read-only", 1},
        {"refresh without a cooker", [&](v1::RuntimeAck& ack) {
             v1::RefreshAssetDependenciesRequest request;
             request.set_scene_uri(scene_);
             request.mutable_root_asset_id()->set_value(7);
             grpc::ClientContext context;
             return authoring->RefreshAssetDependencies(&context, request, &ack);
         }, grpc::StatusCode::OK, false, "this project server cannot refresh asset dependencies: it has no cooker", 1},
        {"open outside", [&](v1::RuntimeAck& ack) {
             v1::OpenSceneRequest request;
             request.set_scene_uri(outside);
             grpc::ClientContext context;
             return authoring->OpenScene(&context, request, &ack);
         }, grpc::StatusCode::NOT_FOUND, false, "project not found: " + outside, 0},
        {"control of no runtime", [&](v1::RuntimeAck&) {
             v1::RuntimeControlRequest request;
             request.set_runtime_id("ghost");
             v1::RuntimeControlResponse response;
             grpc::ClientContext context;
             return runtime->SendRuntimeControl(&context, request, &response);
         }, grpc::StatusCode::NOT_FOUND, false, "no runtime matches", 0},
        {"unpaired control answer", [&](v1::RuntimeAck& ack) {
             v1::RuntimeControlResponse request;
             request.set_request_id("nobody-asked");
             grpc::ClientContext context;
             return runtime->SubmitRuntimeControlResponse(&context, request, &ack);
         }, grpc::StatusCode::OK, false, "no pending runtime control request matches", 0},
    };
    for (const Case& c : cases) {
        v1::RuntimeAck ack;
        const grpc::Status status = c.call(ack);
        EXPECT_EQ(status.error_code(), c.code) << c.name << ": " << status.error_message();
        if (!status.ok()) {
            EXPECT_EQ(status.error_message(), c.message) << c.name;
            continue;
        }
        EXPECT_EQ(ack.accepted(), c.accepted) << c.name;
        EXPECT_EQ(ack.message(), c.message) << c.name;
        EXPECT_EQ(ack.revision(), c.revision) << c.name;
    }

    const auto persisted = transport::persist_authoring_workspace_files(address_, scene_, {"Scenes/Main.usda"}, "editor",
                                                                         preview, "", "author", "summary");
    EXPECT_FALSE(persisted.accepted);
    EXPECT_EQ(persisted.message, "History preview is read-only");
    // The server is still up and answering.
    EXPECT_TRUE(transport::open_authoring_scene(address_, scene_, "editor", "", false, false, "").accepted);
}

TEST_F(ProjectServerTest, TokenIsRequiredOnEveryCall) {
    ProjectServerConfig config;
    config.token = "t0ken";
    start(config);
    auto authoring = v1::AuthoringService::NewStub(channel());
    v1::OpenSceneRequest request;
    request.set_scene_uri(scene_);
    for (const std::string& header : {std::string(), std::string("Bearer wrong"), std::string("Bearer t0ken")}) {
        grpc::ClientContext context;
        if (!header.empty()) context.AddMetadata("authorization", header);
        v1::RuntimeAck ack;
        const grpc::Status status = authoring->OpenScene(&context, request, &ack);
        if (header == "Bearer t0ken") {
            EXPECT_TRUE(status.ok()) << status.error_message();
            EXPECT_TRUE(ack.accepted());
        } else {
            EXPECT_EQ(status.error_code(), grpc::StatusCode::UNAUTHENTICATED) << header;
        }
    }
    RuntimeStandIn runtime(address_, scene_, "player");
    ASSERT_TRUE(runtime.failures.wait_for(1));
    EXPECT_EQ(runtime.failures.values()[0].reason, "login_required");
}

TEST_F(ProjectServerTest, NonLoopbackAddressNeedsAToken) {
    ProjectServerConfig config;
    config.host = "0.0.0.0";
    config.packages = {package_};
    ProjectServer server(config);
    try {
        server.start();
        ADD_FAILURE() << "started without a token";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()), "a non-loopback address needs --token-file");
    }
}

}  // namespace
}  // namespace tovel::server

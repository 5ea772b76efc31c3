// What a watcher line does to the model, on the manual scheduler and the
// manual wall clock: revisions only go up, another client's structural edits
// show on the local stage at once and bring one stage refresh, its
// selection is shown by path and by layer under the accepting rules (its own
// is not, nor one of another workspace or scene, nor one without a name or
// a readable colour), presences expire after 10 s, and lines that do not
// decode change nothing.

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <cstdint>
#include <map>

#include "apps/usd_editor/model/collaboration/remote_selection_presence.hpp"

#include "apps/usd_editor/model/tests/edits_fixture.hpp"
#include "apps/usd_editor/model/tests/model_fixture.hpp"
#include "apps/usd_editor/model/tests/null_viewport_host.hpp"

namespace tovel::editor {
namespace {

// Feeds JSON lines to a model and checks its presences, revision, stage and refreshes, while time
// moves only by hand. Two clocks are involved: the wall clock ages presences, and the scheduler,
// counting in nanoseconds, runs the delayed refreshes and the presence cleanup. A test about
// expiry therefore has to move both. Refreshes are counted from their log lines, so leftovers in
// the log or the scheduler would spoil a later count. One test leaves the model out and compares
// the indexed presence update with a plain one over random lines.
constexpr std::uint64_t kMillisecond = 1'000'000;

using ClientsByKey = std::map<std::string, std::vector<std::string>>;

// Reduces presences to client ids but keeps the order of each list, so a comparison also checks
// who is oldest and who is newest under a key.
ClientsByKey clientsByKey(const PresencesByKey& presences) {
    ClientsByKey clients;
    for (const auto& [key, list] : presences) {
        for (const RemoteSelectionPresence& presence : list) clients[key].push_back(presence.clientId);
    }
    return clients;
}

// A selection line of `client` with a name and colour, naming `paths`.
std::string selection(const std::string& client, const std::string& paths, const std::string& extra = "") {
    // The arguments are pasted in as raw JSON: `paths` brings its own quotes and commas, `extra`
    // starts with a comma, and an escape in `client` is decoded by the model, not here.
    return R"({"type":"selection","sourceClientId":")" + client + R"(","displayName":"User )" + client +
           R"(","color":"#eb5757","entityPaths":[)" + paths + "]" + extra + "}";
}

// Holds the wall clock beside the inherited scheduler and log. A test that builds several models
// shares all three between them, so it has to run out timers and clear the log itself.
class ToolLinesTest : public ModelFixture {
protected:
    // Hosted, so the refreshes make requests (logged, never answered while
    // the test holds the thread); the stage holds /World/A, /World/B and
    // /World/C at revision 42; this editor is "me" in "main" of Main.usda.
    std::unique_ptr<EditorModel> model() {
        EditorConfiguration configuration = this->configuration();
        configuration.projectServerURL = "http://127.0.0.1:9";
        configuration.clientId = "me";
        configuration.workspace = "main";
        auto model = makeModel(configuration, servicesWithWallClock());
        model->setStage(stageOf({"/World", "/World/A", "/World/B", "/World/C"}));
        model->setRevision(42);
        // Runs out what setting the stage may have scheduled within this delay, then empties the
        // log, so a test counts just what its own lines cause.
        scheduler_.advance(StageStore::kComposedPreviewCalmDelay);
        log_.clear();
        return model;
    }
    // The services keep a pointer to the fixture's clock, so moving wall_ later changes the time
    // that an existing model sees.
    EditorModelServices servicesWithWallClock() {
        EditorModelServices services = this->services();
        services.wallClock = &wall_;
        return services;
    }
    // Counts since the log was last cleared, not since the model was made.
    std::size_t stageRefreshes() { return log_.linesStartingWith("Vorn project timing: stage refresh begin").size(); }
    std::size_t metadataRefreshes() {
        return log_.linesStartingWith("Vorn project timing: project metadata request").size();
    }
    static bool holds(EditorModel& model, const std::string& path) {
        for (const UsdPrimDetail& prim : model.stageStore().stage().prims) {
            if (prim.path == path) return true;
        }
        return false;
    }

    ManualWallClock wall_;
};

TEST_F(ToolLinesTest, EachLineTypeDoesWhatItSaysAndNoMore) {
    // The defaults describe a line that does nothing: revision still 42, no presences and no
    // refreshes. The two maps are compared whole, so a row that leaves them empty also demands
    // that no presence appeared.
    struct Case {
        const char* what;
        std::vector<std::string> lines;
        std::uint64_t revision = 42;
        ClientsByKey byPath;
        ClientsByKey byLayer;
        std::vector<std::string> present;
        std::vector<std::string> absent;
        std::size_t stageRefreshes = 0;  // 0.3 s after the line
        std::size_t metadataRefreshes = 0;  // 40 ms after the line
    };
    // Used by the selection rows to show that a selection leaves the prims in place.
    const std::vector<std::string> kAll{"/World/A", "/World/B", "/World/C"};
    // A bare member without braces or a trailing comma, so a row puts it last in its object and
    // closes the object itself.
    const std::string addNew = R"("primOperations":[{"kind":"add","parentPath":"/World","primName":"New","primitiveKind":"cube"}])";
    // Order matters in the row of four operations: /World/B first becomes /World/C/B2, and only
    // then is /World/C copied to /World/C2, which is why /World/C2/B2 must exist. With six clients
    // on one prim, c1 as the oldest falls out and c2 to c6 stay. A "ready" line with revision 90
    // leaves 42 standing, while "projectChanged" with 44 raises it.
    const std::vector<Case> cases{
        {"an older revision is not taken; the operations are still mirrored",
         {R"({"type":"stageChanged","revision":40,"sourceClientId":"ann",)" + addNew + "}"},
         42, {}, {}, {"/World/A", "/World/New"}, {}, 1, 0},
        {"a newer one is",
         {R"({"type":"stageChanged","revision":43,"sourceClientId":"ann"})"}, 43, {}, {}, {"/World/A"}, {}, 1, 0},
        {"our own stage change gives only its revision",
         {R"({"type":"stageChanged","revision":50,"sourceClientId":"me",)" + addNew + "}"},
         50, {}, {}, {"/World/A"}, {"/World/New"}, 0, 0},
        {"delete, reparent, duplicate and reference are mirrored in order",
         {R"({"type":"stageChanged","sourceClientId":"ann","primOperations":[
              {"kind":"delete","sourcePath":"/World/A"},
              {"kind":"reparent","sourcePath":"/World/B","parentPath":"/World/C","primName":"B2"},
              {"kind":"duplicate","sourcePath":"/World/C","parentPath":"/World","primName":"C2"},
              {"kind":"reference","parentPath":"/World","primName":"Ref"}]})"},
         42, {}, {}, {"/World/C/B2", "/World/C2", "/World/C2/B2", "/World/Ref"}, {"/World/A", "/World/B"}, 1, 0},
        {"a rename and an unknown kind are left to the refresh",
         {R"({"type":"stageChanged","sourceClientId":"ann","primOperations":[
              {"kind":"rename","sourcePath":"/World/C","parentPath":"/World","primName":"D"},
              {"kind":"set-instanceable","sourcePath":"/World/C"},{"kind":"add","primName":"NoParent"}]})"},
         42, {}, {}, {"/World/C"}, {"/World/D", "/NoParent", "/World/NoParent"}, 1, 0},
        {"ready refreshes the project metadata", {R"({"type":"ready","revision":90})"}, 42, {}, {}, {}, {}, 0, 1},
        {"projectChanged raises the revision and refreshes the metadata",
         {R"({"type":"projectChanged","revision":44,"sourceClientId":"me"})"}, 44, {}, {}, {}, {}, 0, 1},
        {"repeated and empty paths count once, in order",
         {selection("ann", R"("/World/A","/World/A","","/World/B")", R"(,"activeLayer":" Props.usda ")")},
         42, {{"/World/A", {"ann"}}, {"/World/B", {"ann"}}}, {{"Props.usda", {"ann"}}}, kAll, {}, 0, 0},
        {"entityPath stands in when entityPaths is absent",
         {R"({"type":"selection","sourceClientId":"ann","displayName":"Ann","color":"eb5757","entityPath":"/World/C"})"},
         42, {{"/World/C", {"ann"}}}, {}, kAll, {}, 0, 0},
        {"six clients on one prim keep the five newest",
         {selection("c1", R"("/World/A")"), selection("c2", R"("/World/A")"), selection("c3", R"("/World/A")"),
          selection("c4", R"("/World/A")"), selection("c5", R"("/World/A")"), selection("c6", R"("/World/A")")},
         42, {{"/World/A", {"c2", "c3", "c4", "c5", "c6"}}}, {}, kAll, {}, 0, 0},
        {"a new selection replaces the sender's old one; nothing selected keeps its layer",
         {selection("ann", R"("/World/A")", R"(,"activeLayer":"Props.usda")"), selection("bob", R"("/World/A")"),
          selection("ann", R"("/World/B")"), selection("ann", "", R"(,"activeLayer":"Props.usda")")},
         42, {{"/World/A", {"bob"}}}, {{"Props.usda", {"ann"}}}, kAll, {}, 0, 0},
        {"an absent workspace is main; a named one and this scene are accepted",
         {selection("ann", R"("/World/A")"),
          selection("bob", R"("/World/B")", R"(,"workspace":" main ","scene":"/work/Garden/Scenes/Main.usda")")},
         42, {{"/World/A", {"ann"}}, {"/World/B", {"bob"}}}, {}, kAll, {}, 0, 0},
        {"the sender is trimmed; a selection's revision is not read",
         {selection(" ann\\n", R"("/World/A")", R"(,"revision":99)")}, 42, {{"/World/A", {"ann"}}}, {}, kAll, {}, 0, 0},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        auto model = this->model();
        // No clock moves between a row's lines, so nothing expires here and the order within a key
        // comes from arrival alone.
        for (const std::string& line : row.lines) model->handleToolLine(line);
        EXPECT_EQ(model->revision(), row.revision);
        EXPECT_EQ(clientsByKey(model->remoteSelectionPresencesByPath()), row.byPath);
        EXPECT_EQ(clientsByKey(model->remoteLayerPresencesByIdentifier()), row.byLayer);
        // Mirrored before any refresh ran.
        for (const std::string& path : row.present) EXPECT_TRUE(holds(*model, path)) << path;
        for (const std::string& path : row.absent) EXPECT_FALSE(holds(*model, path)) << path;
        // The steps add up to the exact due times: 39 + 1 = 40 ms for the metadata, then 40 + 259
        // = 299 ms and one more for the stage refresh at 300 ms. Checking just before each limit
        // catches a refresh that comes early.
        scheduler_.advance(39 * kMillisecond);
        EXPECT_EQ(metadataRefreshes(), 0u);
        scheduler_.advance(1 * kMillisecond);
        EXPECT_EQ(metadataRefreshes(), row.metadataRefreshes);
        scheduler_.advance(259 * kMillisecond);
        EXPECT_EQ(stageRefreshes(), 0u);
        scheduler_.advance(1 * kMillisecond);
        EXPECT_EQ(stageRefreshes(), row.stageRefreshes);
        // Lets the cleanup armed by a selection line run while this row's model still exists,
        // because the next row uses the same scheduler.
        scheduler_.advance(kRemoteSelectionCleanupDelay);
        log_.clear();
    }
}

TEST_F(ToolLinesTest, APresenceKeepsItsNameAndItsColourLowerCased) {
    auto model = this->model();
    model->handleToolLine(
        R"({"type":"selection","sourceClientId":"ann","displayName":"  Ann Lee ","color":" #ABCDEF ","activeLayer":"Props.usda","entityPaths":["/World/A"]})");
    // Stops the test here if the key is absent, since at() below would throw.
    ASSERT_EQ(model->remoteSelectionPresencesByPath().count("/World/A"), 1u);
    const RemoteSelectionPresence& presence = model->remoteSelectionPresencesByPath().at("/World/A").front();
    EXPECT_EQ(presence.name, "Ann Lee");
    EXPECT_EQ(presence.color, "#abcdef");
    EXPECT_EQ(presence.activeLayer, "Props.usda");
    EXPECT_EQ(presence.kind, "human");
    // The stamp comes from the wall clock, not from the scheduler; expiry is measured against it.
    EXPECT_EQ(presence.updatedAt, wall_.now());
    // The same presence is filed under its layer as well, equal in all compared fields and not
    // just in the client.
    EXPECT_EQ(model->remoteLayerPresencesByIdentifier().at("Props.usda").front(), presence);
}

TEST_F(ToolLinesTest, LinesThatAreNoPresenceHereChangeNothing) {
    auto model = this->model();
    // Starts from a known presence so that "nothing changed" is compared with filled maps; a line
    // that wrongly cleared them would show too.
    model->handleToolLine(selection("ann", R"("/World/A")", R"(,"activeLayer":"Props.usda")"));
    const PresencesByKey byPath = model->remoteSelectionPresencesByPath();
    const PresencesByKey byLayer = model->remoteLayerPresencesByIdentifier();
    const StageInspection stage = model->stageStore().stage();
    // Attached after ann's line, so both spies start at zero and any signal they count comes from
    // a refused line.
    QSignalSpy presences(&model->presenceStore(), &PresenceStore::remoteSelectionPresencesChanged);
    QSignalSpy revisions(&model->stageStore(), &StageStore::revisionChanged);
    // One second is far below the 10 s life, so ann does not expire, yet a presence stamped anew
    // would differ from the saved copy in updatedAt.
    wall_.advance(std::chrono::seconds(1));
    // Complete and acceptable by itself, so a line built from it is refused for what surrounds it:
    // its type, workspace or scene.
    const std::string bob = R"("sourceClientId":"bob","displayName":"Bob","color":"#27ae60","entityPaths":["/World/B"])";
    // The lines fail at different stages. Some are not JSON objects or lack a usable type; a
    // quoted or negative revision, or an operation without a kind, spoils the whole stage change,
    // so not even a refresh follows. Others decode but name no acceptable sender: "#27ae6" is a
    // digit short, "#27ae6g" has a letter that is not hexadecimal, and the name " \n" is empty
    // once trimmed. The last one holds a byte that is not valid UTF-8.
    for (const std::string& line : std::vector<std::string>{
             std::string("not json"), std::string(""), std::string("{"), std::string("[1,2]"),
             std::string(R"({"revision":99})"), std::string(R"({"type":7})"),
             std::string(R"({"type":"stageChanged","revision":"99","sourceClientId":"bob"})"),
             std::string(R"({"type":"stageChanged","revision":-1,"sourceClientId":"bob"})"),
             std::string(R"({"type":"stageChanged","sourceClientId":"bob","primOperations":[{"primName":"X"}]})"),
             std::string(R"({"type":"somethingElse","revision":99,)") + bob + "}",
             std::string(R"({"type":"Selection",)") + bob + "}",
             std::string(R"({"type":"selection","workspace":"other",)") + bob + "}",
             std::string(R"({"type":"selection","scene":"/work/Garden/Scenes/Other.usda",)") + bob + "}",
             std::string(R"({"type":"selection","sourceClientId":"me","displayName":"Me","color":"#27ae60","entityPaths":["/World/B"]})"),
             std::string(R"({"type":"selection","sourceClientId":"  ","displayName":"Bob","color":"#27ae60","entityPaths":["/World/B"]})"),
             std::string(R"({"type":"selection","displayName":"Bob","color":"#27ae60","entityPaths":["/World/B"]})"),
             std::string(R"({"type":"selection","sourceClientId":"bob","displayName":" \n","color":"#27ae60","entityPaths":["/World/B"]})"),
             std::string(R"({"type":"selection","sourceClientId":"bob","displayName":"Bob","color":"#27ae6","entityPaths":["/World/B"]})"),
             std::string(R"({"type":"selection","sourceClientId":"bob","displayName":"Bob","color":"#27ae6g","entityPaths":["/World/B"]})"),
             std::string(R"({"type":"selection","sourceClientId":"bob","displayName":"Bob","entityPaths":["/World/B"]})"),
             std::string(R"({"type":"selection","sourceClientId":"bob","displayName":"Bob","color":"#27ae60","entityPaths":"/World/B"})"),
             std::string("{\"type\":\"selection\",\"sourceClientId\":\"b\xff\",\"displayName\":\"Bob\",\"color\":\"#27ae60\"}"),
         }) {
        SCOPED_TRACE(line);
        model->handleToolLine(line);
        EXPECT_EQ(model->remoteSelectionPresencesByPath(), byPath);
        EXPECT_EQ(model->remoteLayerPresencesByIdentifier(), byLayer);
        EXPECT_EQ(model->revision(), 42u);
        EXPECT_EQ(model->stageStore().stage(), stage);
    }
    EXPECT_EQ(presences.count(), 0);
    EXPECT_EQ(revisions.count(), 0);
    // Well past the 40 ms and 300 ms refresh delays, so a refresh that a refused line had
    // scheduled would have shown in the log by now.
    scheduler_.advance(1000 * kMillisecond);
    EXPECT_EQ(stageRefreshes(), 0u);
    EXPECT_EQ(metadataRefreshes(), 0u);
}

TEST_F(ToolLinesTest, PresencesExpireAtTenSecondsAndTheCleanupRearmsWhileAnyRemain) {
    auto model = this->model();
    DeferredTasks& tasks = model->deferredTasks();
    QSignalSpy byPath(&model->presenceStore(), &PresenceStore::remoteSelectionPresencesChanged);
    model->handleToolLine(selection("ann", R"("/World/A")", R"(,"activeLayer":"Props.usda")"));
    EXPECT_TRUE(tasks.remoteSelectionCleanupPending());

    // Any client's line drops what turned 10 s old, and nothing younger.
    wall_.advance(std::chrono::milliseconds(9'999));
    // Ann is 9.999 s old at this point and stays. One millisecond later she is exactly 10 s old
    // and cid's line drops her, so the limit itself already counts as expired.
    model->handleToolLine(selection("bob", R"("/World/B")"));
    EXPECT_EQ(clientsByKey(model->remoteSelectionPresencesByPath()),
              (ClientsByKey{{"/World/A", {"ann"}}, {"/World/B", {"bob"}}}));
    wall_.advance(std::chrono::milliseconds(1));
    model->handleToolLine(selection("cid", R"("/World/C")"));
    EXPECT_EQ(clientsByKey(model->remoteSelectionPresencesByPath()),
              (ClientsByKey{{"/World/B", {"bob"}}, {"/World/C", {"cid"}}}));
    // Ann was the only one on Props.usda, and the layer's key goes with her instead of staying
    // behind with an empty list.
    EXPECT_TRUE(model->remoteLayerPresencesByIdentifier().empty());

    // The cleanup runs 10.5 s after the last line. The wall clock was set
    // back 6.5 s meanwhile, so both presences are younger than 10 s: they
    // stay and the cleanup is armed again.
    const int signalsBefore = byPath.count();
    // Makes bob 4.001 s and cid 4 s old when the cleanup runs, although the scheduler moves on by
    // 10.5 s.
    wall_.advance(std::chrono::seconds(4));
    // The scheduler has stood still since the lines arrived, as only the wall clock moved, so the
    // cleanup is due after exactly this delay; one millisecond short of it nothing may happen.
    scheduler_.advance(kRemoteSelectionCleanupDelay - kMillisecond);
    EXPECT_EQ(byPath.count(), signalsBefore);
    scheduler_.advance(kMillisecond);
    EXPECT_EQ(clientsByKey(model->remoteSelectionPresencesByPath()),
              (ClientsByKey{{"/World/B", {"bob"}}, {"/World/C", {"cid"}}}));
    // A cleanup that removes nobody sends no signal.
    EXPECT_EQ(byPath.count(), signalsBefore);
    EXPECT_TRUE(tasks.remoteSelectionCleanupPending());

    // The next one, with the wall clock in step, leaves nobody and stops.
    wall_.advance(std::chrono::nanoseconds(kRemoteSelectionCleanupDelay));
    scheduler_.advance(kRemoteSelectionCleanupDelay);
    EXPECT_TRUE(model->remoteSelectionPresencesByPath().empty());
    EXPECT_EQ(byPath.count(), signalsBefore + 1);
    EXPECT_FALSE(tasks.remoteSelectionCleanupPending());
    // With nobody left the cleanup is not armed again; otherwise an idle editor would keep waking
    // up.
    EXPECT_EQ(scheduler_.pending(), 0u);
}

// The model keeps an index so that a line visits only its sender's keys
// while nothing can have expired. Over a long run of lines (crowded keys,
// repeats, empty and absent paths, layers, cleanups between lines and a wall
// clock that sometimes steps back) it must leave the maps exactly as
// visiting every key of every client does.
TEST(RemoteSelectionPresenceIndex, LeavesTheMapsAsVisitingEveryKeyDoes) {
    // A fixed seed lets a failing step be reproduced. The unsigned product wraps modulo 2^64,
    // which is well defined.
    std::uint64_t seed = 0x2545f4914f6cdd1dULL;
    const auto next = [&](std::uint64_t below) {
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        // Uses the upper 31 bits because the low bits of such a generator repeat after short
        // periods. The result lies in 0 to below - 1, so `below` must not be 0.
        return (seed >> 33) % below;
    };
    // The senders are c0 to c8, never "me", and the lines name neither workspace nor scene, so
    // this scope refuses none of them.
    const RemoteSelectionScope scope{"me", "main", "/work/Garden/Scenes/Main.usda"};
    // Two pairs of maps receive the same lines and times; only the first pair is updated with the
    // lasting index.
    PresencesByKey byPath, byLayer, everyKeyByPath, everyKeyByLayer;
    RemotePresenceIndex index;
    auto now = std::chrono::system_clock::time_point(std::chrono::seconds(1'800'000'000));
    for (int step = 0; step < 4000; ++step) {
        SCOPED_TRACE(step);
        // Usually moves 0 to 1499 ms ahead. About one step in twenty also takes off 6000 ms, for a
        // net step back of 4501 to 6000 ms, so a newer line can carry an older time. The signed
        // cast keeps that difference negative instead of wrapping.
        now += std::chrono::milliseconds(static_cast<std::int64_t>(next(1500)) - (next(20) == 0 ? 6000 : 0));
        if (next(40) == 0) {
            // The cleanup task: removals only, the index left alone.
            dropRemotePresences(byPath, now);
            dropRemotePresences(byLayer, now);
            // The second pair gets the same removals at the same time, or the maps would differ
            // for a reason unrelated to the index. The index may now name keys whose presences are
            // gone, and the next line has to cope with that.
            dropRemotePresences(everyKeyByPath, now);
            dropRemotePresences(everyKeyByLayer, now);
        }
        ToolClientLine line;
        line.type = "selection";
        // Nine clients on twelve paths, with up to six paths in a line, crowd the keys enough to
        // reach the limit of five per key.
        const std::string client = "c" + std::to_string(next(9));
        line.sourceClientId = client;
        line.displayName = "User " + client;
        line.color = "#3D8BFD";
        if (next(3) != 0) line.activeLayer = "Layer" + std::to_string(next(3)) + ".usda";
        // One line in six leaves entityPaths unset, and half of those name no path at all. That is
        // different from a list that is present but empty, which the other branch produces when
        // count is 0.
        if (next(6) == 0) {
            if (next(2) == 0) line.entityPath = "/World/P" + std::to_string(next(12));
        } else {
            std::vector<std::string> paths;
            const std::uint64_t count = next(7);
            for (std::uint64_t each = 0; each < count; ++each) {
                paths.push_back(next(10) == 0 ? std::string() : "/World/P" + std::to_string(next(12)));
            }
            line.entityPaths = std::move(paths);
        }
        // Makes sure that the line was accepted; two pairs left untouched would compare equal and
        // prove nothing.
        ASSERT_TRUE(applyRemoteSelectionLine(byPath, byLayer, index, line, scope, now));
        // Made anew for every line, so it never remembers a sender's keys.
        RemotePresenceIndex none;  // no index: every key is visited
        ASSERT_TRUE(applyRemoteSelectionLine(everyKeyByPath, everyKeyByLayer, none, line, scope, now));
        // Compared after every line, so a difference is reported at the step that caused it,
        // before later removals could hide it.
        ASSERT_EQ(byPath, everyKeyByPath);
        ASSERT_EQ(byLayer, everyKeyByLayer);
    }
}

TEST_F(ToolLinesTest, ABurstOfStageChangesGivesOneRefreshAndOneComposedPreviewEpoch) {
    auto model = this->model();
    const std::int64_t epoch = model->composedPreviewRefreshEpoch();
    // The lines come 200 ms apart, less than the 300 ms delay, so each arrives before the refresh
    // of the one before it is due.
    for (int revision = 43; revision <= 47; ++revision) {
        model->handleToolLine(R"({"type":"stageChanged","sourceClientId":"ann","revision":)" +
                              std::to_string(revision) + "}");
        scheduler_.advance(200 * kMillisecond);
    }
    EXPECT_EQ(model->revision(), 47u);
    EXPECT_EQ(stageRefreshes(), 0u);  // each line put the refresh off again
    // 200 ms have already passed since the last line: 200 + 99 = 299 ms, and the next millisecond
    // reaches 300.
    scheduler_.advance(99 * kMillisecond);
    EXPECT_EQ(stageRefreshes(), 0u);
    scheduler_.advance(1 * kMillisecond);  // 0.3 s after the last
    EXPECT_EQ(stageRefreshes(), 1u);
    // 300 + 699 = 999 ms after the last line, one short of the preview's delay.
    scheduler_.advance(699 * kMillisecond);
    EXPECT_EQ(model->composedPreviewRefreshEpoch(), epoch);
    scheduler_.advance(1 * kMillisecond);  // 1 s after the last
    EXPECT_EQ(model->composedPreviewRefreshEpoch(), epoch + 1);
    // A long quiet stretch shows that the earlier lines left no refresh or epoch of their own
    // waiting.
    scheduler_.advance(10'000 * kMillisecond);
    EXPECT_EQ(stageRefreshes(), 1u);
    EXPECT_EQ(model->composedPreviewRefreshEpoch(), epoch + 1);
}

// A viewport host that keeps the remote selections it was last given.
class RemoteSelectionsHost final : public NullViewportHost {
public:
    // The host is handed over to the model, so the test reads what arrived through a vector of its
    // own.
    explicit RemoteSelectionsHost(std::vector<EditorViewportRemoteSelection>* last) : last_(last) {}
    void setRemoteSelections(std::vector<EditorViewportRemoteSelection> selections) override {
        *last_ = std::move(selections);
    }

private:
    std::vector<EditorViewportRemoteSelection>* last_;
};

// The viewport outlines what the hierarchy marks: another editor's
// selection, as its tool client prints it, in that editor's colour; not
// this editor's own, nor one that may not be drawn; and nothing once it
// expired. A viewport built later starts with what is known.
TEST_F(ToolLinesTest, TheViewportOutlinesOtherPeoplesSelectionsInTheirColours) {
    auto model = this->model();
    // Filled beforehand so that finding it empty proves that a new host is given the current list
    // at once, even when there is nothing to show.
    std::vector<EditorViewportRemoteSelection> shown{{"/stale", "#000000"}};
    model->session().runtimeViewportHost().setHostView(std::make_unique<RemoteSelectionsHost>(&shown));
    EXPECT_TRUE(shown.empty());
    // Carries members that the outline does not need, such as an entityId above the signed 64-bit
    // range, and they must not make the line fail. Both entityPath and entityPaths are present,
    // and /World/A is still outlined once.
    model->handleToolLine(
        R"({"type":"selection","entityPath":"/World/A","entityId":11928194736213065726,"revision":0,"sourceClientId":"ann","displayName":"root","color":"#FF0000","scene":"/work/Garden/Scenes/Main.usda","workspace":"main","activeLayer":"","entityPaths":["/World/A","/World/B"]})");
    model->handleToolLine(
        R"({"type":"selection","sourceClientId":"bob","displayName":"Bob","color":"#27ae6","entityPaths":["/World/C"]})");
    model->handleToolLine(
        R"({"type":"selection","sourceClientId":"me","displayName":"Me","color":"#27ae60","entityPaths":["/World/C"]})");
    model->handleToolLine(selection("cid", R"("/World/B")"));
    // Ordered by path and then by arrival, so /World/B appears twice, ann's colour before cid's.
    // Bob's five-digit colour and this editor's own line leave no trace.
    const std::vector<EditorViewportRemoteSelection> expected{
        {"/World/A", "#ff0000"}, {"/World/B", "#ff0000"}, {"/World/B", "#eb5757"}};
    EXPECT_EQ(shown, expected);

    std::vector<EditorViewportRemoteSelection> later;
    // Replaces the first host, so later changes arrive in `later`.
    model->session().runtimeViewportHost().setHostView(std::make_unique<RemoteSelectionsHost>(&later));
    EXPECT_EQ(later, expected);

    // The wall clock makes the presences old enough and the scheduler then runs the cleanup that
    // drops them; neither step alone would empty the viewport.
    wall_.advance(kRemotePresenceLife);
    scheduler_.advance(kRemoteSelectionCleanupDelay);
    EXPECT_TRUE(later.empty());
}

}  // namespace
}  // namespace tovel::editor

// The server's small parts, each against a table: command line, bearer check,
// byte ranges, the first-bytes decision, raw request heads, the sign-in
// limiter, the worker pool, batch shapes and stream queues.

#include "server/bearer_auth.hpp"
#include "server/byte_range.hpp"
#include "server/connection_acceptor.hpp"
#include "server/edit_batch.hpp"
#include "server/http_route_table.hpp"
#include "server/keys_added.hpp"
#include "server/model_cooks.hpp"
#include "server/reply_coding.hpp"
#include "server/request_head.hpp"
#include "server/sign_in_limiter.hpp"
#include "server/worker_pool.hpp"
#include "server/server_options.hpp"
#include "server/snapshot_patching.hpp"
#include "server/stream_queue.hpp"
#include "server/tool_state_hub.hpp"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <csignal>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <thread>
#include <set>
#include <string>
#include <vector>

namespace tovel::server {
namespace {

TEST(ServerOptions, ArgumentTable) {
    struct Case {
        std::vector<std::string_view> arguments;
        bool valid;
        std::string host;
        int port;
        std::size_t packages;
    };
    const std::vector<Case> cases = {
        {{}, true, "127.0.0.1", 50051, 0},
        {{"--address", "127.0.0.1:0"}, true, "127.0.0.1", 0, 0},
        {{"--address", "[::1]:7000", "A.tovelproject", "B.tovelproject"}, true, "::1", 7000, 2},
        {{"--address", "0.0.0.0:65535", "--token-file", "t"}, true, "0.0.0.0", 65535, 0},
        {{"--address"}, false, "", 0, 0},
        {{"--address", "127.0.0.1"}, false, "", 0, 0},
        {{"--address", "127.0.0.1:65536"}, false, "", 0, 0},
        {{"--address", "127.0.0.1:-1"}, false, "", 0, 0},
        {{"--address", ":80"}, false, "", 0, 0},
        {{"--address", "::1:80"}, false, "", 0, 0},
        {{"--address", "[::1]80"}, false, "", 0, 0},
        {{"--address", "host:8x"}, false, "", 0, 0},
        {{"--projects-root"}, false, "", 0, 0},
        {{"--verbose"}, false, "", 0, 0},
    };
    for (const Case& c : cases) {
        const auto options = parse_server_arguments(c.arguments);
        ASSERT_EQ(options.has_value(), c.valid) << (c.arguments.empty() ? "" : c.arguments.back());
        if (!options) continue;
        EXPECT_EQ(options->host, c.host);
        EXPECT_EQ(options->port, c.port);
        EXPECT_EQ(options->packages.size(), c.packages);
    }
}

TEST(ServerOptions, ProblemsAreNamedAndHelpIsSeenOnlyWhereAnOptionStands) {
    const std::vector<std::pair<std::vector<std::string_view>, std::string>> cases = {
        {{"--verbose", "--address"}, "tovel_project_server: unknown option --verbose"},
        {{"A.tovelproject", "--token-file"}, "tovel_project_server: option --token-file needs a value"},
        {{"--undo-budget-mb", "64k"}, "tovel_project_server: --undo-budget-mb needs a whole number of MiB, not 64k"},
        {{"--undo-budget-mb", "-1"}, "tovel_project_server: --undo-budget-mb needs a whole number of MiB, not -1"},
        {{"--address", "nohost"},
         "tovel_project_server: --address needs host:port with a port from 0 to 65535, not nohost"},
    };
    for (const auto& [arguments, line] : cases) {
        std::string problem;
        EXPECT_FALSE(parse_server_arguments(arguments, &problem).has_value()) << line;
        EXPECT_EQ(problem, line);
    }
    EXPECT_EQ(parse_server_arguments({"--undo-budget-mb", "3"})->undo_budget_mb, 3u);
    EXPECT_EQ(parse_server_arguments({})->undo_budget_mb, 64u);
    // The log is on unless turned off; the last word of the two wins.
    EXPECT_TRUE(parse_server_arguments({})->edit_log);
    EXPECT_FALSE(parse_server_arguments({"--no-edit-log", "A.tovelproject"})->edit_log);
    EXPECT_TRUE(parse_server_arguments({"--no-edit-log", "--edit-log"})->edit_log);
    EXPECT_TRUE(server_help_requested({"A.tovelproject", "-h"}));
    // A folder that happens to be called --help is a value, not a request.
    EXPECT_FALSE(server_help_requested({"--projects-root", "--help"}));
    const std::string usage = server_usage_text();
    EXPECT_TRUE(usage.starts_with(std::string(kServerUsage) + "\n")) << usage;
    for (const char* option : {"--address <host:port>", "--projects-root <folder>", "--token-file <file>",
                               "--undo-budget-mb <MiB>", "--no-edit-log", "--edit-log", "--help"}) {
        EXPECT_NE(usage.find(option), std::string::npos) << option;
    }
}

TEST(ServerOptions, LoopbackHostsAndJoinedAddresses) {
    for (const char* host : {"127.0.0.1", "127.9.9.9", "localhost", "::1"}) EXPECT_TRUE(is_loopback_host(host)) << host;
    for (const char* host : {"0.0.0.0", "::", "128.0.0.1", "example.org", "1270.0.0.1",
                             "127.example.org", "127.0.0.1.example.org"}) {
        EXPECT_FALSE(is_loopback_host(host)) << host;
    }
    EXPECT_EQ(join_host_port("::1", 80), "[::1]:80");
    EXPECT_EQ(join_host_port("127.0.0.1", 0), "127.0.0.1:0");
}

TEST(BearerAuth, HeaderTable) {
    const BearerAuth off;
    EXPECT_TRUE(off.allows(""));
    const BearerAuth on("s3cret");
    const std::vector<std::pair<std::string, bool>> cases = {
        {"Bearer s3cret", true},   {"Bearer s3cret ", false}, {"bearer s3cret", false}, {"Bearer s3cre", false},
        {"Bearer s3creT", false},  {"s3cret", false},         {"", false},              {"Bearer ", false},
        {"Bearer  s3cret", false},
    };
    for (const auto& [header, allowed] : cases) EXPECT_EQ(on.allows(header), allowed) << header;
}

TEST(ByteRange, HeaderTable) {
    using Kind = ByteRangeRequest::Kind;
    struct Case {
        std::string header;
        std::uint64_t size;
        Kind kind;
        std::uint64_t offset;
        std::uint64_t length;
    };
    const std::vector<Case> cases = {
        {"", 10, Kind::whole, 0, 0},
        {"bytes=0-0", 10, Kind::range, 0, 1},
        {"bytes=2-5", 10, Kind::range, 2, 4},
        {"bytes=2-", 10, Kind::range, 2, 8},
        {"bytes=9-9", 10, Kind::range, 9, 1},
        {"bytes=5-100", 10, Kind::range, 5, 5},
        {"bytes=-3", 10, Kind::range, 7, 3},
        {"bytes=-30", 10, Kind::range, 0, 10},
        {"bytes=10-", 10, Kind::unsatisfiable, 0, 0},
        {"bytes=10-12", 10, Kind::unsatisfiable, 0, 0},
        {"bytes=-0", 10, Kind::unsatisfiable, 0, 0},
        {"bytes=5-2", 10, Kind::unsatisfiable, 0, 0},
        {"bytes=0-0", 0, Kind::unsatisfiable, 0, 0},
        {"bytes=x-2", 10, Kind::unsatisfiable, 0, 0},
        {"bytes=1-2x", 10, Kind::unsatisfiable, 0, 0},
        {"items=0-1", 10, Kind::unsatisfiable, 0, 0},
        {"bytes=18446744073709551615-", 10, Kind::unsatisfiable, 0, 0},
        {"bytes=0-18446744073709551616", 10, Kind::unsatisfiable, 0, 0},
        {"bytes=0-1,3-4", 10, Kind::whole, 0, 0},
    };
    for (const Case& c : cases) {
        const ByteRangeRequest range = read_byte_range(c.header, c.size);
        EXPECT_EQ(range.kind, c.kind) << c.header;
        if (range.kind != Kind::range) continue;
        EXPECT_EQ(range.offset, c.offset) << c.header;
        EXPECT_EQ(range.length, c.length) << c.header;
    }
}

TEST(FirstBytes, DecidedAtTheFirstDifferentByte) {
    const std::string preface(kHttp2Preface, kHttp2PrefaceSize);
    for (std::size_t count = 1; count < preface.size(); ++count) {
        EXPECT_EQ(classify_first_bytes(preface.data(), count), FirstBytes::undecided) << count;
        std::string differing = preface.substr(0, count);
        differing.back() ^= 0x20;
        EXPECT_EQ(classify_first_bytes(differing.data(), count), FirstBytes::http1) << count;
    }
    EXPECT_EQ(classify_first_bytes(preface.data(), preface.size()), FirstBytes::http2);
    EXPECT_EQ(classify_first_bytes("GET / HTTP/1.1\r\n", 16), FirstBytes::http1);
    EXPECT_EQ(classify_first_bytes("PUT", 3), FirstBytes::http1);
}

TEST(RequestHead, EndAndRawFieldValues) {
    const std::string head = "POST /x HTTP/1.1\r\nHost: a\r\nauthorization:  Bearer t \r\nX-Empty:\r\n\r\nbody";
    EXPECT_EQ(request_head_end(head), head.size() - 4);
    // The end found when it straddles what was searched before.
    EXPECT_EQ(request_head_end(head, head.find("\r\n\r\n") + 2), head.size() - 4);
    EXPECT_FALSE(request_head_end("GET / HTTP/1.1\r\nHost: a\r\n"));

    EXPECT_TRUE(fields_are_well_formed(head));
    for (const char* bad : {"GET / HTTP/1.1\r\nNoColon\r\n\r\n", "GET / HTTP/1.1\r\n: no name\r\n\r\n",
                            "GET / HTTP/1.1\r\nA: b\r\n folded\r\n\r\n"}) {
        EXPECT_FALSE(fields_are_well_formed(bad)) << bad;
    }

    struct Case {
        std::string name;
        std::optional<std::string> value;
    };
    const Case cases[] = {
        {"Authorization", "Bearer t "},  // leading blanks dropped, trailing kept
        {"AUTHORIZATION", "Bearer t "},
        {"Host", "a"},
        {"X-Empty", ""},
        {"Range", std::nullopt},
        {"POST /x HTTP/1.1", std::nullopt},  // the request line is not a field
    };
    // The value is a view into the head, so the head must outlive it.
    const std::string fields = head.substr(0, *request_head_end(head));
    for (const Case& c : cases) {
        const auto value = raw_field_value(fields, c.name);
        ASSERT_EQ(value.has_value(), c.value.has_value()) << c.name;
        if (value) {
            EXPECT_EQ(std::string(*value), *c.value) << c.name;
        }
    }
}

TEST(SignInLimiter, CountsPerAddressInASlidingWindow) {
    auto now = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
    SignInLimit limit;
    limit.attempts = 3;
    limit.window = std::chrono::milliseconds(1000);
    limit.clock = [&] { return now; };
    SignInLimiter limiter(limit);
    for (int attempt = 0; attempt < 3; ++attempt) EXPECT_FALSE(limiter.admit("10.0.0.1")) << attempt;
    const auto refused = limiter.admit("10.0.0.1");
    ASSERT_TRUE(refused);
    EXPECT_EQ(*refused, std::chrono::seconds(1));
    // Another address has its own count.
    EXPECT_FALSE(limiter.admit("10.0.0.2"));
    // A refused attempt is not counted: once the first attempts leave the
    // window, as many new ones are admitted.
    now += std::chrono::milliseconds(999);
    EXPECT_TRUE(limiter.admit("10.0.0.1"));
    now += std::chrono::milliseconds(1);
    for (int attempt = 0; attempt < 3; ++attempt) EXPECT_FALSE(limiter.admit("10.0.0.1")) << attempt;
    EXPECT_TRUE(limiter.admit("10.0.0.1"));
}

// An IPv6 client that takes a new address in its /64 for every guess is
// still one client; the next /64 is another, and a v4-mapped address counts
// as its IPv4 address alone.
TEST(SignInLimiter, AnIPv6ClientCountsByItsSlash64) {
    auto now = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
    SignInLimit limit;
    limit.attempts = 2;
    limit.clock = [&] { return now; };
    SignInLimiter limiter(limit);
    EXPECT_FALSE(limiter.admit("2001:db8:1:2::1"));
    EXPECT_FALSE(limiter.admit("2001:db8:1:2:aaaa:bbbb:cccc:dddd"));
    EXPECT_TRUE(limiter.admit("2001:db8:1:2:ffff::9"));
    EXPECT_FALSE(limiter.admit("2001:db8:1:3::1"));
    EXPECT_FALSE(limiter.admit("::ffff:10.0.0.1"));
    EXPECT_FALSE(limiter.admit("::ffff:10.0.0.2"));
    EXPECT_FALSE(limiter.admit("::ffff:10.0.0.2"));
    EXPECT_TRUE(limiter.admit("::ffff:10.0.0.2"));
}

TEST(WorkerPool, AFullQueueRefusesInsteadOfGrowing) {
    WorkerPool pool(1, 1);
    pool.start();
    std::mutex mutex;
    std::condition_variable changed;
    bool running = false;
    bool release = false;
    int done = 0;
    ASSERT_TRUE(pool.try_post([&] {
        std::unique_lock lock(mutex);
        running = true;
        changed.notify_all();
        changed.wait(lock, [&] { return release; });
        ++done;
    }));
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return running; });
    }
    // The one worker is held: one task waits in the queue, the next is refused.
    EXPECT_TRUE(pool.try_post([&] {
        std::lock_guard lock(mutex);
        ++done;
        changed.notify_all();
    }));
    EXPECT_FALSE(pool.try_post([] {}));
    {
        std::unique_lock lock(mutex);
        release = true;
        changed.notify_all();
        changed.wait(lock, [&] { return done == 2; });
    }
    pool.stop();
    EXPECT_FALSE(pool.try_post([] {}));
}

// A cook runs on its own thread while the routes go on: a model queued again
// while its cook waits is cooked once, and a model forgotten mid-cook (its
// file deleted) gets no state back when that cook ends.
TEST(ModelCooks, ACookThatEndsLateChangesOnlyTheNewestQueueing) {
    std::promise<void> started;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::mutex mutex;
    std::vector<std::string> cooked;
    ModelCooks cooks([&](const std::filesystem::path& file, const std::string&) {
        {
            std::lock_guard lock(mutex);
            cooked.push_back(file.filename().string());
            if (cooked.size() == 1) started.set_value();
        }
        released.wait();
        return true;
    });
    ASSERT_TRUE(cooks.queue("/p/Assets/Models/Rock.obj", "Rock"));
    started.get_future().wait();  // Rock's cook is running
    ASSERT_TRUE(cooks.queue("/p/Assets/Models/Crate.obj", "Crate"));
    ASSERT_TRUE(cooks.queue("/p/Assets/Models/Crate.obj", "Crate"));
    ASSERT_TRUE(cooks.queue("/p/Assets/Models/Tree.obj", "Tree"));
    cooks.forget("/p/Assets/Models/Rock.obj");
    EXPECT_EQ(cooks.cooked("/p/Assets/Models/Crate.obj"), false);
    EXPECT_EQ(cooks.cooked("/p/Assets/Models/Rock.obj"), std::nullopt);
    // A cook queued last marks the end of the queue.
    ASSERT_TRUE(cooks.queue("/p/Assets/Models/Last.obj", "Last"));
    release.set_value();
    // The queue is one thread in order: once Last is cooked, all before it are.
    while (cooks.cooked("/p/Assets/Models/Last.obj") != true) std::this_thread::yield();
    EXPECT_EQ(cooks.cooked("/p/Assets/Models/Rock.obj"), std::nullopt);
    EXPECT_EQ(cooks.cooked("/p/Assets/Models/Crate.obj"), true);
    EXPECT_EQ(cooks.cooked("/p/Assets/Models/Tree.obj"), true);
    std::lock_guard lock(mutex);
    EXPECT_EQ(cooked, (std::vector<std::string>{"Rock.obj", "Crate.obj", "Tree.obj", "Last.obj"}));
}

TEST(RouteTable, EndingRaisesNoBrokenPipe) {
    // Held back and not ignored, a SIGPIPE raised by ending the table stays
    // pending here instead of ending the test program.
    sigset_t pipe_only;
    sigemptyset(&pipe_only);
    sigaddset(&pipe_only, SIGPIPE);
    sigset_t previous_mask;
    ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &pipe_only, &previous_mask), 0);
    const auto previous_action = std::signal(SIGPIPE, SIG_DFL);
    {
        RouteTable table;
        table.run_without_listening();
        table.end();
    }
    sigset_t pending;
    sigpending(&pending);
    const bool raised = sigismember(&pending, SIGPIPE) == 1;
    if (raised) {
        const timespec now{0, 0};
        (void)sigtimedwait(&pipe_only, nullptr, &now);
    }
    std::signal(SIGPIPE, previous_action);
    pthread_sigmask(SIG_SETMASK, &previous_mask, nullptr);
    EXPECT_FALSE(raised);
}

TEST(ReplyCoding, GzipIsTakenByItsWeight) {
    const struct {
        const char* accepts;
        bool gzip;
    } cases[] = {
        {"", false},
        {"gzip, deflate, br, zstd", true},
        {"br", false},
        {"GZIP;Q=0.5", true},
        {"x-gzip", true},
        {"gzip;q=0", false},
        {"gzip;q=0.000, br", false},
        {"gzip;q=abc", false},
        {"*", true},
        {"*;q=0, gzip", true},
        {"*, gzip;q=0", false},
        {"identity, *;q=0", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.accepts);
        EXPECT_EQ(accepts_gzip(c.accepts), c.gzip);
    }
}

TEST(EditBatch, ShapesAndBaseRevisions) {
    protocol::v1::UsdOperationDiff batch;
    EXPECT_EQ(edit_batch_shape(batch), EditBatchShape::empty);
    batch.add_operation_trace("name=a");
    EXPECT_EQ(edit_batch_shape(batch), EditBatchShape::trace_only);
    batch.add_component_operations();
    EXPECT_EQ(edit_batch_shape(batch), EditBatchShape::mixed);
    batch.clear_operation_trace();
    batch.add_component_operations();
    EXPECT_EQ(edit_batch_shape(batch), EditBatchShape::one_kind);
    for (int kind = 0; kind < 4; ++kind) {
        protocol::v1::UsdOperationDiff mixed = batch;
        if (kind == 0) mixed.add_asset_operations();
        if (kind == 1) mixed.add_prim_operations();
        if (kind == 2) mixed.add_usd_property_operations();
        if (kind == 3) mixed.add_layer_operations();
        EXPECT_EQ(edit_batch_shape(mixed), EditBatchShape::mixed) << kind;
    }
    EXPECT_EQ(edit_batch_shape_problem(EditBatchShape::one_kind), nullptr);
    EXPECT_EQ(edit_batch_shape_problem(EditBatchShape::trace_only), nullptr);

    EXPECT_FALSE(stale_base_message(0, 7));
    EXPECT_FALSE(stale_base_message(7, 7));
    EXPECT_EQ(stale_base_message(3, 7).value_or(""), "stale base revision 3; current revision is 7");
    EXPECT_EQ(stale_base_message(9, 7).value_or(""), "stale base revision 9; current revision is 7");
}

TEST(StreamQueue, KeepsOrderAndEndsAnOverrunStreamInsteadOfSkipping) {
    StreamQueue<int> queue(3);
    for (int value = 1; value <= 3; ++value) EXPECT_TRUE(queue.push(std::make_shared<const int>(value)));
    StreamQueue<int>::Item item;
    ASSERT_EQ(queue.pop(item, std::chrono::milliseconds(0)), StreamQueue<int>::Wait::item);
    EXPECT_EQ(*item, 1);
    EXPECT_TRUE(queue.push(std::make_shared<const int>(4)));
    // A fifth while three wait: the stream is overrun and ends, nothing is skipped silently.
    EXPECT_FALSE(queue.push(std::make_shared<const int>(5)));
    EXPECT_FALSE(queue.push(std::make_shared<const int>(6)));
    EXPECT_EQ(queue.pop(item, std::chrono::milliseconds(0)), StreamQueue<int>::Wait::overrun);

    StreamQueue<int> burst(4);
    burst.push(std::make_shared<const int>(1));
    burst.push(std::make_shared<const int>(2));
    std::deque<StreamQueue<int>::Item> items;
    ASSERT_EQ(burst.pop_all(items, std::chrono::milliseconds(0)), StreamQueue<int>::Wait::item);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(*items[0], 1);
    EXPECT_EQ(*items[1], 2);
    EXPECT_EQ(burst.pop_all(items, std::chrono::milliseconds(0)), StreamQueue<int>::Wait::idle);

    StreamQueue<int> closing(2);
    EXPECT_EQ(closing.pop(item, std::chrono::milliseconds(0)), StreamQueue<int>::Wait::idle);
    closing.close();
    EXPECT_FALSE(closing.push(std::make_shared<const int>(1)));
    EXPECT_EQ(closing.pop(item, std::chrono::milliseconds(0)), StreamQueue<int>::Wait::closed);
}

TEST(SnapshotPatching, EveryPartOfAPatchLandsInTheSnapshot) {
    const auto entity = [](const std::string& path, std::vector<ComponentRecord> components = {}) {
        CookedEntity e;
        e.entity_path = path;
        e.entity_id = make_stable_entity_id(path);
        e.components = std::move(components);
        return e;
    };
    const auto component = [](const char* type, std::uint8_t byte) {
        return ComponentRecord{make_component_type_id(type), {std::byte{byte}}};
    };
    const auto asset = [](std::uint64_t id, const char* name) {
        CookedAssetBlob a;
        a.asset_id = StableAssetId(id);
        a.name = name;
        return a;
    };
    // Entities by ascending id, as a whole cook lists them.
    const auto by_id = [](std::vector<CookedEntity> entities) {
        std::sort(entities.begin(), entities.end(),
                  [](const CookedEntity& a, const CookedEntity& b) { return a.entity_id < b.entity_id; });
        return entities;
    };
    CookedSceneSnapshot snapshot;
    snapshot.entities = by_id({entity("/A", {component("Transform", 1), component("Light", 2)}), entity("/B"), entity("/C")});
    snapshot.assets = {asset(1, "one"), asset(2, "two")};

    LiveEditPatch patch;
    patch.replace_entities = {entity("/B", {component("Camera", 3)}), entity("/D")};
    patch.delete_entities = {make_stable_entity_id("/C")};
    patch.replace_components = {{make_stable_entity_id("/A"), component("Transform", 9)},
                                {make_stable_entity_id("/A"), component("Script", 4)}};
    patch.delete_components = {{make_stable_entity_id("/A"), make_component_type_id("Light")}};
    patch.replace_assets = {asset(2, "two again"), asset(3, "three")};
    patch.delete_assets = {StableAssetId(1)};
    WorldSettings settings;
    settings.shadows_enabled = false;
    patch.world_settings = settings;
    apply_patch_to_snapshot(snapshot, patch);

    // The new entity takes its place among the others.
    EXPECT_EQ(snapshot.entities,
              by_id({entity("/A", {component("Transform", 9), component("Script", 4)}),
                     entity("/B", {component("Camera", 3)}), entity("/D")}));
    ASSERT_EQ(snapshot.assets.size(), 2u);
    EXPECT_EQ(snapshot.assets[0].name, "two again");
    EXPECT_EQ(snapshot.assets[1].name, "three");
    EXPECT_FALSE(snapshot.world_settings.shadows_enabled);
}

// What a listing gained, whatever else moved: names added last, between
// others, after a removed one, among reordered ones, into an empty list, and
// none at all.
TEST(KeysAdded, TheNewNamesOfAListingInItsOrder) {
    using Names = std::vector<std::string>;
    const struct {
        Names before, after, added;
    } cases[] = {
        {{"a", "b", "c"}, {"a", "b", "c", "d"}, {"d"}},
        {{"a", "b", "c"}, {"a", "x", "b", "c", "y"}, {"x", "y"}},
        {{"a", "b", "c"}, {"b", "c", "d"}, {"d"}},
        {{"a", "b", "c"}, {"c", "n", "a", "b"}, {"n"}},
        {{}, {"p", "q"}, {"p", "q"}},
        {{"a", "b"}, {"a", "b"}, {}},
        {{"a", "b"}, {"b"}, {}},
    };
    const auto same = [](const std::string& name) -> const std::string& { return name; };
    for (const auto& c : cases) {
        EXPECT_EQ((keys_added<std::string, std::hash<std::string>>(c.before, c.after, same)), c.added)
            << ::testing::PrintToString(c.before) << " -> " << ::testing::PrintToString(c.after);
    }
}

// A patch bringing many entities at once (a pasted subtree) merges them into
// a snapshot listed by id as a whole cook would list them, an id given twice
// standing once with its later record; a snapshot in another order keeps
// every entity it had and gains each new one once.
TEST(SnapshotPatching, ManyNewEntitiesTakeTheirPlacesOnce) {
    const auto entity = [](const std::string& path, std::uint8_t byte = 0) {
        CookedEntity e;
        e.entity_path = path;
        e.entity_id = make_stable_entity_id(path);
        e.components = {ComponentRecord{make_component_type_id("Transform"), {std::byte{byte}}}};
        return e;
    };
    const auto by_id = [](std::vector<CookedEntity> entities) {
        std::sort(entities.begin(), entities.end(),
                  [](const CookedEntity& a, const CookedEntity& b) { return a.entity_id < b.entity_id; });
        return entities;
    };
    std::vector<CookedEntity> listed, added, expected;
    for (int i = 0; i < 40; ++i) listed.push_back(entity("/World/Old" + std::to_string(i)));
    LiveEditPatch patch;
    for (int i = 0; i < 25; ++i) patch.replace_entities.push_back(entity("/World/New" + std::to_string(i)));
    patch.replace_entities.push_back(entity("/World/New3", 7));  // the same new one again
    patch.replace_entities.push_back(entity("/World/Old5", 9));  // one it had
    expected = listed;
    expected[5] = entity("/World/Old5", 9);
    for (int i = 0; i < 25; ++i) expected.push_back(entity("/World/New" + std::to_string(i), i == 3 ? 7 : 0));

    CookedSceneSnapshot sorted;
    sorted.entities = by_id(listed);
    apply_patch_to_snapshot(sorted, patch);
    EXPECT_EQ(sorted.entities, by_id(expected));

    CookedSceneSnapshot unsorted;
    unsorted.entities = by_id(listed);
    std::reverse(unsorted.entities.begin(), unsorted.entities.end());
    apply_patch_to_snapshot(unsorted, patch);
    EXPECT_EQ(by_id(unsorted.entities), by_id(expected));
}

// Entities a patch removes go from a snapshot listed by id and from one in
// another order alike: ones named twice, ones the snapshot lacks, one the
// snapshot lists twice (both go), and the first and the last of the list;
// every other entity stays, in its order.
TEST(SnapshotPatching, RemovedEntitiesGoWhateverTheOrder) {
    const auto entity = [](const std::string& path) {
        CookedEntity e;
        e.entity_path = path;
        e.entity_id = make_stable_entity_id(path);
        return e;
    };
    std::vector<CookedEntity> listed;
    for (int i = 0; i < 30; ++i) listed.push_back(entity("/World/E" + std::to_string(i)));
    std::sort(listed.begin(), listed.end(),
              [](const CookedEntity& a, const CookedEntity& b) { return a.entity_id < b.entity_id; });
    const CookedEntity twice = listed[17];
    listed.insert(listed.begin() + 17, twice);
    LiveEditPatch patch;
    const std::set<std::size_t> removed{0, 4, 5, 17, 18, 30};
    for (const std::size_t i : removed) patch.delete_entities.push_back(listed[i].entity_id);
    patch.delete_entities.push_back(listed[5].entity_id);
    patch.delete_entities.push_back(make_stable_entity_id("/World/Elsewhere"));
    std::vector<CookedEntity> expected;
    for (std::size_t i = 0; i < listed.size(); ++i) {
        if (!removed.contains(i)) expected.push_back(listed[i]);
    }
    for (const bool reversed : {false, true}) {
        SCOPED_TRACE(reversed ? "in another order" : "by id");
        CookedSceneSnapshot snapshot;
        snapshot.entities = listed;
        if (reversed) std::reverse(snapshot.entities.begin(), snapshot.entities.end());
        apply_patch_to_snapshot(snapshot, patch);
        if (reversed) std::reverse(snapshot.entities.begin(), snapshot.entities.end());
        EXPECT_EQ(snapshot.entities, expected);
    }
}

// Patches of every shape laid over a snapshot listed by id give what a whole
// cook lists: the entities the snapshot held with the patch's records in
// place of theirs (of one id given twice the later), the new ones at their
// places and the removed ones gone (ones named twice, ones never there, and
// new ones the same patch removes), all by ascending id. The shapes include
// a move (as many come as go, anywhere in the list), removals only, new
// ones only, either at the ends of the list, and an empty list.
TEST(SnapshotPatching, PatchesOfEveryShapeLeaveTheListAWholeCookGives) {
    const auto entity = [](int name, std::uint8_t byte) {
        CookedEntity e;
        e.entity_path = "/World/E" + std::to_string(name);
        e.entity_id = make_stable_entity_id(e.entity_path);
        e.components = {ComponentRecord{make_component_type_id("Transform"), {std::byte{byte}}}};
        return e;
    };
    std::mt19937 random(7);
    const auto below = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
    for (int round = 0; round < 2000; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const int names = 1 + below(80);
        std::map<StableEntityId, CookedEntity> expected;
        for (int name = 0; name < names; ++name) {
            if (below(2) == 0) {
                CookedEntity e = entity(name, 0);
                expected[e.entity_id] = e;
            }
        }
        CookedSceneSnapshot snapshot;
        for (const auto& [id, e] : expected) snapshot.entities.push_back(e);
        LiveEditPatch patch;
        const int brought = below(4) == 0 ? 0 : below(6);
        for (int i = 0; i < brought; ++i) {
            CookedEntity e = entity(below(names + 10), static_cast<std::uint8_t>(1 + i));
            expected[e.entity_id] = e;
            patch.replace_entities.push_back(e);
        }
        const int removed = below(4) == 0 ? 0 : below(6);
        for (int i = 0; i < removed; ++i) {
            const StableEntityId id = make_stable_entity_id("/World/E" + std::to_string(below(names + 10)));
            expected.erase(id);
            patch.delete_entities.push_back(id);
        }
        apply_patch_to_snapshot(snapshot, patch);
        std::vector<CookedEntity> listed;
        for (const auto& [id, e] : expected) listed.push_back(e);
        ASSERT_EQ(snapshot.entities, listed);
    }
}

// Who watches which scene, as /api/project lists it: a watcher named by the
// last selection it published in its scene, once per scene however many
// streams it holds, only in the workspace asked for, never to itself, and
// gone when it stops.
TEST(ToolStateHub, SceneClientsAreTheNamedWatchersOfEachScene) {
    ServedProject project;
    project.root = "/projects/Garden";
    ServedProject other;
    other.root = "/projects/Other";
    const auto scope = [](const ServedProject& in, const char* scene, const char* workspace) {
        return SceneScope{&in, in.root / scene, workspace};
    };
    const auto named = [](const char* name, const char* color) {
        protocol::v1::ToolSelection selection;
        selection.set_display_name(name);
        selection.set_color(color);
        return selection;
    };
    ToolStateHub hub(8);
    const auto ann = hub.subscribe("ann", scope(project, "Scenes/Main.usda", "main"));
    const auto annAgain = hub.subscribe("ann", scope(project, "Scenes/Main.usda", "main"));
    const auto bob = hub.subscribe("bob", scope(project, "Scenes/Lighting.usda", "main"));
    const auto quiet = hub.subscribe("quiet", scope(project, "Scenes/Main.usda", "main"));
    const auto branch = hub.subscribe("cid", scope(project, "Scenes/Main.usda", "feature"));
    const auto elsewhere = hub.subscribe("dee", scope(other, "Scenes/Main.usda", "main"));
    hub.publish_selection("ann", scope(project, "Scenes/Main.usda", "main"), named("Ann", "#e5484d"));
    hub.publish_selection("ann", scope(project, "Scenes/Main.usda", "main"), named("Ann B", "#e5484d"));
    hub.publish_selection("bob", scope(project, "Scenes/Lighting.usda", "main"), named("Bob", "#30a46c"));
    // A selection published in a scene it does not watch names nobody there.
    hub.publish_selection("quiet", scope(project, "Scenes/Lighting.usda", "main"), named("Quiet", "#3e63dd"));
    hub.publish_selection("cid", scope(project, "Scenes/Main.usda", "feature"), named("Cid", "#f76b15"));
    hub.publish_selection("dee", scope(other, "Scenes/Main.usda", "main"), named("Dee", "#8e4ec6"));

    using Listed = std::map<std::string, std::vector<std::string>>;
    const auto listed = [&hub](const ServedProject& in, const char* workspace, const std::string& asking = "") {
        Listed out;
        for (const auto& [scene, clients] : hub.scene_clients(in, workspace, asking)) {
            for (const ToolStateHub::SceneClient& client : clients) {
                out[scene].push_back(client.client_id + "=" + client.display_name + " " + client.color);
            }
        }
        return out;
    };
    EXPECT_EQ(listed(project, ""), (Listed{{"Scenes/Lighting.usda", {"bob=Bob #30a46c"}},
                                           {"Scenes/Main.usda", {"ann=Ann B #e5484d"}}}));
    EXPECT_EQ(listed(project, "feature"), (Listed{{"Scenes/Main.usda", {"cid=Cid #f76b15"}}}));
    EXPECT_EQ(listed(other, "main"), (Listed{{"Scenes/Main.usda", {"dee=Dee #8e4ec6"}}}));
    // The client asking is not told of itself.
    EXPECT_EQ(listed(project, "main", "ann"), (Listed{{"Scenes/Lighting.usda", {"bob=Bob #30a46c"}}}));

    // One of two streams ending keeps the client; the last one takes it.
    hub.unsubscribe(ann.id);
    EXPECT_EQ(listed(project, "main").at("Scenes/Main.usda"), std::vector<std::string>{"ann=Ann B #e5484d"});
    hub.unsubscribe(annAgain.id);
    hub.unsubscribe(bob.id);
    EXPECT_EQ(listed(project, "main"), Listed{});
    hub.unsubscribe(quiet.id);
    hub.unsubscribe(branch.id);
    hub.unsubscribe(elsewhere.id);
}

// Each subscriber of the workspace hears of a change to the list it would be
// given, once, from the client that made it: a first named selection, a new
// name, a move to another scene, the last stream ending, a return to a scene
// where its selection is remembered. The client itself, the other workspaces
// and projects, a repeated selection and a stream that leaves others behind
// tell nobody.
TEST(ToolStateHub, AChangedSceneClientListIsToldToTheOthersOfTheWorkspaceOnce) {
    ServedProject project;
    project.root = "/projects/Garden";
    ServedProject other;
    other.root = "/projects/Other";
    const auto scope = [](const ServedProject& in, const char* scene, const char* workspace = "main") {
        return SceneScope{&in, in.root / scene, workspace};
    };
    const auto named = [](const char* name) {
        protocol::v1::ToolSelection selection;
        selection.set_display_name(name);
        selection.set_color("#e5484d");
        return selection;
    };
    ToolStateHub hub(64);
    std::map<std::string, ToolStateHub::Subscription> streams;
    const auto watch = [&](const char* stream, const char* client, const SceneScope& in) {
        return [&, stream, client, in] { streams[stream] = hub.subscribe(client, in); };
    };
    const auto leave = [&](const char* stream) { return [&, stream] { hub.unsubscribe(streams.at(stream).id); }; };
    const auto select = [&](const char* client, const SceneScope& in, const char* name) {
        return [&, client, in, name] { hub.publish_selection(client, in, named(name)); };
    };
    // Every stream's queue emptied: the notices on it, each as its source
    // client; anything else on it must be a selection.
    const auto notices = [&] {
        std::map<std::string, std::vector<std::string>> heard;
        for (const auto& [stream, subscription] : streams) {
            std::deque<ToolQueue::Item> items;
            if (subscription.queue->pop_all(items, std::chrono::milliseconds(0)) != ToolQueue::Wait::item) continue;
            for (const ToolQueue::Item& item : items) {
                if (!item->has_project_changed()) {
                    EXPECT_TRUE(item->has_selection()) << stream;
                    continue;
                }
                const protocol::v1::ToolProjectChanged& change = item->project_changed();
                EXPECT_EQ(change.revision(), 0u);
                EXPECT_EQ(std::vector<std::string>(change.domains().begin(), change.domains().end()),
                          std::vector<std::string>{ToolStateHub::kSceneClientsDomain});
                heard[stream].push_back(change.source_client_id());
            }
        }
        return heard;
    };
    using Heard = std::map<std::string, std::vector<std::string>>;
    struct Step {
        const char* what;
        std::function<void()> act;
        Heard heard;
    };
    const SceneScope main = scope(project, "Scenes/Main.usda");
    const SceneScope lighting = scope(project, "Scenes/Lighting.usda");
    const std::vector<Step> steps{
        {"watchers arrive unnamed", [&] {
             watch("ann", "ann", main)();
             watch("bob", "bob", lighting)();
             watch("cid", "cid", scope(project, "Scenes/Main.usda", "feature"))();
             watch("dee", "dee", scope(other, "Scenes/Main.usda"))();
         }, {}},
        {"ann's first named selection", select("ann", main, "Ann"), {{"bob", {"ann"}}}},
        {"the same again", select("ann", main, "Ann"), {}},
        {"a new name", select("ann", main, "Ann B"), {{"bob", {"ann"}}}},
        {"a selection where ann does not watch", select("ann", lighting, "Ann B"), {}},
        {"bob named", select("bob", lighting, "Bob"), {{"ann", {"bob"}}}},
        {"a second stream of ann in its scene", watch("ann2", "ann", main), {}},
        {"one of ann's two streams ends", leave("ann"), {}},
        {"ann watches Lighting, where it selected before", watch("ann3", "ann", lighting), {{"bob", {"ann"}}}},
        {"ann's last stream in Main ends", leave("ann2"), {{"bob", {"ann"}}}},
        {"cid named in its own workspace", select("cid", scope(project, "Scenes/Main.usda", "feature"), "Cid"), {}},
        {"a stream of nobody named ends", leave("dee"), {}},
        {"bob leaves", leave("bob"), {{"ann3", {"bob"}}}},
        {"bob comes back to its remembered selection", watch("bob2", "bob", lighting), {{"ann3", {"bob"}}}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        EXPECT_EQ(notices(), step.heard);
    }
}

}  // namespace
}  // namespace tovel::server

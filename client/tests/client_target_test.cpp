/*
 * Fixes how targets are read from addresses and links, normalized, compared and written back as
 * links. Most tests walk a table of inputs and expected results, with the input attached to a
 * failure so the row can be found. The link table pairs each link with small check functions, so a
 * row states only the fields it is about. Other tests build links and parse them again to show
 * that both directions agree.
 */
#include "client/client_target.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace tovel::client {
namespace {

// The fallback server handed to parsing and normalization. Results carry it when the input names
// no server of its own.
constexpr std::string_view kServer = "https://projects.example";

// The port comes from the text if it is valid, otherwise from an http or https scheme (80 or 443),
// otherwise it is 50051.
TEST(TargetAddress, Forms) {
    struct Case {
        const char* address;
        const char* host;
        std::int32_t port;
    };
    // The limit is on the port's value, not its length: "node:0000008080" gives 8080, while 65536,
    // one above the largest port, gives 50051. Zero, signs and trailing letters also fall back.
    // Without brackets, text with several colons is taken whole as the host, so "a:b:c" and "::1"
    // have no port; an unclosed "[::1" is kept whole too.
    const std::vector<Case> cases = {
        {"grpcs://node:8443/x", "node", 8443},
        {"https://node", "node", 443},
        {"http://node", "node", 80},
        {"HTTP://node", "node", 80},
        {"ftp://node", "node", 50051},
        {"node", "node", 50051},
        {"node:0", "node", 50051},
        {"node:65535", "node", 65535},
        {"node:65536", "node", 50051},
        {"node:0000008080", "node", 8080},
        {"node:000000", "node", 50051},
        {"node:99999999999", "node", 50051},
        {"node:-1", "node", 50051},
        {"node:80a", "node", 50051},
        {"a:b:c", "a:b:c", 50051},
        {"[::1]:9000", "::1", 9000},
        {"[::1]:", "::1", 50051},
        {"[::1]", "::1", 50051},
        {"grpcs://[fe80::1]:7/path", "fe80::1", 7},
        {"[::1", "[::1", 50051},
        {"::1", "::1", 50051},
        {"host:1?x=2", "host", 1},
    };
    for (const auto& c : cases) {
        ClientTarget target;
        set_target_address(target, c.address);
        // The address keeps the text as given, with scheme and path, while host and port hold the
        // parsed parts.
        EXPECT_EQ(target.address, c.address);
        EXPECT_EQ(target.host, c.host) << c.address;
        EXPECT_EQ(target.port, c.port) << c.address;
    }
}

TEST(TargetNormalization, Fields) {
    ClientTarget target;
    // All three trailing slashes go.
    target.server_url = "https://s.example///";
    // A host without a port receives 50051.
    target.host = "box";
    // Empty and repeated paths are dropped and the first occurrences keep their order, leaving
    // "/a" and "/b".
    target.selection_paths = {"/a", "", "/b", "/a"};
    target.project_id = "p";
    // The outer spaces are trimmed and everything up to and including the .tovelproject folder is
    // cut, so the path becomes relative to the project.
    target.scene_uri = " /Users/x/Game.tovelproject/Scenes/Main.usda ";
    const auto normal = normalize_target(target, kServer);
    EXPECT_EQ(normal.server_url, "https://s.example");
    EXPECT_EQ(normal.workspace, "main");
    EXPECT_EQ(normal.port, 50051);
    EXPECT_EQ(normal.selection_paths, (std::vector<std::string>{"/a", "/b"}));
    EXPECT_EQ(normal.scene_uri, "Scenes/Main.usda");

    ClientTarget unsafe;
    unsafe.project_id = "p";
    unsafe.scene_uri = "/etc/passwd";
    EXPECT_EQ(normalize_target(unsafe, kServer).scene_uri, "/etc/passwd") << "an unsafe reference is left as given";
    EXPECT_EQ(normalize_target({}, kServer).server_url, kServer);
    ClientTarget slash;
    // A lone slash is kept, whereas stripping it would leave an empty address.
    slash.server_url = "/";
    EXPECT_EQ(normalize_target(slash, kServer).server_url, "/");
}

// An empty result means the reference was refused or nothing was left of it. Normalization treats
// a refusal differently and keeps the original text, as the "/etc/passwd" case above shows.
TEST(TargetNormalization, PortableSceneReference) {
    struct Case {
        const char* in;
        const char* out;
    };
    // Backslashes become slashes, leading "./" parts go, and the project folder's extension
    // matches in either case. Absolute paths, drive paths and ".." as any part give an empty
    // result, so "a/../b" is refused even though it would stay inside. A bare "C:" has no slash
    // after it and passes through.
    const std::vector<Case> cases = {
        {" .\\Scenes\\Main.usda\t", "Scenes/Main.usda"},
        {"/Users/a/Game.tovelproject/Scenes/Main.usda", "Scenes/Main.usda"},
        {"/Users/a/Game.TOVELPROJECT//Scenes/Main.usda", "Scenes/Main.usda"},
        {"/a/Game.tovelproject/", ""},
        {"././a.usda", "a.usda"},
        {"C:/x.usda", ""},
        {"/x.usda", ""},
        {"../x", ""},
        {"..", ""},
        {"a/../b", ""},
        {"C:", "C:"},
        {"   ", ""},
        {"Scenes/Main.usda", "Scenes/Main.usda"},
    };
    for (const auto& c : cases) EXPECT_EQ(portable_scene_reference(c.in), c.out) << c.in;
}

// One expectation on a parsed target.
using Check = std::function<void(const ClientTarget&)>;

// An empty list doubles as the expectation of no result, so a row whose link should parse needs at
// least one check.
struct LinkCase {
    std::string link;
    std::vector<Check> checks;  // none: the link gives no result
};

// These factories capture by value because the arguments are gone by the time the loop runs the
// checks.
Check project_id(std::string v) { return [v](const ClientTarget& t) { EXPECT_EQ(t.project_id, v); }; }
Check scene(std::string v) { return [v](const ClientTarget& t) { EXPECT_EQ(t.scene_uri, v); }; }
Check workspace(std::string v) { return [v](const ClientTarget& t) { EXPECT_EQ(t.workspace, v); }; }
Check server(std::string v) { return [v](const ClientTarget& t) { EXPECT_EQ(t.server_url, v); }; }
Check capsule(std::string v) { return [v](const ClientTarget& t) { EXPECT_EQ(t.capsule_id, v); }; }
Check runtime(std::string v) { return [v](const ClientTarget& t) { EXPECT_EQ(t.runtime_id, v); }; }
Check name(std::string v) { return [v](const ClientTarget& t) { EXPECT_EQ(t.project_name, v); }; }
Check inspect(std::string v) { return [v](const ClientTarget& t) { EXPECT_EQ(t.inspect_path, v); }; }
// Passing nullopt asserts that no tick was read, which differs from a tick of 0.
Check tick(std::optional<std::uint64_t> v) { return [v](const ClientTarget& t) { EXPECT_EQ(t.tick, v); }; }
Check pause(bool v) { return [v](const ClientTarget& t) { EXPECT_EQ(t.pause_on_open, v); }; }
// An empty address with a filled host is a valid expectation: it is what links giving only host
// and port produce.
Check endpoint(std::string address, std::string host, std::int32_t port) {
    return [=](const ClientTarget& t) {
        EXPECT_EQ(t.address, address);
        EXPECT_EQ(t.host, host);
        EXPECT_EQ(t.port, port);
    };
}
Check selection(std::vector<std::string> v) {
    return [v](const ClientTarget& t) { EXPECT_EQ(t.selection_paths, v); };
}

TEST(DeepLinks, EveryForm) {
    // Includes a port, so the web rows also show that it stays part of the server address.
    const std::string web = "https://share.example:8443";
    const std::vector<LinkCase> cases = {
        // App links by host word.
        {"vorn://open?p=abc&s=Scenes%2FMain.usda",
         {project_id("abc"), scene("Scenes/Main.usda"), workspace("main"), server(std::string(kServer))}},
        {"VORN://Open?P=abc&S=Scenes/Main.usda", {project_id("abc"), scene("Scenes/Main.usda")}},
        {"vorn-player://connect?p=abc&ws=w2", {project_id("abc"), workspace("w2")}},
        {"vorn-editor://project/My%20Game", {name("My Game")}},
        {"tovel://project/", {}},
        {"vorn://runtime/r1?tick=5&pause=true", {runtime("r1"), tick(5), pause(true)}},
        {"vorn://runtime/", {}},
        {"vorn://state/c1", {capsule("c1")}},
        {"vorn://capsule/c2?inspect=%2FWorld%2FBall", {capsule("c2"), inspect("/World/Ball")}},
        {"vorn://object/World/Cube?o=/World/Cube&select=/World/Light&path=",
         {selection({"/World/Cube", "/World/Light"})}},
        {"vorn://auth-callback?code=x", {}},
        {"vorn://setup-agent", {}},
        {"vorn://open", {}},
        // Authorities that are endpoints.
        {"vorn://localhost:7000?s=a.usda", {endpoint("localhost:7000", "localhost", 7000), scene("a.usda")}},
        {"vorn://[::1]:9000", {endpoint("[::1]:9000", "::1", 9000)}},
        {"vorn://[::1]:", {endpoint("[::1]:", "::1", 50051)}},
        {"vorn://[fe80::1%25eth0]:7", {endpoint("[fe80::1%eth0]:7", "fe80::1%eth0", 7)}},
        {"vorn://node:70000", {endpoint("node:70000", "node", 50051)}},
        // Query endpoint fields.
        {"vorn://open?host=render-box&port=70000", {endpoint("", "render-box", 50051)}},
        {"vorn://open?host=render-box&port=8080", {endpoint("", "render-box", 8080)}},
        {"vorn://open?address=grpcs://n:1&port=2", {endpoint("", "n", 2)}},
        {"vorn://open?address=%5B%3A%3A1%5D%3A5", {endpoint("[::1]:5", "::1", 5)}},
        // Web links.
        {web + "/p/abc/state/c1?tick=42&inspect=/World/Ball",
         {server(web), project_id("abc"), capsule("c1"), tick(42), inspect("/World/Ball")}},
        {web + "/p/abc/runtime/r1", {server(web), project_id("abc"), runtime("r1")}},
        {web + "/p/abc", {project_id("abc")}},
        {web + "/p/a%20b?w=w2", {project_id("a b"), workspace("w2")}},
        {web + "/elsewhere", {}},
        {"HTTPS://Share.Example/p/x", {server("HTTPS://Share.Example"), project_id("x")}},
        // Query values.
        {"vorn://open?p=x&s=a%zzb+c", {scene("a%zzb c")}},
        {"vorn://open?p=x&t=18446744073709551616", {tick(std::nullopt)}},
        {"vorn://open?p=x&t=18446744073709551615", {tick(18446744073709551615ull)}},
        {"vorn://open?p=x&t=-1", {tick(std::nullopt)}},
        {"vorn://open?p=x&pause=YES", {pause(true)}},
        {"vorn://open?p=x&pause=on", {pause(false)}},
        {web + "/p/abc?p=&projectid=zzz", {project_id("abc")}},
        {"vorn://open?projectid=zzz", {project_id("zzz")}},
        {"vorn://open?name=n&project=m", {name("m")}},
        {"vorn://open?p=x&server=https://other/", {server("https://other")}},
        {"vorn://open?p=x#s=ignored", {scene("")}},
        {"vorn://open?=v&p=x", {project_id("x")}},
        // No result.
        {"vorn:/open?p=x", {}},
        {"ftp://x/p/abc", {}},
        {"://x?p=a", {}},
        {"", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link);
        const auto parsed = parse_deep_link(c.link, kServer);
        if (c.checks.empty()) {
            EXPECT_FALSE(parsed.has_value());
            // There is no target to check, and reading an empty optional would be undefined.
            continue;
        }
        // Ends the whole test on failure, because the checks below dereference the result; later
        // rows are then not reached.
        ASSERT_TRUE(parsed.has_value());
        for (const auto& check : c.checks) check(*parsed);
    }
}

TEST(DeepLinks, BuiltLinksReadBack) {
    // An empty server selects the built-in one, and the workspace "main" is left out of the link
    // because it is the default on reading.
    EXPECT_EQ(project_deep_link("", "abc def", "Scenes/Main.usda", "main"),
              std::string(default_server_url) + "/p/abc%20def?s=Scenes%2FMain.usda");
    // The server's trailing slash is removed before the path is joined on, and a workspace other
    // than "main" is written out.
    EXPECT_EQ(project_deep_link("https://s/", "abc", "Scenes/Main.usda", "w2"), "https://s/p/abc?s=Scenes%2FMain.usda&w=w2");
    // An absolute scene path is not put into the link.
    EXPECT_EQ(project_deep_link("https://s", "", "/abs.usda", "main"), "https://s/p/");
    // The runtime id is escaped as one path part, and the tick comes before the pause flag.
    EXPECT_EQ(runtime_deep_link("rt 1", 42, true), "vorn://runtime/rt%201?tick=42&pause=1");
    EXPECT_EQ(runtime_deep_link("rt", std::nullopt, true), "vorn://runtime/rt?pause=1");
    EXPECT_EQ(runtime_deep_link("rt", std::nullopt, false), "vorn://runtime/rt");
    EXPECT_EQ(runtime_capsule_deep_link("https://s", "p", "c", std::nullopt, "/W/B", "a.usda", "w"),
              "https://s/p/p/state/c?inspect=%2FW%2FB&s=a.usda&w=w");

    // Uses "w2" because "main" would be omitted and read back as the default, proving nothing
    // about the parameter.
    const auto share = parse_deep_link(project_deep_link("https://s", "abc", "Scenes/Main.usda", "w2"), kServer);
    ASSERT_TRUE(share);
    EXPECT_EQ(share->server_url, "https://s");
    EXPECT_EQ(share->project_id, "abc");
    EXPECT_EQ(share->scene_uri, "Scenes/Main.usda");
    EXPECT_EQ(share->workspace, "w2");

    const auto run = parse_deep_link(runtime_deep_link("rt 1", 7, true), kServer);
    ASSERT_TRUE(run);
    EXPECT_EQ(run->runtime_id, "rt 1");
    EXPECT_EQ(run->tick, 7u);
    EXPECT_TRUE(run->pause_on_open);

    // The capsule id contains a colon, so this also covers that character surviving the trip.
    const auto state =
        parse_deep_link(runtime_capsule_deep_link("https://s", "p1", "sha256:ab", 9, "/W/B", "x.usda", "main"), kServer);
    ASSERT_TRUE(state);
    EXPECT_EQ(state->project_id, "p1");
    EXPECT_EQ(state->capsule_id, "sha256:ab");
    EXPECT_EQ(state->tick, 9u);
    EXPECT_EQ(state->inspect_path, "/W/B");
    EXPECT_EQ(state->scene_uri, "x.usda");
    EXPECT_EQ(state->workspace, "main");
}

TEST(DeepLinks, CapsuleContentPaths) {
    // The lengths are what the key format requires: 64 hex digits for the digest and 32 for the
    // parts around it. Uppercase letters are used to show the path being lowered.
    const std::string d(64, 'A'), p(32, 'B'), c(32, 'c');
    struct Case {
        std::string key;
        std::optional<std::string> path;
    };
    // The prefix must match exactly, so "SHA256:" is refused although uppercase digits are
    // accepted. Dropping the first digit leaves 63 and fails on length. Replacing the last digit
    // with a slash keeps the length at 32, so that row fails on the character itself.
    const std::vector<Case> cases = {
        {"sha256:" + d, "/api/content/sha256/" + std::string(64, 'a')},
        {"sha256:" + d.substr(1), std::nullopt},
        {"sha256:" + d + "/..", std::nullopt},
        {"skerry:v1:" + p + ":" + d + ":" + c,
         "/api/content/skerry/v1/" + std::string(32, 'b') + "/" + std::string(64, 'a') + "/" + c},
        {"skerry:v1:" + p + ":" + d + ":" + c + ":x", std::nullopt},
        {"skerry:v1:" + p + ":" + d + ":" + c.substr(1) + "/", std::nullopt},
        {"SHA256:" + d, std::nullopt},
    };
    for (const auto& k : cases) EXPECT_EQ(runtime_capsule_content_path(k.key), k.path) << k.key;
}

TEST(TargetScopes, Predicates) {
    ClientTarget a;
    a.project_id = "p";
    a.scene_uri = "s.usda";
    // Starts as a copy of a, so each expectation below turns on the fields changed since.
    ClientTarget b = a;
    b.workspace = "main";
    b.server_url = std::string(kServer) + "/";
    EXPECT_FALSE(same_project_scope(a, b)) << "another server";
    b.server_url = "";
    EXPECT_TRUE(same_project_scope(a, b));
    EXPECT_TRUE(same_workspace_scope(a, b)) << "an empty workspace is main";
    b.active_layer = "l";
    EXPECT_FALSE(same_workspace_scope(a, b));
    b.active_layer = "";

    // Same project and scene as a, so only the endpoint can decide the next comparisons.
    ClientTarget with_host = a;
    with_host.host = "box";
    with_host.port = 1;
    ClientTarget other_port = with_host;
    other_port.port = 2;
    EXPECT_FALSE(target_matches_active_scope(with_host, other_port));
    EXPECT_TRUE(target_matches_active_scope(a, other_port)) << "a candidate without an endpoint matches any";
    ClientTarget with_address = a;
    // Setting the field directly does not parse it: host and port stay unset, so "box:1" here does
    // not match a separate host "box" with port 1.
    with_address.address = "box:1";
    EXPECT_TRUE(target_matches_active_scope(with_address, with_address));
    EXPECT_FALSE(target_matches_active_scope(with_address, with_host));

    EXPECT_TRUE(target_has_render_scope(a));
    // A project without a scene is not enough to render.
    ClientTarget no_scene = a;
    no_scene.scene_uri.clear();
    EXPECT_FALSE(target_has_render_scope(no_scene));
    // A host can stand in for the project, provided there is a scene.
    ClientTarget host_only;
    host_only.host = "h";
    host_only.scene_uri = "s";
    EXPECT_TRUE(target_has_render_scope(host_only));

    // The project name matches in any letter case but the scene must match exactly; a target that
    // names neither matches any service.
    ClientTarget named;
    named.project_name = "Game";
    named.scene_uri = "s.usda";
    EXPECT_TRUE(target_matches_service(named, "GAME", "s.usda"));
    EXPECT_FALSE(target_matches_service(named, "Other", "s.usda"));
    EXPECT_FALSE(target_matches_service(named, "Game", "S.usda"));
    EXPECT_TRUE(target_matches_service({}, "x", "y"));

    // A workspace alone leads nowhere. SwitchCoordinator::begin relies on this answer to return no
    // plan for such a target.
    ClientTarget workspace_only;
    workspace_only.workspace = "w";
    EXPECT_FALSE(target_has_destination(workspace_only));
}

}  // namespace
}  // namespace tovel::client

/*
 * Turns links and endpoint strings into ClientTarget values, builds links from their parts, and
 * compares targets by scope. Parsing reads the authority and path first, lets query items override
 * them, and ends in normalize_target, which fills defaults and settles the endpoint. The scope
 * comparisons normalize copies of both sides, so callers may pass raw targets. A non-empty address
 * outranks host and port: normalization derives both from it again, so code that sets either one
 * directly must clear the address.
 */
#include "client/client_target.hpp"

#include "client/content_key.hpp"
#include "libs/base/url_text.hpp"

#include <algorithm>
#include <utility>

#ifndef TOVEL_DEFAULT_SERVER_URL
#define TOVEL_DEFAULT_SERVER_URL "http://127.0.0.1:50051"
#endif

namespace tovel::client {

// A namespace-scope const has internal linkage by default; the extern declaration in the header is
// what makes this one visible to other sources.
const std::string_view default_server_url = TOVEL_DEFAULT_SERVER_URL;

namespace {

constexpr std::int32_t kDefaultPort = 50051;

// Spelled out instead of using isspace, which depends on the locale and is undefined for negative
// char values.
bool is_c_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool all_digits(std::string_view text) {
    // all_of is true for an empty range, so the emptiness test is what keeps a missing number from
    // being read as 0.
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// 1..65535 written in ASCII digits only; leading zeros do not count against
// the length bound that keeps the sum from overflowing.
std::optional<std::int32_t> parse_port(std::string_view text) {
    if (!all_digits(text)) return std::nullopt;
    // For a text of zeros the search gives npos, and min turns that into the full length: "000"
    // becomes empty, sums to 0 and fails the range check. "0000443" becomes "443".
    text.remove_prefix(std::min(text.find_first_not_of('0'), text.size()));
    if (text.size() > 5) return std::nullopt;
    std::int32_t value = 0;
    for (char c : text) value = value * 10 + (c - '0');
    if (value < 1 || value > 65535) return std::nullopt;
    return value;
}

std::optional<std::uint64_t> parse_tick(std::string_view text) {
    if (!all_digits(text)) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text) {
        const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
        // Tests before multiplying, so the sum never wraps. With value 1844674407370955161, a next
        // digit of 5 gives exactly UINT64_MAX and passes, while 6 lowers the limit to
        // 1844674407370955160 and the text is refused.
        if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

// Keeps the first occurrence and its position; empty values are dropped.
void append_unique(std::vector<std::string>& list, std::string value) {
    if (value.empty() || std::find(list.begin(), list.end(), value) != list.end()) return;
    list.push_back(std::move(value));
}

std::string strip_trailing_slashes(std::string text) {
    while (text.size() >= 2 && text.back() == '/') text.pop_back();
    return text;
}

std::string link_base(std::string_view server) {
    return strip_trailing_slashes(std::string(server.empty() ? default_server_url : server));
}

// An empty value adds nothing. The separator depends on whether the link already holds a '?', so
// optional items can be appended in sequence without tracking which came first.
void append_link_item(std::string& link, std::string_view key, std::string_view value) {
    if (value.empty()) return;
    link += link.find('?') != std::string::npos ? '&' : '?';
    link += key;
    link += '=';
    link += url_encode(value);
}

// Query items in link order; a key may carry several values.
class Query {
public:
    explicit Query(std::string_view link) {
        const auto question = link.find('?');
        if (question == std::string_view::npos) return;
        std::string_view query = link.substr(question + 1);
        // A fragment is not part of the query; without '#', find gives npos and substr keeps the
        // whole text.
        query = query.substr(0, query.find('#'));
        while (true) {
            const auto amp = query.find('&');
            const auto item = query.substr(0, amp);
            const auto equals = item.find('=');
            // Items are split before decoding, so an encoded separator stays inside its value:
            // "s=a%26b" is one item with the value "a&b". An item without '=' becomes a key with
            // an empty value.
            std::string key = ascii_lower(url_decode(item.substr(0, equals)));
            std::string value = equals == std::string_view::npos ? std::string() : url_decode(item.substr(equals + 1));
            if (!key.empty()) add(std::move(key), std::move(value));
            if (amp == std::string_view::npos) break;
            query = query.substr(amp + 1);
        }
    }

    // The first value of the first alias present; empty when none is.
    [[nodiscard]] std::string first_value(std::initializer_list<std::string_view> aliases) const {
        for (auto alias : aliases) {
            // The order of the aliases decides, not the order in the link: for {"tick", "t"},
            // "t=5&tick=9" gives "9". A key present with an empty value also ends the search.
            // front() is valid because add never stores an empty list.
            if (const auto* values = find(alias)) return values->front();
        }
        return {};
    }

    // Keys are stored in lower case, so pass a lower-case key. The pointer refers into items_ and
    // must not outlive the Query.
    [[nodiscard]] const std::vector<std::string>* find(std::string_view key) const {
        for (const auto& [name, values] : items_) {
            if (name == key) return &values;
        }
        return nullptr;
    }

private:
    void add(std::string key, std::string value) {
        for (auto& [name, values] : items_) {
            if (name == key) {
                values.push_back(std::move(value));
                return;
            }
        }
        items_.push_back({std::move(key), {std::move(value)}});
    }

    // One entry for each distinct key, in order of first appearance, with at least one value.
    // Lookups are linear scans.
    std::vector<std::pair<std::string, std::vector<std::string>>> items_;
};

// Lets a query item override a field that the authority or path may have set; a missing or empty
// item leaves it alone.
void replace_when_nonempty(std::string& field, std::string value) {
    if (!value.empty()) field = std::move(value);
}

}  // namespace

// Works on views into the address parameter, and copies the host out before the string is moved
// into the target.
void set_target_address(ClientTarget& target, std::string address) {
    std::string_view rest = address;
    std::int32_t default_port = kDefaultPort;
    if (const auto scheme_end = rest.find("://"); scheme_end != std::string_view::npos) {
        const auto scheme = ascii_lower(rest.substr(0, scheme_end));
        if (scheme == "grpcs" || scheme == "https") default_port = 443;
        else if (scheme == "http") default_port = 80;
        rest = rest.substr(scheme_end + 3);
    }
    rest = rest.substr(0, rest.find_first_of("/?#"));

    std::string_view host = rest;
    std::string_view port_text;
    // Brackets separate an IPv6 host from its port: "[::1]:9000" gives "::1" and 9000. Without a
    // closing bracket the whole text stays the host.
    if (rest.starts_with('[')) {
        if (const auto close = rest.find(']'); close != std::string_view::npos) {
            host = rest.substr(1, close - 1);
            if (close + 1 < rest.size() && rest[close + 1] == ':') port_text = rest.substr(close + 2);
        }
    } else if (std::count(rest.begin(), rest.end(), ':') == 1) {
        // Exactly one colon means host and port. A bare "::1" has more, so it is kept whole as the
        // host and gets the default port.
        const auto colon = rest.find(':');
        host = rest.substr(0, colon);
        port_text = rest.substr(colon + 1);
    }
    target.host = std::string(host);
    target.port = parse_port(port_text).value_or(default_port);
    // This move must come last: rest, host and port_text all view the string being moved.
    target.address = std::move(address);
}

// Brings a target to the form the comparisons rely on: defaults filled in, no trailing slash on
// the server, a clean selection list.
ClientTarget normalize_target(ClientTarget target, std::string_view default_server) {
    if (target.server_url.empty()) target.server_url = std::string(default_server);
    target.server_url = strip_trailing_slashes(std::move(target.server_url));
    if (target.workspace.empty()) target.workspace = "main";
    if (!target.address.empty()) {
        // Overwrites host and port from the address, so values set beside a non-empty address do
        // not survive.
        set_target_address(target, std::string(target.address));
    } else if (!target.host.empty() && target.port == 0) {
        target.port = kDefaultPort;
    }
    // Rebuilds the list through append_unique, so targets filled by hand also lose empty and
    // repeated paths.
    std::vector<std::string> paths;
    for (auto& path : target.selection_paths) append_unique(paths, std::move(path));
    target.selection_paths = std::move(paths);
    // Applies only when a project id is present. A scene that has no portable form is left as it
    // was, not cleared.
    if (!target.project_id.empty() && !target.scene_uri.empty()) {
        auto portable = portable_scene_reference(target.scene_uri);
        if (!portable.empty()) target.scene_uri = std::move(portable);
    }
    return target;
}

std::string portable_scene_reference(std::string_view scene) {
    while (!scene.empty() && is_c_space(scene.front())) scene.remove_prefix(1);
    while (!scene.empty() && is_c_space(scene.back())) scene.remove_suffix(1);
    std::string text(scene);
    // Backslashes are unified first, so the package, drive and ".." tests below need to know only
    // '/'.
    std::replace(text.begin(), text.end(), '\\', '/');
    while (text.starts_with("./")) text.erase(0, 2);
    if (text.empty()) return {};
    constexpr std::string_view kPackage = ".tovelproject/";
    // The last package folder in the path wins, matched without regard to case.
    // "C:\Work\Demo.tovelproject\Scenes\Main.usda" becomes "Scenes/Main.usda"; a path that ends at
    // the package folder gives an empty result.
    if (const auto at = ascii_lower(text).rfind(kPackage); at != std::string::npos) {
        text.erase(0, at + kPackage.size());
        text.erase(0, text.find_first_not_of('/'));
        if (text.find_first_not_of('/') == std::string::npos) return {};
    }
    const bool drive = text.size() > 2 && is_ascii_letter(text[0]) && text[1] == ':' && text[2] == '/';
    // Tested after the package prefix is cut, so an absolute path into a package has already
    // become relative here.
    if (text.starts_with('/') || drive || text == ".." || text.starts_with("../") ||
        text.find("/../") != std::string::npos) {
        return {};
    }
    return text;
}

// Server, workspace, port and tick do not count. Normalization fills in server and workspace, so
// counting them would let a link that names nothing pass as a destination.
bool target_has_destination(const ClientTarget& t) {
    return !t.project_id.empty() || !t.project_root.empty() || !t.project_name.empty() || !t.scene_uri.empty() ||
           !t.address.empty() || !t.host.empty() || !t.runtime_id.empty() || !t.capsule_id.empty() ||
           !t.selection_paths.empty();
}

std::optional<ClientTarget> parse_deep_link(std::string_view link, std::string_view default_server) {
    const auto scheme_end = link.find("://");
    if (scheme_end == std::string_view::npos) return std::nullopt;
    const auto scheme = ascii_lower(link.substr(0, scheme_end));
    const bool app = scheme == "vorn-player" || scheme == "vorn-editor" || scheme == "vorn" || scheme == "tovel";
    const bool web = scheme == "http" || scheme == "https";
    if (!app && !web) return std::nullopt;

    const auto after = scheme_end + 3;
    const auto authority_end = link.find_first_of("/?#", after);
    ClientTarget target;
    // A web link's own origin is its server; an app link starts from the caller's default. A
    // "server" query item can replace either.
    target.server_url = web ? std::string(link.substr(0, authority_end)) : std::string(default_server);
    // Decoded after the cut, so an encoded '/' does not end the authority early.
    const std::string authority = url_decode(link.substr(after, authority_end == std::string_view::npos
                                                                    ? std::string_view::npos
                                                                    : authority_end - after));
    const std::string host_word = ascii_lower(authority);
    std::string path;
    if (const auto slash = link.find('/', after); slash != std::string_view::npos) {
        const auto path_end = link.find_first_of("?#", slash);
        path = url_decode(link.substr(slash, path_end == std::string_view::npos ? std::string_view::npos
                                                                                : path_end - slash));
    }

    if (web) {
        if (path.starts_with("/p/")) {
            // Index 3 is just past "/p/". For "/p/abc/state/k1" the next slash is at 6, which
            // gives project "abc" and capsule "k1".
            const auto next = path.find('/', 3);
            target.project_id = path.substr(3, next == std::string::npos ? std::string::npos : next - 3);
            if (next != std::string::npos) {
                const std::string_view rest = std::string_view(path).substr(next);
                if (rest.starts_with("/state/")) target.capsule_id = std::string(rest.substr(7));
                else if (rest.starts_with("/runtime/")) target.runtime_id = std::string(rest.substr(9));
            }
        }
    } else if (host_word == "project" || host_word == "state" || host_word == "capsule") {
        if (path.size() > 1) (host_word == "project" ? target.project_name : target.capsule_id) = path.substr(1);
    } else if (host_word == "runtime") {
        if (path.size() >= 2) target.runtime_id = path.substr(1);
    } else if (host_word == "object") {
        append_unique(target.selection_paths, path);
    } else if (host_word != "connect" && host_word != "open" && host_word != "auth-callback" &&
               host_word != "setup-agent" && !authority.empty()) {
        set_target_address(target, authority);
    }

    const Query query(link);
    replace_when_nonempty(target.server_url, query.first_value({"server"}));
    // Fields the authority or path may have filled go through replace_when_nonempty, so
    // "/p/abc?p=" keeps "abc". Fields set by plain assignment have no earlier value to lose.
    replace_when_nonempty(target.project_id, query.first_value({"p", "projectid"}));
    target.project_root = query.first_value({"projectroot"});
    target.scene_uri = query.first_value({"s", "scene"});
    target.workspace = query.first_value({"w", "workspace", "ws", "sourceworkspace"});
    target.active_layer = query.first_value({"activelayer", "layer"});
    target.client_id = query.first_value({"clientid"});
    replace_when_nonempty(target.runtime_id, query.first_value({"runtime", "runtimeid"}));
    target.runtime_instance_id = query.first_value({"runtimeinstance", "runtimeinstanceid", "instance"});
    replace_when_nonempty(target.capsule_id, query.first_value({"capsule", "capsuleid", "state"}));
    // A tick that is not all digits or does not fit 64 bits counts as no tick; the link is still
    // accepted.
    target.tick = parse_tick(query.first_value({"tick", "t"}));
    const auto pause = ascii_lower(query.first_value({"pause", "pauseonopen"}));
    target.pause_on_open = pause == "1" || pause == "true" || pause == "yes";
    target.camera = query.first_value({"camera"});
    target.inspect_path = query.first_value({"inspect", "inspectpath"});
    target.debug_view = query.first_value({"debug", "debugview"});
    target.test_failure_id = query.first_value({"failure", "testfailure", "testfailureid"});
    replace_when_nonempty(target.project_name, query.first_value({"project", "name"}));
    if (auto address = query.first_value({"address"}); !address.empty()) set_target_address(target, std::move(address));
    // Runs after "address" so that the separate items win. Clearing the address stops
    // normalization from undoing them: "address=node:8443&host=other" ends as host "other" with
    // port 8443.
    if (auto host = query.first_value({"host"}); !host.empty()) {
        target.host = std::move(host);
        target.address.clear();
    }
    if (const auto port = parse_port(query.first_value({"port"}))) {
        target.port = *port;
        target.address.clear();
    }
    if (const auto web_port = parse_port(query.first_value({"web", "webport", "webeditorport"}))) {
        target.web_port = *web_port;
    }
    // Grouped by key in this order, then by link order: "select=/A&o=/B" gives /B, then /A. A path
    // from an "object" link stays ahead of both.
    for (const auto key : {"o", "select", "object", "path"}) {
        if (const auto* values = query.find(key)) {
            for (const auto& value : *values) append_unique(target.selection_paths, value);
        }
    }

    target = normalize_target(std::move(target), default_server);
    if (!target_has_destination(target)) return std::nullopt;
    return target;
}

std::string project_deep_link(std::string_view server, std::string_view project_id, std::string_view scene,
                              std::string_view workspace) {
    std::string link = link_base(server) + "/p/" + url_encode(project_id);
    // A scene with no portable form comes back empty, so its item is left out of the link.
    append_link_item(link, "s", portable_scene_reference(scene));
    // "main" can be omitted because parse_deep_link restores it when no workspace is given.
    if (workspace != "main") append_link_item(link, "w", workspace);
    return link;
}

std::string runtime_deep_link(std::string_view runtime_id, std::optional<std::uint64_t> tick, bool pause) {
    std::string link = "vorn://runtime/" + url_encode(runtime_id);
    if (tick) link += "?tick=" + std::to_string(*tick);
    if (pause) link += tick ? "&pause=1" : "?pause=1";
    return link;
}

std::string runtime_capsule_deep_link(std::string_view server, std::string_view project_id,
                                      std::string_view capsule_id, std::optional<std::uint64_t> tick,
                                      std::string_view inspect_path, std::string_view scene,
                                      std::string_view workspace) {
    std::string link = link_base(server) + "/p/" + url_encode(project_id) + "/state/" + url_encode(capsule_id);
    if (tick) link += "?tick=" + std::to_string(*tick);
    // The separator is chosen by hand here; the two items after it find theirs by looking for a
    // '?' in the link.
    if (!inspect_path.empty()) link += (tick ? "&inspect=" : "?inspect=") + url_encode(inspect_path);
    append_link_item(link, "s", portable_scene_reference(scene));
    if (workspace != "main") append_link_item(link, "w", workspace);
    return link;
}

std::optional<std::string> runtime_capsule_content_path(std::string_view key) {
    const auto parsed = parse_content_key(key);
    if (!parsed) return std::nullopt;
    // Lower-casing gives keys that differ only in letter case the same path.
    if (parsed->form == ParsedContentKey::Form::sha256) return "/api/content/sha256/" + ascii_lower(parsed->digest);
    return "/api/content/skerry/v1/" + ascii_lower(parsed->partition) + "/" + ascii_lower(parsed->digest) + "/" +
           ascii_lower(parsed->context);
}

// Needs a scene and something that locates it: a project or an endpoint. A runtime or capsule id
// alone is not enough.
bool target_has_render_scope(const ClientTarget& target) {
    const auto t = normalize_target(target, default_server_url);
    return !t.scene_uri.empty() && (!t.project_id.empty() || !t.project_root.empty() || !t.project_name.empty() ||
                                    !t.address.empty() || !t.host.empty());
}

// Fields left empty in the target match anything. The name ignores case, but the scene must be
// equal as written, since nothing is normalized here.
bool target_matches_service(const ClientTarget& target, std::string_view project_name, std::string_view scene) {
    const bool name_ok = target.project_name.empty() || ascii_lower(target.project_name) == ascii_lower(project_name);
    const bool scene_ok = target.scene_uri.empty() || target.scene_uri == scene;
    return name_ok && scene_ok;
}

bool same_project_scope(const ClientTarget& a, const ClientTarget& b) {
    const auto x = normalize_target(a, default_server_url);
    const auto y = normalize_target(b, default_server_url);
    return x.server_url == y.server_url && x.project_id == y.project_id && x.project_root == y.project_root &&
           x.scene_uri == y.scene_uri;
}

bool same_workspace_scope(const ClientTarget& a, const ClientTarget& b) {
    if (!same_project_scope(a, b)) return false;
    const auto x = normalize_target(a, default_server_url);
    const auto y = normalize_target(b, default_server_url);
    // An empty workspace has become "main" by now, so the two compare equal.
    return x.workspace == y.workspace && x.active_layer == y.active_layer;
}

bool target_matches_active_scope(const ClientTarget& a, const ClientTarget& b) {
    if (!same_workspace_scope(a, b)) return false;
    const auto x = normalize_target(a, default_server_url);
    const auto y = normalize_target(b, default_server_url);
    if (!x.address.empty()) return x.address == y.address;
    // A candidate that names no endpoint accepts whichever one is active. With only a host, it can
    // still match an active target given by address, because normalization filled in that target's
    // host and port.
    if (x.host.empty()) return true;
    return x.host == y.host && x.port == y.port;
}

}  // namespace tovel::client

#include "tools/clients/edit_client_arguments.hpp"

#include "tools/clients/tests/client_test_support.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tovel::client {
namespace {

std::string floats(const std::array<float, 3>& values) { return testing::numbers_text({values[0], values[1], values[2]}); }

// The parse as one text: settings, then each request part that is present.
std::string parse(const std::string& text) {
    const std::vector<std::string> words = testing::split_words(text);
    const std::vector<std::string_view> arguments(words.begin(), words.end());
    const auto parsed = parse_edit_client_arguments(arguments);
    if (const auto* error = std::get_if<EditClientUsageError>(&parsed)) return "error: " + error->text;
    const EditClientSettings& s = std::get<EditClientCommandLine>(parsed).settings;
    const EditClientRequest& r = std::get<EditClientCommandLine>(parsed).request;
    std::string out = s.address + " rev=" + std::to_string(s.base_revision) + " author=" + s.author;
    if (s.json) out += " json";
    if (s.stdio) out += " stdio";
    if (!s.workspace.empty()) out += " ws=" + s.workspace;
    if (!s.scope.scene_uri.empty()) out += " scene=" + s.scope.scene_uri;
    if (!s.scope.source_client_id.empty()) out += " client=" + s.scope.source_client_id;
    if (!s.scope.edit_layer_identifier.empty()) out += " layer=" + s.scope.edit_layer_identifier;
    if (r.open_scene) out += std::string(r.open_scene->reload ? " | reload " : " | open ") + r.open_scene->scene;
    if (r.refresh_asset_id) out += " | refresh " + std::to_string(*r.refresh_asset_id);
    if (r.history_redo) out += *r.history_redo ? " | redo" : " | undo";
    for (const std::string& line : r.trace_lines) out += " | trace " + line;
    if (const auto& c = r.component) {
        out += " | component " + std::to_string(static_cast<int>(c->kind)) + " " + c->entity_path + " " +
               c->component_type + " " + c->property_name + " " + testing::numbers_text(c->number_values) + " '" +
               c->string_value + "' " + (c->bool_value ? "true" : "false");
    }
    if (const auto& u = r.usd_property) {
        out += " | usd " + std::to_string(static_cast<int>(u->kind)) + " " + u->prim_path + " " + u->property_name +
               " " + testing::numbers_text(u->number_values) + " '" + u->string_value + "'";
    }
    if (const auto& a = r.asset) {
        out += " | asset " + std::to_string(static_cast<int>(a->kind)) + " " + a->name + " " + a->asset_kind + " " +
               a->source_uri + " " + a->store_uri;
    }
    if (const auto& l = r.layer) {
        out += " | layer " + std::to_string(static_cast<int>(l->kind)) + " id=" + l->identifier + " name=" + l->name +
               " dir=" + l->direction + (l->muted ? " muted" : "") +
               (l->move_root_content_to_base_layer ? " move-root" : "");
    }
    if (const auto& p = r.prim) {
        out += " | prim " + std::to_string(static_cast<int>(p->kind)) + " parent=" + p->parent_path + " name=" +
               p->prim_name + " primitive=" + p->primitive_kind + " source=" + p->source_path;
        if (!p->reference_uri.empty()) out += " reference=" + p->reference_uri;
        if (!p->payload_uri.empty()) out += " payload=" + p->payload_uri;
        if (!p->asset_name.empty()) out += " asset=" + p->asset_name;
        if (p->instanceable) out += " instanceable";
        if (p->initial_translation) out += " translation=" + floats(*p->initial_translation);
    }
    const transport::PropertyEditRequest& d = r.demo;
    out += " | demo " + d.name + " " + floats(d.translate) + " " + floats(d.color) + " " + testing::numbers_text({d.size});
    return out;
}

struct Case {
    std::string arguments;
    std::string expected;
};

const std::string kDefaultDemo = " | demo HelloBox edited [0.44999998807907104,0,0] [1,0.3199999928474426,0.18000000715255737] "
                                 "[0.46000000834465027]";

TEST(EditClientArguments, LeadingOptionsAddressAndRevision) {
    const Case cases[] = {
        {"", "localhost:50051 rev=1 author=tovel_edit_client" + kDefaultDemo},
        {"127.0.0.1:9 7", "127.0.0.1:9 rev=7 author=tovel_edit_client" + kDefaultDemo},
        {"--json --author me --ws w1 --scene s.usda --client-id c1 --active-layer L1 host:1 2",
         "host:1 rev=2 author=me json ws=w1 scene=s.usda client=c1 layer=L1" + kDefaultDemo},
        {"--workspace w2 --scene-uri s2.usda --workspace w3 host:1",
         "host:1 rev=1 author=tovel_edit_client ws=w3 scene=s2.usda" + kDefaultDemo},
        // An option without its value becomes the address.
        {"--json --scene-uri", "--scene-uri rev=1 author=tovel_edit_client json" + kDefaultDemo},
        // An unknown option ends the leading options and is the address.
        {"--verbose", "--verbose rev=1 author=tovel_edit_client" + kDefaultDemo},
        {"--verbose --json", "error: invalid number: --json\n"},
        {"--stdio host:1 anything at all", "host:1 rev=1 author=tovel_edit_client stdio" + kDefaultDemo},
        {"--stdio", "localhost:50051 rev=1 author=tovel_edit_client stdio" + kDefaultDemo},
        {"host:1 -1", "host:1 rev=18446744073709551615 author=tovel_edit_client" + kDefaultDemo},
        {"host:1 x", "error: invalid number: x\n"},
        {"--json --open-scene scene.usda", "error: invalid number: scene.usda\n"},
        {"host:1 99999999999999999999", "error: invalid number: 99999999999999999999\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(parse(c.arguments), c.expected) << c.arguments;
}

TEST(EditClientArguments, OperationOptions) {
    const std::string base = "h rev=3 author=tovel_edit_client";
    const Case cases[] = {
        {"h 3 --open-scene a.usda", base + " | open a.usda" + kDefaultDemo},
        {"h 3 --reload-scene a.usda --undo", base + " | reload a.usda | undo" + kDefaultDemo},
        {"--scene s.usda h 3 --refresh-asset-dependencies 12", "h rev=3 author=tovel_edit_client scene=s.usda | refresh 12" + kDefaultDemo},
        {"h 3 --redo", base + " | redo" + kDefaultDemo},
        {"h 3 --trace a=1 --trace b=2 --trace _", base + " | trace a=1 | trace b=2 | trace " + kDefaultDemo},
        {"h 3 --component-op add /World/A Light", base + " | component 0 /World/A Light  [] '' false" + kDefaultDemo},
        {"h 3 --component-op enable /World/Lamp Light yes", base + " | component 2 /World/Lamp Light  [] '' true" + kDefaultDemo},
        {"h 3 --component-op set /World/A Light intensity 1 2", base + " | component 3 /World/A Light intensity [1,2] '' false" + kDefaultDemo},
        {"h 3 --component-op set /World/A Light color 1,2 3", base + " | component 3 /World/A Light color [1,2,3] '' false" + kDefaultDemo},
        {"h 3 --component-op set /World/A Light tone 1 warm", base + " | component 3 /World/A Light tone [] 'warm' false" + kDefaultDemo},
        {"h 3 --component-op reset /World/A Light intensity", base + " | component 4 /World/A Light intensity [] '' false" + kDefaultDemo},
        {"h 3 --component-op reorder /World/A Light 2", base + " | component 5 /World/A Light  [2] '' false" + kDefaultDemo},
        {"h 3 --usd-property-op set /World/A size 1,2", base + " | usd 1 /World/A size [] '1,2'" + kDefaultDemo},
        {"h 3 --usd-property-op set /World/A size 1 a 2 b", base + " | usd 1 /World/A size [1,2] 'b'" + kDefaultDemo},
        {"h 3 --usd-property-op reset /World/A size", base + " | usd 0 /World/A size [] ''" + kDefaultDemo},
        {"h 3 --asset-op replace Crate mesh file.usd store.usd", base + " | asset 0 Crate mesh file.usd store.usd" + kDefaultDemo},
        {"h 3 --asset-op replace Crate mesh file.usd", base + " | asset 0 Crate mesh file.usd " + kDefaultDemo},
        {"h 3 --asset-op remove Crate", base + " | asset 1 Crate mesh  " + kDefaultDemo},
        {"h 3 --layer-op add Detail --move-root-content-to-base-layer", base + " | layer 0 id= name=Detail dir= move-root" + kDefaultDemo},
        {"h 3 --layer-op add Detail", base + " | layer 0 id= name=Detail dir=" + kDefaultDemo},
        {"h 3 --layer-op remove L1", base + " | layer 1 id=L1 name= dir=" + kDefaultDemo},
        {"h 3 --layer-op move L1 sideways", base + " | layer 2 id=L1 name= dir=sideways" + kDefaultDemo},
        {"h 3 --layer-op mute L1 yes", base + " | layer 3 id=L1 name= dir= muted" + kDefaultDemo},
        {"h 3 --layer-op active L1", base + " | layer 4 id=L1 name= dir=" + kDefaultDemo},
        {"h 3 --layer-op clear L1", base + " | layer 5 id=L1 name= dir=" + kDefaultDemo},
        {"h 3 --layer-op mergeDown L1", base + " | layer 6 id=L1 name= dir=" + kDefaultDemo},
        {"h 3 --layer-op merge-down L1", base + " | layer 6 id=L1 name= dir=" + kDefaultDemo},
        {"h 3 --prim-op add /World Box cube --initial-translation 1 2 3",
         base + " | prim 0 parent=/World name=Box primitive=cube source= translation=[1,2,3]" + kDefaultDemo},
        {"h 3 --prim-op add /World Crate mesh Crate", base + " | prim 0 parent=/World name=Crate primitive=mesh source= asset=Crate" + kDefaultDemo},
        {"h 3 --prim-op add-reference /World C c.usda", base + " | prim 1 parent=/World name=C primitive=reference source= reference=c.usda" + kDefaultDemo},
        {"h 3 --prim-op payload /World T t.usda Tree", base + " | prim 2 parent=/World name=T primitive=payload source= payload=t.usda asset=Tree" + kDefaultDemo},
        {"h 3 --prim-op remove /World/Box", base + " | prim 3 parent=/ name=_ primitive=delete source=/World/Box" + kDefaultDemo},
        {"h 3 --prim-op reset /World/Box", base + " | prim 6 parent=/ name=_ primitive=reset source=/World/Box" + kDefaultDemo},
        {"h 3 --prim-op duplicate /World/Box /World B2", base + " | prim 4 parent=/World name=B2 primitive=duplicate source=/World/Box" + kDefaultDemo},
        {"h 3 --prim-op move /World/Box /World/Set Box", base + " | prim 5 parent=/World/Set name=Box primitive=reparent source=/World/Box" + kDefaultDemo},
        {"h 3 --prim-op set-instanceable /World/Box 1", base + " | prim 7 parent=/ name=_ primitive=set-instanceable source=/World/Box instanceable" + kDefaultDemo},
        {"h 3 Lamp 1 2 3 0.5 0.25 1 2", base + " | demo Lamp [1,2,3] [0.5,0.25,1] [2]"},
        {"h 3 --undo --component-op add /A T --prim-op delete /B",
         base + " | undo | component 0 /A T  [] '' false | prim 3 parent=/ name=_ primitive=delete source=/B" + kDefaultDemo},
    };
    for (const Case& c : cases) EXPECT_EQ(parse(c.arguments), c.expected) << c.arguments;
}

TEST(EditClientArguments, UsageAndArgumentErrors) {
    const std::string prim_usage =
        "usage: tovel_edit_client [--json] [address] [base_revision] --prim-op add <parent_path> <prim_name> <cube|sphere|cylinder|cone|sphereLight|distantLight|audioSource> [asset_name]\n"
        "       tovel_edit_client [--json] [address] [base_revision] --prim-op reference <parent_path> <prim_name> <reference_uri>\n"
        "       tovel_edit_client [--json] [address] [base_revision] --prim-op payload <parent_path> <prim_name> <payload_uri> <asset_name>\n"
        "       tovel_edit_client [--json] [address] [base_revision] --prim-op delete <source_path>\n"
        "       tovel_edit_client [--json] [address] [base_revision] --prim-op reset <source_path>\n"
        "       tovel_edit_client [--json] [address] [base_revision] --prim-op duplicate <source_path> <parent_path> <prim_name>\n"
        "       tovel_edit_client [--json] [address] [base_revision] --prim-op reparent <source_path> <parent_path> <prim_name>\n"
        "       tovel_edit_client [--json] [address] [base_revision] --prim-op set-instanceable <source_path> <true|false>\n";
    const std::string demo_usage = "usage: tovel_edit_client [--json] [address] [base_revision] [name x y z r g b size]\n";
    const std::string refresh_usage =
        "usage: tovel_edit_client --scene <scene.usda> [--workspace <id>] [address] [base_revision] --refresh-asset-dependencies <asset_id>\n";
    const Case cases[] = {
        {"h 3 --open-scene", "usage: tovel_edit_client [--json] [address] [base_revision] --open-scene|--reload-scene <scene.usda>\n"},
        {"h 3 --refresh-asset-dependencies 12", refresh_usage},
        {"--scene s.usda h 3 --refresh-asset-dependencies", refresh_usage},
        {"--scene s.usda h 3 --refresh-asset-dependencies abc", "asset dependency refresh requires a numeric stable asset id\n"},
        {"h 3 --trace", "usage: tovel_edit_client [--json] [address] [base_revision] [--trace key=value]...\n"},
        {"h 3 --component-op add /A", "usage: tovel_edit_client [--json] [address] [base_revision] --component-op <add|remove|enable|set|reset|reorder> <entity_path> <component_type> [...]\n"},
        {"h 3 --component-op enable /A T", "usage: --component-op enable <entity_path> <component_type> <true|false>\n"},
        {"h 3 --component-op set /A T p", "usage: --component-op set <entity_path> <component_type> <property> <value...>\n"},
        {"h 3 --component-op set /A T", "usage: --component-op set <entity_path> <component_type> <property> <value...>\n"},
        {"h 3 --component-op reset /A T", "usage: --component-op reset <entity_path> <component_type> <property>\n"},
        {"h 3 --component-op reorder /A T", "usage: --component-op reorder <entity_path> <component_type> <visible_index>\n"},
        {"h 3 --component-op toggle /A T", "unknown component operation: toggle\n"},
        {"h 3 --usd-property-op set /A", "usage: tovel_edit_client [--json] [address] [base_revision] --usd-property-op <set|reset> <prim_path> <property_name> [value...]\n"},
        {"h 3 --usd-property-op clear /A p", "unknown USD property operation: clear\n"},
        {"h 3 --asset-op remove", "usage: tovel_edit_client [--json] [address] [base_revision] --asset-op <replace|remove> <name> [kind source_uri [store_uri]]\n"},
        {"h 3 --asset-op replace Crate mesh", "usage: --asset-op replace <name> <texture|mesh|sound|animation|script|material> <source_uri> [store_uri]\n"},
        {"h 3 --asset-op swap Crate", "unknown asset operation: swap\n"},
        // --json after the operation is no store URI; left over, it is a demo
        // form of the wrong length.
        {"h 3 --asset-op replace Crate mesh file.usd --json", demo_usage},
        {"h 3 --layer-op", "usage: tovel_edit_client [--json] [address] [base_revision] --layer-op <add|remove|move|mute|active|clear|merge-down> [...]\n"},
        {"h 3 --layer-op add", "usage: --layer-op add <name> [--move-root-content-to-base-layer]\n"},
        {"h 3 --layer-op remove", "usage: --layer-op remove <identifier>\n"},
        {"h 3 --layer-op move L1", "usage: --layer-op move <identifier> <up|down>\n"},
        {"h 3 --layer-op mute L1", "usage: --layer-op mute <identifier> <true|false>\n"},
        {"h 3 --layer-op active", "usage: --layer-op active <identifier>\n"},
        {"h 3 --layer-op clear", "usage: --layer-op clear <identifier>\n"},
        {"h 3 --layer-op mergeDown", "usage: --layer-op merge-down <identifier>\n"},
        {"h 3 --layer-op flatten L1", "unknown layer operation: flatten\n"},
        {"h 3 --prim-op", prim_usage},
        {"h 3 --prim-op delete", prim_usage},
        {"h 3 --prim-op add /World Box", "usage: --prim-op add <parent_path> <prim_name> <cube|sphere|cylinder|cone|sphereLight|distantLight|audioSource> [asset_name]\n"},
        {"h 3 --prim-op reference /World C", "usage: --prim-op reference <parent_path> <prim_name> <reference_uri>\n"},
        {"h 3 --prim-op payload /World T t.usda", "usage: --prim-op payload <parent_path> <prim_name> <payload_uri> <asset_name>\n"},
        {"h 3 --prim-op duplicate /A /World", "usage: --prim-op duplicate <source_path> <parent_path> <prim_name>\n"},
        {"h 3 --prim-op reparent /A /World", "usage: --prim-op reparent <source_path> <parent_path> <prim_name>\n"},
        {"h 3 --prim-op set-instanceable /A", "usage: --prim-op set-instanceable <source_path> <true|false>\n"},
        {"h 3 --prim-op explode /A", "unknown prim operation: explode\n"},
        {"h 3 --prim-op add /World Box cube --initial-translation 1 2", "usage: --initial-translation <x> <y> <z>\n"},
        {"h 3 --prim-op add /World Box cube --initial-translation 1 y 3", "invalid number: y\n"},
        {"h 3 --prim-op add /World Box cube --initial-translation 1 2 1e39", "invalid number: 1e39\n"},
        {"h 3 --initial-translation 1 2 3", demo_usage},
        {"h 3 Lamp 1 2 3", demo_usage},
        {"h 3 Lamp 1 2 3 0.5 0.25 1 big", "invalid number: big\n"},
        {"h 3 Lamp 1 2 3 0.5 0.25 1 _", "invalid number: \n"},
        {"h 3 Lamp 1e39 2 3 0.5 0.25 1 2", "invalid number: 1e39\n"},
        {"h 3 --verbose", demo_usage},
    };
    for (const Case& c : cases) EXPECT_EQ(parse(c.arguments), "error: " + c.expected) << c.arguments;
}

// What stands where the address belongs decides help and the one refusal the
// parse itself leaves to the program: an option word is never looked up as
// a host.
TEST(EditClientArguments, HelpAndOptionWordsWhereTheAddressStands) {
    struct AddressCase {
        std::string arguments;
        bool help;
        std::string problem;  // empty: the address is usable
    };
    const AddressCase cases[] = {
        {"--help", true, ""},
        {"--json --stdio -h", true, ""},
        {"--author --help", false, ""},  // a name that happens to read --help
        {"host:1 --help", false, ""},    // a base revision, refused by the parse
        {"", false, ""},
        {"host:1 3 --undo", false, ""},
        {"--verbose", false, "tovel_edit_client: unknown option --verbose"},
        {"--stdio -x host:1", false, "tovel_edit_client: unknown option -x"},
        {"--json --scene-uri", false, "tovel_edit_client: option --scene-uri needs a value"},
        {"--stdio --ws", false, "tovel_edit_client: option --ws needs a value"},
        {"--json --open-scene scene.usda", false,
         "tovel_edit_client: --open-scene needs the address and the base revision before it"},
        {"--undo", false, "tovel_edit_client: --undo needs the address and the base revision before it"},
    };
    for (const AddressCase& c : cases) {
        const std::vector<std::string> words = testing::split_words(c.arguments);
        const std::vector<std::string_view> arguments(words.begin(), words.end());
        EXPECT_EQ(edit_client_help_requested(arguments), c.help) << c.arguments;
        EXPECT_EQ(edit_client_address_problem(arguments).value_or(""), c.problem) << c.arguments;
    }
    const std::string usage = edit_client_usage_text();
    EXPECT_TRUE(usage.starts_with("usage: tovel_edit_client ")) << usage;
    for (const char* word : {"--json", "--stdio", "--author <name>", "--workspace, --ws <id>", "--scene, --scene-uri <uri>",
                             "--client-id <id>", "--active-layer <identifier>", "--open-scene, --reload-scene",
                             "--refresh-asset-dependencies", "--undo, --redo", "--trace", "--component-op",
                             "--usd-property-op", "--asset-op", "--layer-op", "--prim-op", "--initial-translation",
                             "-h, --help", "TOVEL_AUTH_TOKEN"}) {
        EXPECT_NE(usage.find(word), std::string::npos) << word;
    }
}

}  // namespace
}  // namespace tovel::client

/*
 * Reads the command line of tovel_edit_client into settings and a request, and makes the transport
 * call that the request stands for. Leading options come first, then the address, the base
 * revision and the operation options, all taken by position through one cursor that moves forward
 * only. Each reader checks that its words are there, fills its part of the request and skips what
 * it used; a failure comes back as text ready to print. The help and address checks find the
 * address with the same scan as the parser, so they agree on which word it is.
 */
#include "tools/clients/edit_client_arguments.hpp"

#include "client/transport/authoring_calls.hpp"
#include "libs/base/command_line_options.hpp"
#include "tools/clients/edit_line_fields.hpp"

#include <array>
#include <cerrno>
#include <cstdlib>

namespace tovel::client {
namespace {

using transport::ComponentEditKind;
using transport::LayerEditKind;
using transport::PrimEditKind;

constexpr std::string_view kProgram = "tovel_edit_client";

// The leading options, in any order, before the address.
constexpr CommandLineOption kLeadingOptions[] = {
    {"--json", "", "", "print the result as one JSON line"},
    {"--stdio", "", "", "answer each TAB-separated edit line of standard input with one JSON line"},
    {"--author", "", "<name>", "the author of the edits (default tovel_edit_client)"},
    {"--workspace", "--ws", "<id>", "the workspace the edits go to"},
    {"--scene", "--scene-uri", "<uri>", "the scene the edits apply to"},
    {"--client-id", "", "<id>", "the client the edits come from"},
    {"--active-layer", "", "<identifier>", "the layer that receives the edits"},
};

// The operation options of a one-shot run, after the address and the base
// revision, each at most once and in this order. Listed for the usage text
// and to name one that stands where the address belongs.
constexpr CommandLineOption kOperationOptions[] = {
    {"--open-scene", "--reload-scene", "<scene.usda>", "open the scene, or reload it"},
    {"--refresh-asset-dependencies", "", "<asset_id>", "refresh a mesh asset's cook dependencies (needs --scene)"},
    {"--undo", "--redo", "", "step the edit history back or forward"},
    {"--trace", "", "<key=value>", "send an operation trace line; repeat for several"},
    {"--component-op", "", "<add|remove|enable|set|reset|reorder> <entity_path> <component_type> [...]", ""},
    {"--usd-property-op", "", "<set|reset> <prim_path> <property_name> [value...]", ""},
    {"--asset-op", "", "<replace|remove> <name> [kind source_uri [store_uri]]", ""},
    {"--layer-op", "", "<add|remove|move|mute|active|clear|merge-down> [...]", ""},
    {"--prim-op", "", "<add|reference|payload|delete|reset|duplicate|reparent|set-instanceable> [...]", ""},
    {"--initial-translation", "", "<x> <y> <z>", "after --prim-op: where the new prim starts"},
};

// Where the leading options end and the address stands. An option standing
// last without its value ends them too: it is left for the address.
std::size_t leading_options_end(std::span<const std::string_view> arguments) {
    // Steps over whole options, value included. For `--json --author ann host` the position goes
    // 0, 1, 3 and stops at `host`, so the result is 3.
    std::size_t at = 0;
    while (at < arguments.size()) {
        const CommandLineOption* option = find_option(kLeadingOptions, arguments[at]);
        if (option == nullptr) break;
        const std::size_t width = option->value.empty() ? 1 : 2;
        // Keeps the promise the parser relies on, that an option inside the range has its value
        // there too. For `--json --author` the result is 1, which leaves `--author` standing where
        // the address belongs.
        if (at + width > arguments.size()) break;
        at += width;
    }
    return at;
}

// Ends in its own newline, so it goes into a Failure directly; usage() would add a second one.
constexpr std::string_view kPrimUsage =
    "usage: tovel_edit_client [--json] [address] [base_revision] --prim-op add <parent_path> <prim_name> "
    "<cube|sphere|cylinder|cone|sphereLight|distantLight|audioSource> [asset_name]\n"
    "       tovel_edit_client [--json] [address] [base_revision] --prim-op reference <parent_path> <prim_name> "
    "<reference_uri>\n"
    "       tovel_edit_client [--json] [address] [base_revision] --prim-op payload <parent_path> <prim_name> "
    "<payload_uri> <asset_name>\n"
    "       tovel_edit_client [--json] [address] [base_revision] --prim-op delete <source_path>\n"
    "       tovel_edit_client [--json] [address] [base_revision] --prim-op reset <source_path>\n"
    "       tovel_edit_client [--json] [address] [base_revision] --prim-op duplicate <source_path> <parent_path> "
    "<prim_name>\n"
    "       tovel_edit_client [--json] [address] [base_revision] --prim-op reparent <source_path> <parent_path> "
    "<prim_name>\n"
    "       tovel_edit_client [--json] [address] [base_revision] --prim-op set-instanceable <source_path> "
    "<true|false>\n";

// Reads a 32-bit float the way strtof does (leading blanks, a sign, hex and
// "inf" allowed, trailing text ignored); nothing when no number starts the
// text or the value is out of float range.
std::optional<float> read_float_argument(const std::string& text) {
    const char* begin = text.c_str();
    char* end = nullptr;
    // strtof sets errno on a range error but does not clear it on success, so an ERANGE left by an
    // earlier call would make a good number look out of range.
    errno = 0;
    const float value = std::strtof(begin, &end);
    // An unmoved `end` means that no number was found, as for "abc". ERANGE covers a value such as
    // 1e50, which is beyond the largest float.
    if (end == begin || errno == ERANGE) {
        return std::nullopt;
    }
    return value;
}

// The argument list with a cursor. Positions count from the option word at the
// cursor (the option itself is argument 0).
class Arguments {
public:
    explicit Arguments(std::span<const std::string_view> arguments) : arguments_(arguments) {}

    // True when the word `offset` places after the cursor exists. With the cursor on an option,
    // has(3) therefore means that the option is followed by at least three arguments.
    [[nodiscard]] bool has(std::size_t offset = 0) const { return at_ + offset < arguments_.size(); }
    // Does not check the range, so has() must have covered the same offset first. The result is a
    // copy and stays valid after the cursor moves.
    [[nodiscard]] std::string get(std::size_t offset = 0) const { return std::string(arguments_[at_ + offset]); }
    // False at the end of the list, so callers can test for a word without asking has() first.
    [[nodiscard]] bool is(std::string_view word) const { return has() && arguments_[at_] == word; }
    // Right only while the cursor is not past the end, since the subtraction is unsigned. skip()
    // does not check this; its callers skip words they have already found.
    [[nodiscard]] std::size_t remaining() const { return arguments_.size() - at_; }
    [[nodiscard]] std::size_t position() const { return at_; }
    void skip(std::size_t count) { at_ += count; }

private:
    std::span<const std::string_view> arguments_;
    std::size_t at_ = 0;
};

// What a reader returns when it cannot go on. Readers give an optional one, where empty means
// success, and the text already ends in a newline.
struct Failure {
    std::string text;
};

Failure usage(std::string_view text) { return Failure{std::string(text) + "\n"}; }
// Joins the two parts as they are, so `what` brings its own colon and space: "invalid number: "
// and "abc" give "invalid number: abc" and a newline.
Failure unknown(std::string_view what, const std::string& word) {
    return Failure{std::string(what) + word + "\n"};
}

// Expects the cursor on --component-op. The first check covers the kind, entity path and component
// type, which all kinds share; each kind then checks for its own extras. The request is assigned
// at the end, so a failure leaves its component part as it was.
std::optional<Failure> read_component_operation(Arguments& args, EditClientRequest& request) {
    if (!args.has(3)) {
        return usage(
            "usage: tovel_edit_client [--json] [address] [base_revision] --component-op "
            "<add|remove|enable|set|reset|reorder> <entity_path> <component_type> [...]");
    }
    transport::ComponentEditOperation operation;
    operation.entity_path = args.get(2);
    operation.component_type = args.get(3);
    const std::string kind = args.get(1);
    if (kind == "add" || kind == "remove") {
        operation.kind = kind == "add" ? ComponentEditKind::add : ComponentEditKind::remove;
        // Four words: the option, the kind, the path and the type. The skip counts in the other
        // branches and readers include the option word in the same way.
        args.skip(4);
    } else if (kind == "enable") {
        if (!args.has(4)) return usage("usage: --component-op enable <entity_path> <component_type> <true|false>");
        operation.kind = ComponentEditKind::set_enabled;
        operation.bool_value = parse_bool_field(args.get(4));
        args.skip(5);
    } else if (kind == "set") {
        if (!args.has(5)) {
            return usage("usage: --component-op set <entity_path> <component_type> <property> <value...>");
        }
        operation.kind = ComponentEditKind::set_property;
        operation.property_name = args.get(4);
        args.skip(5);
        // Takes all that is left as values, so set has to come last: an option placed after it
        // would be read as a value. `set /World/HelloBox Transform translate 1 2 3` appends three
        // times.
        while (args.has()) {
            append_operation_values(operation, args.get());
            args.skip(1);
        }
    } else if (kind == "reset") {
        if (!args.has(4)) return usage("usage: --component-op reset <entity_path> <component_type> <property>");
        operation.kind = ComponentEditKind::reset_property;
        operation.property_name = args.get(4);
        args.skip(5);
    } else if (kind == "reorder") {
        if (!args.has(4)) {
            return usage("usage: --component-op reorder <entity_path> <component_type> <visible_index>");
        }
        operation.kind = ComponentEditKind::reorder;
        append_operation_values(operation, args.get(4));
        args.skip(5);
    } else {
        return unknown("unknown component operation: ", kind);
    }
    request.component = std::move(operation);
    return std::nullopt;
}

// Checks the kind before anything is stored, then reads the path, the property name and the values
// that follow. The values run to the end of the list, so nothing else can come after this
// operation.
std::optional<Failure> read_usd_property_operation(Arguments& args, EditClientRequest& request) {
    if (!args.has(3)) {
        return usage(
            "usage: tovel_edit_client [--json] [address] [base_revision] --usd-property-op <set|reset> "
            "<prim_path> <property_name> [value...]");
    }
    transport::UsdPropertyEditOperation operation;
    const std::string kind = args.get(1);
    if (kind == "set") {
        operation.kind = transport::UsdPropertyEditKind::set;
    } else if (kind == "reset") {
        operation.kind = transport::UsdPropertyEditKind::reset;
    } else {
        return unknown("unknown USD property operation: ", kind);
    }
    operation.prim_path = args.get(2);
    operation.property_name = args.get(3);
    args.skip(4);
    // Unlike value texts elsewhere, an argument is one number or one string:
    // commas are not split here.
    for (; args.has(); args.skip(1)) {
        double number = 0.0;
        // Decides the type of each argument on its own: one that parses as a number joins
        // number_values in order, so `0.45 0 0` gives three of them, and any other text becomes
        // the string value.
        if (parse_double_field(args.get(), number)) {
            operation.number_values.push_back(number);
        } else {
            operation.string_value = args.get();
        }
    }
    request.usd_property = std::move(operation);
    return std::nullopt;
}

std::optional<Failure> read_asset_operation(Arguments& args, EditClientRequest& request) {
    if (!args.has(2)) {
        return usage(
            "usage: tovel_edit_client [--json] [address] [base_revision] --asset-op <replace|remove> <name> "
            "[kind source_uri [store_uri]]");
    }
    transport::AssetEditOperation operation;
    // Remains in place for remove, whose form has no kind argument; replace overwrites it with the
    // one given.
    operation.asset_kind = "mesh";
    operation.name = args.get(2);
    const std::string kind = args.get(1);
    if (kind == "replace") {
        if (!args.has(4)) {
            return usage(
                "usage: --asset-op replace <name> <texture|mesh|sound|animation|script|material> <source_uri> "
                "[store_uri]");
        }
        operation.kind = transport::AssetEditKind::replace;
        operation.asset_kind = args.get(3);
        operation.source_uri = args.get(4);
        // An option after the operation (say --json) is never a store URI.
        if (args.has(5) && !args.get(5).starts_with("--")) {
            operation.store_uri = args.get(5);
            // Six words with the store URI, five without. In `--asset-op replace rock mesh
            // rock.obj --layer-op ...` the sixth word starts with "--", so five are skipped and
            // the cursor stands on --layer-op for the next reader.
            args.skip(6);
        } else {
            args.skip(5);
        }
    } else if (kind == "remove") {
        operation.kind = transport::AssetEditKind::remove;
        args.skip(3);
    } else {
        return unknown("unknown asset operation: ", kind);
    }
    request.asset = std::move(operation);
    return std::nullopt;
}

// Reads add, move and mute in branches of their own, since their arguments differ, and looks the
// other kinds up in a table. Each path leaves the cursor just past the words it used.
std::optional<Failure> read_layer_operation(Arguments& args, EditClientRequest& request) {
    if (!args.has(1)) {
        return usage(
            "usage: tovel_edit_client [--json] [address] [base_revision] --layer-op "
            "<add|remove|move|mute|active|clear|merge-down> [...]");
    }
    transport::LayerEditOperation operation;
    const std::string kind = args.get(1);
    // The kinds that name one layer by its identifier.
    struct IdentifierKind {
        std::string_view word;
        LayerEditKind kind;
        std::string_view usage;
    };
    // A further kind that takes just an identifier needs only a row here. The last row accepts a
    // second spelling of merge-down and shows the main spelling in its usage text.
    static constexpr IdentifierKind identifier_kinds[] = {
        {"remove", LayerEditKind::remove, "usage: --layer-op remove <identifier>"},
        {"active", LayerEditKind::set_active, "usage: --layer-op active <identifier>"},
        {"clear", LayerEditKind::clear, "usage: --layer-op clear <identifier>"},
        {"merge-down", LayerEditKind::merge_down, "usage: --layer-op merge-down <identifier>"},
        {"mergeDown", LayerEditKind::merge_down, "usage: --layer-op merge-down <identifier>"},
    };
    if (kind == "add") {
        if (!args.has(2)) return usage("usage: --layer-op add <name> [--move-root-content-to-base-layer]");
        operation.kind = LayerEditKind::add;
        operation.name = args.get(2);
        args.skip(3);
        // Recognised only directly after the name. is() is false at the end of the list, so
        // leaving the flag out needs no separate check.
        if (args.is("--move-root-content-to-base-layer")) {
            operation.move_root_content_to_base_layer = true;
            args.skip(1);
        }
    } else if (kind == "move" || kind == "mute") {
        const bool move = kind == "move";
        if (!args.has(3)) {
            return usage(move ? "usage: --layer-op move <identifier> <up|down>"
                              : "usage: --layer-op mute <identifier> <true|false>");
        }
        operation.kind = move ? LayerEditKind::move : LayerEditKind::mute;
        operation.identifier = args.get(2);
        if (move) {
            operation.direction = args.get(3);
        } else {
            operation.muted = parse_bool_field(args.get(3));
        }
        args.skip(4);
    } else {
        const IdentifierKind* found = nullptr;
        for (const IdentifierKind& candidate : identifier_kinds) {
            if (candidate.word == kind) found = &candidate;
        }
        // Comes before the argument count check, so a mistyped kind is named as unknown even when
        // no identifier follows it.
        if (!found) return unknown("unknown layer operation: ", kind);
        if (!args.has(2)) return usage(found->usage);
        operation.kind = found->kind;
        operation.identifier = args.get(2);
        args.skip(3);
    }
    request.layer = std::move(operation);
    return std::nullopt;
}

// Reads one prim operation, several of whose kinds have two accepted words, and then an optional
// starting translation. The first check ensures the kind and one argument, which is all that
// delete and reset need; the other kinds check further.
std::optional<Failure> read_prim_operation(Arguments& args, EditClientRequest& request) {
    if (!args.has(2)) {
        return Failure{std::string(kPrimUsage)};
    }
    transport::PrimEditOperation operation;
    const std::string kind = args.get(1);
    // Fills the operation for kinds that name just an existing prim. They take no parent or new
    // name from the command line, so those fields get the fixed values "/" and "_". It reads from
    // the cursor, so it must run before the words are skipped.
    const auto source_only = [&](PrimEditKind edit_kind, const char* primitive_kind) {
        operation.kind = edit_kind;
        operation.source_path = args.get(2);
        operation.parent_path = "/";
        operation.prim_name = "_";
        operation.primitive_kind = primitive_kind;
    };
    if (kind == "add") {
        if (!args.has(4)) {
            return usage(
                "usage: --prim-op add <parent_path> <prim_name> "
                "<cube|sphere|cylinder|cone|sphereLight|distantLight|audioSource> [asset_name]");
        }
        operation.kind = PrimEditKind::add;
        operation.parent_path = args.get(2);
        operation.prim_name = args.get(3);
        operation.primitive_kind = args.get(4);
        // The asset name is optional, so the translation flag can stand in its place. Without this
        // test, `add /World Box cube --initial-translation 1 2 3` would take the flag as the asset
        // name and leave the three numbers unread.
        if (args.has(5) && args.get(5) != "--initial-translation") {
            operation.asset_name = args.get(5);
            args.skip(6);
        } else {
            args.skip(5);
        }
    } else if (kind == "reference" || kind == "add-reference") {
        if (!args.has(4)) return usage("usage: --prim-op reference <parent_path> <prim_name> <reference_uri>");
        operation.kind = PrimEditKind::add_reference;
        operation.parent_path = args.get(2);
        operation.prim_name = args.get(3);
        operation.reference_uri = args.get(4);
        operation.primitive_kind = "reference";
        args.skip(5);
    } else if (kind == "payload" || kind == "add-payload") {
        // Needs one argument more than a reference, because the asset name is required here.
        if (!args.has(5)) {
            return usage("usage: --prim-op payload <parent_path> <prim_name> <payload_uri> <asset_name>");
        }
        operation.kind = PrimEditKind::add_payload;
        operation.parent_path = args.get(2);
        operation.prim_name = args.get(3);
        operation.payload_uri = args.get(4);
        operation.asset_name = args.get(5);
        operation.primitive_kind = "payload";
        args.skip(6);
    } else if (kind == "delete" || kind == "remove") {
        source_only(PrimEditKind::delete_, "delete");
        args.skip(3);
    } else if (kind == "reset") {
        source_only(PrimEditKind::reset, "reset");
        args.skip(3);
    } else if (kind == "duplicate" || kind == "reparent" || kind == "move") {
        // "move" is handled as reparent, and its messages and primitive kind say "reparent" as
        // well.
        const bool duplicate = kind == "duplicate";
        if (!args.has(4)) {
            return usage(duplicate ? "usage: --prim-op duplicate <source_path> <parent_path> <prim_name>"
                                   : "usage: --prim-op reparent <source_path> <parent_path> <prim_name>");
        }
        operation.kind = duplicate ? PrimEditKind::duplicate : PrimEditKind::reparent;
        operation.source_path = args.get(2);
        operation.parent_path = args.get(3);
        operation.prim_name = args.get(4);
        operation.primitive_kind = duplicate ? "duplicate" : "reparent";
        args.skip(5);
    } else if (kind == "set-instanceable") {
        if (!args.has(3)) return usage("usage: --prim-op set-instanceable <source_path> <true|false>");
        source_only(PrimEditKind::set_instanceable, "set-instanceable");
        operation.instanceable = parse_bool_field(args.get(3));
        args.skip(4);
    } else {
        return unknown("unknown prim operation: ", kind);
    }

    // Each branch above has skipped its own words, so the flag, if given, is now at the cursor and
    // has(3) counts the three numbers after it.
    if (args.is("--initial-translation")) {
        if (!args.has(3)) return usage("usage: --initial-translation <x> <y> <z>");
        // Filled completely before it is stored: `1 two 3` fails with "invalid number: two" and
        // the request gets no prim operation at all.
        std::array<float, 3> translation{};
        for (std::size_t axis = 0; axis < 3; ++axis) {
            const std::optional<float> value = read_float_argument(args.get(axis + 1));
            if (!value) return unknown("invalid number: ", args.get(axis + 1));
            translation[axis] = *value;
        }
        operation.initial_translation = translation;
        args.skip(4);
    }
    request.prim = std::move(operation);
    return std::nullopt;
}

// Runs last and takes what the other readers left. Nothing left is fine and keeps the request's
// demo part unchanged; otherwise there must be exactly eight words. An option that is misplaced or
// misspelled therefore usually ends in this usage message.
std::optional<Failure> read_demo_edit(Arguments& args, EditClientRequest& request) {
    if (args.remaining() == 0) {
        return std::nullopt;
    }
    if (args.remaining() != 8) {
        return usage("usage: tovel_edit_client [--json] [address] [base_revision] [name x y z r g b size]");
    }
    transport::PropertyEditRequest demo;
    demo.name = args.get(0);
    // In the order of the arguments, so index 3 writes the red value from argument 4, the name
    // being argument 0. The pointers lead into `demo`, which must not be moved from until the loop
    // is done.
    float* const targets[7] = {&demo.translate[0], &demo.translate[1], &demo.translate[2], &demo.color[0],
                               &demo.color[1],     &demo.color[2],     &demo.size};
    for (std::size_t index = 0; index < 7; ++index) {
        const std::optional<float> value = read_float_argument(args.get(index + 1));
        if (!value) return unknown("invalid number: ", args.get(index + 1));
        *targets[index] = *value;
    }
    request.demo = std::move(demo);
    return std::nullopt;
}

// The operation options, each looked for once at the cursor, in this order.
std::optional<Failure> read_operation_options(Arguments& args, const EditClientSettings& settings,
                                              EditClientRequest& request) {
    if (args.is("--open-scene") || args.is("--reload-scene")) {
        if (!args.has(1)) {
            return usage(
                "usage: tovel_edit_client [--json] [address] [base_revision] --open-scene|--reload-scene "
                "<scene.usda>");
        }
        // Both the scene and the reload flag are read relative to the cursor, so the request is
        // filled before the skip.
        request.open_scene = SceneToOpen{args.get(1), args.is("--reload-scene")};
        args.skip(2);
    }
    if (args.is("--refresh-asset-dependencies")) {
        // The scene comes from the leading options, which are already parsed at this point; this
        // is why the settings are passed in.
        if (!args.has(1) || settings.scope.scene_uri.empty()) {
            return usage(
                "usage: tovel_edit_client --scene <scene.usda> [--workspace <id>] [address] [base_revision] "
                "--refresh-asset-dependencies <asset_id>");
        }
        request.refresh_asset_id = parse_unsigned_decimal_field(args.get(1));
        // The optional is stored first and tested afterwards, so a text that is not a number ends
        // in this message and not in a request without an id.
        if (!request.refresh_asset_id) return usage("asset dependency refresh requires a numeric stable asset id");
        args.skip(2);
    }
    if (args.is("--undo") || args.is("--redo")) {
        // Has three states: unset means no history step, false means undo and true means redo.
        request.history_redo = args.is("--redo");
        args.skip(1);
    }
    // The one option here that repeats. The lines must stand together, and they keep their order.
    while (args.is("--trace")) {
        if (!args.has(1)) {
            return usage("usage: tovel_edit_client [--json] [address] [base_revision] [--trace key=value]...");
        }
        request.trace_lines.push_back(args.get(1));
        args.skip(2);
    }
    using Reader = std::optional<Failure> (*)(Arguments&, EditClientRequest&);
    static constexpr std::pair<std::string_view, Reader> operations[] = {
        {"--component-op", read_component_operation}, {"--usd-property-op", read_usd_property_operation},
        {"--asset-op", read_asset_operation},         {"--layer-op", read_layer_operation},
        {"--prim-op", read_prim_operation},
    };
    // Goes on after a match, so a later option of the table may follow an earlier one: --asset-op
    // and then --layer-op are both read. In the reverse order --asset-op is left over for
    // read_demo_edit.
    for (const auto& [option, reader] : operations) {
        if (!args.is(option)) continue;
        if (std::optional<Failure> failure = reader(args, request)) return failure;
    }
    return read_demo_edit(args, request);
}

}  // namespace

// The same edit as typing the name "HelloBox edited" followed by 0.45 0 0 1 0.32 0.18 0.46.
transport::PropertyEditRequest default_demo_edit() {
    transport::PropertyEditRequest demo;
    demo.name = "HelloBox edited";
    demo.translate = {0.45f, 0.0f, 0.0f};
    demo.color = {1.0f, 0.32f, 0.18f};
    demo.size = 0.46f;
    return demo;
}

// For `--json --ws lab localhost:50051 7 --undo` the leading options end at 3, the next word is
// the address, 7 becomes the base revision, and --undo sets history_redo to false. Address and
// revision may both be left out, and the settings then keep the values they started with.
std::variant<EditClientCommandLine, EditClientUsageError> parse_edit_client_arguments(
    std::span<const std::string_view> arguments) {
    EditClientCommandLine command_line;
    EditClientSettings& settings = command_line.settings;
    Arguments args(arguments);

    // Every word before `end` is a leading option, with its value when it takes one.
    for (const std::size_t end = leading_options_end(arguments); args.position() < end;) {
        if (args.is("--json") || args.is("--stdio")) {
            (args.is("--json") ? settings.json : settings.stdio) = true;
            args.skip(1);
            continue;
        }
        // Points at the setting that the option fills, so the copy and the skip are written once
        // for all of them. The value is known to exist because leading_options_end stops before an
        // option without one. If an option is repeated, the last value stays.
        std::string* value = nullptr;
        if (args.is("--author")) {
            value = &settings.author;
        } else if (args.is("--workspace") || args.is("--ws")) {
            value = &settings.workspace;
        } else if (args.is("--scene") || args.is("--scene-uri")) {
            value = &settings.scope.scene_uri;
        } else if (args.is("--client-id")) {
            value = &settings.scope.source_client_id;
        } else {
            // Reached by elimination: a new leading option that takes a value needs its own branch
            // above, or its value would land here.
            value = &settings.scope.edit_layer_identifier;  // --active-layer
        }
        *value = args.get(1);
        args.skip(2);
    }
    if (args.has()) {
        settings.address = args.get();
        args.skip(1);
    }
    // In this mode the revision and the operation come with each input line, so neither is read
    // from the command line.
    if (settings.stdio) {
        return command_line;
    }
    if (args.has()) {
        const std::optional<std::uint64_t> revision = parse_unsigned_decimal_field(args.get());
        // The word after the address has to be the revision. An operation placed directly there,
        // as in `localhost:50051 --undo`, is reported as an invalid number.
        if (!revision) return EditClientUsageError{unknown("invalid number: ", args.get()).text};
        settings.base_revision = *revision;
        args.skip(1);
    }
    if (std::optional<Failure> failure = read_operation_options(args, settings, command_line.request)) {
        return EditClientUsageError{std::move(failure->text)};
    }
    return command_line;
}

// A help word counts only where the address would stand. In `--author --help` it is the author's
// name, and the result is false.
bool edit_client_help_requested(std::span<const std::string_view> arguments) {
    const std::size_t address = leading_options_end(arguments);
    return address < arguments.size() && is_help_word(arguments[address]);
}

// Explains an option found in the address position, and returns nothing when that word is missing,
// is a help word or does not look like an option. Without this check, parse_edit_client_arguments
// would take such a word as the address.
std::optional<std::string> edit_client_address_problem(std::span<const std::string_view> arguments) {
    const std::size_t address = leading_options_end(arguments);
    if (address >= arguments.size() || !looks_like_option(arguments[address]) || is_help_word(arguments[address])) {
        return std::nullopt;
    }
    const std::string word(arguments[address]);
    if (find_option(kOperationOptions, word) != nullptr) {
        return std::string(kProgram) + ": " + word + " needs the address and the base revision before it";
    }
    // A leading option with its value would have been stepped over, so one that still stands here
    // is missing it: `--json --author` reports a missing value, while a misspelled `--jsn` reports
    // an unknown option.
    const bool leading = find_option(kLeadingOptions, word) != nullptr;
    return command_line_problem_line(
        kProgram, {leading ? CommandLineProblem::Kind::missing_value : CommandLineProblem::Kind::unknown_option, word});
}

std::string edit_client_usage_text() {
    std::string text = command_line_usage(
        "usage: tovel_edit_client [options] [address] [base_revision] [operation] [name x y z r g b size]\n"
        "       tovel_edit_client --stdio [options] [address]\n"
        "The address (default localhost:50051) and the base revision (default 1) are taken by position.\n"
        "Without an operation the demo edit is sent. The session token comes from TOVEL_AUTH_TOKEN.\n",
        kLeadingOptions);
    // The list comes from the table that edit_client_address_problem searches. A row there only
    // adds the help line and that message; reading the option is up to read_operation_options.
    text += "operations, after the address and the base revision:\n";
    append_option_lines(text, kOperationOptions);
    return text;
}

// Makes exactly one call, for the first part of the request found set in the order below. That
// order is not the order of parsing: a layer operation is tested before a component operation.
transport::SubmitEditResult make_edit_client_call(const EditClientCommandLine& command_line) {
    const EditClientSettings& s = command_line.settings;
    const EditClientRequest& r = command_line.request;
    // Both sides are existing strings, so the reference binds to one of them without a copy. Used
    // by the refresh and open calls; the later calls get the author and the whole scope instead.
    const std::string& client_id = s.scope.source_client_id.empty() ? s.author : s.scope.source_client_id;
    if (r.refresh_asset_id) {
        return transport::refresh_authoring_asset_dependencies(s.address, s.scope.scene_uri,
                                                              StableAssetId{*r.refresh_asset_id}, client_id,
                                                              s.workspace, s.scope.authorization, "");
    }
    if (r.open_scene) {
        return transport::open_authoring_scene(s.address, r.open_scene->scene, client_id, s.workspace, false,
                                               r.open_scene->reload, s.scope.authorization);
    }
    // Asks whether a history step was requested, not which one. An undo holds false and still has
    // to enter here, so the value is read only in the call.
    if (r.history_redo) {
        return transport::submit_authoring_history(s.address, s.base_revision, *r.history_redo, s.author,
                                                   s.workspace, s.scope);
    }
    if (r.layer) {
        return transport::submit_layer_operation(s.address, s.base_revision, *r.layer, s.author, s.workspace,
                                                 s.scope);
    }
    if (r.prim) {
        return transport::submit_prim_operation(s.address, s.base_revision, *r.prim, s.author, s.workspace, s.scope);
    }
    if (r.asset) {
        return transport::submit_asset_operation(s.address, s.base_revision, *r.asset, s.author, s.workspace,
                                                 s.scope);
    }
    if (r.usd_property) {
        return transport::submit_usd_property_operation(s.address, s.base_revision, *r.usd_property, s.author,
                                                        s.workspace, s.scope);
    }
    if (r.component) {
        return transport::submit_component_operation(s.address, s.base_revision, *r.component, s.author,
                                                     s.workspace, s.scope);
    }
    // A list has no unset state, so being empty stands for "not given". Trace lines are sent on
    // their own only when none of the operations above is set.
    if (!r.trace_lines.empty()) {
        return transport::submit_operation_trace(s.address, s.base_revision, r.trace_lines, s.author, s.workspace,
                                                 s.scope);
    }
    // The fallback when no operation was given, with the demo values from the command line if
    // there were eight words for them.
    return transport::submit_property_edit_result(s.address, s.base_revision, r.demo, s.author, s.workspace,
                                                  s.scope);
}

}  // namespace tovel::client

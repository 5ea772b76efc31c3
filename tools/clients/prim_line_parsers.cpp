/*
 * Turns the fields of a "prim" or "prims" line into prim edit operations, or returns no value and
 * leaves a message in `error`. The single form picks the kind by its word, checks the number of
 * fields, copies them by position and then looks for a translation. The batch form cuts out the
 * fields of one operation at a time, rebuilds them as a single line and hands that to the single
 * parser, so the copying rules exist once. Neither form interprets the revision in the second
 * field.
 */
#include "tools/clients/edit_line_fields.hpp"
#include "tools/clients/edit_line_parsers.hpp"

#include <array>
#include <cfloat>
#include <cmath>
#include <string_view>

namespace tovel::client {
namespace {

using transport::PrimEditKind;
using transport::PrimEditOperation;

constexpr std::string_view kTranslationPrefix = "translation=";
// Used by the batch form only. There the next operation's kind word may follow at once, so an
// unmarked optional asset name could not be told from it.
constexpr std::string_view kAssetPrefix = "asset=";

// Only a field with something after the prefix counts as a translation, so a
// bare "translation=" stays an ordinary field (an asset name, for example).
bool is_translation_field(std::string_view field) {
    return field.size() > kTranslationPrefix.size() && field.starts_with(kTranslationPrefix);
}

// Exactly three numbers between single commas. A finite number beyond the
// float range is refused: converting it to float is undefined behaviour.
bool read_translation(std::string_view text, std::array<float, 3>& out) {
    for (std::size_t index = 0; index < 3; ++index) {
        const std::size_t comma = text.find(',');
        const bool last = index == 2;
        // A comma must be missing exactly at the third number: "1,2" fails at index 1, while
        // "1,2,3,4" and "1,2,3," fail at index 2.
        if (last != (comma == std::string_view::npos)) {
            return false;
        }
        const std::string_view piece = last ? text : text.substr(0, comma);
        double value = 0.0;
        // FLT_MAX is about 3.4e38, so 1e39 is refused. The limit is for finite values; an infinity
        // or NaN that the field reader accepts converts to float with a defined result.
        if (!parse_double_field(piece, value) || (std::isfinite(value) && std::fabs(value) > FLT_MAX)) {
            return false;
        }
        // A later piece can still fail after this write, so a caller must not use `out` when the
        // result is false.
        out[index] = static_cast<float>(value);
        if (!last) text.remove_prefix(comma + 1);
    }
    return true;
}

// The fields of one kind of the single form, counted from 1 as the lines
// write them; `minimum` includes "prim", the revision and the kind word.
struct PrimKindRule {
    // Becomes the error text when the line has too few fields.
    std::string_view usage;
    std::size_t minimum;
};

}  // namespace

// `error` is written on failure only; after a success it still holds whatever the caller had in
// it.
std::optional<PrimEditOperation> prim_operation_from_stdio_fields(const StdioFields& fields, std::string& error) {
    if (fields.size() < 3 || fields[0] != "prim") {
        error = "usage: prim<TAB>revision<TAB>kind[...]";
        return std::nullopt;
    }
    PrimEditOperation operation;
    const std::string& kind = fields[2];
    // Numbers count from 1: field(4) is fields[3], the first field after the kind word. The range
    // is not checked here, so `enough` has to pass before a kind reads its fields.
    const auto field = [&](std::size_t number) -> const std::string& { return fields[number - 1]; };
    const auto enough = [&](const PrimKindRule& rule) {
        if (fields.size() >= rule.minimum) return true;
        error = std::string(rule.usage);
        return false;
    };
    // For kinds that name one existing prim: its path goes into source_path, while the parent path
    // and prim name get fixed fillers.
    const auto source_only = [&](PrimEditKind edit_kind, const char* primitive_kind) {
        operation.kind = edit_kind;
        operation.source_path = field(4);
        operation.parent_path = "/";
        operation.prim_name = "_";
        operation.primitive_kind = primitive_kind;
    };

    if (kind == "add") {
        if (!enough({"usage: prim<TAB>revision<TAB>add<TAB>parent_path<TAB>prim_name<TAB>primitive_kind"
                     "[<TAB>asset_name]",
                     6})) {
            return std::nullopt;
        }
        operation.kind = PrimEditKind::add;
        operation.parent_path = field(4);
        operation.prim_name = field(5);
        operation.primitive_kind = field(6);
        // Field 7 is optional here. One that starts with the translation prefix is not taken as
        // the asset name, and the loop at the end looks at it.
        if (fields.size() >= 7 && !field(7).starts_with(kTranslationPrefix)) {
            operation.asset_name = field(7);
        }
    } else if (kind == "reference" || kind == "add-reference") {
        if (!enough({"usage: prim<TAB>revision<TAB>reference<TAB>parent_path<TAB>prim_name<TAB>reference_uri", 6})) {
            return std::nullopt;
        }
        operation.kind = PrimEditKind::add_reference;
        operation.parent_path = field(4);
        operation.prim_name = field(5);
        operation.reference_uri = field(6);
        operation.primitive_kind = "reference";
    } else if (kind == "payload" || kind == "add-payload") {
        if (!enough({"usage: prim<TAB>revision<TAB>payload<TAB>parent_path<TAB>prim_name<TAB>payload_uri"
                     "<TAB>asset_name",
                     7})) {
            return std::nullopt;
        }
        operation.kind = PrimEditKind::add_payload;
        operation.parent_path = field(4);
        operation.prim_name = field(5);
        operation.payload_uri = field(6);
        operation.asset_name = field(7);
        operation.primitive_kind = "payload";
    } else if (kind == "delete" || kind == "remove") {
        if (!enough({"usage: prim<TAB>revision<TAB>delete<TAB>source_path", 4})) return std::nullopt;
        source_only(PrimEditKind::delete_, "delete");
    } else if (kind == "reset") {
        if (!enough({"usage: prim<TAB>revision<TAB>reset<TAB>source_path", 4})) return std::nullopt;
        source_only(PrimEditKind::reset, "reset");
    } else if (kind == "duplicate" || kind == "reparent" || kind == "move") {
        // "move" is a synonym of "reparent" and shares its usage text. Duplicating takes the same
        // three fields and differs only in the kind it reports.
        const bool duplicate = kind == "duplicate";
        if (!enough({duplicate ? "usage: prim<TAB>revision<TAB>duplicate<TAB>source_path<TAB>parent_path<TAB>prim_name"
                               : "usage: prim<TAB>revision<TAB>reparent<TAB>source_path<TAB>parent_path<TAB>prim_name",
                     6})) {
            return std::nullopt;
        }
        operation.kind = duplicate ? PrimEditKind::duplicate : PrimEditKind::reparent;
        operation.source_path = field(4);
        operation.parent_path = field(5);
        operation.prim_name = field(6);
        operation.primitive_kind = duplicate ? "duplicate" : "reparent";
    } else if (kind == "set-instanceable") {
        if (!enough({"usage: prim<TAB>revision<TAB>set-instanceable<TAB>source_path<TAB>true|false", 5})) {
            return std::nullopt;
        }
        source_only(PrimEditKind::set_instanceable, "set-instanceable");
        operation.instanceable = parse_bool_field(field(5));
    } else {
        error = "unknown prim operation: " + kind;
        return std::nullopt;
    }

    // Runs for every kind and uses the first field with a translation; later ones are not looked
    // at. For "prim, 7, add, /World, Box, cube, translation=1,2,3" numbers 4 to 6 are skipped and
    // number 7 gives "1,2,3" to read_translation.
    for (std::size_t number = 4; number <= fields.size(); ++number) {
        if (!is_translation_field(field(number))) continue;
        std::array<float, 3> translation{};
        if (!read_translation(std::string_view(field(number)).substr(kTranslationPrefix.size()), translation)) {
            error = "malformed initial prim translation";
            return std::nullopt;
        }
        operation.initial_translation = translation;
        break;
    }
    return operation;
}

// All or nothing: one bad operation drops those already read. A count of 0 with no further fields
// gives an empty list, not a failure.
std::optional<std::vector<PrimEditOperation>> prim_operations_from_stdio_fields(const StdioFields& fields,
                                                                                std::string& error) {
    if (fields.size() < 3) {
        error = "usage: prims<TAB>revision<TAB>count<TAB>...";
        return std::nullopt;
    }
    const std::optional<std::uint64_t> count = parse_unsigned_decimal_field(fields[2]);
    if (!count) {
        error = "malformed prim operation count";
        return std::nullopt;
    }
    std::vector<PrimEditOperation> operations;
    std::size_t cursor = 3;
    // The count comes from the line and may be huge, but the work is bounded by the fields: each
    // round uses up at least two of them or ends the call.
    for (std::uint64_t index = 0; index < *count; ++index) {
        if (cursor >= fields.size()) {
            error = "missing prim operation in batch";
            return std::nullopt;
        }
        const std::string& kind = fields[cursor++];
        // How many fields the kind needs after its word. It has to equal that kind's `minimum` in
        // the single parser less three: "add" has 6 there and 3 here.
        std::size_t taken = 0;
        std::string_view ran_out;
        if (kind == "delete" || kind == "remove" || kind == "reset") {
            taken = 1;
            ran_out = "malformed prim batch delete/reset operation";
        } else if (kind == "set-instanceable") {
            taken = 2;
            ran_out = "malformed prim batch set-instanceable operation";
        } else if (kind == "reparent" || kind == "move" || kind == "duplicate") {
            taken = 3;
            ran_out = "malformed prim batch move/copy operation";
        } else if (kind == "add") {
            taken = 3;
            ran_out = "malformed prim batch add operation";
        } else if (kind == "reference") {
            taken = 3;
            ran_out = "malformed prim batch reference operation";
        } else if (kind == "payload" || kind == "add-payload") {
            taken = 4;
            ran_out = "malformed prim batch payload operation";
        } else {
            error = "unknown prim operation in batch: " + kind;
            return std::nullopt;
        }
        // The cursor never passes the end, so this subtraction cannot wrap around.
        if (fields.size() - cursor < taken) {
            error = std::string(ran_out);
            return std::nullopt;
        }
        StdioFields single = {"prim", fields[1], kind};
        single.insert(single.end(), fields.begin() + static_cast<std::ptrdiff_t>(cursor),
                      fields.begin() + static_cast<std::ptrdiff_t>(cursor + taken));
        cursor += taken;
        // The single form expects a bare asset name as field 7, so the prefix is cut off and the
        // name goes in before any translation. In the line the order matters too: an "asset="
        // after the translation is left over and fails the batch.
        if (kind == "add" && cursor < fields.size() && fields[cursor].starts_with(kAssetPrefix)) {
            single.push_back(fields[cursor++].substr(kAssetPrefix.size()));
        }
        if (cursor < fields.size() && is_translation_field(fields[cursor])) {
            single.push_back(fields[cursor++]);
        }
        // The required fields are already counted, so the single parser's own message reaches the
        // caller mainly for a malformed translation.
        std::optional<PrimEditOperation> operation = prim_operation_from_stdio_fields(single, error);
        if (!operation) {
            return std::nullopt;
        }
        operations.push_back(std::move(*operation));
    }
    // The count must account for every field. For "prims, 7, 2, delete, /World/Old, add, /World,
    // Crate, mesh, asset=crate.usd, translation=0,0.5,1e3" the cursor goes from 3 to 5 to 11, the
    // number of fields.
    if (cursor != fields.size()) {
        error = "trailing fields in prim batch";
        return std::nullopt;
    }
    return operations;
}

}  // namespace tovel::client

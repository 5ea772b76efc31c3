/*
 * Feeds edit lines to the five stdio parsers and compares each result, written out as one text,
 * with a table. A line is split into fields, the parser returns a record, a list of records or
 * nothing, and the matching describe overload turns a success into text, while a failure becomes
 * its error message. Writing every outcome as text lets one table hold good and bad lines side by
 * side. Single-line parsers take one operation; batch parsers take a count and then that many
 * operations, one straight after another with no mark between them.
 */
#include "tools/clients/edit_line_fields.hpp"
#include "tools/clients/edit_line_parsers.hpp"
#include "tools/clients/tests/client_test_support.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tovel::client {
namespace {

using transport::ComponentEditOperation;
using transport::PrimEditOperation;
using transport::UsdPropertyEditOperation;

// The case lines write a bar where a real line has a tab, which keeps the tables readable. A bar
// can therefore not be part of a value in these tables.
StdioFields fields_of(const std::string& line) { return split_tab_fields(testing::tabs(line)); }

// One record as one text: kind number, then every field the protocol fills.
std::string describe(const ComponentEditOperation& o) {
    // The kind is printed as its number, so the tables also fix the enum's values: add is 0,
    // remove 1, enable 2, set 3, reset 4 and reorder 5. The quotes make an empty string visible,
    // and an empty property name shows as two blanks in a row.
    return std::to_string(static_cast<int>(o.kind)) + " " + o.entity_path + " " + o.component_type + " " +
           o.property_name + " " + testing::numbers_text(o.number_values) + " '" + o.string_value + "' " +
           (o.bool_value ? "true" : "false");
}

std::string describe(const UsdPropertyEditOperation& o) {
    // The numbering is separate from that of components: here reset is 0 and set is 1.
    return std::to_string(static_cast<int>(o.kind)) + " " + o.prim_path + " " + o.property_name + " " +
           testing::numbers_text(o.number_values) + " '" + o.string_value + "'";
}

std::string describe(const PrimEditOperation& o) {
    // These five fields are printed even when empty, so each expected text states them. The fields
    // below are added just when they are set, which keeps the texts short and still makes an
    // unwanted value break the comparison.
    std::string text = std::to_string(static_cast<int>(o.kind)) + " parent=" + o.parent_path + " name=" +
                       o.prim_name + " primitive=" + o.primitive_kind + " source=" + o.source_path;
    if (!o.reference_uri.empty()) text += " reference=" + o.reference_uri;
    if (!o.payload_uri.empty()) text += " payload=" + o.payload_uri;
    if (!o.asset_name.empty()) text += " asset=" + o.asset_name;
    if (o.instanceable) text += " instanceable";
    // Tested for presence, not for value, so a translation of zeros would still be printed and
    // differ from having none.
    if (o.initial_translation) {
        text += " translation=" + testing::numbers_text({(*o.initial_translation)[0], (*o.initial_translation)[1],
                                                 (*o.initial_translation)[2]});
    }
    // No line in these tables should fill a rotation, a scale or a reference prim path. The word
    // occurs in no expected text, so a parser that sets one of them fails its case.
    if (o.initial_rotation || o.initial_scale || !o.reference_prim_path.empty()) text += " UNEXPECTED";
    return text;
}

template <class Record>
std::string describe(const std::vector<Record>& records) {
    // Braces mark where each record begins and ends, so both the number of records and their order
    // are compared. An empty batch gives an empty text, which cannot be confused with a failure,
    // as that starts with "error: ". The overloads for single records must stay above this
    // template: argument-dependent lookup searches the namespace of the record types, not this
    // one, so overloads declared later would not be found.
    std::string text;
    for (const Record& record : records) text += "{" + describe(record) + "}";
    return text;
}

// The parse of `line` as the description of its record(s), or "error: " and
// the error text.
template <class Parser>
std::string parse(Parser parser, const std::string& line) {
    std::string error;
    // The parser reports through two channels, its return value and `error`. Which describe
    // overload runs later follows from the type it returns, so this one helper serves single lines
    // and batches.
    const auto parsed = parser(fields_of(line), error);
    if (!parsed) return "error: " + error;
    // A success must leave the error text empty, or a caller that looks at the text first would
    // take it for a failure. EXPECT is used because the fatal ASSERT macros need a function that
    // returns void.
    EXPECT_TRUE(error.empty()) << line;
    return describe(*parsed);
}

// Shared by all tests below: `expected` holds either a description or "error: " with the message.
struct Case {
    std::string line;
    std::string expected;
};

// The revision takes part in the field count but appears in no record; the parser hands back just
// the operation.
TEST(ComponentLine, EveryKindAndItsUsage) {
    // The first word and the minimum number of fields are checked before the kind, so a short line
    // gets the general usage text and a longer one the usage of its kind. An empty last field is
    // not a missing one: "enable" with an empty flag means false, and without the field it is an
    // error. A surplus field after "remove" is ignored. A reorder index that is no number is
    // passed on as a string, as for set. Kind words are case-sensitive, so "Set" is unknown.
    const Case cases[] = {
        {"component|7|add|/World/A|Light", "0 /World/A Light  [] '' false"},
        {"component|7|remove|/World/A|Light|extra", "1 /World/A Light  [] '' false"},
        {"component|7|enable|/World/Lamp|Light|yes", "2 /World/Lamp Light  [] '' true"},
        {"component|7|enable|/World/Lamp|Light|no", "2 /World/Lamp Light  [] '' false"},
        {"component|7|enable|/World/Lamp|Light|", "2 /World/Lamp Light  [] '' false"},
        {"component|7|set|/World/A|Light|intensity|0.5,1,2", "3 /World/A Light intensity [0.5,1,2] '' false"},
        {"component|7|set|/World/A|Light|intensity|1,2,", "3 /World/A Light intensity [1,2] '' false"},
        {"component|7|set|/World/A|Light|tone|warm", "3 /World/A Light tone [] 'warm' false"},
        {"component|7|set|/World/A|Light|tone|", "3 /World/A Light tone [] '' false"},
        {"component|7|reset|/World/A|Light|intensity", "4 /World/A Light intensity [] '' false"},
        {"component|7|reorder|/World/A|Light|3", "5 /World/A Light  [3] '' false"},
        {"component|7|reorder|/World/A|Light|top", "5 /World/A Light  [] 'top' false"},
        {"component|7|add|/World/A", "error: usage: component<TAB>revision<TAB>kind<TAB>entity_path<TAB>component_type[...]"},
        {"component|7", "error: usage: component<TAB>revision<TAB>kind<TAB>entity_path<TAB>component_type[...]"},
        {"components|7|add|/World/A|Light",
         "error: usage: component<TAB>revision<TAB>kind<TAB>entity_path<TAB>component_type[...]"},
        {"component|7|enable|/World/A|Light",
         "error: usage: component<TAB>revision<TAB>enable<TAB>entity_path<TAB>component_type<TAB>true|false"},
        {"component|7|set|/World/A|Light|intensity",
         "error: usage: component<TAB>revision<TAB>set<TAB>entity_path<TAB>component_type<TAB>property<TAB>value"},
        {"component|7|reset|/World/A|Light",
         "error: usage: component<TAB>revision<TAB>reset<TAB>entity_path<TAB>component_type<TAB>property"},
        {"component|7|reorder|/World/A|Light",
         "error: usage: component<TAB>revision<TAB>reorder<TAB>entity_path<TAB>component_type<TAB>visible_index"},
        {"component|7|Set|/World/A|Light|x|1", "error: unknown component operation: Set"},
        {"component|7||/World/A|Light", "error: unknown component operation: "},
    };
    for (const Case& c : cases) EXPECT_EQ(parse(component_operation_from_stdio_fields, c.line), c.expected) << c.line;
}

// With no separator between items, the parser must know how many fields each kind takes and move
// its cursor by exactly that many. In the first case "add" takes fields 3 to 5, counted from 0,
// and "set" takes 6 to 10, which ends the line. One more field is then an error, not the start of
// an uncounted item.
TEST(ComponentBatchLine, ItemsCursorsAndCounts) {
    // "-1" wraps to the largest count, so it is not malformed; it ends early like any count above
    // the items present. Such a count must not be used to reserve memory up front. One above the
    // 64-bit maximum is malformed, and "-0" is a valid empty batch. An item with fewer than three
    // fields left ends the batch early, while one that lacks just its value gets the usage of its
    // kind. A bad second item refuses the whole batch, including the good first one.
    const Case cases[] = {
        {"components|7|2|add|/World/A|Light|set|/World/A|Light|intensity|2",
         "{0 /World/A Light  [] '' false}{3 /World/A Light intensity [2] '' false}"},
        {"components|7|3|enable|/A|T|yes|reset|/B|T|p|reorder|/C|T|1",
         "{2 /A T  [] '' true}{4 /B T p [] '' false}{5 /C T  [1] '' false}"},
        {"components|7|0", ""},
        {"components|7|-0", ""},
        {"components|7|2|add|/World/A|Light|set|/World/A|Light|intensity|2|extra",
         "error: component batch has trailing fields"},
        {"components|7|0|add", "error: component batch has trailing fields"},
        {"components|7|3|add|/World/A|Light|set|/World/A|Light|intensity|2", "error: component batch ended early"},
        {"components|7|18446744073709551615|add|/A|T", "error: component batch ended early"},
        {"components|7|-1", "error: component batch ended early"},
        {"components|7|1|add|/A", "error: component batch ended early"},
        {"components|7|x|add|/A|T", "error: malformed component batch count"},
        {"components|7|18446744073709551616", "error: malformed component batch count"},
        {"components|7", "error: usage: components<TAB>revision<TAB>count<TAB>kind<TAB>entity_path<TAB>component_type[...]"},
        {"component|7|1|add|/A|T",
         "error: usage: components<TAB>revision<TAB>count<TAB>kind<TAB>entity_path<TAB>component_type[...]"},
        {"components|7|1|enable|/A|T",
         "error: usage: components ... enable<TAB>entity_path<TAB>component_type<TAB>true|false"},
        {"components|7|1|set|/A|T|p", "error: usage: components ... set<TAB>entity_path<TAB>component_type<TAB>property<TAB>value"},
        {"components|7|1|reset|/A|T", "error: usage: components ... reset<TAB>entity_path<TAB>component_type<TAB>property"},
        {"components|7|1|reorder|/A|T",
         "error: usage: components ... reorder<TAB>entity_path<TAB>component_type<TAB>visible_index"},
        {"components|7|2|add|/A|T|bogus|/A|T", "error: unknown component operation: bogus"},
        // An item takes its fields wherever they fall: a kind word in a value
        // position is a value, not the next item.
        {"components|7|1|set|/A|T|p|add", "{3 /A T p [] 'add' false}"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parse(component_operations_from_stdio_fields, c.line), c.expected) << c.line;
    }
}

TEST(UsdPropertyLine, SetTakesExactlyOneValueAndResetNone) {
    // Shared by two opposite mistakes, a missing value and a surplus one. A value that contains a
    // tab counts as surplus, because it has already been split into two fields.
    const std::string set_usage = "error: usage: usd-property<TAB>revision<TAB>set<TAB>prim_path<TAB>property<TAB>value";
    // The count is exact here, unlike the component line, which lets an extra field after "remove"
    // pass. Blanks inside a value are kept, so "hello world" arrives whole as the string. A line
    // without a property gets the general usage, since its length is checked before its kind.
    const Case cases[] = {
        {"usd-property|3|set|/World/A|size|2", "1 /World/A size [2] ''"},
        {"usd-property|3|set|/World/A|color|1,0.5,0", "1 /World/A color [1,0.5,0] ''"},
        {"usd-property|3|set|/World/A|label|hello world", "1 /World/A label [] 'hello world'"},
        {"usd-property|3|reset|/World/A|size", "0 /World/A size [] ''"},
        {"usd-property|3|set|/World/A|size", set_usage},
        {"usd-property|3|set|/World/A|size|1|2", set_usage},
        {"usd-property|3|reset|/World/A|size|1",
         "error: usage: usd-property<TAB>revision<TAB>reset<TAB>prim_path<TAB>property"},
        {"usd-property|3|set|/World/A",
         "error: usage: usd-property<TAB>revision<TAB>set|reset<TAB>prim_path<TAB>property[<TAB>value]"},
        {"usd-property|3|clear|/World/A|size", "error: unknown USD property operation: clear"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parse(usd_property_operation_from_stdio_fields, c.line), c.expected) << c.line;
    }
}

// Several kinds have two spellings that give the same record, such as delete and remove or
// reparent and move. Kinds that act on an existing prim without naming a new place fill the parent
// with "/" and the name with "_", so those two fields are not left empty.
TEST(PrimLine, EveryKindItsFixedValuesAndUsage) {
    // A translation is recognized by its prefix in the last field, whatever the kind, as the
    // delete case shows. With "Crate" before it, the asset name is still read from the seventh
    // field. It needs exactly three numbers: two, four, an empty piece or even a comma at the end
    // are errors, though operation values allow that comma. 1e39 is refused because it exceeds the
    // float range. A payload must name an asset; for add the name is optional, and a reference
    // takes none. "TRUE" is not a true word, so it gives false and no error.
    const Case cases[] = {
        {"prim|4|add|/World|Box|cube", "0 parent=/World name=Box primitive=cube source="},
        {"prim|4|add|/World/Set|Crate|mesh|Crate", "0 parent=/World/Set name=Crate primitive=mesh source= asset=Crate"},
        {"prim|4|add|/World|Box|cube|translation=1,2,3",
         "0 parent=/World name=Box primitive=cube source= translation=[1,2,3]"},
        {"prim|4|add|/World|Box|cube|Crate|translation=-1.5,0,1e2",
         "0 parent=/World name=Box primitive=cube source= asset=Crate translation=[-1.5,0,100]"},
        // A bare prefix is no translation; as the seventh field it is not an
        // asset name either.
        {"prim|4|add|/World|Box|cube|translation=", "0 parent=/World name=Box primitive=cube source="},
        {"prim|4|reference|/World|Chair|chair.usda", "1 parent=/World name=Chair primitive=reference source= reference=chair.usda"},
        {"prim|4|add-reference|/World|Chair|chair.usda", "1 parent=/World name=Chair primitive=reference source= reference=chair.usda"},
        {"prim|4|payload|/World|Tree|tree.usda|Tree", "2 parent=/World name=Tree primitive=payload source= payload=tree.usda asset=Tree"},
        {"prim|4|add-payload|/World|Tree|tree.usda|Tree", "2 parent=/World name=Tree primitive=payload source= payload=tree.usda asset=Tree"},
        {"prim|4|delete|/World/Box", "3 parent=/ name=_ primitive=delete source=/World/Box"},
        {"prim|4|remove|/World/Box", "3 parent=/ name=_ primitive=delete source=/World/Box"},
        {"prim|4|reset|/World/Box", "6 parent=/ name=_ primitive=reset source=/World/Box"},
        {"prim|4|duplicate|/World/Box|/World|Box2", "4 parent=/World name=Box2 primitive=duplicate source=/World/Box"},
        {"prim|4|reparent|/World/Box|/World/Set|Box", "5 parent=/World/Set name=Box primitive=reparent source=/World/Box"},
        {"prim|4|move|/World/Box|/World/Set|Box", "5 parent=/World/Set name=Box primitive=reparent source=/World/Box"},
        {"prim|4|set-instanceable|/World/Box|true", "7 parent=/ name=_ primitive=set-instanceable source=/World/Box instanceable"},
        {"prim|4|set-instanceable|/World/Box|TRUE", "7 parent=/ name=_ primitive=set-instanceable source=/World/Box"},
        {"prim|4|delete|/World/Box|translation=1,2,3",
         "3 parent=/ name=_ primitive=delete source=/World/Box translation=[1,2,3]"},
        {"prim|4|add|/World|Box|cube|translation=1,2", "error: malformed initial prim translation"},
        {"prim|4|add|/World|Box|cube|translation=1,2,3,4", "error: malformed initial prim translation"},
        {"prim|4|add|/World|Box|cube|translation=1,,2", "error: malformed initial prim translation"},
        {"prim|4|add|/World|Box|cube|translation=1,2,x", "error: malformed initial prim translation"},
        {"prim|4|add|/World|Box|cube|translation=1,2,3,", "error: malformed initial prim translation"},
        {"prim|4|add|/World|Box|cube|translation=1e39,0,0", "error: malformed initial prim translation"},
        {"prim|4|add|/World|Box", "error: usage: prim<TAB>revision<TAB>add<TAB>parent_path<TAB>prim_name<TAB>primitive_kind[<TAB>asset_name]"},
        {"prim|4|reference|/World|Chair", "error: usage: prim<TAB>revision<TAB>reference<TAB>parent_path<TAB>prim_name<TAB>reference_uri"},
        {"prim|4|payload|/World|Tree|tree.usda",
         "error: usage: prim<TAB>revision<TAB>payload<TAB>parent_path<TAB>prim_name<TAB>payload_uri<TAB>asset_name"},
        {"prim|4|delete", "error: usage: prim<TAB>revision<TAB>delete<TAB>source_path"},
        {"prim|4|reset", "error: usage: prim<TAB>revision<TAB>reset<TAB>source_path"},
        {"prim|4|duplicate|/World/Box|/World",
         "error: usage: prim<TAB>revision<TAB>duplicate<TAB>source_path<TAB>parent_path<TAB>prim_name"},
        {"prim|4|move|/World/Box|/World",
         "error: usage: prim<TAB>revision<TAB>reparent<TAB>source_path<TAB>parent_path<TAB>prim_name"},
        {"prim|4|set-instanceable|/World/Box",
         "error: usage: prim<TAB>revision<TAB>set-instanceable<TAB>source_path<TAB>true|false"},
        {"prim|4|explode|/World/Box", "error: unknown prim operation: explode"},
        {"prim|4", "error: usage: prim<TAB>revision<TAB>kind[...]"},
        {"prims|4|add|/World|Box|cube", "error: usage: prim<TAB>revision<TAB>kind[...]"},
    };
    for (const Case& c : cases) EXPECT_EQ(parse(prim_operation_from_stdio_fields, c.line), c.expected) << c.line;
}

// An optional asset must be written as "asset=Crate" here. A bare name after the primitive kind,
// as the single line allows, could not be told from the kind word of the next item.
TEST(PrimBatchLine, ItemsAssetsTranslationsAndCursors) {
    // Optional fields belong to the item before them. In the second case "add" covers fields 3 to
    // 7, its translation included, so the cursor finds "move" at 8, and the last translation goes
    // to the move. After a delete, "asset=Crate" is not taken up and counts as trailing. The
    // accepted spellings are the batch's own: "move" works, while "add-reference" is unknown here
    // although the single line knows it. A huge count fails once the items run out, after the
    // first has been read.
    const Case cases[] = {
        {"prims|4|2|add|/World|Crate|mesh|asset=Crate|delete|/World/Old",
         "{0 parent=/World name=Crate primitive=mesh source= asset=Crate}"
         "{3 parent=/ name=_ primitive=delete source=/World/Old}"},
        {"prims|4|2|add|/World|Box|cube|translation=1,2,3|move|/World/Box|/World/Set|Box|translation=0,0,1",
         "{0 parent=/World name=Box primitive=cube source= translation=[1,2,3]}"
         "{5 parent=/World/Set name=Box primitive=reparent source=/World/Box translation=[0,0,1]}"},
        {"prims|4|1|add|/World|Box|cube|asset=Crate|translation=1,2,3",
         "{0 parent=/World name=Box primitive=cube source= asset=Crate translation=[1,2,3]}"},
        {"prims|4|3|reset|/A|set-instanceable|/B|yes|duplicate|/C|/World|C2",
         "{6 parent=/ name=_ primitive=reset source=/A}"
         "{7 parent=/ name=_ primitive=set-instanceable source=/B instanceable}"
         "{4 parent=/World name=C2 primitive=duplicate source=/C}"},
        {"prims|4|2|reference|/World|Chair|chair.usda|payload|/World|Tree|tree.usda|Tree",
         "{1 parent=/World name=Chair primitive=reference source= reference=chair.usda}"
         "{2 parent=/World name=Tree primitive=payload source= payload=tree.usda asset=Tree}"},
        {"prims|4|0", ""},
        {"prims|4|0|delete|/A", "error: trailing fields in prim batch"},
        {"prims|4|1|delete|/A|asset=Crate", "error: trailing fields in prim batch"},
        {"prims|4|1|add-reference|/World|Chair|chair.usda", "error: unknown prim operation in batch: add-reference"},
        {"prims|4|2|delete|/A", "error: missing prim operation in batch"},
        {"prims|4|18446744073709551615|delete|/A", "error: missing prim operation in batch"},
        {"prims|4|1|delete", "error: malformed prim batch delete/reset operation"},
        {"prims|4|1|set-instanceable|/A", "error: malformed prim batch set-instanceable operation"},
        {"prims|4|1|duplicate|/A|/World", "error: malformed prim batch move/copy operation"},
        {"prims|4|1|add|/World|Box", "error: malformed prim batch add operation"},
        {"prims|4|1|reference|/World|Chair", "error: malformed prim batch reference operation"},
        {"prims|4|1|add-payload|/World|Tree|tree.usda", "error: malformed prim batch payload operation"},
        {"prims|4|1|add|/World|Box|cube|translation=1,2", "error: malformed initial prim translation"},
        {"prims|4|many", "error: malformed prim operation count"},
        {"prims|4", "error: usage: prims<TAB>revision<TAB>count<TAB>..."},
    };
    for (const Case& c : cases) EXPECT_EQ(parse(prim_operations_from_stdio_fields, c.line), c.expected) << c.line;
}

}  // namespace
}  // namespace tovel::client

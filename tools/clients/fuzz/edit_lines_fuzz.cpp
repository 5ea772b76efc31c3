// The edit-client line protocol: one line cut at TABs, handed to the parser
// its command word names, and every field read by the field readers. None of
// them throws for any input.

#include "libs/fuzz/fuzz_target.hpp"
#include "tools/clients/edit_line_fields.hpp"
#include "tools/clients/edit_line_parsers.hpp"

namespace tovel {

// Starting lines that already carry the command words dispatched on below, so that mutation works
// on the parsers' fields from the start instead of having to discover those words.
fuzz::Seeds fuzz::seeds() {
    Seeds out;
    for (std::string_view line : {
             "component\t7\tset\t/World/A\tLight\tintensity\t1,2,",
             "component\t7\tenable\t/World/A\tLight\ttrue",
             "component\t7\treorder\t/World/A\tLight\t2",
             "components\t7\t2\tenable\t/World/Lamp\tLight\tno\treset\t/World/B\tLight\tcolor",
             "usd-property\t7\tset\t/World/A\tsize\t2.5",
             "usd-property\t7\treset\t/World/A\tsize",
             "prim\t7\tadd\t/World\tBox\tcube\ttranslation=1,2,3",
             "prims\t7\t2\tdelete\t/World/Old\tadd\t/World\tCrate\tmesh\tasset=crate.usd\ttranslation=0,0.5,1e3",
         }) {
        out.push_back(bytes_of(line));
    }
    return out;
}

}  // namespace tovel

// Results and messages are thrown away: a run reports a problem only by crashing, by an escaping
// exception or through a sanitizer.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tovel::client;
    const StdioFields fields = split_tab_fields(tovel::fuzz::text_of(data, size));
    // Each field goes through all three readers whatever the command word is, so the readers also
    // see text that a parser would turn down earlier.
    for (const auto& field : fields) {
        double number = 0;
        (void)parse_double_field(field, number);
        (void)parse_unsigned_decimal_field(field);
        (void)parse_bool_field(field);
    }
    // fields[0] below needs at least one field.
    if (fields.empty()) return 0;
    std::string error;
    const std::string& word = fields[0];
    // Whole-word comparison keeps "component" and "components" apart, and it matters for "prims":
    // that parser does not check the command word itself.
    if (word == "component") {
        (void)component_operation_from_stdio_fields(fields, error);
    } else if (word == "components") {
        (void)component_operations_from_stdio_fields(fields, error);
    } else if (word == "usd-property") {
        (void)usd_property_operation_from_stdio_fields(fields, error);
    } else if (word == "prim") {
        (void)prim_operation_from_stdio_fields(fields, error);
    } else if (word == "prims") {
        (void)prim_operations_from_stdio_fields(fields, error);
    }
    return 0;
}

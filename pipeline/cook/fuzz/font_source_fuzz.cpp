// Font cooking from a TrueType file: every table the rasteriser reads is
// checked first, and failures are results, never exceptions.

#include "libs/fuzz/fuzz_target.hpp"
#include "pipeline/cook/font_cook.hpp"
#include "pipeline/cook/tests/font_fixtures.hpp"

namespace tovel {

fuzz::Seeds fuzz::seeds() {
    // Small subsets of a real font, so that mutations reach every table.
    const auto sans = test::read_font("DejaVuSans.ttf");
    if (sans.empty()) return {};
    return {test::subset_font(sans, {'A', 'V', 'o'}), test::subset_font(sans, {'i', 0xe9, '?'})};
}

}  // namespace tovel

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::uint32_t requested[] = {0x263a};
    std::string error;
    (void)tovel::cook_font_bytes(tovel::fuzz::bytes_of(data, size), requested, &error);
    return 0;
}

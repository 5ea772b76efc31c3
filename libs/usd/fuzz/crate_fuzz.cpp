// The binary crate (.usdc) reader.

#include "libs/usd/fuzz/usd_corpus_seeds.hpp"
#include "libs/usd/sdf/crate_reader.hpp"

#include <algorithm>

namespace tovel {

fuzz::Seeds fuzz::seeds() {
    // Crate files, whichever their extension says.
    Seeds out = usd::fuzz::corpus_seeds({".usdc", ".usd"}, 64 * 1024);
    const auto magic = bytes_of("PXR-USDC");
    // Checking the size first keeps std::equal from reading past the end of a file shorter than
    // the magic. Files named .usd that don't start with it, such as text layers, drop out here.
    std::erase_if(out, [&](const std::vector<std::byte>& file) {
        return file.size() < magic.size() || !std::equal(magic.begin(), magic.end(), file.begin());
    });
    return out;
}

}  // namespace tovel

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tovel::fuzz::accept_documented_errors([&] {
        // Each input gets a fresh layer, so no data read into it carries over to the next run.
        tovel::usd::SdfLayerData layer;
        tovel::usd::SdfReadCrateLayer(tovel::fuzz::text_of(data, size), "fuzz.usdc", layer);
    });
    return 0;
}

// .usdz packages: the zip reader and the root layer it holds.

#include "libs/usd/fuzz/usd_corpus_seeds.hpp"
#include "libs/usd/sdf/file_format.hpp"

#include <memory>

namespace tovel {

fuzz::Seeds fuzz::seeds() { return usd::fuzz::corpus_seeds({".usdz"}, 64 * 1024); }

}  // namespace tovel

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tovel::fuzz::accept_documented_errors([&] {
        const auto bytes = std::make_shared<const std::string>(tovel::fuzz::text_of(data, size));
        tovel::usd::SdfLayerData layer;
        tovel::usd::SdfFileFormat::FindByExtension("usdz")->Read(bytes, "fuzz.usdz", layer);
    });
    return 0;
}

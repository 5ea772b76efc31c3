// KTX2 containers as the texture workers receive them from the network. The
// reader reports refusals as results rather than exceptions, so this target
// turns an unknown result, or an accepted texture whose level table does not
// tile its image data, into a crash.

#include <cstdlib>

#include "libs/fuzz/fuzz_target.hpp"
#include "libs/ktx/ktx2_texture.hpp"
#include "libs/ktx/tests/ktx2_test_files.hpp"

namespace tovel {

fuzz::Seeds fuzz::seeds() {
    Seeds out;
    for (std::uint32_t scheme : {ktx::kSupercompressionNone, ktx::kSupercompressionZstd, ktx::kSupercompressionZlib}) {
        ktx::testing::Ktx2FileSpec spec = ktx::testing::rgba_chain_spec(scheme);
        spec.key_values = {{"KTXwriter", "seed"}};
        out.push_back(ktx::testing::build_ktx2(spec));
    }
    out.push_back(ktx::testing::build_ktx2(ktx::testing::uastc_spec()));
    return out;
}

}  // namespace tovel

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tovel::ktx;
    Ktx2Texture texture;
    const Ktx2Result result = read_ktx2(tovel::fuzz::bytes_of(data, size), texture);
    if (result != Ktx2Result::success) {
        if (tovel::fuzz::seeds_must_decode || std::string_view(ktx2_error_string(result)) == "unknown KTX2 result") {
            std::abort();
        }
        return 0;
    }
    std::uint64_t next = 0;
    for (const Ktx2ImageLevel& level : texture.levels) {
        if (level.offset != next) std::abort();
        next += level.size;
    }
    if (next != texture.image_data.size()) std::abort();
    return 0;
}

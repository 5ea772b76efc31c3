// Runtime capsules ("VRNTCAP1"), which arrive from outside as captured state,
// and the JSON view of every capsule the decoder accepts. The view decodes
// each component's bytes and never fails, so only the decoder may throw.

#include "engine/state/runtime_capsule_codec.hpp"
#include "engine/state/runtime_capsule_json.hpp"
#include "engine/state/tests/runtime_capsule_fixtures.hpp"
#include "libs/fuzz/fuzz_target.hpp"

#include <optional>

namespace tovel {

fuzz::Seeds fuzz::seeds() { return {encode_runtime_capsule(test::filled_capsule()), encode_runtime_capsule({})}; }

}  // namespace tovel

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::optional<tovel::RuntimeCapsule> capsule;
    tovel::fuzz::accept_documented_errors(
        [&] { capsule = tovel::decode_runtime_capsule(tovel::fuzz::bytes_of(data, size)); });
    if (capsule) {
        (void)tovel::runtime_capsule_json(*capsule, true);
    }
    return 0;
}

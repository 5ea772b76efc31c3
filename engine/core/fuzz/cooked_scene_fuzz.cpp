// The cooked scene records: snapshot, live edit patch and authoring preview,
// chosen by the first byte.

#include "engine/core/scene/cooked_scene_payloads.hpp"
#include "engine/core/tests/cooked_scene_samples.hpp"
#include "libs/fuzz/fuzz_target.hpp"

namespace tovel {
namespace {

constexpr fuzz::Decoder decoders[] = {
    [](std::span<const std::byte> in) { (void)decode_snapshot(in); },
    [](std::span<const std::byte> in) { (void)decode_patch(in); },
    [](std::span<const std::byte> in) { (void)decode_authoring_preview(in); },
};

}  // namespace

fuzz::Seeds fuzz::seeds() {
    return {tagged(0, encode_snapshot(test::sample_snapshot())), tagged(0, encode_snapshot({})),
            tagged(1, encode_patch(test::sample_patch())),       tagged(1, encode_patch({})),
            tagged(2, encode_authoring_preview(test::sample_preview())), tagged(2, encode_authoring_preview({}))};
}

}  // namespace tovel

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tovel::fuzz::run_chosen(tovel::decoders, data, size);
    return 0;
}

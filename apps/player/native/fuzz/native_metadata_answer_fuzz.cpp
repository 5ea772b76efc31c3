// The cooked-asset metadata answers the player's native client reads from the
// project server. The first byte picks the kind of fetch (mesh, collision,
// sound, texture, font) and whether a content hash was asked for; the rest is
// the answer's body.
//
// Reading never throws. An accepted answer must name a content URL the
// session can send, carry the hash that was asked for, and give a texture's
// average colour only as four numbers in 0..1.

#include "apps/player/native/native_metadata_answer.hpp"
#include "apps/player/native/native_request_support.hpp"
#include "libs/fuzz/fuzz_target.hpp"

#include <cmath>

namespace tovel {
namespace {

using runtime::AssetFetchKind;
using runtime::NativeMetadataOutcome;

constexpr AssetFetchKind kKinds[] = {AssetFetchKind::cooked_mesh, AssetFetchKind::collision_artifact,
                                     AssetFetchKind::sound_artifact, AssetFetchKind::cooked_texture,
                                     AssetFetchKind::cooked_font};
constexpr std::uint64_t kAskedHash = 42;

std::vector<std::byte> seed(std::uint8_t choice, std::string_view body) {
    return fuzz::tagged(choice, fuzz::bytes_of(body));
}

}  // namespace

fuzz::Seeds fuzz::seeds() {
    // Choices: kind = choice % 5, hash asked when choice / 5 is odd.
    return {
        seed(0, R"({"accepted":true,"contentHash":7,"uncompressedSize":3,"contentUrl":"/api/content/sha256/ab"})"),
        seed(5, R"({"accepted":true,"contentHash":42,"compressedSize":2,"contentUrl":"/api/content/sha256/cd"})"),
        seed(1, R"({"processing":true,"retryAfterMs":250})"),
        seed(2, R"({"accepted":true,"contentHash":9,"uncompressedSize":3,"selected":{"contentUrl":"/blob/s",)"
                R"("contentKey":"sha256:ab","downloadSize":3,"audio":{"sampleRate":48000,"channels":2,)"
                R"("frameCount":960,"hasLoop":true,"loopEndFrame":900,"seekIndex":[{"byteOffset":1,)"
                R"("granulePosition":2}]}}})"),
        seed(3, R"({"accepted":true,"contentHash":5,"usage":"normal","final":true,"selected":{"contentUrl":)"
                R"("/blob/t","recipeKey":"r","texture":{"width":4,"height":8,"averageRgba":[0.1,0.2,0.3,1.0]}}})"),
        seed(4, R"({"accepted":true,"contentHash":3,"contentUrl":"https://cdn.example/font"})"),
        seed(0, R"({"accepted":false,"code":"not_found"})"),
    };
}

}  // namespace tovel

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tovel;
    if (size == 0) return 0;
    const AssetFetchKind kind = kKinds[data[0] % std::size(kKinds)];
    const std::uint64_t asked = (data[0] / std::size(kKinds)) % 2 == 1 ? kAskedHash : 0;
    const std::string_view body = fuzz::text_of(data + 1, size - 1);
    const VornRequestScope scope{"p1", "Scenes/Main.usda", "main"};
    const auto answer = runtime::decode_native_metadata_answer(body, kind, asked, "http://127.0.0.1:8080", scope);
    if (answer.outcome != NativeMetadataOutcome::accepted) return 0;
    fuzz::require(runtime::native_url_parses(answer.content_url), "accepted without a content URL");
    fuzz::require(asked == 0 || answer.hash_text == std::to_string(asked), "accepted another hash");
    if (answer.average_rgba) {
        for (const float channel : *answer.average_rgba) {
            fuzz::require(std::isfinite(channel) && channel >= 0.0f && channel <= 1.0f, "average colour out of range");
        }
    }
    fuzz::require(!answer.sound || kind == AssetFetchKind::sound_artifact, "sound for another kind");
    fuzz::require(!answer.texture_artifact || kind == AssetFetchKind::cooked_texture, "texture for another kind");
    return 0;
}

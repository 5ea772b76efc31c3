// Metadata answers cut at every length and with flipped bytes: whatever the
// server sends, each fetch ends in exactly one completion and nothing breaks.

#include "apps/player/native/tests/native_client_fixture.hpp"

#include <nlohmann/json.hpp>

namespace tovel::runtime::testing {
namespace {

using NativeMetadataSweep = NativeClientTest;

TEST_F(NativeMetadataSweep, TruncatedAndFlippedAnswersEndInOneCompletion) {
    const std::string valid =
        nlohmann::json({{"accepted", true},
                        {"contentHash", 42},
                        {"uncompressedSize", 3},
                        {"usage", "normal"},
                        {"selected",
                         {{"contentUrl", "/blob/sweep"},
                          {"recipeKey", "r"},
                          {"texture", {{"width", 4}, {"height", 4}, {"averageRgba", {0.1, 0.2, 0.3, 1.0}}}},
                          {"audio", {{"sampleRate", 48000}, {"seekIndex", {{{"byteOffset", 1}, {"granulePosition", 2}}}}}}}}})
            .dump();
    server_.script("/blob/sweep", {{200, "application/octet-stream", "abc"}});
    std::vector<std::string> answers;
    for (std::size_t length = 0; length <= valid.size(); ++length) answers.push_back(valid.substr(0, length));
    for (std::size_t at = 0; at < valid.size(); ++at) {
        std::string flipped = valid;
        flipped[at] = static_cast<char>(flipped[at] ^ 0x5a);
        answers.push_back(flipped);
    }
    const AssetFetchKind kinds[] = {AssetFetchKind::cooked_mesh, AssetFetchKind::sound_artifact,
                                    AssetFetchKind::cooked_texture, AssetFetchKind::cooked_font};
    std::uint64_t asset = 1000;
    // Each answer is read by one kind in turn, so every kind meets every
    // region of the document without the sweep growing fourfold.
    for (std::size_t index = 0; index < answers.size(); ++index) {
        const auto& answer = answers[index];
        {
            const auto kind = kinds[index % std::size(kinds)];
            // An empty body counts as a transport failure and would be asked
            // three times; one answer per fetch keeps the sweep quick.
            server_.script("/api/asset-representations", {{200, "application/json", answer}});
            const auto before = renderer_.completions().size();
            NativeCookedAssetFetcher fetch;
            switch (kind) {
            case AssetFetchKind::cooked_mesh: fetch = make_native_cooked_mesh_asset_fetcher(address()); break;
            case AssetFetchKind::sound_artifact: fetch = make_native_sound_artifact_fetcher(address()); break;
            case AssetFetchKind::cooked_texture: fetch = make_native_cooked_texture_asset_fetcher(address()); break;
            default: fetch = make_native_cooked_font_asset_fetcher(address()); break;
            }
            fetch(++asset, 0, "/api/asset-representations?assetKind=x&usage=normal");
            wait_for_native_clients_idle();
            const auto after = renderer_.completions().size();
            // A settled texture demand or a coalesced fetch may end without one;
            // the recording renderer answers neither, so every fetch completes.
            ASSERT_EQ(after, before + 1) << answer;
        }
    }
}

}  // namespace
}  // namespace tovel::runtime::testing

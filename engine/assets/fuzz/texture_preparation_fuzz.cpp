// Texture artifacts as the decode workers receive them: a "TXFR" fragment or
// a KTX2 file, prepared for a device that has every block format, so every
// branch of both readers is reachable; the legacy path takes its pixels from
// already decoded images and is not fed from here.

#include "engine/assets/texture_preparation.hpp"
#include "libs/fuzz/fuzz_target.hpp"
#include "libs/ktx/ktx2_texture.hpp"
#include "libs/ktx/tests/ktx2_test_files.hpp"

namespace tovel {

namespace {

TextureRuntimeCapabilities every_format() {
    TextureRuntimeCapabilities c;
    c.astc_4x4 = c.astc_6x6 = c.bc7 = c.bc5 = c.bc4 = c.etc2 = c.eac = true;
    return c;
}

}  // namespace

fuzz::Seeds fuzz::seeds() {
    TextureArtifactMetadata manifest;
    manifest.encoding = TextureArtifactEncoding::ktx2_bc7;
    manifest.color_space = 1;
    manifest.range_addressable = true;
    manifest.levels = {{0, 8, 8, 0, 64, 64}, {1, 4, 4, 64, 16, 16}};
    const auto level0 = ktx::testing::pattern_bytes(64, 1);
    const auto level1 = ktx::testing::pattern_bytes(16, 2);
    const runtime::TextureArtifactRange ranges[] = {{0, level0}, {1, level1}};
    return {ktx::testing::build_ktx2(ktx::testing::rgba_chain_spec(ktx::kSupercompressionZstd)), runtime::encode_texture_artifact_fragment(manifest, ranges)};
}

}  // namespace tovel

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const tovel::TextureRuntimeCapabilities capabilities = tovel::every_format();
    tovel::fuzz::accept_documented_errors([&] {
        (void)tovel::runtime::prepare_texture_artifact(tovel::fuzz::bytes_of(data, size),
                                                       tovel::TextureArtifactMetadata{}, capabilities);
    });
    return 0;
}

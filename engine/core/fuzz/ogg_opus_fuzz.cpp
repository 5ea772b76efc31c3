// The Ogg Opus reader: a whole decode, then (for a stream it accepts) a range
// decode through the page index. The reader reports failure by result and
// message, so no exception at all is expected here.

#include "engine/core/audio/ogg_opus.hpp"
#include "engine/core/audio/ogg_opus_encoder.hpp"
#include "engine/core/tests/ogg_opus_test_support.hpp"
#include "libs/fuzz/fuzz_target.hpp"

namespace tovel {

fuzz::Seeds fuzz::seeds() {
    fuzz::Seeds out;
    for (int channels : {1, 2}) {
        DecodedAudioClip clip = test::sine_clip(4800, channels);
        OggOpusEncodeSettings settings;
        if (channels == 2) {
            settings.has_loop = true;
            settings.loop_start_frame = 960;
            settings.loop_end_frame = 3840;
        }
        OggOpusInfo info;
        std::string error;
        out.push_back(encode_ogg_opus(clip, settings, &info, &error));
    }
    return out;
}

}  // namespace tovel

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto bytes = tovel::fuzz::bytes_of(data, size);
    tovel::OggOpusInfo info;
    std::string error;
    (void)tovel::is_ogg_opus(bytes);
    if (tovel::decode_ogg_opus(bytes, &info, &error) == nullptr) {
        return 0;
    }
    const std::uint64_t first = info.frame_count / 3;
    (void)tovel::decode_ogg_opus_range(bytes, info, first, 960, &error);
    return 0;
}

/*
 * Maps the reader's result codes to fixed English texts with static lifetime, so callers need not
 * copy or free them.
 */
#include "libs/ktx/ktx2_result.hpp"

namespace tovel::ktx {

const char* ktx2_error_string(Ktx2Result result) noexcept {
  switch (result) {
    case Ktx2Result::success: return "operation succeeded";
    case Ktx2Result::not_ktx2: return "data is not a KTX2 file";
    case Ktx2Result::unexpected_end: return "KTX2 data ends unexpectedly";
    case Ktx2Result::file_data_error: return "KTX2 data is inconsistent";
    case Ktx2Result::unsupported_feature: return "KTX2 feature is not supported";
    case Ktx2Result::decompress_failed: return "KTX2 supercompressed level is corrupt";
    case Ktx2Result::decompress_length: return "KTX2 supercompressed level has the wrong length";
    case Ktx2Result::too_large: return "KTX2 image data exceeds the reader limit";
    case Ktx2Result::invalid_value: return "KTX2 image index is out of range";
    case Ktx2Result::no_image_data: return "KTX2 image data is not loaded";
  }
  // Reached only by a value outside the enumerators. The KTX2 fuzz target compares against this
  // exact text to detect one, so the two must change together.
  return "unknown KTX2 result";
}

}  // namespace tovel::ktx

#pragma once

#include <cstdint>

namespace tovel::ktx {

// Outcome of every reader call. Callers turn a failure into their own error
// with `ktx2_error_string`; the reader itself never throws for bad input.
enum class Ktx2Result : std::uint32_t {
  success = 0,
  not_ktx2 = 1,              // identifier missing
  unexpected_end = 2,        // a region runs past the end of the bytes
  file_data_error = 3,       // counts, offsets or sizes contradict each other
  unsupported_feature = 4,   // a valid file using something this reader refuses
  decompress_failed = 5,     // a supercompressed level is corrupt
  decompress_length = 6,     // a level does not expand to its recorded length
  too_large = 7,             // image data beyond the reader's limit
  invalid_value = 8,         // a query for a level, layer or face that does not exist
  no_image_data = 9,         // a query on a texture whose levels were not loaded
};

// Fixed English text for a result; stable, so callers may show it.
[[nodiscard]] const char* ktx2_error_string(Ktx2Result result) noexcept;

}  // namespace tovel::ktx

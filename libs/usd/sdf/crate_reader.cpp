#include "libs/usd/sdf/crate_reader.hpp"

#include <stdexcept>

namespace tovel::usd {
void SdfReadCrateLayer(std::string_view, const std::string& name, SdfLayerData&) {
    throw std::runtime_error(name + ": crate reading is not built yet");
}
}  // namespace tovel::usd

#pragma once

// What an authoring write set or cleared in the layer it edits, field by
// field: the opinions of exactly these a stronger layer holds would hide it.

#include "libs/usd/sdf/path.hpp"

#include <vector>

namespace tovel {

struct AuthoredFields {
    // Attributes whose value the write set.
    std::vector<usd::SdfPath> values;
    // Attributes whose connections the write set or cleared.
    std::vector<usd::SdfPath> connections;
};

}  // namespace tovel

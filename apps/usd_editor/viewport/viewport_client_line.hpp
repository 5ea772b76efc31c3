#pragma once

// One JSON line from the viewport, decoded. `type` is required; every other
// field is absent when its key is missing or null. A line whose values have
// the wrong JSON type (or that is not an object, or not JSON) does not decode
// at all. Unknown keys are ignored.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovel::editor {

struct ViewportClientLine {
    std::string type;
    std::optional<std::uint64_t> frameIndex;
    std::optional<std::uint32_t> surfaceId;
    std::optional<std::uint32_t> widthPx;
    std::optional<std::uint32_t> heightPx;
    std::optional<double> scaleFactor;
    std::optional<std::string> pixelFormat;
    std::optional<std::uint64_t> simulationCommandSerial;
    std::optional<std::string> message;
    std::optional<std::string> entityPath;
    std::optional<std::vector<std::string>> entityPaths;
    std::optional<std::string> propertyName;
    std::optional<std::vector<double>> values;
    std::optional<std::string> previewSessionId;
    std::optional<bool> final;
    std::optional<bool> duplicateRequested;
    std::optional<std::string> markers;
    std::optional<std::string> parentPath;
    std::optional<bool> valid;
    std::optional<std::vector<double>> translation;
    std::optional<std::vector<double>> surfacePosition;
    std::optional<std::vector<double>> surfaceNormal;
    std::optional<std::string> requestId;
    std::optional<double> targetX;
    std::optional<double> targetY;
    std::optional<double> targetZ;
    std::optional<double> yaw;
    std::optional<double> pitch;
    std::optional<double> distance;

    // None when the line does not decode.
    static std::optional<ViewportClientLine> decode(std::string_view line);
};

}  // namespace tovel::editor

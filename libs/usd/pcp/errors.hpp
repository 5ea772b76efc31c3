#pragma once

// Composition errors. Composing never fails as a whole: an arc that cannot
// be followed is dropped and an error records why, so a stage still opens
// with everything else it can compose.

#include <memory>
#include <string>
#include <vector>

namespace tovel::usd {

enum class PcpErrorType {
    ArcCycle,
    ArcCapacityExceeded,
    IndexCapacityExceeded,
    InvalidAssetPath,
    InvalidPrimPath,
    InvalidSublayerPath,
    InvalidVariantSelection,
    MutedAssetPath,
    SublayerCycle,
    UnresolvedPrimPath,
};

// "PcpErrorType_ArcCycle", ...: the names errors are reported under.
const char* PcpErrorTypeName(PcpErrorType type);

class PcpErrorBase {
public:
    PcpErrorBase(PcpErrorType type, std::string layer, std::string path, std::string detail)
        : errorType(type), layer_(std::move(layer)), path_(std::move(path)), detail_(std::move(detail)) {}
    virtual ~PcpErrorBase() = default;

    const PcpErrorType errorType;
    // One line naming the error, the layer and the path it concerns.
    std::string ToString() const;

private:
    std::string layer_, path_, detail_;
};

using PcpErrorBasePtr = std::shared_ptr<PcpErrorBase>;
using PcpErrorVector = std::vector<PcpErrorBasePtr>;

inline PcpErrorBasePtr PcpMakeError(PcpErrorType type, std::string layer, std::string path, std::string detail) {
    return std::make_shared<PcpErrorBase>(type, std::move(layer), std::move(path), std::move(detail));
}

}  // namespace tovel::usd

#include "libs/usd/pcp/errors.hpp"

namespace tovel::usd {

const char* PcpErrorTypeName(PcpErrorType type) {
    switch (type) {
        case PcpErrorType::ArcCycle: return "PcpErrorType_ArcCycle";
        case PcpErrorType::ArcCapacityExceeded: return "PcpErrorType_ArcCapacityExceeded";
        case PcpErrorType::IndexCapacityExceeded: return "PcpErrorType_IndexCapacityExceeded";
        case PcpErrorType::InvalidAssetPath: return "PcpErrorType_InvalidAssetPath";
        case PcpErrorType::InvalidPrimPath: return "PcpErrorType_InvalidPrimPath";
        case PcpErrorType::InvalidSublayerPath: return "PcpErrorType_InvalidSublayerPath";
        case PcpErrorType::InvalidVariantSelection: return "PcpErrorType_InvalidVariantSelection";
        case PcpErrorType::MutedAssetPath: return "PcpErrorType_MutedAssetPath";
        case PcpErrorType::SublayerCycle: return "PcpErrorType_SublayerCycle";
        case PcpErrorType::UnresolvedPrimPath: return "PcpErrorType_UnresolvedPrimPath";
    }
    return "PcpErrorType_Unknown";
}

std::string PcpErrorBase::ToString() const {
    std::string out = PcpErrorTypeName(errorType);
    out += ": ";
    out += detail_;
    if (!path_.empty()) out += " at <" + path_ + ">";
    if (!layer_.empty()) out += " in @" + layer_ + "@";
    return out;
}

}  // namespace tovel::usd

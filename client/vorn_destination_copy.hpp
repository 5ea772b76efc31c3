#pragma once

// The eleven texts of a destination picker as both programs hold them.

#include <string>

namespace tovel {

struct VornDestinationCopy {
    std::string title;
    std::string subtitle;
    std::string searchPlaceholder;
    std::string loadingLabel;
    std::string emptyTitle;
    std::string errorTitle;
    std::string primaryLabel;
    std::string currentLabel;
    std::string retryLabel;
    std::string cancelLabel;
    std::string createLabel;

    bool operator==(const VornDestinationCopy&) const = default;
};

}  // namespace tovel

#pragma once

// Reading .usdz packages: zip archives whose members are read in place.
// The archive comes from bytes in memory, so a package inside a package
// opens the same way as one on disk.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tovel::usd {

class ArZipPackage {
public:
    // Throws std::runtime_error("<name>: not a valid zip package (...)").
    ArZipPackage(std::shared_ptr<const std::string> bytes, std::string name);
    ~ArZipPackage();
    ArZipPackage(const ArZipPackage&) = delete;
    ArZipPackage& operator=(const ArZipPackage&) = delete;

    // Member names in archive order.
    const std::vector<std::string>& GetFileNames() const { return names_; }
    bool Contains(std::string_view member) const;
    // The member's bytes; throws when it is missing or cannot be read.
    std::shared_ptr<const std::string> Read(std::string_view member) const;

private:
    struct Archive;
    std::shared_ptr<const std::string> bytes_;
    std::string name_;
    std::unique_ptr<Archive> archive_;
    std::vector<std::string> names_;
};

}  // namespace tovel::usd

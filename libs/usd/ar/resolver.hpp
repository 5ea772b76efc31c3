#pragma once

// Asset resolution: turning the asset paths layers author into identifiers
// (anchored, absolute, normalised) and identifiers into bytes.
//
// Relative paths are anchored to the layer that authors them. Package-relative
// paths "pkg.usdz[inner/file.usdc]" name a member of a .usdz; packages may
// nest: "a.usdz[b.usdz[c.usda]]".

#include <memory>
#include <string>
#include <utility>

#include "libs/usd/ar/resolver_context.hpp"

namespace tovel::usd {

class ArResolver {
public:
    // The identifier for `asset_path` as authored in the layer at `anchor`
    // (an identifier itself; "" anchors to the current directory).
    std::string CreateIdentifier(const std::string& asset_path, const std::string& anchor = "") const;
    // The resolved path of an existing asset, "" when it does not exist.
    std::string Resolve(const std::string& asset_path) const;
    // The bytes of a resolved asset; null (with `error_out` set) when unreadable.
    std::shared_ptr<const std::string> OpenAsset(const std::string& resolved_path, std::string* error_out = nullptr) const;
    // The bytes of `member` (itself possibly package-relative) of the package
    // whose bytes are `package`.
    std::shared_ptr<const std::string> OpenAssetFromBytes(std::shared_ptr<const std::string> package,
                                                          const std::string& package_name, const std::string& member,
                                                          std::string* error_out = nullptr) const;
    // The context a stage opened without one uses: empty, since relative
    // paths anchor to the layer that authors them.
    ArResolverContext CreateDefaultContext() const { return {}; }
    // The context for a stage whose root layer is `asset_path`: the default
    // resolver needs none either.
    ArResolverContext CreateDefaultContextForAsset(const std::string& asset_path) const;
    // Lower-case extension of the innermost path, without the dot.
    static std::string GetExtension(const std::string& path);
};

ArResolver& ArGetResolver();

bool ArIsPackageRelativePath(const std::string& path);
std::string ArJoinPackageRelativePath(const std::string& package, const std::string& packaged);
// "a.usdz[b.usdz[c]]" -> ("a.usdz", "b.usdz[c]"); a plain path -> (path, "").
std::pair<std::string, std::string> ArSplitPackageRelativePathOuter(const std::string& path);
// "a.usdz[b.usdz[c]]" -> ("a.usdz[b.usdz]", "c"); a plain path -> (path, "").
std::pair<std::string, std::string> ArSplitPackageRelativePathInner(const std::string& path);

}  // namespace tovel::usd

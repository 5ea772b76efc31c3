#include "libs/usd/ar/resolver.hpp"

#include "libs/usd/ar/mapped_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "libs/usd/ar/package.hpp"

namespace tovel::usd {
namespace fs = std::filesystem;
namespace {

// Packages nest rarely more than twice; the bound keeps a crafted path cheap.
constexpr int kMaxPackageNesting = 8;

// Lexical normalisation of a POSIX path: repeated and trailing slashes, "."
// and ".." (against the element before it; at the root it stays the root)
// are folded. Done on the string: identifiers are normalised for every
// layer lookup, and going through std::filesystem cost most of composing a
// stage of many references.
bool already_normal(std::string_view path) {
    if (path.empty() || path[0] != '/') return false;
    if (path.size() == 1) return true;
    for (std::size_t i = 1; i <= path.size();) {
        std::size_t j = std::min(path.find('/', i), path.size());
        std::string_view part = path.substr(i, j - i);
        if (part.empty() || part == "." || part == "..") return false;
        i = j + 1;
    }
    return true;
}

std::string normalize(const std::string& path) {
    if (path.empty() || already_normal(path)) return path;
    bool absolute = path[0] == '/';
    std::vector<std::string_view> parts;
    std::size_t i = 0;
    while (i <= path.size()) {
        std::size_t j = path.find('/', i);
        if (j == std::string::npos) j = path.size();
        std::string_view part(path.data() + i, j - i);
        if (part.empty() || part == ".") {
        } else if (part == "..") {
            if (!parts.empty() && parts.back() != "..") parts.pop_back();
            else if (!absolute) parts.push_back(part);
        } else {
            parts.push_back(part);
        }
        i = j + 1;
    }
    std::string out = absolute ? "/" : "";
    for (std::size_t k = 0; k < parts.size(); ++k) {
        if (k) out += '/';
        out += parts[k];
    }
    return out.empty() ? std::string(".") : out;
}

std::string normalize_member(const std::string& path) {
    std::string out = normalize(path);
    if (out == ".") return {};
    return out;
}

// The whole file in one exactly sized buffer: a layer's bytes are the
// largest thing reading it holds, so they are never grown by doubling.
std::shared_ptr<const std::string> read_file(const std::string& path, std::string& error) {
    std::size_t size = 0;
    int fd = ArOpenRegularFile(path, size, error);
    if (fd < 0) return nullptr;
    auto bytes = std::make_shared<std::string>();
    bytes->resize(size);
    std::size_t done = 0;
    while (done < bytes->size()) {
        ssize_t n = ::read(fd, bytes->data() + done, bytes->size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += std::size_t(n);
    }
    ::close(fd);
    if (done != bytes->size()) {
        error = "cannot read \"" + path + "\"";
        return nullptr;
    }
    return bytes;
}

}  // namespace

bool ArIsPackageRelativePath(const std::string& path) { return !path.empty() && path.back() == ']'; }

std::string ArJoinPackageRelativePath(const std::string& package, const std::string& packaged) {
    if (packaged.empty()) return package;
    if (ArIsPackageRelativePath(package)) {
        // "a.usdz[b.usdz]" + "c" nests inside: "a.usdz[b.usdz[c]]".
        auto [outer, inner] = ArSplitPackageRelativePathOuter(package);
        return outer + "[" + ArJoinPackageRelativePath(inner, packaged) + "]";
    }
    return package + "[" + packaged + "]";
}

std::pair<std::string, std::string> ArSplitPackageRelativePathOuter(const std::string& path) {
    if (!ArIsPackageRelativePath(path)) return {path, ""};
    auto open = path.find('[');
    if (open == std::string::npos) return {path, ""};
    return {path.substr(0, open), path.substr(open + 1, path.size() - open - 2)};
}

std::pair<std::string, std::string> ArSplitPackageRelativePathInner(const std::string& path) {
    if (!ArIsPackageRelativePath(path)) return {path, ""};
    // The innermost '[' opens the innermost member; everything after it up to
    // the first ']' is that member.
    auto open = path.rfind('[');
    auto close = path.find(']', open);
    if (open == std::string::npos || close == std::string::npos) return {path, ""};
    std::string inner = path.substr(open + 1, close - open - 1);
    std::string outer = path.substr(0, open) + path.substr(close + 1);
    return {outer, inner};
}

std::string ArResolver::GetExtension(const std::string& path) {
    std::string inner = path;
    while (ArIsPackageRelativePath(inner)) inner = ArSplitPackageRelativePathInner(inner).second;
    auto slash = inner.find_last_of('/');
    auto dot = inner.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    std::string ext = inner.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return ext;
}

std::string ArResolver::CreateIdentifier(const std::string& asset_path, const std::string& anchor) const {
    if (asset_path.empty()) return {};
    if (ArIsPackageRelativePath(asset_path)) {
        auto [outer, inner] = ArSplitPackageRelativePathOuter(asset_path);
        return ArJoinPackageRelativePath(CreateIdentifier(outer, anchor), inner);
    }
    if (asset_path.front() == '/') return normalize(asset_path);
    if (ArIsPackageRelativePath(anchor)) {
        // Relative to a layer inside a package: stays inside that package.
        auto [package, member] = ArSplitPackageRelativePathInner(anchor);
        std::string dir = fs::path(member).parent_path().generic_string();
        std::string joined = dir.empty() ? asset_path : dir + "/" + asset_path;
        return ArJoinPackageRelativePath(package, normalize_member(joined));
    }
    std::string base;
    if (anchor.empty()) {
        base = fs::current_path().generic_string();
    } else {
        auto slash = anchor.rfind('/');
        base = slash == std::string::npos ? std::string() : slash == 0 ? std::string("/") : anchor.substr(0, slash);
    }
    return normalize(base.empty() ? asset_path : base + "/" + asset_path);
}

std::string ArResolver::Resolve(const std::string& asset_path) const {
    if (asset_path.empty()) return {};
    std::string id = CreateIdentifier(asset_path);
    if (!ArIsPackageRelativePath(id)) {
        std::error_code ec;
        return fs::is_regular_file(id, ec) ? id : std::string();
    }
    // A member resolves when its package does and the package holds it. The
    // check recurses once per level, so a path from a file that nests deeper
    // than any package could is refused before it starts.
    if (std::count(id.begin(), id.end(), '[') > kMaxPackageNesting + 1) return {};
    auto [package, member] = ArSplitPackageRelativePathInner(id);
    if (Resolve(package).empty()) return {};
    std::string error;
    auto bytes = OpenAsset(package, &error);
    if (!bytes) return {};
    try {
        ArZipPackage zip(bytes, package);
        return zip.Contains(member) ? id : std::string();
    } catch (const std::runtime_error&) {
        return {};
    }
}

std::shared_ptr<const std::string> ArResolver::OpenAsset(const std::string& resolved_path, std::string* error_out) const {
    std::string error;
    auto [file, member] = ArSplitPackageRelativePathOuter(resolved_path);
    auto bytes = read_file(file, error);
    if (!bytes) {
        if (error_out) *error_out = error;
        return nullptr;
    }
    if (member.empty()) return bytes;
    return OpenAssetFromBytes(bytes, file, member, error_out);
}

std::shared_ptr<const std::string> ArResolver::OpenAssetFromBytes(std::shared_ptr<const std::string> package,
                                                                  const std::string& package_name,
                                                                  const std::string& member, std::string* error_out) const {
    std::string name = package_name;
    std::string rest = member;
    try {
        for (int depth = 0; ArIsPackageRelativePath(rest); ++depth) {
            if (depth >= kMaxPackageNesting) throw std::runtime_error("packages nested too deeply in \"" + name + "\"");
            auto [outer, inner] = ArSplitPackageRelativePathOuter(rest);
            package = ArZipPackage(package, name).Read(outer);
            name = ArJoinPackageRelativePath(name, outer);
            rest = inner;
        }
        return ArZipPackage(package, name).Read(rest);
    } catch (const std::runtime_error& e) {
        if (error_out) *error_out = e.what();
        return nullptr;
    }
}

ArResolverContext ArResolver::CreateDefaultContextForAsset(const std::string&) const { return {}; }

ArResolver& ArGetResolver() {
    static ArResolver resolver;
    return resolver;
}

}  // namespace tovel::usd

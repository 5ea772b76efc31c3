#include "apps/usd_editor/model/edits/prim_naming.hpp"

#include <algorithm>

#include "apps/usd_editor/model/edits/prim_paths.hpp"
#include "apps/usd_editor/records/path_text.hpp"
#include "libs/base/prim_name.hpp"

namespace tovel::editor {
namespace {

bool allAsciiDigits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The name of a direct child of the parent whose child prefix is `prefix`
// ("/World/"), or empty when the path is not one.
std::string_view childNameUnder(std::string_view prefix, std::string_view path) {
    if (!path.starts_with(prefix)) return {};
    const std::string_view name = path.substr(prefix.size());
    return name.find('/') == std::string_view::npos ? name : std::string_view();
}

}  // namespace

std::string sanitizePrimName(std::string_view text) { return sanitize_prim_name(text); }

std::string duplicatePrimBaseName(std::string_view name) {
    std::string base = sanitizePrimName(name);
    if (base.size() >= 5 && path_text::asciiLowercased(std::string_view(base).substr(base.size() - 5)) == "_copy") base.resize(base.size() - 5);
    if (const std::size_t underscore = base.rfind('_');
        underscore != std::string::npos && allAsciiDigits(std::string_view(base).substr(underscore + 1))) {
        base.resize(underscore);
    }
    return base.empty() ? "Prim" : base;
}

bool PrimNaming::primPathTaken(const std::string& path) const {
    if (stores_.selection.prim(path) != nullptr) return true;
    if (stores_.stage.optimisticOverlay().insertedPaths.contains(path)) return true;
    if (stores_.stage.indexHoldsStagePaths()) return false;
    const PrimList& prims = stores_.stage.stage().prims;
    return !prims.indicesWithin(path, path, [&](const UsdPrimDetail& detail) { return detail.path == path; }).empty();
}

std::set<std::string> PrimNaming::lowerCaseSiblingNames(const std::string& parentPath, std::string_view exceptPath,
                                                        std::string_view lowerStem) const {
    std::set<std::string> names;
    const std::string prefix = primChildPath(parentPath, "");
    const auto consider = [&](std::string_view path) {
        if (path == exceptPath) return;
        if (const std::string_view name = childNameUnder(prefix, path);
            !name.empty() && path_text::startsWithIgnoringAsciiCase(name, lowerStem)) {
            names.insert(path_text::asciiLowercased(name));
        }
    };
    for (const auto& [path, insert] : stores_.stage.optimisticOverlay().insertedPaths) consider(path);
    // An index of the stage's own paths holds no other name.
    if (!stores_.stage.indexHoldsStagePaths()) {
        for (const auto& [path, detail] : stores_.stage.primsByPath()) consider(path);
    }
    return names;
}

ChildNameIndex& PrimNaming::stageChildNames() const {
    childNames_.bringTo(stores_.stage.stage().prims, stores_.stage.stageVersion());
    return childNames_;
}

bool PrimNaming::siblingNameTakenIgnoringCase(const std::string& parentPath, std::string_view name,
                                              std::string_view exceptPath) const {
    const std::string lower = path_text::asciiLowercased(name);
    return stageChildNames().holds(primChildPath(parentPath, ""), lower, exceptPath) ||
           lowerCaseSiblingNames(parentPath, exceptPath, lower).contains(lower);
}

std::string PrimNaming::uniquePrimName(std::string_view base, const std::string& parentPath,
                                       std::set<std::string>& reservedPaths) const {
    std::string name = sanitizePrimName(base);
    if (name.empty()) name = "Prim";
    // Every candidate begins with the name: a sibling that does not, in any
    // case, cannot hold one. The stage's own prims are asked of the index of
    // children's names, one lookup a candidate.
    std::set<std::string> siblings = lowerCaseSiblingNames(parentPath, {}, path_text::asciiLowercased(name));
    ChildNameIndex& stageNames = stageChildNames();
    // Names handed out earlier in the same batch become siblings before this
    // one reaches the server, which compares them in any ASCII case.
    const std::string prefix = primChildPath(parentPath, "");
    for (const std::string& path : reservedPaths) {
        if (const std::string_view taken = childNameUnder(prefix, path); !taken.empty()) {
            siblings.insert(path_text::asciiLowercased(taken));
        }
    }
    std::string candidate = name;
    // A name no sibling holds in any case is held by no prim of the mirror
    // and no unanswered insert either: of what primPathTaken asks, only the
    // stage index's lookup (which also finds entity paths) is left to ask,
    // so a large stage is not walked once more.
    // Terminates: each round tries a new counter and only finitely many names are taken.
    for (std::uint64_t counter = 2;; ++counter) {
        const std::string path = primChildPath(parentPath, candidate);
        const std::string lower = path_text::asciiLowercased(candidate);
        if (!reservedPaths.contains(path) && !siblings.contains(lower) && !stageNames.holds(prefix, lower) &&
            stores_.selection.prim(path) == nullptr) {
            reservedPaths.insert(path);
            return candidate;
        }
        candidate = name + std::to_string(counter);
    }
}

std::string PrimNaming::nextDuplicatePrimName(std::string_view base, const std::string& parentPath,
                                              std::set<std::string>& reservedPaths) const {
    const std::string stem = duplicatePrimBaseName(base);
    for (std::uint64_t counter = 1;; ++counter) {
        std::string candidate = stem + "_" + std::to_string(counter);
        const std::string path = primChildPath(parentPath, candidate);
        if (!reservedPaths.contains(path) && !primPathTaken(path)) {
            reservedPaths.insert(path);
            return candidate;
        }
    }
}

void PrimNaming::prunePendingDuplicatePrimPaths(std::set<std::string>& reservedPaths) {
    std::erase_if(pendingDuplicatePrimPaths_,
                  [&](const std::string& path) { return stores_.selection.prim(path) != nullptr; });
    reservedPaths.insert(pendingDuplicatePrimPaths_.begin(), pendingDuplicatePrimPaths_.end());
}

void PrimNaming::clearPendingDuplicatePrimPaths(const std::vector<PrimAtomicOperation>& operations) {
    for (const PrimAtomicOperation& operation : operations) {
        if (operation.kind != PrimOperationKind::duplicate) continue;
        pendingDuplicatePrimPaths_.erase(primChildPath(operation.parentPath, operation.primName));
    }
}

}  // namespace tovel::editor

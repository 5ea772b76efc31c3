#include "apps/usd_editor/model/catalog/project_asset_list.hpp"

#include <algorithm>
#include <numeric>
#include <optional>
#include <thread>

#include "apps/usd_editor/model/project_asset_kinds.hpp"
#include "apps/usd_editor/records/collation.hpp"
#include "libs/base/project_file_listing.hpp"

namespace tovel::editor {

std::vector<ProjectAssetItem> projectAssetList(const std::filesystem::path& projectURL) {
    std::vector<std::string> files = list_project_files(projectURL);
    // Collation keys made once per path: sorting then compares keys instead
    // of collating each pair of texts again. A large listing makes its keys
    // on a few threads of its own (each thread collates with its own
    // collator); they are joined before the sort.
    std::vector<std::optional<CaseInsensitiveSortKey>> keys(files.size());
    const auto makeKeys = [&](std::size_t begin, std::size_t end) {
        for (std::size_t at = begin; at < end; ++at) keys[at].emplace(files[at]);
    };
    constexpr std::size_t kKeysPerThread = 1024;
    const std::size_t threads =
        std::clamp<std::size_t>(files.size() / kKeysPerThread, 1, std::max(1u, std::thread::hardware_concurrency()));
    {
        const std::size_t share = (files.size() + threads - 1) / threads;
        std::vector<std::jthread> helpers;
        for (std::size_t part = 1; part < threads; ++part) {
            helpers.emplace_back(makeKeys, std::min(part * share, files.size()),
                                 std::min((part + 1) * share, files.size()));
        }
        makeKeys(0, std::min(share, files.size()));
    }
    std::vector<std::size_t> order(files.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return keys[a]->compare(*keys[b]) < 0; });
    // The items are made once, in their final order.
    std::vector<ProjectAssetItem> items(files.size());
    for (std::size_t at = 0; at < order.size(); ++at) {
        std::string& relative = files[order[at]];
        ProjectAssetItem& item = items[at];
        const std::size_t slash = relative.rfind('/');
        item.name = relative.substr(slash == std::string::npos ? 0 : slash + 1);
        item.folder = slash == std::string::npos ? std::string() : relative.substr(0, slash);
        item.kind = projectAssetKind(item.name);
        item.path = std::move(relative);
    }
    return items;
}

}  // namespace tovel::editor

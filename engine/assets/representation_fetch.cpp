#include "engine/assets/representation_fetch.hpp"

#include "engine/assets/host_completion.hpp"

namespace tovel::runtime {

bool fetch_runtime_representation_bytes_locked(const RuntimeAppState& state,
                                               const DerivedArtifactDescriptor& representation,
                                               std::function<void(std::vector<std::byte>)> done) {
    if (representation.content_url.empty() || representation.download_size == 0) return false;
    if (!state.callbacks.fetch_content_range) return false;
    const ContentRangeFetchCallback fetcher = state.callbacks.fetch_content_range;
    fetcher(representation.content_url, 0, representation.download_size,
            [done = std::move(done)](std::vector<std::uint8_t> bytes) {
                done(copy_host_bytes(bytes.data(), bytes.size()).value_or(std::vector<std::byte>{}));
            });
    return true;
}

} // namespace tovel::runtime

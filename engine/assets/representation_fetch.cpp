/*
 * Asks the host's content range fetcher for one representation as a single range, from offset 0
 * over its whole download size.
 */
#include "engine/assets/representation_fetch.hpp"


namespace tovel::runtime {

bool fetch_runtime_representation_bytes_locked(const RuntimeAppState& state,
                                               const DerivedArtifactDescriptor& representation,
                                               std::function<void(std::span<const std::byte>)> done) {
    if (representation.content_url.empty() || representation.download_size == 0) return false;
    if (!state.callbacks.fetch_content_range) return false;
    // The local copy keeps the callable alive through the call even if the callback in the state
    // is replaced meanwhile.
    const ContentRangeFetchCallback fetcher = state.callbacks.fetch_content_range;
    fetcher(representation.content_url, 0, representation.download_size,
            [done = std::move(done)](std::vector<std::uint8_t> bytes) {
                done(std::as_bytes(std::span<const std::uint8_t>(bytes)));
            });
    return true;
}

} // namespace tovel::runtime

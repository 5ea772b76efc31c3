#pragma once

// The authoring address the asset fetchers of a viewport host ask for. The
// host replaces it at every `open`; fetchers read it from the content
// client's threads, possibly after the host itself is gone (the renderer,
// and fetches in flight, outlive an in-process adapter), so the slot is
// shared with each provider rather than borrowed.

#include "apps/player/native/native_asset_client.hpp"

#include <memory>
#include <mutex>
#include <string>

namespace tovel::viewport {

class AuthoringAddressSlot {
public:
    void set(std::string address) {
        const std::lock_guard<std::mutex> lock(mutex_);
        address_ = std::move(address);
    }
    [[nodiscard]] std::string get() const {
        const std::lock_guard<std::mutex> lock(mutex_);
        return address_;
    }

private:
    mutable std::mutex mutex_;
    std::string address_;
};

// A provider handing out a copy of the slot's address at the time of each call.
[[nodiscard]] inline tovel::runtime::NativeAddressProvider address_provider(std::shared_ptr<AuthoringAddressSlot> slot) {
    return [slot = std::move(slot)] { return slot->get(); };
}

} // namespace tovel::viewport

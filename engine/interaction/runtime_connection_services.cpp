#include "engine/interaction/runtime_connection_services.hpp"

#include <mutex>

namespace tovel::runtime {

namespace {

// A leaf lock: held only to copy the record in or out.
std::mutex& services_mutex() {
    static std::mutex mutex;
    return mutex;
}

RuntimeConnectionServices& installed_services() {
    static RuntimeConnectionServices services;
    return services;
}

}  // namespace

void install_runtime_connection_services(RuntimeConnectionServices services) {
    std::lock_guard lock(services_mutex());
    installed_services() = std::move(services);
}

RuntimeConnectionServices runtime_connection_services() {
    std::lock_guard lock(services_mutex());
    return installed_services();
}

}  // namespace tovel::runtime

/*
 * Holds one process-wide pair of callbacks behind its own mutex. The two _locked calls copy the
 * pair and run the callback they need, so a callback can itself install another hook without
 * deadlocking on that mutex.
 */
#include "engine/interaction/font_fetch_hook.hpp"

#include <mutex>
#include <utility>

namespace tovel::runtime {

namespace {

std::mutex& hook_mutex() {
    static std::mutex mutex;
    return mutex;
}

FontFetchHook& installed_hook() {
    static FontFetchHook hook;
    return hook;
}

// A copy, so the hook runs without the slot's mutex held.
FontFetchHook current_hook() {
    std::lock_guard lock(hook_mutex());
    return installed_hook();
}

}  // namespace

void install_font_fetch_hook(FontFetchHook hook) {
    std::lock_guard lock(hook_mutex());
    installed_hook() = std::move(hook);
}

void forget_font_fetches_locked(const std::function<bool(StableAssetId)>& forget) {
    const FontFetchHook hook = current_hook();
    // A hook may set just one callback, so each is tested alone.
    if (hook.forget_fonts) hook.forget_fonts(forget);
}

void rebuild_font_text_locked() {
    const FontFetchHook hook = current_hook();
    if (hook.rebuild_text) hook.rebuild_text();
}

}  // namespace tovel::runtime

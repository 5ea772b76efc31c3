#include "apps/player/native/native_asset_client.hpp"
#include "apps/player/native/native_http_session.hpp"
#include "apps/player/native/native_request_support.hpp"
#include "apps/player/native/native_utility_queue.hpp"

#include <limits>

namespace tovel::runtime {
namespace {

using Clock = std::chrono::steady_clock;

struct RangeFetch {
    std::shared_ptr<const NativeAddressProvider> provider;
    std::string path;
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
    std::shared_ptr<NativeRangeCompletion> done;
    tovel::VornRequestScope scope;
    Clock::time_point start{};
    std::uint32_t attempt = 0;
};

bool past_deadline(Clock::time_point start) {
    return start == Clock::time_point{} || Clock::now() - start > std::chrono::nanoseconds(119'999'999'999);
}

// Every early end is reported from the utility queue, never on the caller's
// thread, so a caller holding a lock its callback takes cannot deadlock.
void finish_empty_later(const RangeFetch& fetch) {
    run_on_utility_queue([done = fetch.done] { (*done)({}); });
}

void run_range_attempt(RangeFetch fetch);

void handle_range_answer(RangeFetch fetch, NativeHttpResponse response) {
    if (!same_scope(native_current_scope(), fetch.scope)) {
        (*fetch.done)({});
        return;
    }
    const bool transport_ok = !response.transport_error;
    if (transport_ok && response.status == 206 && response.body.size() == fetch.length) {
        (*fetch.done)(std::move(response.body));
        return;
    }
    // A 206 of the wrong length (a longer one stops one byte past the range)
    // is retried; otherwise the status decides, as the body limit only cuts
    // short the body of an answer whose status already arrived.
    bool retryable = false;
    if (response.status == 206) {
        retryable = true;
    } else if (response.status != 0) {
        retryable = response.status == 408 || response.status == 425 || response.status == 429 ||
                    response.status >= 500;
    } else {
        retryable = !transport_ok;
    }
    const std::uint32_t next = fetch.attempt + 1;
    if (retryable && next <= 2 && !past_deadline(fetch.start)) {
        fetch.attempt = next;
        run_on_utility_queue([fetch = std::move(fetch)] { run_range_attempt(fetch); },
                             std::chrono::milliseconds(next == 1 ? 0 : 200));
        return;
    }
    (*fetch.done)({});
}

void run_range_attempt(RangeFetch fetch) {
    const auto state = native_auth_state();
    if (!same_scope(state.scope, fetch.scope) || past_deadline(fetch.start)) {
        finish_empty_later(fetch);
        return;
    }
    const std::string base = *fetch.provider ? (*fetch.provider)() : std::string();
    const std::string url = tovel::vorn_scoped_api_url(base, fetch.path, fetch.scope);
    // A range past the body cap could never be received whole.
    if (fetch.length == 0 || fetch.length > kNativeContentBodyLimit ||
        fetch.offset > std::numeric_limits<std::uint64_t>::max() - fetch.length || !native_url_parses(url)) {
        finish_empty_later(fetch);
        return;
    }
    NativeHttpRequest request;
    request.url = url;
    request.headers = authorization_headers(state, base, url);
    request.headers.push_back("Range: bytes=" + std::to_string(fetch.offset) + "-" +
                              std::to_string(fetch.offset + fetch.length - 1));
    // A server that ignores the range could send far more than asked for;
    // one byte past the range is enough to know the answer is wrong.
    request.body_limit = fetch.length + 1;
    request.total_timeout_ms = native_fetch_time_left_ms(fetch.start);
    send_native_http_request(std::move(request), [fetch](NativeHttpResponse response) mutable {
        handle_range_answer(std::move(fetch), std::move(response));
    });
}

}  // namespace

NativeContentRangeFetcher make_native_content_range_fetcher(NativeAddressProvider provider) {
    listen_for_scope_changes();
    auto shared = std::make_shared<const NativeAddressProvider>(std::move(provider));
    return [shared](const std::string& path, std::uint64_t offset, std::uint64_t length, NativeRangeCompletion done) {
        RangeFetch fetch;
        fetch.provider = shared;
        fetch.path = path;
        fetch.offset = offset;
        fetch.length = length;
        fetch.done = std::make_shared<NativeRangeCompletion>(std::move(done));
        fetch.scope = native_current_scope();
        fetch.start = Clock::now();
        run_range_attempt(std::move(fetch));
    };
}

}  // namespace tovel::runtime

/*
 * Runs HTTP requests on a fixed set of worker threads fed by one queue, and calls a request's
 * completion on the worker that performed it. send_native_http_request posts to a session created
 * at first use; a worker takes the request, and perform runs it on that worker's own curl handle.
 * The mutex guards the queue and the stop flag and is released during transfers and completions.
 * Transfer failures come back as flags in the response.
 */
#include "apps/player/native/native_http_session.hpp"

#include "apps/player/native/native_idle.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace tovel::runtime {
namespace {

// Also the number of requests that can be in flight: a ninth waits, and a slow completion keeps
// its worker busy.
constexpr int kWorkers = 8;

struct PendingRequest {
    NativeHttpRequest request;
    std::function<void(NativeHttpResponse)> completion;
};

struct BodySink {
    NativeHttpResponse* response = nullptr;
    std::uint64_t limit = 0;
};

std::size_t write_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto* sink = static_cast<BodySink*>(user);
    const std::size_t length = size * count;
    auto& body = sink->response->body;
    // Subtracting avoids overflow and cannot wrap, since this check keeps the body within the
    // limit. With a limit of 100 and 90 bytes held, a chunk of 10 fits and one of 11 is refused.
    if (sink->limit != 0 && length > sink->limit - body.size()) {
        // Stop reading instead of growing without bound; curl then fails
        // the transfer, and the flag keeps it from being retried.
        sink->response->too_large = true;
        return 0;
    }
    body.insert(body.end(), reinterpret_cast<const std::uint8_t*>(data),
                reinterpret_cast<const std::uint8_t*>(data) + length);
    return length;
}

NativeHttpResponse perform(CURL* handle, const NativeHttpRequest& request) {
    NativeHttpResponse response;
    BodySink sink{&response, request.body_limit};
    // Clears the previous request's options, such as a POST body, but keeps open connections for
    // reuse.
    curl_easy_reset(handle);
    curl_easy_setopt(handle, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
    // Keeps curl from using signals for timeouts, which is unsuitable with several threads.
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    const NativeCurlTimeouts timeouts = native_curl_timeouts(request);
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, timeouts.connect_timeout_ms);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, timeouts.low_speed_limit);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, timeouts.low_speed_time_s);
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, timeouts.total_timeout_ms);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, write_body);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &sink);
    if (request.body_limit != 0) {
        // Refuses early when the server announces too large a length; write_body catches bodies of
        // unannounced length.
        curl_easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.body_limit));
    }
    curl_slist* headers = nullptr;
    for (const auto& header : request.headers) headers = curl_slist_append(headers, header.c_str());
    if (request.json_body) {
        curl_easy_setopt(handle, CURLOPT_POST, 1L);
        // Curl does not copy this data, so the request must outlive the transfer. The explicit
        // size below allows zero bytes in the body.
        curl_easy_setopt(handle, CURLOPT_POSTFIELDS, request.json_body->data());
        curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.json_body->size()));
        headers = curl_slist_append(headers, "Content-Type: application/json");
    }
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers);

    const CURLcode code = curl_easy_perform(handle);
    // Curl only borrows the header list, so it is freed after the transfer and not before.
    curl_slist_free_all(headers);
    if (code == CURLE_FILESIZE_EXCEEDED) response.too_large = true;
    // Stays 0 when no response arrived.
    long status = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    response.status = status;
    if (const char* type = nullptr; curl_easy_getinfo(handle, CURLINFO_CONTENT_TYPE, &type) == CURLE_OK && type) {
        response.content_type = type;
    }
    if (code != CURLE_OK) {
        response.transport_error = true;
        // A partial body is discarded, so callers do not mistake it for a complete one.
        response.body.clear();
    }
    return response;
}

class HttpSession {
public:
    HttpSession() {
        // Done before any worker starts, since each of them creates a curl handle.
        curl_global_init(CURL_GLOBAL_DEFAULT);
        for (int i = 0; i < kWorkers; ++i) workers_.emplace_back([this] { run(); });
    }
    // Workers finish the request in hand and then leave; requests still queued are not run.
    ~HttpSession() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        for (auto& worker : workers_) worker.join();
    }

    void post(PendingRequest pending) {
        {
            std::lock_guard lock(mutex_);
            queue_.push_back(std::move(pending));
            // Counted under the lock, so no worker can report the work finished before it was
            // started.
            native_work_started();
        }
        wake_.notify_one();
    }

private:
    void run() {
        CURL* handle = curl_easy_init();
        std::unique_lock lock(mutex_);
        while (true) {
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (stopping_) break;
            PendingRequest pending = std::move(queue_.front());
            queue_.pop_front();
            // Released so that other workers can take requests and a completion can post a new one
            // without deadlock.
            lock.unlock();
            NativeHttpResponse response;
            if (handle == nullptr) {
                // Without a handle the request still gets an answer, as a transport error.
                response.transport_error = true;
            } else {
                response = perform(handle, pending.request);
            }
            pending.completion(std::move(response));
            // Comes after the completion, so follow-up requests it posts are counted before this
            // one ends.
            native_work_finished();
            lock.lock();
        }
        lock.unlock();
        if (handle != nullptr) curl_easy_cleanup(handle);
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<PendingRequest> queue_;
    bool stopping_ = false;
    std::vector<std::thread> workers_;
};

HttpSession& session() {
    static HttpSession shared;
    return shared;
}

}  // namespace

NativeCurlTimeouts native_curl_timeouts(const NativeHttpRequest& request) {
    NativeCurlTimeouts timeouts;
    // At least 1, because curl takes 0 as its default connect timeout and not as none left.
    const long idle = std::max(request.idle_timeout_ms, 1L);
    timeouts.connect_timeout_ms = idle;
    // libcurl counts the low-speed window in whole seconds: round up, so a
    // short idle limit never becomes none.
    timeouts.low_speed_limit = 1;
    // An idle limit of 1500 ms gives (1500 + 999) / 1000 = 2 s.
    timeouts.low_speed_time_s = (idle + 999) / 1000;
    // Zero would mean no time limit to curl, so a used-up deadline becomes 1 ms instead.
    timeouts.total_timeout_ms = std::max(request.total_timeout_ms, 1L);
    return timeouts;
}

void send_native_http_request(NativeHttpRequest request, std::function<void(NativeHttpResponse)> completion) {
    session().post(PendingRequest{std::move(request), std::move(completion)});
}

}  // namespace tovel::runtime

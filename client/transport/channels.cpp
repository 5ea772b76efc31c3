/*
 * Turns endpoint strings into shared gRPC channels and decides which calls may carry a bearer
 * token. An endpoint is first normalized to a target and a TLS flag; that pair keys the channel
 * cache, picks the credentials and settles whether a token may go out. The cache and the token are
 * process-wide statics, each reached only under its own mutex. A channel that does not become
 * ready can be taken out of the cache, so that the next request for the endpoint builds a new one.
 * The remaining helpers turn server acks and call statuses into edit results.
 */
#include "client/transport/channels.hpp"

#include "client/transport/transport_detail.hpp"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <unordered_map>
#include <utility>

namespace tovel::transport {
namespace {

// Two independent locks, never held together: the token's and the cache's.
std::mutex& token_mutex() {
    // Built on first use, and the language makes that first construction thread-safe, so no
    // start-up order has to be arranged.
    static std::mutex mutex;
    return mutex;
}
// Hands out a bare reference, so the caller must hold token_mutex() for as long as it touches the
// string.
std::string& bearer_token() {
    static std::string token;
    return token;
}

std::mutex& cache_mutex() {
    static std::mutex mutex;
    return mutex;
}
// Keyed by channel_key(). References and iterators into the map are valid only while cache_mutex()
// is held, since another thread may erase the entry afterwards.
std::unordered_map<std::string, std::shared_ptr<grpc::Channel>>& channel_cache() {
    static std::unordered_map<std::string, std::shared_ptr<grpc::Channel>> cache;
    return cache;
}

// Folds A to Z only and ignores the locale, so bytes outside ASCII compare exactly.
char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
    // Must come before the loop, which indexes `text` by positions of `prefix`.
    if (prefix.size() > text.size()) {
        return false;
    }
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (ascii_lower(text[i]) != ascii_lower(prefix[i])) {
            return false;
        }
    }
    return true;
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() && starts_with_ignoring_case(a, b);
}

// Four dot-separated decimal numbers of 0..255, the first 127.
bool is_ipv4_loopback(std::string_view host) {
    int parts = 0;
    std::size_t at = 0;
    while (true) {
        std::size_t digits = 0;
        unsigned value = 0;
        // Takes up to four digits so that an overlong number shows itself as digits == 4 and is
        // refused below; the cap also keeps `value` under 10000, so it cannot overflow.
        while (at < host.size() && host[at] >= '0' && host[at] <= '9' && digits < 4) {
            value = value * 10 + static_cast<unsigned>(host[at] - '0');
            ++at;
            ++digits;
        }
        // An empty part fails here too: in "127..0.1" the second pass reads no digit at all.
        if (digits == 0 || digits > 3 || value > 255 || (parts == 0 && value != 127)) {
            return false;
        }
        ++parts;
        // The end of the text is accepted only after the fourth number, so the short form "127.1"
        // stops here with parts == 2 and is refused.
        if (at == host.size()) {
            return parts == 4;
        }
        // A fourth number must end the text, so "127.0.0.1." fails on its trailing dot.
        if (host[at] != '.' || parts == 4) {
            return false;
        }
        ++at;
    }
}

bool is_ipv6_loopback(std::string_view host) {
    // The compressed form only; the long forms of ::1 are not worth the parser.
    return host == "::1" || host == "0:0:0:0:0:0:0:1";
}

}  // namespace

void set_authorization_bearer_token(std::string token) {
    std::lock_guard lock(token_mutex());
    bearer_token() = std::move(token);
}

// Callers that still hold a channel keep it alive; only the cache's own references are dropped
// here.
void shutdown_live_update_client() {
    std::unordered_map<std::string, std::shared_ptr<grpc::Channel>> dropped;
    {
        std::lock_guard lock(cache_mutex());
        dropped.swap(channel_cache());
    }
    // The channels are released here, outside the cache lock.
    dropped.clear();
    // Takes the token lock after the cache lock has been released, which keeps the two from being
    // held together.
    set_authorization_bearer_token({});
}

namespace detail {

// Compares case exactly, unlike the helper used for the URL schemes.
bool starts_with(std::string_view text, std::string_view prefix) {
    return prefix.size() <= text.size() && text.substr(0, prefix.size()) == prefix;
}

// Works by trimming: scheme, then path, then a default port if none is given. "localhost" becomes
// "localhost:50051" without TLS, while a grpcs or https scheme in front of it gives
// "localhost:443" with TLS. An endpoint without a scheme is plain.
NormalizedEndpoint normalize_endpoint(std::string_view endpoint) {
    NormalizedEndpoint result;
    std::string_view rest = endpoint;
    if (starts_with_ignoring_case(rest, "grpcs://") || starts_with_ignoring_case(rest, "https://")) {
        // Both TLS schemes are 8 characters long, and both plain ones below are 7.
        rest.remove_prefix(8);
        result.tls = true;
    } else if (starts_with_ignoring_case(rest, "grpc://") || starts_with_ignoring_case(rest, "http://")) {
        rest.remove_prefix(7);
    }
    // Runs after the scheme is gone; otherwise the first slash found would be the scheme's own.
    if (const std::size_t slash = rest.find('/'); slash != std::string_view::npos) {
        rest = rest.substr(0, slash);
    }
    bool has_port = false;
    if (rest.empty()) {
        has_port = false;
    } else if (rest.front() == '[') {
        // Colons inside the brackets belong to the address, so only one right after ']' marks a
        // port: "[::1]" gets the default port appended, "[::1]:9000" is kept.
        const std::size_t close = rest.find(']');
        has_port = close != std::string_view::npos && close + 1 < rest.size() && rest[close + 1] == ':';
    } else {
        // Any colon counts as a port here, so an IPv6 literal without brackets is passed on as it
        // is, with no default port.
        has_port = rest.find(':') != std::string_view::npos;
    }
    result.target = std::string(rest);
    if (!has_port) {
        result.target += result.tls ? ":443" : ":50051";
    }
    return result;
}

// The prefix keeps a TLS and a plain channel to the same target apart. The target's letter case is
// kept, so two spellings of a host get two entries.
std::string channel_key(const NormalizedEndpoint& endpoint) {
    return (endpoint.tls ? "tls:" : "plain:") + endpoint.target;
}

bool is_loopback_target(std::string_view target) {
    std::string_view host = target;
    if (!host.empty() && host.front() == '[') {
        const std::size_t close = host.find(']');
        // An unclosed bracket counts as not loopback, so a plain endpoint written that way gets no
        // token.
        if (close == std::string_view::npos) {
            return false;
        }
        // Strips the brackets and whatever follows them: in "[::1]:443" `close` is 4, so three
        // characters from position 1 give "::1".
        host = host.substr(1, close - 1);
    } else if (host.find(':') != host.rfind(':')) {
        // More than one colon without brackets: an IPv6 literal with no port.
    } else if (const std::size_t colon = host.find(':'); colon != std::string_view::npos) {
        host = host.substr(0, colon);
    }
    return equals_ignoring_case(host, "localhost") || is_ipv4_loopback(host) || is_ipv6_loopback(host);
}

bool may_carry_token(const NormalizedEndpoint& endpoint) {
    return endpoint.tls || is_loopback_target(endpoint.target);
}

// Looks in the cache, builds outside the lock on a miss, then takes the lock again to publish. Two
// threads may both build; try_emplace keeps the first entry and both return it.
std::shared_ptr<grpc::Channel> make_channel(const NormalizedEndpoint& endpoint) {
    const std::string key = channel_key(endpoint);
    {
        std::lock_guard lock(cache_mutex());
        if (auto found = channel_cache().find(key); found != channel_cache().end()) {
            return found->second;
        }
    }
    grpc::ChannelArguments arguments;
    arguments.SetMaxReceiveMessageSize(kMaxMessageBytes);
    arguments.SetMaxSendMessageSize(kMaxMessageBytes);
    const std::shared_ptr<grpc::ChannelCredentials> credentials =
        endpoint.tls ? grpc::SslCredentials(grpc::SslCredentialsOptions()) : grpc::InsecureChannelCredentials();
    // The GetState(true) after this starts connecting right away instead of at the first call.
    // `created` is declared before the second lock, so a duplicate that lost the race is released
    // after unlocking.
    std::shared_ptr<grpc::Channel> created = grpc::CreateCustomChannel(endpoint.target, credentials, arguments);
    (void)created->GetState(true);

    std::lock_guard lock(cache_mutex());
    // Another thread may have created one meanwhile; everyone shares the first.
    auto [slot, inserted] = channel_cache().try_emplace(key, created);
    return slot->second;
}

std::shared_ptr<grpc::Channel> make_channel(std::string_view endpoint) {
    return make_channel(normalize_endpoint(endpoint));
}

// Returns true only once the channel is READY. Other states, a failed attempt included, are waited
// through until the deadline. False covers both timeout and cancellation, so a caller that cares
// must look at its own stop flag.
bool wait_until_connected(grpc::Channel& channel, std::int64_t timeout_ms, const std::function<bool()>& cancelled) {
    // The stop flags of the streams are plain atomics nobody signals, so a
    // cancellable wait looks at them between short slices of the wait.
    constexpr auto kCancelPoll = std::chrono::milliseconds(20);
    // A zero or negative timeout becomes 1 ms. The deadline is fixed once, so passing through
    // several states does not extend it.
    const auto deadline =
        std::chrono::system_clock::now() + std::chrono::milliseconds(std::max<std::int64_t>(1, timeout_ms));
    while (true) {
        const grpc_connectivity_state state = channel.GetState(true);
        if (state == GRPC_CHANNEL_READY) {
            return true;
        }
        if (!cancelled) {
            if (!channel.WaitForStateChange(state, deadline)) return false;
            continue;
        }
        // A false result only means that one slice passed without a state change; the shorter of
        // 20 ms and the remaining time is used, so the deadline is not overshot by a slice.
        while (!channel.WaitForStateChange(state, std::min(deadline, std::chrono::system_clock::now() + kCancelPoll))) {
            if (cancelled() || std::chrono::system_clock::now() >= deadline) return false;
        }
        // Checked after a state change as well, so a cancelled wait reports false even if the
        // channel has just become ready.
        if (cancelled()) return false;
    }
}

void invalidate_cached_channel(std::string_view endpoint, const std::shared_ptr<grpc::Channel>& channel) {
    const std::string key = channel_key(normalize_endpoint(endpoint));
    std::shared_ptr<grpc::Channel> dropped;
    std::lock_guard lock(cache_mutex());
    // The entry goes only if it is still the very channel the caller found bad. Another thread may
    // have replaced it already, and that newer channel must stay.
    if (auto found = channel_cache().find(key); found != channel_cache().end() && found->second == channel) {
        dropped = std::move(found->second);
        channel_cache().erase(found);
    }
    // `dropped` is declared before the lock, so the channel is released after
    // the lock is: the caller still holds its own handle anyway.
}

// Puts the token on the context, the call's own one first and the process-wide one otherwise. It
// must run before the call starts, because gRPC sends the metadata at that point; on a status that
// is not OK the caller must not make the call.
grpc::Status apply_authorization(grpc::ClientContext& context, std::string_view authorization,
                                 const NormalizedEndpoint& endpoint) {
    std::string token(authorization);
    if (token.empty()) {
        std::lock_guard lock(token_mutex());
        // Copied under the lock, so the token may be replaced while this call goes on with its own
        // copy.
        token = bearer_token();
    }
    // Without a token there is nothing to protect, so plain remote endpoints are allowed.
    if (token.empty()) {
        return grpc::Status::OK;
    }
    if (!may_carry_token(endpoint)) {
        return grpc::Status(grpc::StatusCode::UNAUTHENTICATED,
                            "Sign-in token not sent over an unencrypted connection to " + endpoint.target +
                                "; use a grpcs:// or https:// address");
    }
    context.AddMetadata("authorization", "Bearer " + token);
    return grpc::Status::OK;
}

// Unset, empty and exactly "0" mean off; any other text means on, even "false" or "00".
bool runtime_logs_switch_on(const char* value) {
    return value != nullptr && value[0] != '\0' && std::string_view(value) != "0";
}

bool runtime_stream_logs() {
    // The environment is read once, at the first call; later changes to the variable have no
    // effect.
    static const bool enabled = runtime_logs_switch_on(std::getenv("TOVEL_RUNTIME_LOGS"));
    return enabled;
}

SubmitEditResult submit_result_from_ack(const protocol::v1::RuntimeAck& reply) {
    SubmitEditResult result;
    result.accepted = reply.accepted();
    result.revision = reply.revision();
    result.message = reply.message();
    result.created_prims.reserve(static_cast<std::size_t>(reply.created_prims_size()));
    for (const auto& created : reply.created_prims()) {
        // Filled by position, so the order must match the fields of CreatedPrimIdentity.
        result.created_prims.push_back({created.entity_path(), created.entity_id()});
    }
    return result;
}

// An OK status only says that the call went through; a refusal by the server arrives in the ack
// and keeps its message and revision. An empty label suppresses the log line, not the message in
// the result.
SubmitEditResult finish_ack_call(const grpc::Status& status, const protocol::v1::RuntimeAck& reply,
                                 std::string_view error_label) {
    if (status.ok()) {
        return submit_result_from_ack(reply);
    }
    if (!error_label.empty()) {
        std::cerr << std::string(error_label) + status.error_message() + "\n" << std::flush;
    }
    SubmitEditResult result;
    result.message = status.error_message();
    return result;
}

}  // namespace detail
}  // namespace tovel::transport

// What the server reads from a request's text and echoes back: the Range
// header, the Authorization header, and request items written into JSON
// failures. Chosen by the first byte. None of these throws; a range must lie
// inside the body and a failure body must stay JSON whatever bytes it echoes.

#include "libs/fuzz/fuzz_target.hpp"
#include "server/bearer_auth.hpp"
#include "server/byte_range.hpp"
#include "server/http_reply.hpp"

#include <nlohmann/json.hpp>

#include <cstring>

namespace tovel {
namespace {

std::string_view text(std::span<const std::byte> in) {
    return {reinterpret_cast<const char*>(in.data()), in.size()};
}

// The first eight bytes as a body size (sizes up to 2^64 - 1 matter for the
// range arithmetic), the rest as the header.
void read_range(std::span<const std::byte> in) {
    std::uint64_t size = 0;
    const std::size_t head = std::min<std::size_t>(in.size(), sizeof size);
    std::memcpy(&size, in.data(), head);
    const auto range = server::read_byte_range(text(in.subspan(head)), size);
    if (range.kind == server::ByteRangeRequest::Kind::range) {
        fuzz::require(range.length > 0, "a satisfiable range is not empty");
        fuzz::require(range.offset < size, "a range starts inside the body");
        fuzz::require(range.length <= size - range.offset, "a range ends inside the body");
    }
}

void check_bearer(std::span<const std::byte> in) {
    static const server::BearerAuth auth("s3cret-token");
    const bool allowed = auth.allows(text(in));
    fuzz::require(!allowed || text(in) == "Bearer s3cret-token", "only the exact bearer header is allowed");
}

void echo_in_failure(std::span<const std::byte> in) {
    const std::string body = server::failure_json("invalid_request", text(in));
    const auto parsed = nlohmann::json::parse(body, nullptr, false);
    fuzz::require(!parsed.is_discarded(), "a failure body is JSON");
    fuzz::require(parsed.at("accepted") == false, "a failure says it was not accepted");
}

constexpr fuzz::Decoder readers[] = {read_range, check_bearer, echo_in_failure};

std::vector<std::byte> sized(std::uint64_t size, std::string_view header) {
    std::vector<std::byte> out(sizeof size);
    std::memcpy(out.data(), &size, sizeof size);
    const auto rest = fuzz::bytes_of(header);
    out.insert(out.end(), rest.begin(), rest.end());
    return out;
}

}  // namespace

fuzz::Seeds fuzz::seeds() {
    Seeds out;
    for (const auto* header : {"bytes=0-99", "bytes=5-", "bytes=-20", "bytes=0-1,4-5", "", "bytes=5-3"})
        out.push_back(tagged(0, sized(1000, header)));
    out.push_back(tagged(0, sized(~std::uint64_t{0}, "bytes=18446744073709551614-")));
    out.push_back(tagged(1, bytes_of("Bearer s3cret-token")));
    out.push_back(tagged(1, bytes_of("bearer s3cret-token ")));
    out.push_back(tagged(2, bytes_of("scene \"a\"\\b\n\xff\xfe caf\xc3\xa9")));
    return out;
}

}  // namespace tovel

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Not run_chosen: these readers document no error at all.
    if (size == 0) return 0;
    tovel::readers[data[0] % std::size(tovel::readers)](tovel::fuzz::bytes_of(data + 1, size - 1));
    return 0;
}

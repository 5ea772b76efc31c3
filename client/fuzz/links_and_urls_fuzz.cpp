// Links and URLs a client reads from outside: deep and share links, server
// addresses, request URLs, percent-encoded text and content keys, chosen by
// the first byte. None of these readers throws.

#include "client/client_target.hpp"
#include "client/content_key.hpp"
#include "client/server_urls.hpp"
#include "libs/base/url_text.hpp"
#include "libs/fuzz/fuzz_target.hpp"

#include <cstdio>
#include <cstdlib>

namespace tovel {
namespace {

constexpr std::string_view kServer = "https://vorn.example";

// Two texts from one input: before and after the first line feed.
std::pair<std::string, std::string> split_pair(std::span<const std::byte> in) {
    const std::string_view text(reinterpret_cast<const char*>(in.data()), in.size());
    const std::size_t cut = text.find('\n');
    // Without a line feed the second text is empty. Only the first one cuts: "a\nb\nc" gives "a"
    // and "b\nc".
    if (cut == std::string_view::npos) return {std::string(text), {}};
    return {std::string(text.substr(0, cut)), std::string(text.substr(cut + 1))};
}

// The view borrows the input buffer, so it must not outlive the call that received it.
std::string_view text(std::span<const std::byte> in) {
    return {reinterpret_cast<const char*>(in.data()), in.size()};
}

// The position in this array is the number the seeds use, so inserting or reordering readers sends
// existing inputs to a different one. Choice bytes past the end wrap around: with five readers, 5
// picks the first again.
constexpr fuzz::Decoder readers[] = {
    [](std::span<const std::byte> in) {
        if (const auto target = client::parse_deep_link(text(in), kServer)) {
            (void)client::target_has_destination(*target);
            (void)client::target_has_render_scope(*target);
        }
    },
    [](std::span<const std::byte> in) {
        client::ClientTarget target;
        client::set_target_address(target, std::string(text(in)));
        (void)client::normalize_target(target, kServer);
        (void)client::portable_scene_reference(text(in));
    },
    [](std::span<const std::byte> in) {
        // Decoding undoes encoding for every text.
        if (url_decode(url_encode(text(in))) != text(in)) {
            // The one reader that checks a result; the others discard theirs and only have to
            // return. Aborting makes libFuzzer report the input as a crash.
            std::fputs("url_decode(url_encode(x)) differs from x\n", stderr);
            std::abort();
        }
        (void)url_decode(text(in));
    },
    [](std::span<const std::byte> in) {
        // Address and URL come from the same input, so mutations can vary both at once.
        const auto [address, url] = split_pair(in);
        (void)vorn_http_base_url(address);
        (void)vorn_absolute_request_url(address, url);
        (void)vorn_request_url_is_same_origin(address, url);
        (void)vorn_scoped_api_url(address, url, {"p1", "scenes/main.usda", "main", "c1"});
    },
    [](std::span<const std::byte> in) {
        (void)parse_content_key(text(in));
        (void)client::runtime_capsule_content_path(text(in));
    },
};

}  // namespace

fuzz::Seeds fuzz::seeds() {
    Seeds out;
    // `choice` is an index into `readers`; the text is what that reader receives.
    const auto add = [&](std::uint8_t choice, std::string_view text) { out.push_back(tagged(choice, bytes_of(text))); };
    add(0, client::project_deep_link(kServer, "p-42", "scenes/main.usda", "feature"));
    add(0, client::runtime_deep_link("rt-7", 120, true));
    add(0, client::runtime_capsule_deep_link(kServer, "p-42", "cap-1", 9, "/World/A", "scenes/main.usda", "main"));
    add(0, "vorn-editor://open?server=http%3A%2F%2F127.0.0.1%3A50051&p=p1&s=a.usda&sel=%2FWorld%2FA&sel=%2FWorld%2FB");
    add(1, "grpcs://[::1]:9000/x");
    add(1, "node:8443");
    // Mixes a space, a valid escape, a plus sign, an escape with non-hex digits and one cut short
    // at the end.
    add(2, "a b%2Fc+d%zz%4");
    // The line feed is where split_pair cuts. The two halves differ in scheme and in the case of
    // the host, with the same port, which exercises the same-origin comparison.
    add(3, "grpcs://Node.example:443/x\nhttps://node.example:443/api/scene?x=1");
    add(3, "127.0.0.1:50051\n/api/content/sha256/00");
    // 64 hex digits is the length of a SHA-256 digest.
    add(4, "sha256:" + std::string(64, 'a'));
    add(4, "skerry:v1:" + std::string(32, '0') + ":" + std::string(64, 'F') + ":" + std::string(32, 'c'));
    return out;
}

}  // namespace tovel

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Not run_chosen: these readers document no error at all.
    if (size == 0) return 0;
    // The check above keeps data[0] readable and size - 1 from wrapping around. A one-byte input
    // hands its reader an empty text.
    tovel::readers[data[0] % std::size(tovel::readers)](tovel::fuzz::bytes_of(data + 1, size - 1));
    return 0;
}

/*
 * Tables of inputs and exact results for string functions that turn a server address into an HTTP
 * base, put a request path on it and add the project scope to API paths. The base checked first is
 * the prefix of the absolute URLs in the second table and the scoped ones in the third. No request
 * is sent.
 */
#include "client/server_urls.hpp"


#include <gtest/gtest.h>

#include <vector>

namespace tovel {
namespace {

TEST(ServerUrls, BaseUrl) {
    struct Case {
        const char* address;
        const char* base;
    };
    const std::vector<Case> cases = {
        {"grpcs://node.example:8443/some/path", "https://node.example:8443"},
        {"https://node.example/", "https://node.example"},
        {"grpc://127.0.0.1:50051", "http://127.0.0.1:50051"},
        {"http://localhost:8080/", "http://localhost:8080"},
        {"127.0.0.1:50051", "http://127.0.0.1:50051"},
        {"GRPCS://node", "http://GRPCS:"},  // an upper-case scheme is host text
        {"https://", ""},
        {"", ""},
        {"/path/only", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(vorn_http_base_url(c.address), c.base) << c.address;
}

TEST(ServerUrls, AbsoluteRequestUrlAndOrigin) {
    struct Case {
        const char* address;
        const char* url;
        const char* absolute;
        bool same_origin;
    };
    // A path with a leading slash is joined to the base; a full URL passes through unchanged. Host
    // case is ignored when origins are compared. With an empty address the path comes back bare
    // and has no origin to match.
    const std::vector<Case> cases = {
        {"grpc://srv:50051", "/api/x?y=1", "http://srv:50051/api/x?y=1", true},
        {"grpc://srv:50051", "https://other/api", "https://other/api", false},
        {"grpc://srv:50051", "http://SRV:50051/api", "http://SRV:50051/api", true},
        {"grpcs://srv", "https://srv:443/api", "https://srv:443/api", false},  // ports compared as written
        {"grpc://srv:50051", "api/x", "", false},
        {"grpc://srv:50051", "", "", false},
        {"grpc://srv:50051", "HTTP://srv:50051/a", "", false},
        {"", "/api/x", "/api/x", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(vorn_absolute_request_url(c.address, c.url), c.absolute) << c.address << " " << c.url;
        EXPECT_EQ(vorn_request_url_is_same_origin(c.address, c.url), c.same_origin) << c.address << " " << c.url;
    }
}

TEST(ServerUrls, ScopedApiUrl) {
    const VornRequestScope all{"proj", "Scenes/Main.usda", "w 2", "c\xc3\xa9"};
    const VornRequestScope none{};
    struct Case {
        const char* url;
        const VornRequestScope* scope;
        const char* scoped;
    };
    // Paths below "/api/" on this server take the scope. A parameter already present under its
    // short or long name (p or projectId, s or scene, w or ws) is kept and not added twice.
    // Additions go before the fragment, and values are encoded byte by byte, so the two-byte last
    // letter of the client id becomes %C3%A9.
    const std::vector<Case> cases = {
        {"/api/assets", &all,
         "http://srv:1/api/assets?p=proj&s=Scenes%2FMain.usda&w=w%202&clientId=c%C3%A9"},
        {"/api/assets?projectId=x", &all,
         "http://srv:1/api/assets?projectId=x&s=Scenes%2FMain.usda&w=w%202&clientId=c%C3%A9"},
        {"/api/a?", &all, "http://srv:1/api/a?p=proj&s=Scenes%2FMain.usda&w=w%202&clientId=c%C3%A9"},
        {"/api/a?x=1&", &all, "http://srv:1/api/a?x=1&p=proj&s=Scenes%2FMain.usda&w=w%202&clientId=c%C3%A9"},
        {"/api/a#frag", &all, "http://srv:1/api/a?p=proj&s=Scenes%2FMain.usda&w=w%202&clientId=c%C3%A9#frag"},
        {"/api/a?scene=s&ws=m&clientId=k&p=q", &all, "http://srv:1/api/a?scene=s&ws=m&clientId=k&p=q"},
        {"/api", &all, "http://srv:1/api"},
        {"/other/api/x", &all, "http://srv:1/other/api/x"},
        {"https://elsewhere/api/x", &all, "https://elsewhere/api/x"},
        {"/api/x", &none, "http://srv:1/api/x"},
        {"relative", &all, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(vorn_scoped_api_url("grpc://srv:1", c.url, *c.scope), c.scoped) << c.url;
}

}  // namespace
}  // namespace tovel

/*
 * Checks the shared request scope and bearer token of native asset requests: setting the scope
 * reports whether it changed, and a snapshot returns token, token base and scope together. This
 * state outlives a test body, so the test empties it at the start and again at the end.
 */
#include "client/native_asset_session.hpp"

#include <gtest/gtest.h>

namespace tovel::runtime {
namespace {

TEST(NativeAssetSession, ScopeChangesAreReportedFieldByFieldAndTheTokenIsReplaced) {
    (void)set_native_asset_request_scope({});
    const VornRequestScope base{"p1", "scenes/a.usda", "main", "runtime-1"};
    EXPECT_TRUE(set_native_asset_request_scope(base));
    EXPECT_FALSE(set_native_asset_request_scope(base)) << "the same scope again is no change";
    // Each pass alters a single field, so a comparison that skipped that field would report no
    // change here. Going back to base must count as a change too, which also readies the next
    // pass.
    for (int field = 0; field < 4; ++field) {
        VornRequestScope other = base;
        std::string* fields[] = {&other.project_id, &other.scene_uri, &other.workspace, &other.client_id};
        *fields[field] += "x";
        EXPECT_TRUE(set_native_asset_request_scope(other)) << field;
        EXPECT_TRUE(same_scope(native_asset_request_scope(), other)) << field;
        EXPECT_TRUE(set_native_asset_request_scope(base)) << field;
    }
    set_native_asset_bearer_token("token-a");
    set_native_asset_bearer_token("");
    EXPECT_EQ(native_asset_bearer_token(), "") << "a sign-out clears the token";
    // The token, the server it belongs to and the scope are read as one.
    (void)set_native_asset_request_scope(base);
    set_native_asset_bearer_token("token-b", "127.0.0.1:50051");
    auto snapshot = native_asset_session_snapshot();
    EXPECT_EQ(snapshot.token, "token-b");
    EXPECT_EQ(snapshot.token_base, vorn_http_base_url("127.0.0.1:50051"));
    EXPECT_TRUE(same_scope(snapshot.scope, base));
    set_native_asset_bearer_token("");
    (void)set_native_asset_request_scope({});
}

}  // namespace
}  // namespace tovel::runtime

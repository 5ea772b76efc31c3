#include "client/session_tokens/secret_service_token_store.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

namespace tovel::client {
namespace {

TEST(SecretServiceTokenStore, RoundTripWhenAServiceAnswers) {
    auto store = SecretServiceTokenStore::connect();
    if (!store) GTEST_SKIP() << "no secret service on the session bus";
    const std::string account = "https://tovel-test-" + std::to_string(::getpid()) + ".invalid";
    ASSERT_TRUE(store->save(account, "token-1"));
    ASSERT_TRUE(store->save(account, "token-2"));
    EXPECT_EQ(store->load(account), "token-2");
    ASSERT_TRUE(store->save(account, ""));
    EXPECT_EQ(store->load(account), "");
}

}  // namespace
}  // namespace tovel::client

#include "client/session_tokens/secret_service_token_store.hpp"
#include "client/session_tokens/tests/private_secret_service.hpp"

#include <gtest/gtest.h>

#define SECRET_API_SUBJECT_TO_CHANGE 1
#define SECRET_WITH_UNSTABLE 1
#include <libsecret/secret.h>

#include <cstdlib>
#include <unistd.h>

namespace tovel::client {
namespace {

// Every case runs beside a secret service of its own (SECRET_SERVICE in the
// CMake file), with a fresh, unlocked default keyring; never against the
// user's own keyring, which it would lock.
class SecretServiceTokenStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!on_private_secret_service()) {
            GTEST_SKIP() << "no private secret service (run through scripts/tests/with-secret-service)";
        }
        store_ = SecretServiceTokenStore::connect();
        // The launcher waited until the service owned its name: one that
        // does not answer now is a fault, not a machine without it.
        ASSERT_TRUE(store_) << "the private secret service did not answer";
    }

    // Locks the default keyring, as a desktop does after a while or on the
    // user's word; nothing here can unlock it again (no prompt answers).
    static void lockDefaultKeyring() {
        GError* error = nullptr;
        SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
        ASSERT_EQ(error, nullptr) << error->message;
        gchar* keyring = secret_service_read_alias_dbus_path_sync(service, SECRET_COLLECTION_DEFAULT, nullptr, &error);
        ASSERT_EQ(error, nullptr) << error->message;
        ASSERT_NE(keyring, nullptr);
        const gchar* paths[] = {keyring, nullptr};
        gchar** locked = nullptr;
        const int count = secret_service_lock_dbus_paths_sync(service, paths, nullptr, &locked, &error);
        g_strfreev(locked);
        g_free(keyring);
        g_object_unref(service);
        ASSERT_EQ(error, nullptr) << error->message;
        ASSERT_EQ(count, 1);
    }

    // How many items of the account the service holds, locked ones too,
    // whatever schema name they were filed under.
    static int itemsOf(const std::string& account) {
        GError* error = nullptr;
        SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
        EXPECT_EQ(error, nullptr) << error->message;
        if (service == nullptr) return -1;
        GHashTable* attributes = g_hash_table_new(g_str_hash, g_str_equal);
        g_hash_table_insert(attributes, const_cast<char*>("service"), const_cast<char*>(session_token_service_name()));
        g_hash_table_insert(attributes, const_cast<char*>("account"), const_cast<char*>(account.c_str()));
        gchar** unlocked = nullptr;
        gchar** locked = nullptr;
        secret_service_search_for_dbus_paths_sync(service, nullptr, attributes, nullptr, &unlocked, &locked, &error);
        g_hash_table_unref(attributes);
        g_object_unref(service);
        EXPECT_EQ(error, nullptr) << error->message;
        if (error != nullptr) g_error_free(error);
        const int count = static_cast<int>((unlocked ? g_strv_length(unlocked) : 0) + (locked ? g_strv_length(locked) : 0));
        g_strfreev(unlocked);
        g_strfreev(locked);
        return count;
    }

    const std::string account_ = "https://tovel-test-" + std::to_string(::getpid()) + ".invalid";
    std::unique_ptr<SecretServiceTokenStore> store_;
};

TEST_F(SecretServiceTokenStoreTest, RoundTripReplaceAndDeletePerAccount) {
    const std::string other = account_ + ":8443";
    ASSERT_TRUE(store_->save(account_, "token-1"));
    ASSERT_TRUE(store_->save(other, "token-other"));
    ASSERT_TRUE(store_->save(account_, "token-2"));
    EXPECT_EQ(store_->load(account_), "token-2");
    EXPECT_EQ(itemsOf(account_), 1);  // replaced, not added beside
    ASSERT_TRUE(store_->save(account_, ""));
    EXPECT_EQ(store_->load(account_), "");
    EXPECT_EQ(itemsOf(account_), 0);
    EXPECT_EQ(store_->load(other), "token-other");
    EXPECT_TRUE(store_->save(account_ + ".never-stored", ""));
}

// A fresh store has nothing: a new process (the next start) reads what an
// earlier one saved, from the service, not from its own memory.
TEST_F(SecretServiceTokenStoreTest, ASecondStoreReadsWhatTheFirstSavedAndDeleted) {
    ASSERT_TRUE(store_->save(account_, "token-1"));
    EXPECT_EQ(SecretServiceTokenStore::connect()->load(account_), "token-1");
    ASSERT_TRUE(SecretServiceTokenStore::connect()->save(account_, ""));
    EXPECT_EQ(store_->load(account_), "");
}

// A sign-out while the keyring is locked cannot delete the token; it must
// say so rather than report a deletion that did not happen.
TEST_F(SecretServiceTokenStoreTest, ADeleteThatALockedKeyringRefusesReportsFailure) {
    ASSERT_TRUE(store_->save(account_, "token-1"));
    lockDefaultKeyring();
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(store_->save(account_, ""));
    EXPECT_EQ(itemsOf(account_), 1);
    // Unreadable while locked: signed out, the item kept, and said so.
    EXPECT_EQ(store_->load(account_), "");
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("kept the session token of " + account_), std::string::npos) << said;
    EXPECT_NE(said.find("could not read the session token of " + account_), std::string::npos) << said;
    EXPECT_EQ(said.find("token-1"), std::string::npos) << said;
}

}  // namespace
}  // namespace tovel::client

/*
 * Tests the skerry mirror store and the factories that pick a store for a project. Mirror blobs
 * live under Content/skerry_mirror of the project; a write made through a checkout lands there
 * too, and a blob found only in a checkout is brought there when read. The factory tests write
 * manifests or set environment variables and then identify the store by its dynamic type. They
 * also check that callers share a store while someone holds it.
 */
#include "client/mirror_content_store.hpp"

#include "client/content_store_factory.hpp"
#include "client/skerry_content_store.hpp"
#include "client/skerry_keys.hpp"
#include "project/tests/temp_folder.hpp"

namespace tovel {
namespace {

namespace fs = std::filesystem;
using test::bytes_of;
using test::text_of;

class MirrorStore : public test::TempFolderTest {};

TEST_F(MirrorStore, CheckoutAndProjectWriteTheSameKeyAndFile) {
    // A checkout has to resolve to the project that contains it. Treated as a project of its own,
    // it would write to a different path.
    const auto checkout = root_ / ".derived" / "skerry-workspaces" / "w1";
    const auto from_project = put_skerry_mirror_content(root_, bytes_of("same"), "ctx", "/u");
    const auto from_checkout = put_skerry_mirror_content(checkout, bytes_of("same"), "ctx", "/u");
    EXPECT_EQ(from_project.key, from_checkout.key);
    EXPECT_EQ(from_project.path, from_checkout.path);
    EXPECT_EQ(from_project.url.rfind("/u/skerry/v1/", 0), 0u);

    // The library-backed store of the same project agrees on the key.
    SkerryContentStore library(root_, root_, "", "/u");
    EXPECT_EQ(library.put(bytes_of("same"), "ctx").key, from_project.key);
}

TEST_F(MirrorStore, BlobOnlyInACheckoutIsFoundAndPromoted) {
    const auto checkout = root_ / ".derived" / "skerry-workspaces" / "w1";
    // Written in the checkout's own mirror (as a checkout's own store would).
    SkerryMirrorContentStore project_store(root_, "");
    // Even a put through the checkout would land in the project's mirror, so the file is written
    // there and then moved by hand.
    const auto key = put_skerry_mirror_content(root_, bytes_of("in a checkout"), "", "").key;
    const auto relative = *skerry_mirror_relative_path_for_key(key);
    fs::create_directories((checkout / "Content" / "skerry_mirror" / relative).parent_path());
    fs::rename(root_ / "Content" / "skerry_mirror" / relative, checkout / "Content" / "skerry_mirror" / relative);
    // Without this precondition the get below could succeed without ever looking into the
    // checkouts.
    ASSERT_FALSE(fs::exists(root_ / "Content" / "skerry_mirror" / relative));

    EXPECT_EQ(text_of(project_store.get(key)), "in a checkout");
    EXPECT_TRUE(fs::is_regular_file(root_ / "Content" / "skerry_mirror" / relative));
    // These two calls run after get has promoted the blob, so they do not exercise the search in
    // the checkouts. The text has 13 characters, and the one at offset 3 is "a".
    EXPECT_EQ(project_store.size(key), 13u);
    EXPECT_EQ(text_of(project_store.get_range(key, 3, 1)), "a");
}

TEST_F(MirrorStore, UpperCaseDigitsAreNotFoundAndLocalKeysOnlyExist) {
    SkerryMirrorContentStore store(root_, "");
    const auto stored = store.put(bytes_of("mirror"));
    std::string upper = stored.key;
    // Index 10 is the first character after "skerry:v1:", so the prefix stays valid and just the
    // digits change case. The mirror does not fold them, unlike the client cache.
    for (std::size_t i = 10; i < upper.size(); ++i) upper[i] = static_cast<char>(std::toupper(upper[i]));
    EXPECT_FALSE(store.get(upper).has_value());

    LocalContentStore local(root_ / "Content", "");
    const auto local_key = local.put(bytes_of("local")).key;
    // The local blob lies in the same Content folder, so contains finds it, but the mirror gives
    // no bytes, size or URL for it. A true result from contains therefore does not promise that
    // get succeeds.
    EXPECT_TRUE(store.contains(local_key));
    EXPECT_FALSE(store.get(local_key).has_value());
    EXPECT_FALSE(store.size(local_key).has_value());
    EXPECT_EQ(store.url_for(local_key), "");
}

class StoreFactories : public test::TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        // Values inherited from the shell could steer the factories to another backend, so they
        // are cleared before each test.
        for (const char* name : {"TOVEL_CONTENT_STORE_BACKEND", "TOVEL_SKERRY_WORKSPACE", "VORN_SKERRY_REMOTE_URL",
                                 "TOVEL_SKERRY_REMOTE_URL"}) {
            set_env(name, nullptr);
        }
    }
};

TEST_F(StoreFactories, KindFollowsTheManifest) {
    const auto bare = root_ / "bare";
    fs::create_directories(bare);
    // Without a manifest both factories give the local store, and so does a project folder that
    // does not exist.
    EXPECT_TRUE(std::dynamic_pointer_cast<LocalContentStore>(make_project_content_store(bare, "")));
    EXPECT_TRUE(std::dynamic_pointer_cast<LocalContentStore>(make_project_worker_content_store(bare, "")));
    EXPECT_TRUE(std::dynamic_pointer_cast<LocalContentStore>(make_project_content_store(root_ / "missing", "")));

    const auto skerry = root_ / "skerry";
    // An empty manifest is enough to select skerry. The worker factory then returns the mirror
    // store where the other returns SkerryContentStore.
    write(skerry / "project.json", "{}\n");
    EXPECT_TRUE(std::dynamic_pointer_cast<SkerryContentStore>(make_project_content_store(skerry, "")));
    EXPECT_TRUE(std::dynamic_pointer_cast<SkerryMirrorContentStore>(make_project_worker_content_store(skerry, "")));
    EXPECT_TRUE(std::dynamic_pointer_cast<SkerryContentStore>(
        make_project_content_store_for_repository(skerry, root_ / "elsewhere", "")));
    EXPECT_TRUE(fs::is_directory(root_ / "elsewhere" / ".skerry"));

    const auto local = root_ / "local";
    write(local / "project.json", "{\"contentStore\": \"local\"}\n");
    auto store = std::dynamic_pointer_cast<LocalContentStore>(make_project_content_store(local, ""));
    ASSERT_TRUE(store);
    EXPECT_EQ(store->root(), local / "Content");
}

// Treating an unreadable manifest like a missing one would select the local store, and content
// would get keys of another form than a skerry project uses.
TEST_F(StoreFactories, UnreadableManifestThrowsInsteadOfFallingBack) {
    const auto project = root_ / "p";
    fs::create_directories(project / "project.json");  // exists, cannot be read as a file
    EXPECT_THROW((void)make_project_content_store(project, ""), std::runtime_error);
    EXPECT_THROW((void)make_project_worker_content_store(project, ""), std::runtime_error);
}

TEST_F(StoreFactories, CacheSharesWhileHeldAndKeysByRootAndBaseUrl) {
    // Seen from a or from b, "../repo" is the same folder, so the two projects share one
    // repository.
    write(root_ / "a" / "project.json", "{\"skerryRepository\": \"../repo\"}\n");
    write(root_ / "b" / "project.json", "{\"skerryRepository\": \"../repo\"}\n");
    auto first = make_project_content_store(root_ / "a", "/x");
    // The added "." must not count as another root. The base URL does count, because it becomes
    // part of the URLs a store returns.
    EXPECT_EQ(make_project_content_store(root_ / "a" / ".", "/x"), first);
    EXPECT_NE(make_project_content_store(root_ / "a", "/y"), first);
    // Another project on the same repository keeps its own partition.
    auto other = make_project_content_store(root_ / "b", "/x");
    EXPECT_NE(other, first);
    EXPECT_NE(other->put(bytes_of("z")).key, first->put(bytes_of("z")).key);

    // At this point first is the sole owner outside the cache: the temporaries from the
    // comparisons are gone and other is a different store. The weak pointer can expire only if the
    // cache holds no shared pointer itself.
    std::weak_ptr<ContentStore> weak = first;
    first.reset();
    EXPECT_TRUE(weak.expired()) << "the cache never keeps a store alive";
    // The expired entry must lead to a new store, not to a null pointer.
    EXPECT_TRUE(make_project_content_store(root_ / "a", "/x"));
}

TEST_F(StoreFactories, EnvironmentChoosesTheBackend) {
    const auto project = root_ / "p";
    write(project / "project.json", "{\"contentStore\": \"local\"}\n");
    struct Case {
        const char* backend;
        const char* workspace;
        const char* kind;
    };
    // The manifest says local, so the skerry rows show the environment overriding it. An empty
    // workspace variable counts as unset.
    for (const auto& c : std::vector<Case>{{"skerry", nullptr, "skerry"},
                                           {"skerry", "", "skerry"},
                                           {"local", nullptr, "local"},
                                           {"Skerry", nullptr, "local"},  // exact match only; the manifest decides
                                           {nullptr, nullptr, "local"}}) {
        set_env("TOVEL_CONTENT_STORE_BACKEND", c.backend);
        set_env("TOVEL_SKERRY_WORKSPACE", c.workspace);
        const auto store = make_content_store_from_environment(project, "");
        const bool is_skerry = std::dynamic_pointer_cast<SkerryContentStore>(store) != nullptr;
        EXPECT_EQ(is_skerry, std::string(c.kind) == "skerry") << (c.backend ? c.backend : "unset");
    }
    set_env("TOVEL_CONTENT_STORE_BACKEND", "skerry");
    set_env("TOVEL_SKERRY_WORKSPACE", (root_ / "ws").c_str());
    (void)make_content_store_from_environment(project, "");
    // Making the store is enough to create the repository, and it appears in the named workspace
    // folder.
    EXPECT_TRUE(fs::is_directory(root_ / "ws" / ".skerry"));
}

}  // namespace
}  // namespace tovel

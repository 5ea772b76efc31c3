/*
 * Runs the workspace code end to end against a Skerry remote that is only a folder on disk, so no
 * server is needed. The fixture sets the remote's URL and names a package path; a test then
 * creates the package, which commits revision one when a remote is set. From there the tests edit
 * files, commit them through the head update, and compare what the project's own functions report
 * with what the remote returns through a separate metadata checkout. Later steps count on the
 * revisions made earlier in the same test, so adding or moving a commit shifts the numbers and
 * list sizes expected below it.
 */
#include "libs/base/sha256.hpp"
#include "libs/skerry/skerry.h"
#include "project/project.hpp"
#include "project/project_history_init.hpp"
#include "project/project_repository.hpp"
#include "project/skerry_adapter.hpp"
#include "project/tests/temp_folder.hpp"
#include "project/workspace_checkouts.hpp"
#include "project/workspace_create.hpp"
#include "project/workspace_files.hpp"
#include "project/workspace_merge.hpp"
#include "project/workspace_history.hpp"
#include "project/workspace_restore.hpp"
#include "project/workspace_head.hpp"
#include "project/workspace_listing.hpp"
#include "project/file_identities.hpp"

#include <string>
#include <thread>
#include <vector>

namespace tovel {
namespace {

namespace fs = std::filesystem;

// A project package whose remote is a file:// folder in the test's folder.
class WorkspaceHistory : public test::TempFolderTest {
protected:
    // The base set-up goes first because root_ is read right after it. One URL variable is cleared
    // so that a value left in the environment of the test run can't influence the result; the
    // other is set to the folder. The package path is only named here: each test creates the
    // package itself, some after changing the environment or doing checks that need no package.
    void SetUp() override {
        TempFolderTest::SetUp();
        set_env("VORN_SKERRY_REMOTE_URL", nullptr);
        remote_ = "file://" + (root_ / "remote").string();
        set_env("TOVEL_SKERRY_REMOTE_URL", remote_.c_str());
        project_ = root_ / "Game.tovelproject";
    }

    // The history of a branch as the remote holds it, newest first.
    std::vector<ProjectWorkspaceRevision> remote_history(const std::string& branch) {
        // Reading through the metadata checkout keeps the answer independent of the project
        // folder, so uncommitted edits there can't show up in it.
        const auto checkout = ensure_skerry_metadata_checkout(project_);
        auto globals = skerry_globals_for(checkout, remote_);
        // The clone code makes this call only when the remote isn't empty. Here it is
        // unconditional, so this helper suits tests that leave the URL from SetUp in place.
        mark_remote_bound(globals);
        skerry_revision_history_request_t request{};
        request.branch = skerry_view(branch);
        request.option = 1;
        // The callback receives this object through user_data and gathers the reply in it. It has
        // to outlive the call, and its revisions are read only after the success check has passed.
        SkerryWorkspaceState state;
        require_skerry_success("skerry_revision_history",
                               skerry_revision_history(&globals, &request, state.user_data(), skerry_workspace_callback),
                               state);
        return state.revisions;
    }

    // Takes the same route as remote_history, but returns the key and value pairs stored on the
    // branch. The restore test uses it to see what a restore recorded beside the revision itself.
    std::map<std::string, std::string> remote_metadata(const std::string& branch) {
        const auto checkout = ensure_skerry_metadata_checkout(project_);
        auto globals = skerry_globals_for(checkout, remote_);
        mark_remote_bound(globals);
        skerry_branch_metadata_get_request_t request{};
        request.branch = skerry_view(branch);
        SkerryWorkspaceState state;
        require_skerry_success("skerry_branch_metadata_get",
                               skerry_branch_metadata_get(&globals, &request, state.user_data(), skerry_workspace_callback),
                               state);
        return state.metadata;
    }

    std::string remote_;
    fs::path project_;
};

// Creating the package is enough to commit: no separate initialise call comes before the first
// check. That commit starts the history, so its parent key is empty.
TEST_F(WorkspaceHistory, NewPackageWithARemoteHasHistoryAtRevisionOne) {
    create_project_package(project_, "Game", {});
    const auto history = remote_history("main");
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history[0].number, 1u);
    EXPECT_TRUE(history[0].parent_key.empty());
    // The metadata checkout holds the project's visible files, not its hidden ones.
    const auto checkout = ensure_skerry_metadata_checkout(project_);
    // The checkout also contains the .vorn-project-id file written by
    // ensure_skerry_metadata_checkout. The two lists can be equal only because
    // visible_project_files leaves that file out.
    EXPECT_EQ(visible_project_files(checkout), visible_project_files(project_));
    EXPECT_FALSE(fs::exists(checkout / "Contents" / "Info.plist"));

    // Running it again neither commits nor fails.
    initialize_new_project_skerry_repository(project_);
    EXPECT_EQ(remote_history("main").size(), 1u);
}

// The URL is cleared before the package is created, since creation would otherwise commit to the
// remote. Creation itself must still succeed and leave no .skerry folder; only the explicit
// initialise call throws.
TEST_F(WorkspaceHistory, WithoutARemoteThereIsNoHistoryAndInitialisationRefuses) {
    set_env("TOVEL_SKERRY_REMOTE_URL", nullptr);
    create_project_package(project_, "Game", {});
    EXPECT_FALSE(fs::exists(project_ / ".skerry"));
    try {
        initialize_project_skerry_repository(project_);
        FAIL() << "no error";
    } catch (const std::runtime_error& error) {
        // The message names both places a URL can be set, so renaming the variable or the
        // project.json field means changing this text as well.
        EXPECT_STREQ(error.what(),
                     "native Skerry workspaces require a configured Skerry remote. Set skerryRemoteURL in project.json "
                     "or TOVEL_SKERRY_REMOTE_URL.");
    }
}

// Initialises a package that already has its first revision on the remote. The second call finds
// one extra file and so adds exactly one revision, going from 1 to 2 instead of starting a new
// history.
TEST_F(WorkspaceHistory, BootstrapAdoptsAnExistingRemoteAndCommitsOnlyDifferences) {
    create_project_package(project_, "Game", {});
    initialize_project_skerry_repository(project_);  // nothing differs: no new revision
    EXPECT_EQ(remote_history("main").size(), 1u);
    write(project_ / "Assets" / "new.txt", "new");
    initialize_project_skerry_repository(project_);
    const auto history = remote_history("main");
    ASSERT_EQ(history.size(), 2u);
    EXPECT_EQ(history[0].number, 2u);
    // The process token keeps one value for the life of the process, so this builds the name a
    // bootstrap in this same process would use and checks that the folder isn't left behind.
    EXPECT_FALSE(fs::exists(workspace_checkout_base(project_) / (".remote-bootstrap-" + workspace_process_token())));
}

// Covers the two ways to commit: a list of paths, or an empty list that leaves the choice to the
// store's status. An empty workspace name in the first call and "main" in the later ones reach the
// same branch.
TEST_F(WorkspaceHistory, CommitsOfNamedFilesAndOfWhatTheStatusReports) {
    create_project_package(project_, "Game", {});
    write(project_ / "Scenes" / "Main.usda", "#usda 1.0\n(edited)\n");
    // One file is passed in two spellings. Paths are normalised and duplicates dropped before the
    // commit, so ./Scenes/Main.usda adds nothing and the result lists a single file.
    const auto named = update_project_workspace_head(project_, "", {}, {"Scenes/Main.usda", "./Scenes/Main.usda"},
                                                     "ada", "");
    ASSERT_EQ(named.head_key.size(), 64u);
    ASSERT_EQ(named.files.size(), 1u);
    EXPECT_EQ(named.files[0].path, fs::path("Scenes/Main.usda"));
    // The identity is the bare hex SHA-256 of the file's bytes, with no prefix. The next check
    // shows that the commit also put it in the identity cache under the project's path, so a later
    // lookup needn't hash the file.
    EXPECT_EQ(named.files[0].identity, sha256_hex(test::bytes_of("#usda 1.0\n(edited)\n")));
    EXPECT_EQ(cached_project_file_content_hash(project_ / "Scenes" / "Main.usda"), named.files[0].identity);
    auto history = remote_history("main");
    ASSERT_EQ(history.size(), 2u);
    EXPECT_EQ(history[0].key, named.head_key);

    // Nothing named: whatever differs from the head, deletions included.
    write(project_ / "Assets" / "a.txt", "a");
    write(project_ / "Assets" / "b.txt", "b");
    // Three paths now differ from the head: two new files and one deleted scene. The result's
    // files list holds 2 entries because a deletion has no content to identify, yet the deletion
    // is committed too, as the clean commit further down proves.
    fs::remove(project_ / "Scenes" / "Main.usda");
    const auto everything = update_project_workspace_head(project_, "main", {}, {}, "", "");
    EXPECT_EQ(everything.files.size(), 2u);
    history = remote_history("main");
    ASSERT_EQ(history.size(), 3u);
    // With nothing left to commit, the call succeeds and returns an empty head key in place of a
    // new one, and the remote keeps its 3 revisions. Callers have to treat an empty key as "no
    // commit made", not as a failure.
    const auto clean = update_project_workspace_head(project_, "main", {}, {}, "", "");
    EXPECT_TRUE(clean.head_key.empty());
    EXPECT_EQ(remote_history("main").size(), 3u);

    // Four kinds of path that a commit must refuse: one leaving the project, an absolute one, one
    // inside the store's own folder, and the workspace index. ADD_FAILURE doesn't return, so one
    // accepted path doesn't hide the result for the others.
    for (const auto& bad : {"../outside.txt", "/abs.txt", ".skerry/config.toml", "Workspaces/workspaces.json"}) {
        try {
            (void)update_project_workspace_head(project_, "main", {}, {bad}, "", "");
            ADD_FAILURE() << bad;
        } catch (const std::runtime_error& error) {
            EXPECT_NE(std::string(error.what()).find("invalid changed project path while persisting workspace: "),
                      std::string::npos)
                << error.what();
        }
    }
}

// Follows a workspace from its creation to a commit in its own checkout. The index, the refreshed
// list and the remote must agree at each stage.
TEST_F(WorkspaceHistory, WorkspacesAreCreatedWithUniqueIdsAndListedInPickerOrder) {
    create_project_package(project_, "Game", {});
    // An empty parent means main, and an empty scene takes the project's base scene. The id is
    // made from the name: "My Feature" is lowercased and its space becomes a hyphen, giving
    // my-feature.
    const auto first = create_project_workspace(project_, {}, "", "My Feature", "ada");
    EXPECT_EQ(first.id, "my-feature");
    EXPECT_EQ(first.name, "My Feature");
    EXPECT_EQ(first.parent_id, "main");
    EXPECT_EQ(first.base_scene, "Scenes/Main.usda");
    // A new workspace adds no revision. Its branch starts at the revision main points to, so both
    // share a head key until one of them commits.
    EXPECT_EQ(first.head_key, remote_history("main")[0].key);
    EXPECT_EQ(first.created_at, first.updated_at);
    const auto second = create_project_workspace(project_, {}, "main", "My Feature", "ada");
    // The name may repeat but the id may not, because the id names both the branch and the
    // checkout folder. With my-feature taken, the next one gets the suffix -2, while its display
    // name stays "My Feature".
    EXPECT_EQ(second.id, "my-feature-2");

    // The local index holds both; the store's branch index agrees.
    const auto local = read_workspaces_without_main(project_);
    ASSERT_EQ(local.size(), 2u);
    const auto refreshed = refresh_project_workspaces(project_, false);
    // Three entries, because the refreshed list puts main in front of the two workspaces. The
    // local index read above leaves main out.
    ASSERT_EQ(refreshed.size(), 3u);
    EXPECT_EQ(refreshed[0].id, "main");
    EXPECT_EQ(find_project_workspace(project_, "my-feature-2", false)->name, "My Feature");

    // A workspace's own checkout receives its files; a commit there moves only its branch.
    const auto checkout = project_workspace_checkout_root(project_, "my-feature");
    EXPECT_EQ(checkout, project_ / ".derived" / "skerry-workspaces" / "my-feature");
    // The scene is given by its path in the project folder. It is turned into a path relative to
    // the project, and the same relative path must then exist in the returned checkout.
    const auto ready = ensure_skerry_checkout_for_workspace(project_, "my-feature", project_ / "Scenes" / "Main.usda");
    EXPECT_TRUE(fs::exists(ready / "Scenes" / "Main.usda"));
    write(ready / "Scenes" / "Feature.usda", "#usda 1.0\n");
    // The checkout is passed as the folder to commit from. Without it the path would be looked for
    // in the project folder, where Feature.usda was never written.
    const auto committed = update_project_workspace_head(project_, "my-feature", ready, {"Scenes/Feature.usda"}, "", "");
    EXPECT_EQ(committed.files.size(), 1u);
    // Two revisions: the first one inherited from main plus this commit. Main's own history stays
    // at one.
    EXPECT_EQ(remote_history("my-feature").size(), 2u);
    EXPECT_EQ(remote_history("main").size(), 1u);
    EXPECT_EQ(read_workspaces_without_main(project_)[0].head_key, committed.head_key);
    // The id becomes a folder name under the checkout base, so it is validated before the path is
    // joined. Here ../escape throws and no path is returned.
    EXPECT_THROW((void)project_workspace_checkout_root(project_, "../escape"), std::runtime_error);
}

// A workspace just entered is asked for by many requests at once, each
// finding its checkout missing: every one gets the whole checkout, and none
// deletes another's clone under it.
TEST_F(WorkspaceHistory, AWorkspaceCheckoutAskedForByManyAtOnceIsMadeOnce) {
    create_project_package(project_, "Game", {});
    // The race exists only while a checkout is missing, so a workspace can serve for just one
    // round. Each round therefore creates a new one, which gives three chances to hit a bad
    // interleaving.
    for (int round = 0; round < 3; ++round) {
        const auto workspace = create_project_workspace(project_, {}, "", "Busy " + std::to_string(round), "ada");
        std::vector<std::thread> askers;
        // Both vectors get their full size before a thread starts, and each thread writes only to
        // its own index. No element moves or is shared, so no lock is needed.
        std::vector<std::string> failures(8);
        std::vector<fs::path> checkouts(failures.size());
        for (std::size_t i = 0; i < failures.size(); ++i) {
            // The index is captured by value because the loop changes it while threads run. The
            // rest is captured by reference, which holds because the threads are joined before
            // those locals go out of scope.
            askers.emplace_back([&, i] {
                // An exception leaving a thread's function would end the whole test process, so
                // its text is kept and compared after the join.
                try {
                    checkouts[i] =
                        ensure_skerry_checkout_for_workspace(project_, workspace.id, project_ / "Scenes" / "Main.usda");
                } catch (const std::exception& error) {
                    failures[i] = error.what();
                }
            });
        }
        // The results may be read only after every thread has finished; the join also makes their
        // writes visible here.
        for (std::thread& asker : askers) asker.join();
        for (std::size_t i = 0; i < failures.size(); ++i) {
            EXPECT_EQ(failures[i], "") << workspace.id;
            EXPECT_TRUE(fs::exists(checkouts[i] / "Scenes" / "Main.usda")) << workspace.id;
        }
        // The checkout works: a commit there reaches the workspace's branch.
        const auto checkout = project_workspace_checkout_root(project_, workspace.id);
        write(checkout / "Scenes" / "Feature.usda", "#usda 1.0\n");
        const auto committed =
            update_project_workspace_head(project_, workspace.id, checkout, {"Scenes/Feature.usda"}, "", "");
        EXPECT_EQ(committed.files.size(), 1u);
        // Revision one comes from main and the second is the commit just made, so a count of 2
        // shows that the checkout was switched to the workspace's branch and not left on main.
        EXPECT_EQ(remote_history(workspace.id).size(), 2u);
    }
}

TEST_F(WorkspaceHistory, AnArchiveMarkedHereHoldsWhileTheStoreStillListsTheBranchLive) {
    create_project_package(project_, "Game", {});
    const auto feature = create_project_workspace(project_, {}, "", "Feature", "");
    // The store's branch index is read while the branch is live; the local
    // mark comes after, as an archive's does before its push reaches the store.
    ASSERT_EQ(refresh_project_workspaces(project_, false).size(), 2u);
    // The mark is written straight into the local index. Calling archive_project_workspace would
    // also bring the store into play, and this test needs the store to go on listing the branch as
    // live.
    auto local = read_workspaces_without_main(project_);
    ASSERT_EQ(local.size(), 1u);
    local[0].archived = true;
    write_workspaces_without_main(project_, local);

    // All four pairings of source and filter are tried. Without archived entries the list is main
    // alone, size 1; with them it is main and the feature, size 2, whether or not the store was
    // refreshed first.
    for (const bool refreshed : {false, true}) {
        for (const bool include_archived : {false, true}) {
            const auto listed = refreshed ? refresh_project_workspaces(project_, include_archived)
                                          : list_project_workspaces(project_, include_archived);
            ASSERT_EQ(listed.size(), include_archived ? 2u : 1u) << refreshed << include_archived;
            EXPECT_EQ(listed[0].id, "main");
            if (include_archived) {
                EXPECT_EQ(listed[1].id, feature.id);
                EXPECT_TRUE(listed[1].archived);
            }
        }
    }
    // Looking up one workspace follows the same rule as listing: an archived one is absent unless
    // the caller asks for archived entries.
    EXPECT_FALSE(find_project_workspace(project_, feature.id, false).has_value());
    ASSERT_TRUE(find_project_workspace(project_, feature.id, true).has_value());
    EXPECT_TRUE(find_project_workspace(project_, feature.id, true)->archived);
}

// Makes three revisions that differ in file count and author, then checks the text a history view
// would show for each, newest first.
TEST_F(WorkspaceHistory, RevisionListingWithDisplayDataAndFallbacks) {
    create_project_package(project_, "Game", {});
    write(project_ / "Assets" / "a.txt", "a");
    (void)update_project_workspace_head(project_, "main", {}, {"Assets/a.txt"}, "ada", "");
    write(project_ / "Assets" / "a.txt", "a2");
    write(project_ / "Assets" / "b.txt", "b");
    (void)update_project_workspace_head(project_, "main", {}, {"Assets/a.txt", "Assets/b.txt"}, "unknown", "");
    // The empty name selects main, and a limit of 0 means no limit, so all three come back. The
    // call with limit 1 further down returns just one.
    const auto revisions = list_project_workspace_revisions(project_, "", 0);
    ASSERT_EQ(revisions.size(), 3u);
    EXPECT_TRUE(revisions[0].current);
    EXPECT_FALSE(revisions[1].current);
    EXPECT_EQ(revisions[0].number, 3u);
    // The wording follows the number of files in the commit: two files give "Updated 2 project
    // files", while the one-file commit before it gives "Project file updated" without a number.
    EXPECT_EQ(revisions[0].summary, "Updated 2 project files");
    EXPECT_EQ(revisions[0].changed_file_count, 2u);
    EXPECT_EQ(revisions[0].author, "");  // "unknown" shows as empty
    EXPECT_EQ(revisions[1].summary, "Project file updated");
    EXPECT_EQ(revisions[1].author, "ada");
    EXPECT_FALSE(revisions[1].created_at.empty());
    EXPECT_EQ(revisions[2].summary, "Scene updated");  // the first commit has no display data
    EXPECT_EQ(list_project_workspace_revisions(project_, "main", 1).size(), 1u);
    // An unknown branch throws. An empty list would look the same as a workspace that has no
    // history.
    EXPECT_THROW((void)list_project_workspace_revisions(project_, "nope", 0), std::runtime_error);
}

TEST_F(WorkspaceHistory, PreviewIdsAndPreviewsOfOldRevisions) {
    // Each row is the text, whether it parses, and the two parts expected. After the fixed prefix
    // the text is split at the last "--": my-feature---abc gives "my-feature-" and "abc", so a
    // workspace id may contain hyphens. The revision part may not be empty or contain one, which
    // is why main-- and main--ab-c fail.
    const std::vector<std::tuple<std::string, bool, std::string, std::string>> parses = {
        {"history-preview--main--abc123", true, "main", "abc123"},
        {"history-preview--my-feature---abc", true, "my-feature-", "abc"},
        {"history-preview--main--", false, "", ""},
        {"history-preview---abc", false, "", ""},
        {"history-preview--main--ab-c", false, "", ""},
        {"preview--main--abc", false, "", ""},
    };
    for (const auto& [text, ok, workspace, revision] : parses) {
        std::string w;
        std::string r;
        EXPECT_EQ(parse_history_preview_workspace_id(text, w, r), ok) << text;
        if (ok) {
            EXPECT_EQ(w, workspace);
            EXPECT_EQ(r, revision);
            // Building an id from the parsed parts must give back the same text, so the parser and
            // the builder have to change together.
            EXPECT_EQ(history_preview_workspace_id(w, r), text);
        }
    }
    // A revision with a hyphen is refused when the id is built, because the parser would not
    // accept the result.
    EXPECT_THROW((void)history_preview_workspace_id("", "a-b"), std::runtime_error);
    EXPECT_EQ(history_preview_workspace_id("", "ab"), "history-preview--main--ab");

    create_project_package(project_, "Game", {});
    // Only one revision exists at this point, so the front of the list is the first one. Once the
    // later edit is committed, the front is a different revision and this key is the way back.
    const auto first = list_project_workspace_revisions(project_, "main", 0)[0].key;
    const auto original = read(project_ / "Scenes" / "Main.usda");
    write(project_ / "Scenes" / "Main.usda", "#usda 1.0\n(later)\n");
    (void)update_project_workspace_head(project_, "main", {}, {"Scenes/Main.usda"}, "", "");
    // The preview's scene file holds the old text, while its canonical scene still names the live
    // file in the project. Readers use the first; the second tells which scene is being previewed.
    const auto preview = resolve_project_workspace_revision_scene(project_, {}, "main", first);
    EXPECT_EQ(preview.workspace, history_preview_workspace_id("main", first));
    EXPECT_EQ(read(preview.scene), original);
    EXPECT_EQ(fs::path(preview.canonical_scene), project_ / "Scenes" / "Main.usda");
    // The preview's workspace id alone is enough to find the scene again: workspace and revision
    // are parsed out of it, and the same file is returned.
    const auto again = resolve_project_workspace_scene(project_, {}, preview.workspace);
    EXPECT_EQ(again.scene, preview.scene);
    // The key has the usual 64 characters but names no revision here, so this gets past a check of
    // form and fails on the lookup.
    EXPECT_THROW((void)resolve_project_workspace_revision_scene(project_, {}, "main", std::string(64, 'a')),
                 std::runtime_error);

    // A revision whose project.json names another project is refused.
    auto manifest = read(project_ / "project.json");
    const auto id = read_project(project_).manifest.id;
    // The edit is made on a copy, so manifest still holds the text to put back. The replacement
    // relies on the id appearing in the file: if find returned npos, replace would throw.
    write(project_ / "project.json", std::string(manifest).replace(manifest.find(id), id.size(), "otherprojectid1"));
    (void)update_project_workspace_head(project_, "main", {}, {"project.json"}, "", "");
    // The live file gets its own id back before the preview is tried. Then only the stored
    // revision names another project, and the refusal must come from comparing the two.
    write(project_ / "project.json", manifest);
    const auto foreign = list_project_workspace_revisions(project_, "main", 0)[0].key;
    try {
        (void)resolve_project_workspace_revision_scene(project_, {}, "main", foreign);
        ADD_FAILURE() << "foreign revision previewed";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "history preview refused because that revision belongs to a different Vorn project");
    }
}

// Restoring adds a revision with the old content on top of the history and removes none. The test
// sets up a changed file, an added file and an uncommitted edit, then checks refusals, the result,
// the backup and the recorded metadata in turn.
TEST_F(WorkspaceHistory, RestoreMakesANewVerifiedRevisionAndBacksUpLiveEdits) {
    create_project_package(project_, "Game", {});
    const auto id = read_project(project_).manifest.id;
    const auto original = read(project_ / "Scenes" / "Main.usda");
    const auto first = list_project_workspace_revisions(project_, "main", 0)[0].key;
    write(project_ / "Scenes" / "Main.usda", "#usda 1.0\n(second)\n");
    // This file exists in the head but not in the first revision, so a correct restore has to
    // delete it and not merely write old files back.
    write(project_ / "Assets" / "added.txt", "added");
    (void)update_project_workspace_head(project_, "main", {}, {}, "", "");
    const auto head = list_project_workspace_revisions(project_, "main", 0)[0].key;
    // This text is in no revision. After the restore, the backup folder is the one place it can be
    // read.
    write(project_ / "Scenes" / "Main.usda", "#usda 1.0\n(uncommitted)\n");

    struct Refusal {
        std::string workspace, target, expected_head, project_id, message;
    };
    // Each row breaks one condition. A missing project id is refused just like a wrong one. An
    // empty expected head skips the stale-head check, which lets the last two rows reach the
    // checks on the target; the fifth row passes the first revision as the expected head and is
    // caught as out of date.
    const std::vector<Refusal> refusals = {
        {"main", first, "", "", "project changed since history was opened; reopen history and try again"},
        {"main", first, "", "wrongprojectid", "project changed since history was opened; reopen history and try again"},
        {"main", "", "", id, "restore requires a target revision"},
        {"nope", first, "", id, "workspace branch does not exist: nope"},
        {"main", first, first, id, "workspace changed since history was opened; refresh history and try again"},
        {"main", std::string(64, 'b'), "", id, "target revision is not in this workspace's history"},
        {"main", head, "", id, "that revision is already current"},
    };
    for (const auto& r : refusals) {
        try {
            (void)restore_project_workspace_revision(project_, r.workspace, r.target, r.expected_head, "", "", r.project_id);
            ADD_FAILURE() << r.message;
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(error.what(), r.message);
        }
    }
    // The hook throws in the middle of an otherwise valid restore. The head must be unchanged
    // afterwards, so an error from the hook has to stop the restore before a new revision becomes
    // the head.
    EXPECT_THROW((void)restore_project_workspace_revision(project_, "main", first, head, "", "", id,
                                                          [](const fs::path&) { throw std::runtime_error("stop"); }),
                 std::runtime_error);
    EXPECT_EQ(list_project_workspace_revisions(project_, "main", 0)[0].key, head);

    // The same arguments without the hook succeed. The empty workspace name is reported back as
    // "main", and the restored state becomes revision 3 after the two that were there.
    const auto result = restore_project_workspace_revision(project_, "", first, head, "ada", "", id);
    EXPECT_EQ(result.workspace, "main");
    EXPECT_EQ(result.previous_head_key, head);
    EXPECT_EQ(result.revision_number, 3u);
    EXPECT_TRUE(result.live_checkout_verified);
    EXPECT_EQ(result.verified_live_file_count, 2u);  // Main.usda written back, added.txt removed
    EXPECT_EQ(read(project_ / "Scenes" / "Main.usda"), original);
    EXPECT_FALSE(fs::exists(project_ / "Assets" / "added.txt"));
    // The uncommitted edit and the removed file were copied aside first.
    bool backed_up = false;
    // The end of the backup folder's name isn't known here, so the folders are searched by prefix.
    // Both files must be in the same backup for the check to pass.
    for (const auto& entry : fs::directory_iterator(project_ / ".derived")) {
        if (!entry.path().filename().string().starts_with("restore-backup-")) continue;
        backed_up = read(entry.path() / "Scenes" / "Main.usda") == "#usda 1.0\n(uncommitted)\n" &&
                    read(entry.path() / "Assets" / "added.txt") == "added";
    }
    EXPECT_TRUE(backed_up);
    const auto history = list_project_workspace_revisions(project_, "main", 0);
    EXPECT_EQ(history[0].key, result.head_key);
    EXPECT_TRUE(history[0].current);
    EXPECT_EQ(history[0].summary, "Restored earlier workspace state");
    EXPECT_EQ(history[0].author, "ada");
    const auto metadata = remote_metadata("main");
    // Facts about a single revision are stored on the branch under keys that contain the
    // revision's own key, so entries for different revisions don't collide.
    const auto key = [&](const std::string& name) { return "vorn.revision." + result.head_key + "." + name; };
    EXPECT_EQ(metadata.at(key("restoreMode")), "new-revision");
    EXPECT_EQ(metadata.at(key("restoreTarget")), first);
    EXPECT_EQ(metadata.at(key("previousHead")), head);
    EXPECT_EQ(metadata.at("tovel.workspace.headKey"), result.head_key);
    EXPECT_FALSE(metadata.contains("tovel.workspace"));  // main carries no workspace marker
    // The restore's working folder must be gone once it succeeds, since it would otherwise stay
    // among the workspaces' checkouts.
    for (const auto& entry : fs::directory_iterator(workspace_checkout_base(project_))) {
        EXPECT_FALSE(entry.path().filename().string().starts_with(".workspace-restore-")) << entry.path();
    }
    // Nothing differs now: the count is the number of files compared.
    const auto again = restore_project_workspace_revision(project_, "", head, "", "", "", id);
    EXPECT_GT(again.verified_live_file_count, 0u);
}

// Takes one workspace through its later life: compare, merge, conflict, archive. The steps share
// state: the conflict needs a merge first, so that both sides start from the same scene before
// each changes it.
TEST_F(WorkspaceHistory, DiffCleanMergeConflictingMergeAndArchive) {
    create_project_package(project_, "Game", {});
    const auto feature = create_project_workspace(project_, {}, "", "Feature", "");
    const auto checkout = ensure_skerry_checkout_for_workspace(project_, feature.id, project_ / "Scenes" / "Main.usda");
    write(checkout / "Assets" / "feature.txt", "from the feature");
    write(checkout / "Scenes" / "Main.usda", "#usda 1.0\n(feature)\n");
    (void)update_project_workspace_head(project_, feature.id, checkout, {}, "", "");

    const auto diff = diff_project_workspaces(project_, "", feature.id);
    // The vectors are compared element by element, so the order counts as well as the content: the
    // paths must come out sorted, Assets before Scenes.
    const std::vector<ProjectWorkspaceDiffEntry> expected = {{"Assets/feature.txt", "add", false},
                                                             {"Scenes/Main.usda", "modify", false}};
    EXPECT_EQ(diff, expected);
    EXPECT_TRUE(diff_project_workspaces(project_, feature.id, feature.id).empty());
    EXPECT_THROW((void)diff_project_workspaces(project_, "", "missing"), std::runtime_error);

    // A clean merge into main: a two-parent revision, and the project folder follows.
    merge_project_workspace_into(project_, feature.id, "", "");
    EXPECT_EQ(read(project_ / "Assets" / "feature.txt"), "from the feature");
    EXPECT_EQ(read(project_ / "Scenes" / "Main.usda"), "#usda 1.0\n(feature)\n");
    const auto merged = list_project_workspace_revisions(project_, "main", 0);
    ASSERT_FALSE(merged.empty());
    EXPECT_FALSE(merged[0].second_parent_key.empty());
    // A comparison looks at content, not at revisions. The two branches have different head keys
    // after the merge, but the same files, so the list is empty.
    EXPECT_TRUE(diff_project_workspaces(project_, "", feature.id).empty());

    // Both sides change the scene: nothing is merged and the path is named.
    write(project_ / "Scenes" / "Main.usda", "#usda 1.0\n(main again)\n");
    (void)update_project_workspace_head(project_, "main", {}, {"Scenes/Main.usda"}, "", "");
    // The feature's checkout still held the text that was merged into main, so main and the
    // feature now change the same file from one common version.
    write(checkout / "Scenes" / "Main.usda", "#usda 1.0\n(feature again)\n");
    (void)update_project_workspace_head(project_, feature.id, checkout, {}, "", "");
    // Taken before the attempt, so that the check after it can show that a refused merge added no
    // revision to main.
    const auto head = list_project_workspace_revisions(project_, "main", 0)[0].key;
    try {
        merge_project_workspace_into(project_, feature.id, "main", "");
        ADD_FAILURE() << "conflicting merge accepted";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "merge has conflicts: Scenes/Main.usda");
    }
    EXPECT_EQ(list_project_workspace_revisions(project_, "main", 0)[0].key, head);

    // Archive: refused for main, immediate in the local index.
    EXPECT_THROW(archive_project_workspace(project_, ""), std::runtime_error);
    EXPECT_THROW(archive_project_workspace(project_, "missing"), std::runtime_error);
    archive_project_workspace(project_, feature.id);
    EXPECT_TRUE(read_workspaces_without_main(project_)[0].archived);
}

// An identity has two forms: bare hex when it comes from the store, and the same kind of digest
// with "sha256:" in front when it was computed from the file's bytes. The prefix lets a caller
// tell which source answered.
TEST_F(WorkspaceHistory, FileIdentitiesComeFromTheStoreOrFromTheBytes) {
    create_project_package(project_, "Game", {});
    const auto scene = project_ / "Scenes" / "Main.usda";
    const auto bytes = read(scene);
    EXPECT_EQ(skerry_repository_containing(project_ / "Scenes"), project_);
    // The list holds a duplicate, a missing file and an empty path. Prewarming has to get past all
    // three without throwing and still cache the one real file.
    prewarm_project_file_content_hashes({scene, scene, project_ / "missing.usda", {}});
    EXPECT_EQ(cached_project_file_content_hash(scene), sha256_hex(test::bytes_of(bytes)));  // the store's identity
    EXPECT_EQ(project_file_content_hash(scene), sha256_hex(test::bytes_of(bytes)));

    // Bytes that are not the committed ones: the store reports nothing, the
    // cached identity goes, and the key comes from the bytes.
    write(scene, "#usda 1.0\n(edited)\n");
    // This lookup has to come before the cache check below it, because it is the lookup that
    // notices the changed bytes and drops the old identity.
    EXPECT_EQ(project_file_content_hash(scene), "sha256:" + sha256_hex(test::bytes_of("#usda 1.0\n(edited)\n")));
    EXPECT_EQ(cached_project_file_content_hash(scene), std::nullopt);

    write(root_ / "loose.txt", "loose");
    // No folder above the package holds a repository, so a file there can be identified only by
    // its bytes. A missing file and an empty path give no identity and don't throw.
    EXPECT_EQ(skerry_repository_containing(root_), std::nullopt);
    EXPECT_EQ(project_file_content_hash(root_ / "loose.txt"), "sha256:" + sha256_hex(test::bytes_of("loose")));
    EXPECT_EQ(project_file_content_hash(root_ / "absent.txt"), std::nullopt);
    EXPECT_EQ(project_file_content_hash({}), std::nullopt);

    // A committed identity is remembered under the checkout path and the project path.
    const auto in_checkout = project_ / ".derived" / "skerry-workspaces" / "w" / "Assets" / "x.bin";
    // Neither path exists on disk, so this tests the cache alone. The part
    // .derived/skerry-workspaces/w is cut from the checkout's path, which leaves Assets/x.bin
    // under the project as the second key.
    remember_committed_project_file_identity(in_checkout, "abc");
    EXPECT_EQ(cached_project_file_content_hash(in_checkout), "abc");
    EXPECT_EQ(cached_project_file_content_hash(project_ / "Assets" / "x.bin"), "abc");
}

}  // namespace
}  // namespace tovel

// The user defaults file, the persisted view settings, launch scopes and the
// user identity helpers.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

#include "apps/usd_editor/model/settings/editor_settings.hpp"
#include "apps/usd_editor/model/settings/user_defaults.hpp"
#include "apps/usd_editor/model/settings/user_identity.hpp"
#include "apps/usd_editor/model/tests/temporary_folder.hpp"

namespace tovel::editor {
namespace {

// Checks the settings helpers, from the JSON file at the bottom to what is stored in it.
// UserDefaults reads and writes typed values by key; launch scopes and user profiles are JSON
// texts kept under keys of that same file. The remaining helpers turn one value into its normal
// form and touch no file. Tests that write use a temporary folder declared before the defaults, so
// it outlives them, and random generators are passed in with fixed seeds.
TEST(UserDefaults, TextsFlagsAndForeignTypes) {
    TemporaryFolder folder;
    UserDefaults defaults(folder.path() / "vorn" / "TovelUsdEditor.json");
    EXPECT_FALSE(defaults.text("a"));
    ASSERT_TRUE(defaults.setText("a", "tab\there \"quoted\" ü"));
    ASSERT_TRUE(defaults.setFlag("b", true));
    EXPECT_EQ(defaults.text("a"), "tab\there \"quoted\" ü");
    EXPECT_EQ(defaults.flag("b"), true);
    // A value of another type reads as absent.
    EXPECT_FALSE(defaults.flag("a"));
    EXPECT_FALSE(defaults.text("b"));
    ASSERT_TRUE(defaults.remove("a"));
    EXPECT_FALSE(defaults.text("a"));
    EXPECT_EQ(defaults.flag("b"), true);
}

// Both objects use one file. A write has to start from what the file holds now: if second wrote
// back what it knew at construction, the key "one" would be lost.
TEST(UserDefaults, TwoWritersKeepEachOthersKeysAndForeignValues) {
    TemporaryFolder folder;
    const auto file = folder.path() / "settings.json";
    std::ofstream(file) << R"({"number": 12.5, "list": [1, "x"], "kept": "yes"})";
    UserDefaults first(file);
    UserDefaults second(file);
    ASSERT_TRUE(first.setText("one", "1"));
    ASSERT_TRUE(second.setFlag("two", false));
    EXPECT_EQ(first.text("one"), "1");
    // The comparison is with an optional, so a missing key would fail here; it passes only for a
    // stored false.
    EXPECT_EQ(first.flag("two"), false);
    EXPECT_EQ(first.text("kept"), "yes");
    // The number and the list have no accessor in use here, so the raw text is searched. The list
    // comes back without the space after its comma: values are preserved, spacing is not.
    std::ifstream in(file);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("\"number\": 12.5"), std::string::npos) << text;
    EXPECT_NE(text.find("\"list\": [1,\"x\"]"), std::string::npos) << text;
}

// Covers text that is not JSON, valid JSON that is not an object, an empty file and a trailing
// comma. Each reads as having no keys, and the next write replaces it with a usable file.
TEST(UserDefaults, FileThatIsNotAJsonObjectStartsFresh) {
    for (const char* content : {"not json", "[1,2]", "\"text\"", "", "{\"a\": 1,}"}) {
        TemporaryFolder folder;
        const auto file = folder.path() / "settings.json";
        std::ofstream(file) << content;
        UserDefaults defaults(file);
        EXPECT_FALSE(defaults.text("a")) << content;
        ASSERT_TRUE(defaults.setText("a", "x")) << content;
        EXPECT_EQ(defaults.text("a"), "x") << content;
    }
}

// The match is case-sensitive, and an unknown or missing text gives the default: "Scene" is not
// "scene" and reads as alphabetical.
TEST(EditorSettings, EnumsReadOnlyTheirExactRawTexts) {
    EXPECT_EQ(hierarchyOrderFromStored(std::nullopt), HierarchyOrder::alphabetical);
    EXPECT_EQ(hierarchyOrderFromStored("scene"), HierarchyOrder::scene);
    EXPECT_EQ(hierarchyOrderFromStored("Scene"), HierarchyOrder::alphabetical);
    EXPECT_EQ(hierarchyOrderFromStored("alphabetical"), HierarchyOrder::alphabetical);
    EXPECT_EQ(browserOrganizationFromStored("folders"), ProjectAssetBrowserOrganization::folders);
    EXPECT_EQ(browserOrganizationFromStored("Folders"), ProjectAssetBrowserOrganization::typeAndClass);
}

// The first three flags come right after "snap" and the fourth goes to the end, behind the three
// step sizes: {1, 0, 1, 1} gives 1|0|1, the sizes, then 1. The sizes are written without padding
// zeros.
TEST(EditorSettings, SnapSettingsLine) {
    EXPECT_EQ(snapSettingsLine({}), "snap|0|0|0|0.25|15|0.1|0");
    EXPECT_EQ(snapSettingsLine({true, true, false, false}), "snap|1|1|0|0.25|15|0.1|0");
    EXPECT_EQ(snapSettingsLine({true, false, true, true}), "snap|1|0|1|0.25|15|0.1|1");
}

TEST(EditorSettings, HostedScenePath) {
    // A blank path stays empty even with a project, so it never turns into the project folder. An
    // absolute path ignores the project. A relative one is joined to it and then simplified:
    // /work/Garden with ../Other/main.usda gives /work/Other/main.usda. Without a project it stays
    // relative.
    const struct {
        const char* path;
        const char* project;
        const char* expected;
    } cases[] = {
        {"  \n", "/p", ""},
        {"/a/b/../c/./d.usda", "/ignored", "/a/c/d.usda"},
        {" scenes/main.usda ", "", "scenes/main.usda"},
        {"scenes/main.usda", " /work/Garden ", "/work/Garden/scenes/main.usda"},
        {"../Other/main.usda", "/work/Garden", "/work/Other/main.usda"},
    };
    for (const auto& c : cases) EXPECT_EQ(hostedScenePath(c.path, c.project), c.expected) << c.path;
}

TEST(EditorSettings, LaunchScopesShareOneKeyPerServer) {
    TemporaryFolder folder;
    UserDefaults defaults(folder.path() / "s.json");
    HostedProjectLaunchScopeStore store(defaults);
    // The server text is trimmed, lower-cased and stripped of outer slashes before it becomes a
    // key, so the three spellings in this test reach the same scope.
    store.save({"p1", "/proj", "/proj/a.usda", "main"}, " https://Server.example/ ");
    const auto loaded = store.load("https://server.example");
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->projectId, "p1");
    EXPECT_EQ(store.load("//HTTPS://SERVER.EXAMPLE//")->scenePath, "/proj/a.usda");
    // Nothing is left of this address once it is cleaned, so there is no key to save or load
    // under. The scope saved before stays in the stored data.
    store.save({"p2", "", "", ""}, " / ");
    EXPECT_FALSE(store.load(" / "));
    EXPECT_FALSE(defaults.data("vorn.editor.hostedLaunchScopes")->empty());
    // Unreadable data counts as no scopes at all, and the next save starts a new set instead of
    // failing.
    defaults.setData("vorn.editor.hostedLaunchScopes", "{broken");
    EXPECT_FALSE(store.load("https://server.example"));
    store.save({"p3", "", "s", "w"}, "https://server.example");
    EXPECT_EQ(store.load("https://server.example")->projectId, "p3");
}

TEST(UserIdentity, SanitizedUserIds) {
    // Letters are lower-cased, and a space, dot or slash writes a dash unless a separator came
    // just before. Typed dashes are always written, so "a..b--c" gives "a-b--c". Dashes at the
    // ends are trimmed, an id with nothing left becomes the fallback, and the result is cut to 40
    // characters.
    const std::pair<const char*, const char*> cases[] = {
        {"  Alice Smith ", "alice-smith"},
        {" Blue.Team/Level.ONE \n", "blue-team-level-one"},
        {"a..b--c", "a-b--c"},
        {"--x--", "x"},
        {"a  b", "a-b"},
        // The space writes a dash, the dash is always written, the second space follows a separator.
        {"a - b", "a--b"},
        {"a--b", "a--b"},
        {"***", "fallback"},
        {"!!!", "fallback"},
        {"", "fallback"},
        {"___", "___"},
        {"under_score", "under_score"},
        {"\xc3\x89lodie Caf\xc3\xa9", "\xc3\xa9lodie-caf\xc3\xa9"},
        {"0123456789012345678901234567890123456789extra", "0123456789012345678901234567890123456789"},
        {"abcdefghijabcdefghijabcdefghijabcdefghijabcdefghijabcdefghij", "abcdefghijabcdefghijabcdefghijabcdefghij"},
        // Forty characters, not forty bytes.
        {"\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9"
         "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9"
         "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9"
         "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9xyz",
         "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9"
         "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9"
         "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9"
         "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9"},
    };
    for (const auto& [id, expected] : cases) EXPECT_EQ(sanitizedUserId(id, "fallback"), expected) << id;
}

TEST(UserIdentity, ColoursAndInternalIds) {
    std::mt19937_64 random(7);
    // A usable colour is trimmed and lower-cased, and no random choice shows in the result.
    EXPECT_EQ(normalizedUserColor(std::string(" #A0B1C2 "), random), "#a0b1c2");
    // Missing, one digit short, a digit that is not hexadecimal, and no leading #. Each gets a
    // generated colour, of which only the shape is checked.
    for (const auto& bad : {std::optional<std::string>(), std::optional<std::string>("#12345"),
                            std::optional<std::string>("#12345g"), std::optional<std::string>("123456")}) {
        const std::string colour = normalizedUserColor(bad, random);
        EXPECT_EQ(colour.size(), 7u);
        EXPECT_EQ(colour[0], '#');
    }
    const std::string id = makeInternalUserId("user", random);
    // Five characters for "user-" and sixteen hexadecimal digits; the search below starts at index
    // 5 to skip the prefix.
    ASSERT_EQ(id.size(), 21u);
    EXPECT_EQ(id.substr(0, 5), "user-");
    EXPECT_EQ(id.find_first_not_of("0123456789abcdef", 5), std::string::npos);
}

TEST(UserIdentity, StoredProfilesAreNormalised) {
    TemporaryFolder folder;
    UserDefaults defaults(folder.path() / "s.json");
    std::mt19937_64 random(1);
    EXPECT_TRUE(storedUserProfiles(defaults, random).empty());
    defaults.setData("tovel.editor.userProfiles", "not json");
    EXPECT_TRUE(storedUserProfiles(defaults, random).empty());
    // Bob's display name is blank, so the trimmed "name" is used. The second entry has no usable
    // id and is dropped. Eve has no name of either kind and is shown by her id, and her unusable
    // colour is replaced.
    defaults.setData("tovel.editor.userProfiles",
                     R"([{"id":"Bob Jones","displayName":"  ","name":" Bobby ","color":"#ABCDEF"},
                         {"id":"!!!","color":"#000000"},
                         {"id":"eve","color":"bad"}])");
    const auto profiles = storedUserProfiles(defaults, random);
    ASSERT_EQ(profiles.size(), 2u);
    EXPECT_EQ(profiles[0].id, "bob-jones");
    EXPECT_EQ(profiles[0].displayName, "Bobby");
    // Once its text has moved into displayName the separate name is cleared, so it is not carried
    // along twice.
    EXPECT_FALSE(profiles[0].name);
    EXPECT_EQ(profiles[0].color, "#abcdef");
    EXPECT_EQ(profiles[1].displayName, "eve");
    persistUserProfiles(defaults, profiles, random);
    // Normal form is stable: what was written reads back equal, including the colour that was
    // generated for eve.
    EXPECT_EQ(storedUserProfiles(defaults, random), profiles);
}

TEST(UserIdentity, MergingTheSameProfilesAgainChangesNothing) {
    // A server profile whose colour is unusable: it gets one palette colour
    // and keeps it on every later merge, so the list stays the same and is
    // not stored again.
    std::mt19937_64 random(3);
    const UserProfileSummary own{"me", "Me", std::nullopt, "#010203"};
    const std::vector<UserProfileSummary> incoming{
        {"Ann", "Ann", std::nullopt, "red"},
        {"bo", "Bo", std::nullopt, ""},
        {"cy", "Cy", std::nullopt, "#0A0B0C"},
    };
    const auto first = mergedUserProfiles({}, incoming, own, random);
    // The three incoming profiles plus the user's own, which is part of the result even when the
    // incoming list lacks it.
    ASSERT_EQ(first.size(), 4u);
    for (const auto& profile : first) {
        EXPECT_EQ(profile.color.size(), 7u) << profile.id;
        EXPECT_EQ(profile.color[0], '#') << profile.id;
    }
    // The generator moves on between merges, so a colour drawn again in some round would differ
    // from the first result and show up within the twenty rounds.
    auto current = first;
    for (int round = 0; round < 20; ++round) {
        current = mergedUserProfiles(current, incoming, own, random);
        ASSERT_EQ(current, first) << "round " << round;
    }
    // A usable colour still replaces the known one.
    const auto recoloured = mergedUserProfiles(first, {{"ann", "Ann", std::nullopt, "#445566"}}, own, random);
    EXPECT_EQ(recoloured[0].color, "#445566");
}

TEST(UserIdentity, FullNameFromGecosIsUtf8AndCanBeStored) {
    // The name ends at the first comma. The lone byte e9 is not valid UTF-8 and becomes the
    // replacement character, bytes ef bf bd, while the valid two-byte letter in the second row is
    // left alone.
    const std::pair<std::string, std::string> cases[] = {
        {"Ann Lee,Room 1,555,,", "Ann Lee"},
        {"Zo\xc3\xab", "Zo\xc3\xab"},
        {"Jos\xe9 Ruiz,x", "Jos\xef\xbf\xbd Ruiz"},  // a Latin-1 account database
        {"", ""},
    };
    // One file serves all rows, so a name that spoiled it would also break the rows after it.
    TemporaryFolder folder;
    UserDefaults defaults(folder.path() / "s.json");
    std::mt19937_64 random(1);
    for (const auto& [gecos, expected] : cases) {
        const std::string name = fullUserNameFromGecos(gecos);
        EXPECT_EQ(name, expected);
        // The name is stored as the user's own profile and as a text: neither
        // write may fail or spoil the file.
        defaults.setText("other", "kept");
        ASSERT_NO_THROW(persistUserProfiles(defaults, {{"me", name, std::nullopt, "#010203"}}, random));
        defaults.setText("tovel.editor.userName", name);
        // Read after both writes, so it shows that the file can still be parsed and that other
        // keys survived.
        EXPECT_EQ(defaults.text("other"), "kept");
        // For the last row this expects a stored empty text, which is not the same as a missing
        // key.
        EXPECT_EQ(defaults.text("tovel.editor.userName"), name);
    }
}

}  // namespace
}  // namespace tovel::editor

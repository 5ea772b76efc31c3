// Name orders of assets, store items, profiles, hosted projects and pin
// comments. Built twice: once with en_US set explicitly, once under LC_ALL=C
// (which must fall back to en_US collation).

#include <gtest/gtest.h>

#include <QLocale>

#include "apps/usd_editor/records/asset_orderings.hpp"
#include "apps/usd_editor/records/collation.hpp"
#include "apps/usd_editor/records/comment_records.hpp"
#include "apps/usd_editor/records/hosted_project_records.hpp"
#include "apps/usd_editor/records/profile_records.hpp"

namespace tovel::editor {
namespace {

// Builds short lists of records in memory, runs a sort, filter, index or comparison over them, and
// reads the outcome back as ids or paths. One expectation can then cover which records remain and
// in what order. Inputs are listed out of their expected order and contain ties on purpose, and
// the expected lists depend on tied records keeping their input order. The small builders set the
// fields a case varies and leave the others at their defaults.
UsdAsset asset(std::uint64_t id, std::string name, std::string kind = "Material", std::string path = "") {
  UsdAsset a;
  a.id = id;
  a.name = std::move(name);
  a.kind = std::move(kind);
  // Reads a.name, because name has already been moved from. An asset built without a path gets its
  // name as path, so assets with different names also get different paths.
  a.path = path.empty() ? a.name : std::move(path);
  return a;
}

std::vector<std::uint64_t> ids(const std::vector<UsdAsset>& assets) {
  std::vector<std::uint64_t> out;
  for (const UsdAsset& a : assets) out.push_back(a.id);
  return out;
}

TEST(Collation, ComparisonsTable) {
  struct Case {
    const char* a;
    const char* b;
    int insensitive;  // sign of localizedCaseInsensitiveCompare
    int standard;     // sign of localizedStandardCompare
  };
  const Case cases[] = {
      {"apple", "Banana", -1, -1},
      {"Apple", "apple", 0, 1},  // standard: only identical texts are equal (lower case first in en_US)
      {"Item10", "Item2", -1, 1},
      {"Item9", "Item10", 1, -1},
      {"\u00e9clair", "eclair", 1, 1},
      {"\u00e9clair", "ezra", -1, -1},  // accents are secondary in en_US, not a byte order
      {"same", "same", 0, 0},
      {"", "a", -1, -1},
  };
  // Reduces a result to -1, 0 or 1, so the table fixes the direction and not the magnitude: 7
  // gives 1 - 0 = 1, and -3 gives 0 - 1 = -1.
  const auto sign = [](int v) { return (v > 0) - (v < 0); };
  for (const Case& c : cases) {
    EXPECT_EQ(sign(localizedCaseInsensitiveCompare(c.a, c.b)), c.insensitive) << c.a << " / " << c.b;
    // Swapping the arguments must flip the sign. A comparison that answered "before" both ways
    // would break the strict ordering that sorting relies on.
    EXPECT_EQ(sign(localizedCaseInsensitiveCompare(c.b, c.a)), -c.insensitive) << c.b << " / " << c.a;
    EXPECT_EQ(sign(localizedStandardCompare(c.a, c.b)), c.standard) << c.a << " / " << c.b;
    EXPECT_EQ(sign(localizedStandardCompare(c.b, c.a)), -c.standard) << c.b << " / " << c.a;
    // The key orders as the comparison it stands for.
    EXPECT_EQ(StandardSortKey(c.a).compare(StandardSortKey(c.b)), c.standard) << c.a << " / " << c.b;
    // There is no sign() around the key comparison, so compare must return exactly -1, 0 or 1 in
    // both directions.
    EXPECT_EQ(StandardSortKey(c.b).compare(StandardSortKey(c.a)), -c.standard) << c.b << " / " << c.a;
  }
  // The same letter as one code point and as a base letter plus combining ring: the bytes differ,
  // the text is equivalent.
  EXPECT_TRUE(canonicallyEquivalent("\u00c5", "A\u030a"));
  EXPECT_FALSE(canonicallyEquivalent("\u212b", "B"));
  EXPECT_TRUE(caseInsensitiveEqual("usdz", "USDZ"));
  EXPECT_TRUE(caseInsensitiveEqual("Stra\u00dfe", "STRA\u00dfE"));
}

TEST(AssetOrderings, MaterialListAndTextureChoices) {
  // Asset 7 has a texture-like name but the kind Sound, and asset 4 the kind Materials, so
  // selecting by name or by prefix of the kind would change the results below.
  const std::vector<UsdAsset> report{
      asset(1, "wood", "Material"),     asset(2, "Wood", "MATERIAL"),  asset(3, "Metal", "material"),
      asset(4, "Glass", "Materials"),   asset(5, "Tex10", "Texture"),  asset(6, "Tex2", "image"),
      asset(7, "Tex1", "Sound"),        asset(8, "Brick10", "material"), asset(9, "Brick2", "Material"),
  };
  // Case-insensitive ties keep report order; "Materials" is not a material;
  // digits compare as characters.
  EXPECT_EQ(ids(materialAssets(report)), (std::vector<std::uint64_t>{8, 9, 3, 1, 2}));
  // The same two tied names in reverse input order must come back reversed, which shows that no
  // hidden tie-break on id or letter case is at work.
  std::vector<UsdAsset> swapped{report[1], report[0]};
  EXPECT_EQ(ids(materialAssets(swapped)), (std::vector<std::uint64_t>{2, 1}));
  // Texture choices: standard order, 2 before 10.
  EXPECT_EQ(ids(textureChoices(report)), (std::vector<std::uint64_t>{6, 5}));
  EXPECT_TRUE(materialAssets({}).empty());
  EXPECT_TRUE(assetsByPath({}).empty());
}

TEST(AssetOrderings, IndexesLetTheFirstRecordWin) {
  std::vector<UsdAsset> materials{asset(1, "A", "Material", "same.usda"), asset(2, "B", "Material", "same.usda"),
                                  asset(3, "C", "Material", "other.usda")};
  // Three materials share two paths, so the index has two entries, and same.usda keeps id 1
  // because that record comes first.
  const auto index = assetsByPath(materials);
  ASSERT_EQ(index.size(), 2u);
  EXPECT_EQ(index.at("same.usda").id, 1u);
  std::vector<StoreCatalogItem> items{{"u1", "Zed", "k", "first", std::nullopt, 1},
                                      {"u1", "Abe", "k", "second", std::nullopt, 2}};
  // Sorting first decides which duplicate the index keeps: Abe moves ahead of Zed, so u1 maps to
  // "second". Without the sort it would map to "first".
  sortStoreItemsByName(items);
  EXPECT_EQ(storeItemsByURI(items).at("u1").description, "second");  // earlier in name order
}

TEST(AssetOrderings, SequenceOrder) {
  struct Insert {
    std::uint64_t sequence;
  };
  // Includes the largest unsigned 64-bit value. Compared as signed it would count as -1 and land
  // ahead of 0, failing the first expectation.
  std::vector<Insert> inserts{{7}, {3}, {18446744073709551615ULL}, {0}};
  sortBySequence(inserts);
  EXPECT_EQ(inserts[0].sequence, 0u);
  EXPECT_EQ(inserts[1].sequence, 3u);
  EXPECT_EQ(inserts[2].sequence, 7u);
}

TEST(ProfileOrdering, ResolvedNamesAndStableTies) {
  UserProfileSummary a{"1", "anna", std::nullopt, "#000000"};
  UserProfileSummary b{"2", "Bob", std::nullopt, "#000000"};
  UserProfileSummary c{"3", " \n", "  Anna  ", "#000000"};
  std::vector<UserProfileSummary> profiles{a, b, c};
  // Profile 3 has a blank display name and falls back to its trimmed name, Anna. That ties with
  // anna when case is ignored, so 3 follows 1 by input order and both precede Bob.
  sortProfiles(profiles);
  EXPECT_EQ(profiles[0].id, "1");
  EXPECT_EQ(profiles[1].id, "3");
  EXPECT_EQ(profiles[2].id, "2");
  EXPECT_EQ(c.resolvedName(), "Anna");
  // With no usable name the id is returned as it stands, spaces included; names are trimmed, ids
  // are not.
  EXPECT_EQ((UserProfileSummary{" id ", std::nullopt, std::nullopt, "#fff"}).resolvedName(), " id ");
  EXPECT_EQ((UserProfileSummary{"", " ", std::nullopt, "#fff"}).resolvedName(), "");
  EXPECT_NE(a, (UserProfileSummary{"1", "anna", std::nullopt, "#ffffff"}));
  // The comparison is on text, so it fixes the key order too, and shows that the absent name is
  // left out instead of being written as null.
  const auto encoded = encode_record(UserProfileSummary{"1", "anna", std::nullopt, "#000000"});
  EXPECT_EQ(encoded, R"({"id":"1","displayName":"anna","color":"#000000"})");
}

HostedProject project(std::string path, std::string name, std::string source, bool current = false) {
  HostedProject p;
  p.path = std::move(path);
  p.name = std::move(name);
  p.source = std::move(source);
  p.isCurrent = current;
  return p;
}

TEST(HostedProjectOrdering, CurrentThenSourceThenName) {
  std::vector<HostedProject> projects{
      project("1", "zeta", "Server"),          project("2", "Alpha", "Server"),
      project("3", "beta", "Local Project Folder"), project("4", "Zulu", "Work", true),
      project("6", "Beta", "Local Project Folder"),
  };
  sortHostedProjects(projects);
  std::vector<std::string> order;
  for (const HostedProject& p : projects) order.push_back(p.path);
  // 4 is current; Local before Server; 3 and 6 tie on name and keep order.
  EXPECT_EQ(order, (std::vector<std::string>{"4", "3", "6", "2", "1"}));
  // Sources that differ only in case are not the same source, yet compare
  // the same: the entries tie whatever their names.
  const HostedProject upper = project("7", "zzz", "Server");
  const HostedProject lower = project("8", "aaa", "server");
  // False in both directions is how a less-than test reports a tie, so a stable sort leaves such
  // entries in input order.
  EXPECT_FALSE(hostedProjectComesBefore(upper, lower));
  EXPECT_FALSE(hostedProjectComesBefore(lower, upper));
}

TEST(CommentOrdering, PinThreadsInStandardOrderOfCreation) {
  const auto comment = [](std::string id, std::optional<std::string> created, std::string path = "/World/A",
                          std::optional<std::string> kind = "entity") {
    ProjectWorkspaceComment c;
    c.id = std::move(id);
    c.createdAt = std::move(created);
    c.anchorPath = std::move(path);
    c.anchorKind = std::move(kind);
    return c;
  };
  // "other" drops out by its path and "summary" by its absent anchor kind, although both are dated
  // earlier than the rest.
  const std::vector<ProjectWorkspaceComment> comments{
      comment("may", "2026-05-01T08:00:00Z"), comment("april", "2026-04-30T21:00:00Z"),
      comment("none", std::nullopt),          comment("twin-a", "2026-05-02T00:00:00Z"),
      comment("twin-b", "2026-05-02T00:00:00Z"), comment("other", "2026-01-01", "/World/B"),
      comment("summary", "2026-01-01", "/World/A", std::nullopt),
  };
  std::vector<std::string> order;
  for (const auto& c : commentsOfPin(comments, "/World/A")) order.push_back(c.id);
  // A comment without a creation time comes first, and the twins share a time and keep their input
  // order.
  EXPECT_EQ(order, (std::vector<std::string>{"none", "april", "may", "twin-a", "twin-b"}));
}

}  // namespace
}  // namespace tovel::editor

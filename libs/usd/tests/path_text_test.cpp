// The whole-path text: built on first use, kept until the node is freed,
// one interned token however many threads ask at once.

#include "libs/usd/sdf/path.hpp"

#include <gtest/gtest.h>

#include <latch>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace tovel::usd {
namespace {

// The library's own lasting tokens and paths exist before a test counts.
void create_lasting_entries() {
    SdfPath path = SdfPath("/Warm/Up.p").GetPrimPath().AppendChild(TfToken("x"));
    (void)path.GetString();
    (void)SdfPath::ReflexiveRelativePath();
}

// Paths of every element kind, built element by element so that no text
// exists before the test asks for it. `tag` keeps each call's paths apart.
std::vector<std::pair<SdfPath, std::string>> fresh_paths(const std::string& tag, int count) {
    std::vector<std::pair<SdfPath, std::string>> out;
    const SdfPath root = SdfPath::AbsoluteRootPath();
    for (int i = 0; i < count; ++i) {
        std::string name = tag + std::to_string(i);
        SdfPath prim = root.AppendChild(TfToken(name));
        SdfPath target = root.AppendChild(TfToken("T" + name)).AppendProperty(TfToken("out"));
        SdfPath rel = prim.AppendProperty(TfToken("rel"));
        out.emplace_back(prim, "/" + name);
        out.emplace_back(prim.AppendVariantSelection("look", "red").AppendChild(TfToken("In")),
                         "/" + name + "{look=red}In");
        out.emplace_back(rel.AppendTarget(target).AppendRelationalAttribute(TfToken("w")),
                         "/" + name + ".rel[/T" + name + ".out].w");
        out.emplace_back(rel.AppendMapper(target).AppendMapperArg(TfToken("arg")),
                         "/" + name + ".rel.mapper[/T" + name + ".out].arg");
        out.emplace_back(SdfPath::ReflexiveRelativePath().AppendParentPath().AppendChild(TfToken(name)),
                         "../" + name);
    }
    return out;
}

// A property path is found exactly when some holder has it, however many
// other properties its prim has had (none, one, or enough to fill any
// shortcut the lookup takes), after they are dropped, and whether it was
// made by appending or by parsing a path's text.
TEST(SdfPathNodes, APropertyIsHeldExactlyWhileSomeoneHoldsIt) {
    for (const int made : {0, 1, 6, 40}) {
        const SdfPath prim("/HeldTest" + std::to_string(made));
        std::vector<SdfPath> held;
        for (int i = 0; i < made; ++i) held.push_back(prim.AppendProperty(TfToken("held" + std::to_string(i))));
        const SdfPath parsed(prim.GetString() + ".parsed:name");
        for (int i = 0; i < made; ++i) {
            EXPECT_EQ(prim.AppendPropertyIfHeld(TfToken("held" + std::to_string(i))), held[i]) << made << " " << i;
        }
        EXPECT_EQ(prim.AppendPropertyIfHeld(TfToken("parsed:name")), parsed) << made;
        const std::size_t nodes = SdfPath::NodeCount();
        for (int i = 0; i < 200; ++i) {
            EXPECT_TRUE(prim.AppendPropertyIfHeld(TfToken("absent" + std::to_string(i))).IsEmpty()) << made << " " << i;
        }
        EXPECT_TRUE(prim.AppendChildIfHeld(TfToken("held0")).IsEmpty()) << "a property is no child prim";
        EXPECT_EQ(SdfPath::NodeCount(), nodes);
        held.clear();
        for (int i = 0; i < made; ++i) {
            EXPECT_TRUE(prim.AppendPropertyIfHeld(TfToken("held" + std::to_string(i))).IsEmpty()) << "dropped " << i;
        }
    }
}

TEST(SdfPathText, ThreadsAskingAtOnceGetOneTokenThatLastsWithThePath) {
    create_lasting_entries();
    const std::size_t tokens_before = TfToken::InternedCount();
    {
        auto paths = fresh_paths("AtOnce", 300);
        constexpr int kThreads = 8;
        std::vector<std::vector<const std::string*>> seen(kThreads);
        std::latch start(kThreads);
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&, t] {
                start.arrive_and_wait();
                // Half the threads walk backwards so that some texts are
                // first built from a target inward and some from outside.
                for (std::size_t k = 0; k < paths.size(); ++k) {
                    std::size_t i = t % 2 ? paths.size() - 1 - k : k;
                    seen[std::size_t(t)].push_back(&paths[i].first.GetString());
                }
            });
        for (auto& thread : threads) thread.join();
        for (std::size_t i = 0; i < paths.size(); ++i) {
            const SdfPath& path = paths[i].first;
            SCOPED_TRACE(paths[i].second);
            EXPECT_EQ(path.GetString(), paths[i].second);
            EXPECT_STREQ(path.GetText(), paths[i].second.c_str());
            EXPECT_EQ(&path.GetToken().GetString(), &path.GetString());
            EXPECT_EQ(path.GetToken(), TfToken(paths[i].second));
            for (int t = 0; t < kThreads; ++t) {
                std::size_t k = t % 2 ? paths.size() - 1 - i : i;
                EXPECT_EQ(seen[std::size_t(t)][k], &path.GetString()) << "thread " << t;
            }
        }
        // A copy made later, and one made from the text, reach the same text.
        SdfPath copy = paths[7].first;
        EXPECT_EQ(&copy.GetString(), &paths[7].first.GetString());
        EXPECT_EQ(&SdfPath(paths[7].second).GetString(), &paths[7].first.GetString());
    }
    // Every text went with its node.
    EXPECT_EQ(TfToken::InternedCount(), tokens_before);
}

TEST(SdfPathText, ANodeMadeWhereAFreedOneWasNeverShowsItsText) {
    create_lasting_entries();
    const std::size_t tokens_before = TfToken::InternedCount();
    const std::size_t nodes_before = SdfPath::NodeCount();
    // A path's hash is its node's identity: a hash seen in an earlier round
    // is a node made where a freed one was.
    std::set<std::size_t> earlier;
    std::size_t reused = 0;
    for (int round = 0; round < 4; ++round) {
        auto paths = fresh_paths("Round" + std::to_string(round) + "_", 400);
        std::vector<std::size_t> hashes;
        for (const auto& [path, text] : paths) {
            hashes.push_back(path.Hash());
            reused += earlier.count(path.Hash());
        }
        // Only every other path asks first: a reused node that never had
        // text, and one that had, both occur.
        for (std::size_t i = round % 2; i < paths.size(); i += 2) ASSERT_EQ(paths[i].first.GetString(), paths[i].second);
        for (const auto& [path, text] : paths) ASSERT_EQ(path.GetString(), text);
        earlier.insert(hashes.begin(), hashes.end());
    }
    EXPECT_GT(reused, 0u) << "no node was made where a freed one was: the test proves nothing";
    EXPECT_EQ(TfToken::InternedCount(), tokens_before);
    EXPECT_EQ(SdfPath::NodeCount(), nodes_before);
}

TEST(SdfPathText, ThreadsMakingAskingAndDroppingTheSamePathsAgree) {
    // Nodes freed on one thread while another makes the same path anew and
    // asks its text: each must see its own path's text, and nothing may
    // stay behind (the sanitized build checks the frees).
    create_lasting_entries();
    const std::size_t tokens_before = TfToken::InternedCount();
    const std::size_t nodes_before = SdfPath::NodeCount();
    std::vector<int> mismatches(8, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([t, &mismatches] {
            for (int round = 0; round < 1500; ++round) {
                std::string name = "churn" + std::to_string((round + t) % 5);
                SdfPath prim = SdfPath::AbsoluteRootPath().AppendChild(TfToken(name));
                SdfPath target = prim.AppendProperty(TfToken("r")).AppendTarget(prim);
                if (prim.GetString() != "/" + name) ++mismatches[std::size_t(t)];
                if (target.GetString() != "/" + name + ".r[/" + name + "]") ++mismatches[std::size_t(t)];
            }
        });
    for (auto& thread : threads) thread.join();
    for (int m : mismatches) EXPECT_EQ(m, 0);
    EXPECT_EQ(TfToken::InternedCount(), tokens_before);
    EXPECT_EQ(SdfPath::NodeCount(), nodes_before);
}

}  // namespace
}  // namespace tovel::usd

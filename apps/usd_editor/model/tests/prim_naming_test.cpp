// Prim naming: the unique and duplicate pickers against the stage index, the
// local mirror, unanswered optimistic inserts and the caller's reserved set;
// the pending duplicate paths; names the server keeps byte for byte.

#include <functional>
#include <initializer_list>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "apps/usd_editor/model/tests/edits_fixture.hpp"
#include "apps/usd_editor/records/path_text.hpp"

namespace tovel::editor {
namespace {

using Lines = std::vector<std::string>;

class PrimNamingTest : public EditsFixture {
protected:
    void siblings(const Lines& names) {
        Lines paths{"/World"};
        for (const std::string& name : names) paths.push_back("/World/" + name);
        showStage(stageOf(paths));
    }

    // A parent, a base and the name the unique picker gives under it.
    struct Picked {
        const char* parent;
        const char* base;
        const char* result;
    };
    // Each case with a reserved set of its own.
    void expectPicked(std::initializer_list<Picked> cases) {
        for (const Picked& c : cases) {
            std::set<std::string> reserved;
            EXPECT_EQ(naming_.uniquePrimName(c.base, c.parent, reserved), c.result) << c.parent << " " << c.base;
        }
    }
};

TEST_F(PrimNamingTest, PickersSkipEveryTakenName) {
    const struct {
        const char* name;
        bool duplicate;
        const char* base;
        Lines taken;
        const char* result;
    } cases[] = {
        {"unique free", false, "Cube", {}, "Cube"},
        {"unique taken", false, "Cube", {"Cube"}, "Cube2"},
        {"unique twice taken", false, "Cube", {"Cube", "Cube2"}, "Cube3"},
        {"unique taken in other cases", false, "Cube", {"cube", "CUBE2", "ACube3"}, "Cube3"},
        {"unique sanitised", false, "my lamp", {}, "my_lamp"},
        {"unique leading digit", false, "3D", {}, "_3D"},
        {"unique empty", false, "", {}, "Prim"},
        {"unique sanitises to nothing", false, "", {"Prim"}, "Prim2"},
        {"duplicate", true, "Cube", {"Cube"}, "Cube_1"},
        {"duplicate of a copy", true, "Cube_1", {"Cube", "Cube_1"}, "Cube_2"},
        {"duplicate drops the number", true, "Cube_12", {"Cube_12"}, "Cube_1"},
        {"duplicate drops _Copy", true, "Lamp_Copy", {"Lamp_Copy"}, "Lamp_1"},
        {"duplicate drops one suffix", true, "Lamp_copy_2", {"Lamp_copy_2"}, "Lamp_copy_1"},
        {"duplicate keeps a bare _", true, "Tree_", {"Tree_"}, "Tree__1"},
        {"duplicate of digits only", true, "_42", {"_42"}, "Prim_1"},
    };
    for (const auto& c : cases) {
        siblings(c.taken);
        std::set<std::string> reserved;
        const std::string name = c.duplicate ? naming_.nextDuplicatePrimName(c.base, "/World", reserved)
                                             : naming_.uniquePrimName(c.base, "/World", reserved);
        EXPECT_EQ(name, c.result) << c.name;
        EXPECT_EQ(reserved, std::set<std::string>{"/World/" + name}) << c.name;
    }
}

// Under a parent of more children than one run of the prim list holds, with
// the names that collide far from the parent in the list (after a sibling
// subtree and at the very end) and the same names under another parent: the
// picker sees every child of its parent and no other prim. The list's runs
// know their paths' spans, as a stage from a refresh does.
TEST_F(PrimNamingTest, PickersSeeEveryChildOfAWideParentAndNoOtherPrim) {
    Lines paths{"/World", "/World/Other", "/World/Other/Lamp", "/World/Other/Lamp2", "/World/Wide"};
    for (int i = 0; i < 700; ++i) paths.push_back("/World/Wide/Prim" + std::to_string(i));
    paths.push_back("/World/Wide/Prim0/Lamp3");
    paths.push_back("/World/Wide/LAMP");
    paths.push_back("/World/Wide/lamp2");
    paths.push_back("/World/Zed");
    paths.push_back("/World/Zed/Lamp4");
    StageInspection stage = stageOf(paths);
    stage.prims.findSpans();
    showStage(std::move(stage), false);
    expectPicked({
        {"/World/Wide", "Lamp", "Lamp3"},
        {"/World/Other", "Lamp", "Lamp3"},
        {"/World/Wide", "Prim699", "Prim6992"},
        {"/World/Wide/Prim0", "Lamp", "Lamp"},
        {"/World", "Wide", "Wide2"},
        {"/", "World", "World2"},
    });
    EXPECT_TRUE(naming_.siblingNameTakenIgnoringCase("/World/Wide", "prim350"));
    EXPECT_FALSE(naming_.siblingNameTakenIgnoringCase("/World/Wide", "Lamp3"));
    EXPECT_TRUE(naming_.primPathTaken("/World/Wide/Prim0/Lamp3"));
    EXPECT_FALSE(naming_.primPathTaken("/World/Wide/Lamp3"));
}

// Children between subtrees that fill whole runs of the prim list, as the
// server lists a large stage (pre-order): a name taken by a child just
// before, between or after the subtrees is seen wherever the runs' bounds
// fall, a name taken only deeper in a subtree is not, and the picker under a
// child of /World sees its own children across its subtree's runs.
TEST_F(PrimNamingTest, PickersSeeTheChildrenBetweenSubtreesThatFillWholeRuns) {
    Lines paths{"/World", "/World/Lamp"};
    const auto subtree = [&paths](const std::string& root, int size) {
        paths.push_back(root);
        for (int i = 0; i < size; ++i) {
            const std::string part = root + "/Part" + std::to_string(i / 10);
            if (i % 10 == 0) paths.push_back(part);
            paths.push_back(part + "/Leaf" + std::to_string(i));
        }
    };
    subtree("/World/Big0", 600);
    paths.push_back("/World/Big0/lamp2");
    subtree("/World/Big1", 300);
    paths.push_back("/World/LAMP3");
    subtree("/World/Big2", 900);
    paths.push_back("/World/Big2/Part9/Lamp4");
    paths.push_back("/World/Lamp5");
    StageInspection stage = stageOf(paths);
    stage.prims.findSpans();
    showStage(std::move(stage), false);
    expectPicked({
        {"/World", "Lamp", "Lamp2"},
        {"/World", "Lamp2", "Lamp2"},
        {"/World", "Lamp3", "Lamp32"},
        {"/World", "Lamp5", "Lamp52"},
        {"/World", "Big2", "Big22"},
        {"/World", "Part0", "Part0"},
        {"/World/Big0", "Lamp", "Lamp"},
        {"/World/Big0", "Lamp2", "Lamp22"},
        {"/World/Big2", "Part89", "Part892"},
        {"/World/Big2/Part9", "Lamp", "Lamp"},
        {"/World/Big2/Part9", "Lamp4", "Lamp42"},
    });
    EXPECT_TRUE(naming_.siblingNameTakenIgnoringCase("/World", "lamp5"));
    EXPECT_FALSE(naming_.siblingNameTakenIgnoringCase("/World", "Lamp4"));
}

// What the pickers answered when they read every prim of the list: the
// lower-cased names of the parent's children, other than `exceptPath`.
std::set<std::string> childNamesByScan(const PrimList& prims, const std::string& parent, const std::string& exceptPath) {
    const std::string prefix = parent == "/" ? "/" : parent + "/";
    std::set<std::string> names;
    for (const UsdPrimDetail& prim : prims) {
        if (prim.path == exceptPath || prim.path.rfind(prefix, 0) != 0) continue;
        const std::string name = prim.path.substr(prefix.size());
        if (!name.empty() && name.find('/') == std::string::npos) names.insert(path_text::asciiLowercased(name));
    }
    return names;
}

// A prim of the flat list alone, as the tree leaves some out.
UsdPrimDetail listedPrim(const std::string& path) {
    UsdPrimDetail prim;
    prim.path = path;
    prim.name = path.substr(path.rfind('/') + 1);
    prim.parent = parentPrimPath(path);
    return prim;
}

// A parent of thousands of children with numbered names in every case, some
// prims the tree leaves out (they still hold their names), and the stage
// changed between the questions by edits that share what they left alone:
// each answer is the one a read of every prim gives. The stage index is the
// stage's own, as after each publication, so no walk of it answers for the
// stage's prims.
TEST_F(PrimNamingTest, AWideParentsNamesAnswerAsAReadOfEveryPrim) {
    const auto showPublished = [this](StageInspection shown) {
        showStage(std::move(shown), false);
        const auto document =
            std::make_shared<const EditorClientDocumentSnapshot>(makeSnapshot(stageStore_.stage(), {}));
        stageStore_.shareIndexOfStage(
            StagePrimIndex(std::shared_ptr<const PrimTable>(document, &document->primsByPath)),
            StagePrimIndex(std::shared_ptr<const PrimTable>(document, &document->primsByEntityPath)));
        ASSERT_TRUE(stageStore_.indexHoldsStagePaths());
    };
    Lines paths{"/World", "/World/Wide", "/World/Wide/Cube", "/World/Wide/cube2", "/World/Wide/CUBE4"};
    for (int i = 0; i < 3000; ++i) paths.push_back("/World/Wide/Prim" + std::to_string(i));
    paths.push_back("/World/Wide/Prim7/Cube3");
    paths.push_back("/World/Other");
    paths.push_back("/World/Other/Cube3");
    StageInspection stage = stageOf(paths);
    // Left out of the tree, still in the flat list.
    for (const char* hidden : {"/World/Wide/cube3", "/World/Wide/Lamp"}) stage.prims.push_back(listedPrim(hidden));
    stage.prims.findSpans();
    showPublished(std::move(stage));
    const struct Step {
        const char* what;
        std::function<void(StageInspection&)> edit;
    } steps[] = {
        {"as shown", [](StageInspection&) {}},
        {"a child added", [](StageInspection& edited) { edited.prims.push_back(listedPrim("/World/Wide/Cube5")); }},
        {"a child removed",
         [](StageInspection& edited) {
             edited.prims.eraseIf([](const UsdPrimDetail& prim) { return prim.path == "/World/Wide/cube2"; });
         }},
        {"a child renamed in another case",
         [](StageInspection& edited) {
             for (std::size_t i = 0; i < edited.prims.size(); ++i) {
                 if (edited.prims[i].path == "/World/Wide/CUBE4") edited.prims.edit(i).path = "/World/Wide/Cube2";
             }
         }},
        {"the same name twice, one removed",
         [](StageInspection& edited) {
             edited.prims.push_back(listedPrim("/World/Wide/Cube5"));
             edited.prims.push_back(listedPrim("/World/Wide/Cube5"));
             std::size_t last = 0;
             for (std::size_t i = 0; i < edited.prims.size(); ++i) {
                 if (edited.prims[i].path == "/World/Wide/Cube5") last = i;
             }
             edited.prims.erase(edited.prims.begin() + static_cast<std::ptrdiff_t>(last),
                                edited.prims.begin() + static_cast<std::ptrdiff_t>(last) + 1);
         }},
        {"a stage sharing nothing",
         [](StageInspection& edited) {
             PrimList fresh;
             for (const UsdPrimDetail& prim : edited.prims) {
                 if (prim.path != "/World/Wide/Cube") fresh.push_back(prim);
             }
             edited.prims = fresh;
         }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        StageInspection edited = stageStore_.stage();
        step.edit(edited);
        showPublished(std::move(edited));
        const PrimList& prims = stageStore_.stage().prims;
        for (const char* parent : {"/World/Wide", "/World/Other", "/World", "/World/Wide/Prim7"}) {
            SCOPED_TRACE(parent);
            const std::set<std::string> taken = childNamesByScan(prims, parent, "");
            std::set<std::string> reserved;
            const std::string picked = naming_.uniquePrimName("Cube", parent, reserved);
            std::string expected = "Cube";
            for (int counter = 2; taken.contains(path_text::asciiLowercased(expected)); ++counter) {
                expected = "Cube" + std::to_string(counter);
            }
            EXPECT_EQ(picked, expected);
            for (const char* name : {"cube", "CUBE2", "Cube3", "cube4", "Cube5", "lamp", "Prim2999", "prim3000"}) {
                for (const std::string& except : {std::string(), std::string(parent) + "/" + name}) {
                    EXPECT_EQ(naming_.siblingNameTakenIgnoringCase(parent, name, except),
                              childNamesByScan(prims, parent, except).contains(path_text::asciiLowercased(name)))
                        << name << " except " << except;
                }
            }
        }
    }
}

TEST_F(PrimNamingTest, AReservedNameIsTakenAndTheRootHasNoDoubleSlash) {
    siblings({});
    std::set<std::string> reserved;
    EXPECT_EQ(naming_.uniquePrimName("Cube", "/World", reserved), "Cube");
    EXPECT_EQ(naming_.uniquePrimName("Cube", "/World", reserved), "Cube2");
    EXPECT_EQ(naming_.uniquePrimName("Top", "/", reserved), "Top");
    EXPECT_TRUE(reserved.contains("/Top"));
    EXPECT_EQ(naming_.nextDuplicatePrimName("Top", "/", reserved), "Top_1");
    EXPECT_TRUE(reserved.contains("/Top_1"));
}

TEST_F(PrimNamingTest, AnEntityPathCountsAsTaken) {
    showStage(stageOf({"/World", "/World/Body"}, [](UsdPrimDetail& d) {
        if (d.path == "/World/Body") d.entityPath = "/World/Car";
    }));
    std::set<std::string> reserved;
    EXPECT_EQ(naming_.uniquePrimName("Car", "/World", reserved), "Car2");
}

// Names the server keeps: it saves every byte outside ASCII letters, digits
// and "_" as "_", so the editor must show that name too.
TEST_F(PrimNamingTest, NonAsciiLettersBecomeOneUnderscorePerByte) {
    siblings({});
    std::set<std::string> reserved;
    EXPECT_EQ(naming_.uniquePrimName("B\xc3\xa4ume", "/World", reserved), "B__ume");
    EXPECT_EQ(sanitizePrimName("Hello World!"), "Hello_World_");
    EXPECT_EQ(sanitizePrimName("9lives"), "_9lives");
    EXPECT_EQ(sanitizePrimName(""), "");
    EXPECT_EQ(duplicatePrimBaseName("Box_COPY"), "Box");
    EXPECT_EQ(duplicatePrimBaseName("Box_"), "Box_");
    EXPECT_EQ(duplicatePrimBaseName("_7"), "Prim");
}

// The stage index follows the stage a moment later: a prim only the mirror
// or an unanswered insert holds is taken all the same.
TEST_F(PrimNamingTest, TwoAddsBeforeTheIndexFollowsGetDifferentNames) {
    siblings({});
    std::set<std::string> first;
    const std::string a = naming_.uniquePrimName("Cube", "/World", first);
    const PrimAtomicOperation add = primOp(PrimOperationKind::add, "/World", a);
    stageStore_.optimisticOverlay().record(add, "/World/" + a);
    std::set<std::string> second;
    EXPECT_EQ(naming_.uniquePrimName("Cube", "/World", second), "Cube2");

    stageStore_.optimisticOverlay().insertedPaths.clear();
    mirror_.insertPrimInLocalStage(add);  // the mirror alone, index not rebuilt
    std::set<std::string> third;
    EXPECT_EQ(naming_.uniquePrimName("Cube", "/World", third), "Cube2");
    std::set<std::string> duplicate;
    EXPECT_EQ(naming_.nextDuplicatePrimName("Cube_1", "/World", duplicate), "Cube_1");
    mirror_.insertPrimInLocalStage(primOp(PrimOperationKind::add, "/World", "Cube_1"));
    std::set<std::string> afterCopy;
    EXPECT_EQ(naming_.nextDuplicatePrimName("Cube", "/World", afterCopy), "Cube_2");
}

// A move travels as the server's reparent, which takes the next free
// numbered name when a sibling holds the name in another ASCII case.
TEST_F(PrimNamingTest, ASiblingDifferingOnlyInCaseTakesTheName) {
    siblings({"box"});
    std::set<std::string> reserved;
    EXPECT_EQ(naming_.uniquePrimName("Box", "/World", reserved), "Box2");
    EXPECT_TRUE(naming_.siblingNameTakenIgnoringCase("/World", "BOX"));
    EXPECT_FALSE(naming_.siblingNameTakenIgnoringCase("/World", "BOX", "/World/box"));
    EXPECT_FALSE(naming_.siblingNameTakenIgnoringCase("/", "box"));
}

// Two prims moved under one parent in one batch: the server moves them one
// after the other, so the second sees the first as a sibling in any case.
TEST_F(PrimNamingTest, ANameReservedInAnotherCaseInTheSameBatchIsTaken) {
    siblings({});
    std::set<std::string> reserved;
    EXPECT_EQ(naming_.uniquePrimName("Box", "/World", reserved), "Box");
    EXPECT_EQ(naming_.uniquePrimName("box", "/World", reserved), "box2");
    EXPECT_EQ(naming_.uniquePrimName("BOX", "/Other", reserved), "BOX");
}

TEST_F(PrimNamingTest, PendingDuplicatesStayReservedUntilTheIndexShowsThem) {
    siblings({"Cube"});
    naming_.addPendingDuplicatePrimPath("/World/Cube_1");
    std::set<std::string> reserved;
    naming_.prunePendingDuplicatePrimPaths(reserved);
    EXPECT_EQ(reserved, std::set<std::string>{"/World/Cube_1"});
    EXPECT_EQ(naming_.nextDuplicatePrimName("Cube", "/World", reserved), "Cube_2");

    siblings({"Cube", "Cube_1"});
    std::set<std::string> later;
    naming_.prunePendingDuplicatePrimPaths(later);
    EXPECT_TRUE(later.empty());
    EXPECT_TRUE(naming_.pendingDuplicatePrimPaths().empty());

    naming_.addPendingDuplicatePrimPath("/World/Cube_2");
    naming_.addPendingDuplicatePrimPath("/World/Other");
    naming_.clearPendingDuplicatePrimPaths(
        {primOp(PrimOperationKind::duplicate, "/World", "Cube_2"), primOp(PrimOperationKind::delete_, "/World", "Other")});
    EXPECT_EQ(naming_.pendingDuplicatePrimPaths(), std::set<std::string>{"/World/Other"});
}

}  // namespace
}  // namespace tovel::editor

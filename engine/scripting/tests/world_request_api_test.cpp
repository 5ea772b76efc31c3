// The World methods that queue sound and scene requests.

#include "engine/scripting/tests/script_test_support.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tovel {
namespace {

using ::testing::HasSubstr;

// Checks how sound and scene calls made by scripts turn into queued requests, which the test takes
// out after the tick. SetUp fills an asset table that outlives single runs, and run copies it into
// the live assets before it adds the script modules, loads and ticks. References that can't be
// resolved show up as warnings in the diagnostics, while bad arguments raise script errors that
// appear in messages. Scene calls go through test::eval instead, and their requests are taken
// separately.
class WorldRequests : public test::ScriptWorld, public ::testing::Test {
protected:
    void SetUp() override {
        jingle = add_asset(AssetKind::sound, "jingle", "Audio/jingle.ogg");
        // The mesh gives the tests a reference that exists but has the wrong kind for a sound.
        rock = add_asset(AssetKind::mesh, "rock", "Meshes/rock.glb");
    }

    // Derives the id from the name and stores the blob in the kept table only; it becomes visible
    // to scripts when run copies that table. Adding the same name again replaces the earlier
    // entry.
    StableAssetId add_asset(AssetKind kind, const std::string& name, const std::string& source) {
        CookedAssetBlob blob;
        blob.asset_id = make_stable_asset_id("asset:" + name);
        blob.kind = kind;
        blob.name = name;
        blob.source_uri = source;
        const StableAssetId id = blob.asset_id;
        kept[id] = blob;
        return id;
    }

    // Runs `body` in module `module` (and the other modules of `extra`), then
    // returns the sound requests of the tick.
    std::vector<LuaSoundRequest> run(const std::string& body, std::vector<std::string> extra = {}) {
        // Replacing the whole table removes the modules of an earlier run and keeps the registered
        // assets.
        assets = kept;
        add_module("m", test::system_module(body));
        for (const std::string& name : extra) {
            // Extra modules share the body but carry their own system name, so diagnostics can be
            // told apart by module.
            add_module(name, "return tovel.system('" + name + "', function(world)\n" + body + "\nend)");
        }
        load();
        tick();
        // Takes the requests out of the script host, so what one run queued doesn't appear in the
        // next.
        return scripts.take_sound_requests();
    }

    // Picks out the warnings in the order they were reported, each prefixed with its module;
    // errors are left to messages.
    std::vector<std::string> warnings() const {
        std::vector<std::string> out;
        for (const LuaScriptDiagnostic& diagnostic : scripts.diagnostics()) {
            if (diagnostic.severity == kLuaDiagnosticWarning) {
                out.push_back(diagnostic.module + ": " + diagnostic.message);
            }
        }
        return out;
    }

    LuaAssetTable kept;
    StableAssetId jingle, rock;
};

// The real ids exist only once SetUp has run, so the table uses a small selector instead. The
// volume is not looked at when nothing is expected.
struct SoundCase {
    const char* label;
    const char* call;
    std::uint64_t expected_id;  // 0: nothing queued; 1: the jingle; 2: the rock
    float volume;
};

class WorldSoundCases : public WorldRequests, public ::testing::WithParamInterface<SoundCase> {};

TEST_P(WorldSoundCases, ResolveAndQueue) {
    const std::vector<LuaSoundRequest> requests = run(GetParam().call);
    // A case that expects no request may still leave a message, so messages matter only for the
    // others. The front element is read only when the assertion fails, and then the list is not
    // empty.
    ASSERT_TRUE(messages().empty() || GetParam().expected_id == 0) << messages().front();
    if (GetParam().expected_id == 0) {
        EXPECT_TRUE(requests.empty());
        return;
    }
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].asset_id, GetParam().expected_id == 1 ? jingle : rock);
    EXPECT_FLOAT_EQ(requests[0].volume, GetParam().volume);
    // play_sound produces a one-shot: not looping, and marked as playing.
    EXPECT_FALSE(requests[0].loop);
    EXPECT_TRUE(requests[0].playing);
}

// The volume defaults to 1 and is capped at 4, so 10 becomes 4. At 0 or below nothing is queued at
// all.
INSTANTIATE_TEST_SUITE_P(
    PlaySound, WorldSoundCases,
    ::testing::Values(SoundCase{"short_name", "world:play_sound('jingle')", 1, 1.0f},
                      SoundCase{"source_path", "world:play_sound('Audio/jingle.ogg', 2)", 1, 2.0f},
                      SoundCase{"mesh_name_refused", "world:play_sound('rock')", 0, 0.0f},
                      SoundCase{"volume_zero", "world:play_sound('jingle', 0)", 0, 0.0f},
                      SoundCase{"volume_negative", "world:play_sound('jingle', -1)", 0, 0.0f},
                      SoundCase{"volume_capped", "world:play_sound('jingle', 10)", 1, 4.0f}),
    [](const ::testing::TestParamInfo<SoundCase>& info) { return std::string(info.param.label); });

TEST_F(WorldRequests, DecimalReferencesIgnoreTheKind) {
    const std::string rock_id = std::to_string(rock.value);
    // The first reference is a decimal string, the second a Lua number. The signed cast keeps all
    // 64 bits of an id that is too large for a signed integer, where it prints as a negative
    // number.
    std::vector<LuaSoundRequest> requests = run("world:play_sound('" + rock_id + "') world:play_sound(" +
                                                std::to_string(static_cast<std::int64_t>(jingle.value)) + ")");
    ASSERT_EQ(requests.size(), 2u);
    // The mesh is accepted here, although its name is refused: a reference by id skips the check
    // of the kind.
    EXPECT_EQ(requests[0].asset_id, rock);
    EXPECT_EQ(requests[1].asset_id, jingle);
    EXPECT_TRUE(run("world:play_sound(12345)").empty());
    EXPECT_EQ(warnings(), (std::vector<std::string>{
                              "m: world:play_sound could not resolve sound asset '12345'; use a registered sound "
                              "asset id, name, path, or project-relative source path"}));
}

TEST_F(WorldRequests, EachUnresolvedTextWarnsOncePerModule) {
    // 'other' is played at volume 0, and its warning shows that the asset is resolved before the
    // volume is considered.
    run("world:play_sound('missing') world:play_sound('missing') world:play_sound('other', 0)", {"n"});
    const std::vector<std::string> found = warnings();
    // Two distinct texts in two modules make four warnings; the repeated 'missing' adds none.
    ASSERT_EQ(found.size(), 4u);
    EXPECT_THAT(found[0], HasSubstr("m: world:play_sound could not resolve sound asset 'missing'"));
    EXPECT_THAT(found[1], HasSubstr("m: world:play_sound could not resolve sound asset 'other'"));
    EXPECT_THAT(found[2], HasSubstr("n: world:play_sound could not resolve sound asset 'missing'"));
    // A table is neither text nor a number, so it is an argument error and not an unresolved
    // reference.
    EXPECT_THAT(run("world:play_sound({})"), ::testing::IsEmpty());
    EXPECT_THAT(messages().front(), HasSubstr("bad argument #1"));
}

TEST_F(WorldRequests, LoopSoundsStopWithoutAnAssetAndClampTheirVolume) {
    std::vector<LuaSoundRequest> requests =
        run("world:set_loop_sound('wind', 'missing', false)\n"
            "world:set_loop_sound('rain', 'jingle', true, 20)\n"
            "world:set_loop_sound('hum', 'jingle', true, -1)\n"
            "world:set_loop_sound('', 'jingle', true)\n"
            "world:set_loop_sound('fire', nil, true)");
    // Five calls leave three requests: the empty loop name is dropped silently, and 'fire' has no
    // asset to start.
    ASSERT_EQ(requests.size(), 3u);
    // Stopping needs just the loop name, so the unknown asset is passed on as an empty id and
    // causes no warning.
    EXPECT_EQ(requests[0], (LuaSoundRequest{StableAssetId{}, 1.0f, "wind", true, false}));
    // Loop volumes are held between 0 and 16. Unlike in play_sound, a negative volume still queues
    // a request, at 0.
    EXPECT_EQ(requests[1], (LuaSoundRequest{jingle, 16.0f, "rain", true, true}));
    EXPECT_EQ(requests[2], (LuaSoundRequest{jingle, 0.0f, "hum", true, true}));
    EXPECT_THAT(warnings(), ::testing::ElementsAre(HasSubstr("world:set_loop_sound could not resolve sound asset ''")));
    // Starting the same loop does need the asset, so now the unknown name is reported.
    run("world:set_loop_sound('wind', 'missing', true)");
    EXPECT_THAT(warnings(),
                ::testing::ElementsAre(HasSubstr("world:set_loop_sound could not resolve sound asset 'missing'")));
    EXPECT_THAT(run("world:play_sound('jingle', 0/0)"), ::testing::IsEmpty());
    EXPECT_THAT(messages().front(), HasSubstr("number must be finite"));
}

TEST_F(WorldRequests, LoadSceneNormalisesAndKeepsTheFirstRequest) {
    EXPECT_EQ(test::eval(*this,
                         "table.concat({ tostring(world:load_scene('./Scenes//Level.USDA')),\n"
                         "  tostring(world:load_scene('Scenes/Other.usd')), tostring(world:load_scene('Scenes/Level.USDA')) }, ' ')"),
              "true false true");
    const std::vector<LuaSceneRequest> requests = scripts.take_scene_requests();
    ASSERT_EQ(requests.size(), 1u);
    // The extension is matched regardless of case, but the spelling is kept.
    EXPECT_EQ(requests[0].scene_id, "Scenes/Level.USDA");
}

class WorldBadSceneIds : public WorldRequests, public ::testing::WithParamInterface<const char*> {};

// The parameter is pasted into the call as Lua source, which is why the values carry their own
// quotes and one of them can be an expression.
TEST_P(WorldBadSceneIds, RaiseTheSceneIdError) {
    EXPECT_THAT(test::eval(*this, std::string("world:load_scene(") + GetParam() + ")"),
                HasSubstr("load_scene requires a project-relative .usd, .usda, or .usdc scene id without '..'"));
    // The error must leave nothing behind in the queue.
    EXPECT_TRUE(scripts.take_scene_requests().empty());
}

// After both levels of escaping, Lua sees a single backslash in one id and a trailing zero byte in
// another. './.' has no name left once it is cleaned. The last id has 1020 + 5 = 1025 characters,
// one too many.
INSTANTIATE_TEST_SUITE_P(LoadScene, WorldBadSceneIds,
                         ::testing::Values("'Scenes/../Level.usda'", "'/Scenes/Level.usda'", "'C:/Level.usda'",
                                           "'Scenes\\\\Level.usda'", "'Scenes/Level.usda\\0'", "'Scenes/Level.fbx'",
                                           "'Scenes/Level'", "'./.'", "''",
                                           "string.rep('a', 1020) .. '.usda'"));

TEST_F(WorldRequests, LoadSceneAcceptsTheLongestId) {
    // 1019 + 5 gives 1024 characters, the longest id that is accepted.
    EXPECT_EQ(test::eval(*this, "world:load_scene(string.rep('a', 1019) .. '.usda')"), "true");
}

}  // namespace
}  // namespace tovel

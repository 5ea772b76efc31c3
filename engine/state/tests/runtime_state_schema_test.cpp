/*
 * Pins down text that other code may compare or parse: the component schema as JSON, the build,
 * platform and time strings, and the JSON escaper. The schema is compared character by character,
 * and its table is also fetched from two threads to show that both get the same object. Results
 * that vary by machine or moment are checked against uname or a pattern instead of a fixed string.
 * The JSON library serves as an independent judge of what is well formed.
 */
#include "engine/state/runtime_identity.hpp"
#include "engine/state/runtime_json.hpp"
#include "engine/state/runtime_state_schema.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/utsname.h>

#include <regex>
#include <thread>

namespace tovel {
namespace {

TEST(RuntimeStateSchema, JsonTextIsExact) {
    // Component order, field order, spacing and flag values all count here, so a change to the
    // schema has to be made in this literal too.
    const std::string expected =
        R"({"formatVersion":3,"components":[)"
        R"({"name":"RuntimeTransform","version":1,"flags":7,"fields":[{"name":"translation","type":"float3","flags":5},{"name":"rotation","type":"quaternion","flags":5},{"name":"scale","type":"float3","flags":5}]},)"
        R"({"name":"RuntimeTag","version":1,"flags":5,"fields":[]},)"
        R"({"name":"RuntimeDisabled","version":1,"flags":7,"fields":[]},)"
        R"({"name":"RuntimeDisabledInHierarchy","version":1,"flags":21,"fields":[]},)"
        R"({"name":"RuntimeParentOverride","version":1,"flags":5,"fields":[{"name":"originalParent","type":"entity","flags":5},{"name":"hadOriginalParent","type":"bool","flags":5}]},)"
        R"({"name":"RuntimeGroups","version":1,"flags":7,"fields":[{"name":"values","type":"string[]","flags":5}]},)"
        R"({"name":"AudioSource","version":1,"flags":7,"fields":[{"name":"assetId","type":"asset","flags":5},{"name":"volume","type":"float","flags":5},{"name":"loop","type":"bool","flags":5},{"name":"autoplay","type":"bool","flags":5},{"name":"playing","type":"bool","flags":5}]},)"
        R"({"name":"AnimationPlayback","version":1,"flags":7,"fields":[{"name":"range","type":"uint2","flags":5},{"name":"framesPerSecond","type":"float","flags":5},{"name":"elapsed","type":"float","flags":5},{"name":"loop","type":"bool","flags":5},{"name":"playing","type":"bool","flags":5}]},)"
        R"({"name":"RuntimeUvAnimation","version":1,"flags":7,"fields":[{"name":"offset","type":"float2","flags":5},{"name":"scale","type":"float2","flags":5},{"name":"rotationRadians","type":"float","flags":5},{"name":"playing","type":"bool","flags":5}]},)"
        R"({"name":"RuntimePhysicsControl","version":1,"flags":13,"fields":[]},)"
        R"({"name":"RuntimeTransformOverride","version":1,"flags":5,"fields":[]},)"
        R"({"name":"RuntimeTransformTween","version":1,"flags":5,"fields":[]},)"
        R"({"name":"RuntimeFollowTarget","version":1,"flags":5,"fields":[]},)"
        R"({"name":"RuntimeSpinMotion","version":1,"flags":5,"fields":[]},)"
        R"({"name":"RuntimeOrbitMotion","version":1,"flags":5,"fields":[]},)"
        R"({"name":"RuntimePingPongMotion","version":1,"flags":5,"fields":[]},)"
        R"({"name":"RuntimePulseMotion","version":1,"flags":5,"fields":[]},)"
        R"({"name":"RuntimeLifetime","version":1,"flags":5,"fields":[{"name":"remainingSeconds","type":"float","flags":5}]},)"
        R"({"name":"KeyboardMove2D","version":1,"flags":5,"fields":[{"name":"runtimeOffset","type":"float2","flags":5}]}]})";
    EXPECT_EQ(runtime_state_schema_json(), expected);
    // Tests the literal itself: a slip made while editing it shows up as malformed JSON, even if
    // the generated text has the same slip.
    EXPECT_TRUE(nlohmann::json::accept(expected));
}

TEST(RuntimeStateSchema, BuiltOnceAcrossThreads) {
    // Addresses are kept rather than copies, because two equal tables built separately would pass
    // a comparison by value. Each thread writes only its own slot, and both are joined before the
    // slots are read.
    const std::vector<RuntimeComponentDescriptor>* seen[2] = {};
    std::thread a([&] { seen[0] = &runtime_state_schema(); });
    std::thread b([&] { seen[1] = &runtime_state_schema(); });
    a.join();
    b.join();
    EXPECT_EQ(seen[0], seen[1]);
    EXPECT_EQ(seen[0], &runtime_state_schema());
    // The same nineteen components that the JSON test lists.
    EXPECT_EQ(seen[0]->size(), 19u);
}

TEST(RuntimeIdentity, Texts) {
    EXPECT_EQ(runtime_build_id(), "vorn-engine-0.1.1");
    utsname name{};
    // name.machine means something only if uname succeeded, so a failure ends the test here. On a
    // 64-bit x86 machine the expected text is "linux-x86_64".
    ASSERT_EQ(::uname(&name), 0);
    EXPECT_EQ(runtime_platform_id(), std::string("linux-") + name.machine);
    const auto stamp = runtime_timestamp_utc();
    // regex_match has to cover the whole string, so fractional seconds or a numeric offset in
    // place of the Z would fail. Only the shape is checked, not whether the time is right.
    EXPECT_TRUE(std::regex_match(stamp, std::regex(R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}Z)"))) << stamp;
}

TEST(RuntimeJson, EscaperTable) {
    const struct {
        std::string text;
        std::string escaped;
    } cases[] = {
        {"plain", "plain"},
        {"\x01", "\\u0001"},
        {"\f\b", "\\u000c\\u0008"},
        {"\x1f", "\\u001f"},
        {"\t\n\r", "\\t\\n\\r"},
        {"\"\\", "\\\"\\\\"},
        {"\x7f caf\xc3\xa9", "\x7f caf\xc3\xa9"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(runtime_json_escape(c.text), c.escaped);
        // Whatever form the escaper picks, a standard parser must turn it back into the original
        // bytes.
        EXPECT_EQ(nlohmann::json::parse('"' + runtime_json_escape(c.text) + '"').get<std::string>(), c.text);
    }
}

}  // namespace
}  // namespace tovel

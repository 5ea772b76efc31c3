// What the inspector's number fields show: a stored value as written
// ("90", never "90.000000"), and a long value from its start once the field
// is left (the caret, which decides what a narrow field scrolls into view,
// at the start). Read from the accessibility tree, as a screen reader would.

#include <gtest/gtest.h>

#include "apps/usd_editor/journeys/journey_session.hpp"

namespace tovel::editor::journeys {
namespace {

const ProbeNode* field(const ProbeTree& tree, const QString& name) {
    return tree.find([&name](const ProbeNode& node) { return node.name == name && node.className == "QLineEdit"; });
}

TEST(Journey, NumberFieldsShowValuesAsWrittenAndFromTheirStart) {
    JourneySession session("field-texts");
    session.start();
    XDisplay& x = session.x();

    session.selectInHierarchy("/World/Spinner");
    const ProbeTree spinner = session.waitForNode([](const ProbeNode& node) { return node.name == "speed"; },
                                                  "the Script speed field");
    session.pictures().save("spinner", x.grab(session.windowRect()));
    ASSERT_NE(field(spinner, "speed"), nullptr);
    EXPECT_EQ(field(spinner, "speed")->value.toStdString(), "90");

    session.selectInHierarchy("/World/Crate");
    session.typeIntoField("translation X", "0.0457977");
    x.key("Return");
    EXPECT_TRUE(session.waitForFile(kAllLayers, [](const std::string& text) {
        return text.find("xformOp:translate = (0.0457977, 0.5, 0)") != std::string::npos;
    }).first);
    // Shown again after a round through another prim: the field is filled
    // from the stored value, not typed.
    session.selectInHierarchy("/World/Spinner");
    session.selectInHierarchy("/World/Crate");
    const ProbeTree crate = session.waitForNode(
        [](const ProbeNode& node) { return node.name == "translation X" && node.value == "0.0457977"; },
        "translation X showing 0.0457977");
    session.pictures().save("crate", x.grab(session.windowRect()));
    EXPECT_EQ(field(crate, "translation X")->caret, 0) << "the field is scrolled away from the value's start";
}

}  // namespace
}  // namespace tovel::editor::journeys

// The flat entry points: sessions filled from plain values, and a callback
// that runs exactly once per present call, after the sheet is gone.

#include "apps/player/picker/destination_picker_view.hpp"
#include "apps/player/picker/native_picker.hpp"
#include "apps/player/picker/tests/picker_test_support.hpp"

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace tovel::picker {
namespace {

using namespace testing;

// One call of the callback as the host saw it. The default action of -1 is a value that none of
// the expected answers uses.
struct Answer {
    std::int32_t action = -1;
    std::optional<std::string> id;  // none for a null id
    bool sheet_visible = false;     // whether any sheet was still shown during the call
    bool operator==(const Answer&) const = default;
};

// Keeps a null id apart from an empty one in failure messages: 0/null against 0/"". The tests rely
// on that difference. A selection made while another sheet is up prints as 1/"p1" shown.
void PrintTo(const Answer& a, std::ostream* os) {
    *os << a.action << "/" << (a.id ? "\"" + *a.id + "\"" : "null") << (a.sheet_visible ? " shown" : "");
}

// The callback's context. It must outlive the presentation it is passed to. A null window turns
// off the search for visible sheets, which is needed once the window is being destroyed.
struct Recorder {
    QWidget* window = nullptr;
    std::vector<Answer> answers;
};

void record(void* context, std::int32_t action, const char* id) {
    auto* recorder = static_cast<Recorder*>(context);
    bool visible = false;
    if (recorder->window != nullptr) {
        // Looks at all dialogs under the window, not just the one answering, so a second open
        // sheet also counts as visible.
        for (const QDialog* sheet : recorder->window->findChildren<QDialog*>()) visible = visible || sheet->isVisible();
    }
    // The id is copied into a string at once, so nothing here depends on how long the pointer
    // stays valid after the call.
    recorder->answers.push_back({action, id == nullptr ? std::nullopt : std::optional<std::string>(id), visible});
}

// Makes a session with fixed texts, in the order of the VornDestinationCopy fields compared below.
// Presenting it on a non-null object uses the handle up; after a call with a null window it still
// belongs to the caller.
void* make_session(std::int32_t kind) {
    return vorn_apple_destination_picker_create(kind, "Open Project", "Choose", "Search", "Loading", "Empty", "Error",
                                                "Open", "Current", "Retry", "Cancel", "Create");
}

// Skips hidden dialogs, because a finished sheet stays a child of the window until its deferred
// deletion runs. With two sheets open it returns the first one found, and null when none is
// visible.
VornDestinationPicker* shown_picker(QWidget& window) {
    for (QDialog* sheet : window.findChildren<QDialog*>()) {
        if (sheet->isVisible()) return sheet->findChild<VornDestinationPicker*>();
    }
    return nullptr;
}

// The main button of the row with this id, or null when no such row is drawn.
QPushButton* primary_of(VornDestinationPicker& picker, const std::string& id) {
    settle();
    QWidget* rows = picker.findChild<QScrollArea*>("scroll")->widget();
    for (QWidget* row : rows->findChildren<QWidget*>("row", Qt::FindDirectChildrenOnly)) {
        if (row->property("itemId").toString().toStdString() == id) return row->findChild<QPushButton*>("primary");
    }
    return nullptr;
}

TEST(NativePicker, SessionsTakePlainValues) {
    application();
    QWidget window;
    Recorder recorder{&window, {}};
    // The kind arrives as a plain integer; a value outside the known kinds falls back to a project
    // picker.
    void* handle = make_session(7);  // no such kind: a project picker
    // Odd values are normalized on the way in: the flag 2 becomes true, the count -3 becomes 0, a
    // null detail becomes empty text and an empty parent id means no parent.
    vorn_apple_destination_picker_add_item(handle, "a", "Alpha", nullptr, "owner", 2, -3, "");
    // The byte \xff is not valid UTF-8. It is replaced by U+FFFD, the bytes ef bf bd in the
    // expected name, and the text around it survives.
    vorn_apple_destination_picker_add_item(handle, "b", "Beta \xff!", "Scenes/B.usda", nullptr, 0, 5, "a");
    // Null texts still add an item, with every string empty. A null handle, as in the next call,
    // adds nothing.
    vorn_apple_destination_picker_add_item(handle, nullptr, nullptr, nullptr, nullptr, 0, 0, nullptr);
    vorn_apple_destination_picker_add_item(nullptr, "ignored", "x", "", "", 0, 0, nullptr);
    // The window travels as void*, so it is first cast to QObject*, the type the other side is to
    // read it back as. A void* keeps no type, and converting it back is valid only for the type it
    // was made from.
    vorn_apple_destination_picker_present(handle, static_cast<QObject*>(&window), &recorder, record);

    VornDestinationPicker* picker = shown_picker(window);
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->inputs().kind, VornDestinationKind::project);
    EXPECT_EQ(picker->inputs().copy,
              (VornDestinationCopy{"Open Project", "Choose", "Search", "Loading", "Empty", "Error", "Open", "Current",
                                   "Retry", "Cancel", "Create"}));
    EXPECT_EQ(picker->findChild<QLabel*>("header.icon")->property("symbol").toString(), "shippingbox.fill");
    EXPECT_EQ(picker->parentWidget()->windowTitle(), "Open Project");
    const std::vector<VornDestinationItem> expected = {
        {"a", "Alpha", "", "owner", true, 0, std::nullopt},
        {"b", "Beta \xef\xbf\xbd!", "Scenes/B.usda", "", false, 5, std::string("a")},
        {"", "", "", "", false, 0, std::nullopt},
    };
    EXPECT_EQ(picker->inputs().items, expected);
    // Presenting returns while the sheet is open; the answer comes only when the user ends it.
    EXPECT_TRUE(recorder.answers.empty());
    // Added after present: not shown.
    EXPECT_EQ(active_native_picker_presentations(), 1u);
    picker->findChild<QPushButton*>("footer.cancel")->click();
    // Cancelling answers with action 0 and an empty id, not a null one, and the sheet is already
    // hidden when the callback runs.
    EXPECT_EQ(recorder.answers, (std::vector<Answer>{{0, "", false}}));
    EXPECT_EQ(active_native_picker_presentations(), 0u);
}

// Every way of ending a call gives one answer. The id tells the failures apart: null when the
// window or the handle is null, so that no presentation could begin, and empty when the target is
// no widget or the user cancels.
TEST(NativePicker, TheCallbackRunsExactlyOnce) {
    application();
    struct Case {
        const char* name;
        bool null_handle;
        bool null_window;
        bool not_a_widget;
        const char* press;  // "select", "cancel", "close" or nullptr
        Answer answer;
    };
    const Case cases[] = {
        {"null window", false, true, false, nullptr, {0, std::nullopt, false}},
        {"null handle", true, false, false, nullptr, {0, std::nullopt, false}},
        {"no widget", false, false, true, nullptr, {0, "", false}},
        {"select", false, false, false, "select", {1, "b", false}},
        {"cancel", false, false, false, "cancel", {0, "", false}},
        {"close", false, false, false, "close", {0, "", false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        QObject plain;
        Recorder recorder{&window, {}};
        void* handle = c.null_handle ? nullptr : make_session(1);
        // With a null handle both calls do nothing. Main is marked as current, so the branch is
        // the row whose button can be pressed.
        vorn_apple_destination_picker_add_item(handle, "main", "Main", "", "", 1, 0, nullptr);
        vorn_apple_destination_picker_add_item(handle, "b", "Branch", "", "", 0, 0, "main");
        // The plain QObject is a valid object but no widget, so it gets past the null check and
        // has to be turned down by its type.
        void* target = c.null_window ? nullptr : c.not_a_widget ? static_cast<void*>(&plain)
                                                                : static_cast<void*>(static_cast<QObject*>(&window));
        vorn_apple_destination_picker_present(handle, target, &recorder, record);
        if (c.press != nullptr) {
            VornDestinationPicker* picker = shown_picker(window);
            ASSERT_NE(picker, nullptr);
            EXPECT_TRUE(recorder.answers.empty());
            const std::string press = c.press;
            QAbstractButton* button = press == "select"   ? static_cast<QAbstractButton*>(primary_of(*picker, "b"))
                                      : press == "cancel" ? picker->findChild<QPushButton*>("footer.cancel")
                                                          : picker->findChild<QAbstractButton*>("header.close");
            ASSERT_NE(button, nullptr);
            button->click();
            // A second click on what is still alive changes nothing.
            settle();
        }
        EXPECT_EQ(recorder.answers, (std::vector<Answer>{c.answer}));
        EXPECT_EQ(shown_picker(window), nullptr);
        EXPECT_EQ(active_native_picker_presentations(), 0u);
        // Context and callback may be null as well; the call then returns without reporting
        // anything.
        if (c.null_window) vorn_apple_destination_picker_present(handle, nullptr, nullptr, nullptr);  // no callback
        if (c.null_window) {
            // The handle stayed the caller's; present it properly so it is freed.
            Recorder again{&window, {}};
            vorn_apple_destination_picker_present(handle, static_cast<QObject*>(&window), &again, record);
            shown_picker(window)->findChild<QPushButton*>("footer.cancel")->click();
            EXPECT_EQ(again.answers.size(), 1u);
        }
    }
}

// Two sheets on one window each keep their own session, context and answer, and ending one leaves
// the other open.
TEST(NativePicker, PresentationsFinishIndependently) {
    application();
    QWidget window;
    Recorder first{&window, {}};
    Recorder second{&window, {}};
    void* one = make_session(0);
    vorn_apple_destination_picker_add_item(one, "p1", "One", "", "", 0, 0, nullptr);
    vorn_apple_destination_picker_present(one, static_cast<QObject*>(&window), &first, record);
    // Taken before the second sheet opens, since shown_picker returns just one of the visible
    // sheets.
    VornDestinationPicker* first_picker = shown_picker(window);
    QPushButton* first_select = primary_of(*first_picker, "p1");
    void* two = make_session(0);
    vorn_apple_destination_picker_add_item(two, "p2", "Two", "", "", 0, 0, nullptr);
    vorn_apple_destination_picker_present(two, static_cast<QObject*>(&window), &second, record);
    EXPECT_EQ(active_native_picker_presentations(), 2u);

    first_select->click();
    // The button is still alive because nothing has run the deferred deletion since the first
    // click; calling settle in between would leave the pointer dangling.
    first_select->click();  // the sheet is ended, its deletion pending: ignored
    EXPECT_EQ(first.answers, (std::vector<Answer>{{1, "p1", true}})) << "the other sheet is still shown";
    EXPECT_EQ(active_native_picker_presentations(), 1u);
    EXPECT_TRUE(second.answers.empty());

    // A sheet that goes with its window still answers once, so its context is freed.
    settle();
    {
        auto doomed = std::make_unique<QWidget>();
        Recorder third{doomed.get(), {}};
        void* three = make_session(0);
        vorn_apple_destination_picker_present(three, static_cast<QObject*>(doomed.get()), &third, record);
        // The callback will run while the window is being destroyed. Clearing the pointer keeps
        // record from searching the children of a half-destroyed widget.
        third.window = nullptr;
        // Done by hand and not left to the end of the scope: third is declared after doomed, so it
        // would be destroyed first and the callback would write to a dead recorder.
        doomed.reset();
        EXPECT_EQ(third.answers, (std::vector<Answer>{{0, "", false}}));
    }
    // Losing the other window ended just its own sheet; the second presentation is still waiting.
    EXPECT_EQ(active_native_picker_presentations(), 1u);
    shown_picker(window)->findChild<QPushButton*>("footer.cancel")->click();
    EXPECT_EQ(second.answers, (std::vector<Answer>{{0, "", false}}));
    EXPECT_EQ(active_native_picker_presentations(), 0u);
}

}  // namespace
}  // namespace tovel::picker

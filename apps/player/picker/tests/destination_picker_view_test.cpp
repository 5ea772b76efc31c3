// The sheet picker under the offscreen platform: which state it shows, what
// the search keeps, how folding behaves, and that each button reaches the
// host once.

#include "apps/player/picker/destination_picker_view.hpp"
#include "apps/player/picker/tests/picker_test_support.hpp"

#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

#include <gtest/gtest.h>

namespace tovel::picker {
namespace {

using namespace testing;

// A drawn row reduced to what the tests compare. Nesting shows only in the margin: the expected
// values are 10 at the top level and 18 more per level, so a grandchild's child sits at 10 + 3 *
// 18 = 64.
struct ShownRow {
    std::string id;
    int indent = 0;  // the row's leading margin
    // Lets EXPECT_EQ compare whole vectors, so a missing, extra, reordered or wrongly indented row
    // fails in one check.
    bool operator==(const ShownRow&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// ShownRow. A mismatch then prints as p2@28 instead of raw bytes.
void PrintTo(const ShownRow& row, std::ostream* os) { *os << row.id << "@" << row.indent; }

// The rows as drawn, top to bottom.
std::vector<ShownRow> drawn_rows(VornDestinationPicker& picker) {
    // Replaced rows wait for a deferred delete; running it first leaves the current rows alone in
    // the container.
    settle();
    std::vector<ShownRow> rows;
    // A loading, error or empty state counts as no rows, so a search without matches can be
    // compared with an empty vector.
    if (picker.content() != VornDestinationPicker::Content::list) return rows;
    // Reads the layout, not the child list, because layout order is the order on screen. Rows that
    // a long list has not built yet are missing from the result.
    QWidget* container = picker.findChild<QScrollArea*>("scroll")->widget();
    QLayout* layout = container->layout();
    for (int i = 0; i < layout->count(); ++i) {
        QWidget* row = layout->itemAt(i)->widget();
        // A layout item that is a spacer or a nested layout has no widget.
        if (row == nullptr) continue;
        rows.push_back({row->property("itemId").toString().toStdString(), row->layout()->contentsMargins().left()});
    }
    return rows;
}

// For checks where order and presence matter but indentation does not.
std::vector<std::string> drawn_ids(VornDestinationPicker& picker) {
    std::vector<std::string> ids;
    for (const auto& row : drawn_rows(picker)) ids.push_back(row.id);
    return ids;
}

// Finds a row by its item id, or gives null when that row is not drawn. The pointer holds until
// the rows are next replaced, so look the row up again after a click, a search or setInputs.
QWidget* drawn_row(VornDestinationPicker& picker, const std::string& id) {
    // Without this an old row with the same id could still be a child of the container and be
    // returned in place of its replacement.
    settle();
    QWidget* container = picker.findChild<QScrollArea*>("scroll")->widget();
    // Direct children only, so a widget inside a row that happens to share the object name is not
    // taken for a row.
    for (QWidget* row : container->findChildren<QWidget*>("row", Qt::FindDirectChildrenOnly)) {
        if (row->property("itemId").toString().toStdString() == id) return row;
    }
    return nullptr;
}

// The widget that stands in place of the list for loading, error and empty. Old bodies are deleted
// late, as rows are, so they are flushed before the lookup.
QWidget* state_body(VornDestinationPicker& picker) {
    settle();
    return picker.findChild<QWidget*>("state.body");
}

// The smallest inputs a test needs. onRetry, onCreate and rowActions stay unset on purpose: the
// tests use their absence to check that the matching controls are missing, and set them where they
// want them.
VornDestinationPickerInputs inputs_with(std::vector<VornDestinationItem> items) {
    VornDestinationPickerInputs inputs;
    inputs.copy = sample_copy();
    inputs.items = std::move(items);
    inputs.onSelect = [](const VornDestinationItem&) {};
    inputs.onCancel = [] {};
    return inputs;
}

// Pins the order of precedence. Items that survive the search win over everything; without items,
// loading comes first, then an error, then empty. A query that matches nothing leads to empty
// although items exist.
TEST(DestinationPickerView, ChoosesItsStateFromTheInputs) {
    application();
    using Content = VornDestinationPicker::Content;
    struct Case {
        const char* name;
        bool loading;
        bool with_items;
        std::string error;
        bool with_retry;
        std::string query;
        Content content;
        const char* title;    // the state's title, "" for the list
        bool retry_shown;
    };
    const Case cases[] = {
        {"loading beats an error", true, false, "offline", true, "", Content::loading, "Loading projects", false},
        {"loading over a list", true, true, "", true, "", Content::list, "", false},
        {"error without items", false, false, "offline", true, "", Content::error, "Could not load", true},
        {"error without retry", false, false, "offline", false, "", Content::error, "Could not load", false},
        {"an error with items is not shown", false, true, "offline", true, "", Content::list, "", false},
        {"nothing at all", false, false, "", true, "", Content::empty, "No projects", true},
        {"nothing, no retry", false, false, "", false, "", Content::empty, "No projects", false},
        {"a query matching nothing", false, true, "", false, "zzz", Content::empty, "No projects", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto inputs = inputs_with(c.with_items ? std::vector{item("a", std::nullopt, "Alpha")}
                                               : std::vector<VornDestinationItem>{});
        inputs.isLoading = c.loading;
        inputs.errorMessage = c.error;
        // inputs_with leaves onRetry unset, and its presence is what allows a Retry button in the
        // error and empty states.
        if (c.with_retry) inputs.onRetry = [] {};
        VornDestinationPicker picker(std::move(inputs));
        // The query goes in through the real field, so the picker's own handling of the text is
        // exercised as well.
        picker.findChild<QLineEdit*>("search")->setText(QString::fromStdString(c.query));
        EXPECT_EQ(picker.content(), c.content);
        // isVisibleTo asks whether the widget would show if the picker did. The picker is not
        // shown here, so isVisible would be false in every case. The header spinner follows
        // isLoading alone, even above a list.
        EXPECT_EQ(picker.findChild<QProgressBar*>("header.spinner")->isVisibleTo(&picker), c.loading);
        if (c.content == Content::list) {
            EXPECT_EQ(drawn_ids(picker), std::vector<std::string>{"a"});
            continue;
        }
        QWidget* body = state_body(picker);
        // ASSERT leaves the whole test, not just this case, but the lines below would dereference
        // null.
        ASSERT_NE(body, nullptr);
        EXPECT_EQ(body->findChild<QLabel*>("state.title")->text().toStdString(), c.title);
        // Retry is left out altogether when it does not apply, not merely hidden, so the test
        // checks for the child's existence.
        EXPECT_EQ(body->findChild<QPushButton*>("state.retry") != nullptr, c.retry_shown);
        EXPECT_EQ(body->findChild<QProgressBar*>("state.spinner") != nullptr, c.content == Content::loading);
        const auto* detail = body->findChild<QLabel*>("state.detail");
        // Only the error state carries a detail line, and its text is the host's message
        // unchanged.
        if (c.content == Content::error) {
            ASSERT_NE(detail, nullptr);
            EXPECT_EQ(detail->text().toStdString(), c.error);
        } else {
            EXPECT_EQ(detail, nullptr);
        }
        // The search field belongs to the list only.
        EXPECT_FALSE(picker.findChild<QLineEdit*>("search")->isVisibleTo(&picker));
    }
}

// The picker is filled once and searched repeatedly. A row is kept when its name, detail or
// metadata contains the trimmed query, ignoring case but not accents.
TEST(DestinationPickerView, SearchKeepsMatchesOnly) {
    application();
    auto with = [](std::string id, std::string name, std::string detail, std::string metadata,
                   std::optional<std::string> parent = std::nullopt) {
        VornDestinationItem value = item(std::move(id), std::move(parent), std::move(name));
        value.detail = std::move(detail);
        value.metadata = std::move(metadata);
        return value;
    };
    // p2 hangs under p1, so its margin shows whether the parent was kept: 28 below p1, 10 when it
    // stands alone. p4 holds a plain e followed by a combining accent. A raw substring search for
    // cafe would find it, so the expected empty result needs the text brought to composed form
    // before matching.
    const std::vector<VornDestinationItem> items = {
        with("p1", "Alpha Station", "Scenes/Main.usda", "owner"),
        with("p2", "Beta", "", "Shared editor role", "p1"),
        with("p3", "Caf\u00e9", "", ""),
        with("p4", "Cafe\u0301 Noir", "", ""),  // decomposed accent
        with("zeta-id", "Other", "", ""),
    };
    struct Case {
        const char* query;
        std::vector<ShownRow> rows;
    };
    const Case cases[] = {
        {"   \n", {{"p1", 10}, {"p2", 28}, {"p3", 10}, {"p4", 10}, {"zeta-id", 10}}},
        {"ALP", {{"p1", 10}}},                     // capitals match the start of a name
        {"EDITOR", {{"p2", 10}}},                  // inside metadata; the parent did not match: top level
        {"main.usda", {{"p1", 10}}},               // the detail is searched
        {"cafe", {}},                              // an accented e is not a plain e
        {"caf\u00e9", {{"p3", 10}, {"p4", 10}}},  // canonically equivalent forms match
        {"zeta", {}},                              // ids are not searched
        {"  alpha  ", {{"p1", 10}}},
    };
    VornDestinationPicker picker(inputs_with(items));
    auto* search = picker.findChild<QLineEdit*>("search");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        search->setText(QString::fromUtf8(c.query));
        EXPECT_EQ(drawn_rows(picker), c.rows);
        // No match must switch to the empty state, not leave an empty list on screen. drawn_rows
        // returns the same empty vector for both, hence the separate check.
        if (c.rows.empty()) {
            EXPECT_EQ(picker.content(), VornDestinationPicker::Content::empty);
        }
        // Each case starts from the full list, so a result cannot depend on the query before it.
        search->setText({});
    }
}

// Folding is stored per id, apart from what is drawn. An inner fold outlives the folding of its
// parent, a search and a change of inputs; a search overrides the drawing without touching the
// stored folds.
TEST(DestinationPickerView, FoldingHidesDescendantsAndRemembersInnerFolds) {
    application();
    // A chain A > B > C > D with E beside it. The names default to the ids, which is why
    // one-letter queries pick out single rows.
    VornDestinationPicker picker(inputs_with({item("A"), item("B", "A"), item("C", "B"), item("D", "C"), item("E")}));
    // Looks the button up afresh on each call, since a click can replace the rows. The row has to
    // be drawn at that moment, because the result of drawn_row is dereferenced.
    auto disclosure = [&](const std::string& id) { return drawn_row(picker, id)->findChild<QToolButton*>("disclosure"); };
    EXPECT_EQ(drawn_rows(picker), (std::vector<ShownRow>{{"A", 10}, {"B", 28}, {"C", 46}, {"D", 64}, {"E", 10}}));
    EXPECT_EQ(disclosure("A")->accessibleName().toStdString(), "Hide branches of A");
    // The chevron's angle carries the fold state: 90 when open, 0 when folded.
    EXPECT_EQ(disclosure("A")->property("rotation").toInt(), 90);
    // A row without children gets a placeholder in place of the button.
    EXPECT_EQ(drawn_row(picker, "E")->findChild<QToolButton*>("disclosure"), nullptr);
    EXPECT_NE(drawn_row(picker, "E")->findChild<QWidget*>("placeholder"), nullptr);

    // Folds the inner branch first: D goes. Folding A then hides B and C too, and opening A again
    // brings back B and C but not D.
    disclosure("C")->click();
    EXPECT_EQ(drawn_ids(picker), (std::vector<std::string>{"A", "B", "C", "E"}));
    disclosure("A")->click();
    EXPECT_EQ(drawn_ids(picker), (std::vector<std::string>{"A", "E"}));
    EXPECT_EQ(disclosure("A")->accessibleName().toStdString(), "Show branches of A");
    EXPECT_EQ(disclosure("A")->property("rotation").toInt(), 0);
    disclosure("A")->click();
    EXPECT_EQ(drawn_ids(picker), (std::vector<std::string>{"A", "B", "C", "E"})) << "C stays folded";

    // While searching every branch among the matches is open; the chevron
    // still tells the stored folding, and pressing it changes only that.
    auto* search = picker.findChild<QLineEdit*>("search");
    search->setText("c");
    EXPECT_EQ(drawn_ids(picker), (std::vector<std::string>{"C"}));
    search->setText("d");
    EXPECT_EQ(drawn_ids(picker), (std::vector<std::string>{"D"}));
    // The same items are set again while the query is d. When the query is then blanked, D is
    // still hidden, so the new inputs did not reset the folds.
    picker.setInputs(inputs_with({item("A"), item("B", "A"), item("C", "B"), item("D", "C"), item("E")}));
    search->setText(" ");
    EXPECT_EQ(drawn_ids(picker), (std::vector<std::string>{"A", "B", "C", "E"})) << "spaces are no query";
    search->setText("B");  // matches B only ("B" is not in the other names)
    EXPECT_EQ(drawn_ids(picker), (std::vector<std::string>{"B"}));
    // Q is named Pq so that the query p matches both parent and child. That leaves a branch among
    // the matches, which the single-row searches above could not offer.
    picker.setInputs(inputs_with({item("P"), item("Q", "P", "Pq")}));
    picker.findChild<QLineEdit*>("search")->setText("p");
    ASSERT_EQ(drawn_ids(picker), (std::vector<std::string>{"P", "Q"}));
    EXPECT_EQ(disclosure("P")->property("rotation").toInt(), 90);
    // The click is recorded as a fold and turns the chevron to 0, yet Q stays in view until the
    // query is cleared. Only then does the stored fold take effect and leave P alone.
    disclosure("P")->click();
    EXPECT_EQ(drawn_ids(picker), (std::vector<std::string>{"P", "Q"})) << "the query keeps the branch open";
    EXPECT_EQ(disclosure("P")->property("rotation").toInt(), 0);
    EXPECT_TRUE(picker.collapsedIds().contains("P"));
    search->setText({});
    EXPECT_EQ(drawn_ids(picker), (std::vector<std::string>{"P"}));
    // The search text and the folds survived every setInputs above.
    EXPECT_TRUE(picker.collapsedIds().contains("C"));
}

// The row icon is chosen in order: the current item gets the check mark whatever its kind; next, a
// workspace whose id is main gets the house; the rest go by kind. The name plays no part, as the
// workspace named main with id w2 shows.
TEST(DestinationPickerView, RowsShowCurrentKindAndBadge) {
    application();
    struct Case {
        const char* name;
        VornDestinationKind kind;
        VornDestinationItem item;
        const char* symbol;
    };
    auto with = [](std::string id, std::string name, bool current, std::int64_t badge) {
        VornDestinationItem value = item(std::move(id), std::nullopt, std::move(name));
        value.isCurrent = current;
        value.badgeCount = badge;
        return value;
    };
    const Case cases[] = {
        {"workspace main", VornDestinationKind::workspace, with("main", "Trunk", false, 0), "house"},
        {"workspace named main", VornDestinationKind::workspace, with("w2", "main", false, 1), "arrow.triangle.branch"},
        {"current main", VornDestinationKind::workspace, with("main", "Main", true, 0), "checkmark.circle.fill"},
        {"project main", VornDestinationKind::project, with("main", "Main", false, -4), "shippingbox"},
        {"current project", VornDestinationKind::project, with("p", "P", true, 12), "checkmark.circle.fill"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto inputs = inputs_with({c.item});
        inputs.kind = c.kind;
        VornDestinationPicker picker(std::move(inputs));
        QWidget* row = drawn_row(picker, c.item.id);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->findChild<QLabel*>("icon")->property("symbol").toString().toStdString(), c.symbol);
        const auto* current = row->findChild<QLabel*>("current");
        EXPECT_EQ(current != nullptr, c.item.isCurrent);
        if (current != nullptr) {
            EXPECT_EQ(current->text().toStdString(), "Current");
        }
        // The current destination cannot be chosen again, so its main button is disabled.
        EXPECT_EQ(row->findChild<QPushButton*>("primary")->isEnabled(), !c.item.isCurrent);
        const auto* badge = row->findChild<QLabel*>("badge");
        // Only a positive count makes a badge: 1 and 12 do, 0 and -4 leave the label out.
        EXPECT_EQ(badge != nullptr, c.item.badgeCount > 0);
        if (badge != nullptr) {
            EXPECT_EQ(badge->text().toStdString(), std::to_string(c.item.badgeCount));
        }
        // The header icon depends on the kind alone, not on the items or on which one is current.
        EXPECT_EQ(picker.findChild<QLabel*>("header.icon")->property("symbol").toString().toStdString(),
                  c.kind == VornDestinationKind::project ? "shippingbox.fill" : "arrow.triangle.branch");
    }
}

// Follows one picker through several setInputs calls and logs each host callback in order, so a
// doubled or missing call shows up as a different vector.
TEST(DestinationPickerView, ButtonsReachTheHostOnceAndObeyTheDisabledFlag) {
    application();
    // Declared before the picker because the callbacks hold a reference to it.
    std::vector<std::string> calls;
    auto inputs = inputs_with({item("a"), item("b", "a")});
    inputs.onSelect = [&](const VornDestinationItem& chosen) { calls.push_back("select " + chosen.id); };
    inputs.onCancel = [&] { calls.push_back("cancel"); };
    inputs.onCreate = [&] { calls.push_back("create"); };
    inputs.onRetry = [&] { calls.push_back("retry"); };
    // Returning null means no extra widget for that row. The button is created without a parent
    // and is later found inside row b, so the row takes it in as a child and owns it from then on.
    inputs.rowActions = [](const VornDestinationItem& row_item) -> QWidget* {
        if (row_item.id != "b") return nullptr;
        auto* extra = new QPushButton("Copy Link");
        extra->setObjectName("extra");
        return extra;
    };
    // The picker gets a copy. Changes made to inputs further down count only once they are passed
    // to setInputs.
    VornDestinationPicker picker(inputs);
    auto* create = picker.findChild<QPushButton*>("header.create");
    // onCreate is set but allowsCreation is not. The button needs both; the last step of this test
    // checks the opposite half.
    EXPECT_FALSE(create->isVisibleTo(&picker)) << "creation is not allowed";
    drawn_row(picker, "b")->findChild<QPushButton*>("primary")->click();
    // The header's close button and the footer's Cancel share one callback, hence two cancel
    // entries.
    picker.findChild<QToolButton*>("header.close")->click();
    picker.findChild<QPushButton*>("footer.cancel")->click();
    EXPECT_EQ(calls, (std::vector<std::string>{"select b", "cancel", "cancel"}));
    EXPECT_EQ(picker.findChild<QPushButton*>("footer.cancel")->shortcut(), QKeySequence(Qt::Key_Escape));
    EXPECT_EQ(picker.findChild<QToolButton*>("header.close")->accessibleName().toStdString(), "Cancel");
    EXPECT_NE(drawn_row(picker, "b")->findChild<QPushButton*>("extra"), nullptr);
    EXPECT_EQ(drawn_row(picker, "a")->findChild<QPushButton*>("extra"), nullptr);

    // Creation is now allowed while interaction is disabled, so the create button must be visible
    // and still not respond. The header pointer taken earlier is reused: unlike the rows, the
    // header outlives setInputs.
    inputs.allowsCreation = true;
    inputs.isInteractionDisabled = true;
    picker.setInputs(inputs);
    calls.clear();
    EXPECT_TRUE(create->isVisibleTo(&picker));
    // The row buttons are looked up after setInputs, since the earlier rows may have been
    // replaced.
    for (QAbstractButton* button : std::vector<QAbstractButton*>{
             create, picker.findChild<QToolButton*>("header.close"), picker.findChild<QPushButton*>("footer.cancel"),
             drawn_row(picker, "a")->findChild<QPushButton*>("primary"),
             drawn_row(picker, "b")->findChild<QPushButton*>("primary")}) {
        EXPECT_FALSE(button->isEnabled()) << button->objectName().toStdString();
        // click() on a disabled button does nothing in Qt, so the log has to stay empty.
        button->click();
    }
    EXPECT_TRUE(calls.empty());
    // Folding, searching and Retry stay usable.
    auto* disclosure = drawn_row(picker, "a")->findChild<QToolButton*>("disclosure");
    ASSERT_TRUE(disclosure->isEnabled());
    disclosure->click();
    EXPECT_EQ(drawn_ids(picker), std::vector<std::string>{"a"});
    EXPECT_TRUE(picker.findChild<QLineEdit*>("search")->isEnabled());
    // Without items the picker falls to the empty state, where onRetry gives it a Retry button.
    // The button works despite the disabled flag, and the log, cleared above, holds just that one
    // call.
    inputs.items.clear();
    picker.setInputs(inputs);
    auto* retry = state_body(picker)->findChild<QPushButton*>("state.retry");
    ASSERT_NE(retry, nullptr);
    EXPECT_TRUE(retry->isEnabled());
    retry->click();
    EXPECT_EQ(calls, std::vector<std::string>{"retry"});

    inputs.isInteractionDisabled = false;
    inputs.onCreate = nullptr;
    picker.setInputs(inputs);
    EXPECT_FALSE(create->isVisibleTo(&picker)) << "allowed, but there is no create action";
}

// shownRows counts the rows the list stands for, builtRows those that have widgets. A long list
// has all 400 of the first at once but gains the second as it is scrolled.
TEST(DestinationPickerView, RowsAreMadeAsTheyScrollIntoView) {
    application();
    std::vector<VornDestinationItem> items;
    for (int i = 0; i < 400; ++i) items.push_back(item("p" + std::to_string(i)));
    VornDestinationPicker picker(inputs_with(items));
    // The other tests here leave the picker hidden; this one needs a real viewport height to
    // decide which rows are in view.
    picker.show();
    QCoreApplication::processEvents();
    ASSERT_EQ(picker.shownRows().size(), 400u);
    EXPECT_LT(picker.builtRows(), 400u) << "a long list starts with the rows in view";
    EXPECT_GT(picker.builtRows(), 0u);
    QScrollBar* bar = picker.findChild<QScrollArea*>("scroll")->verticalScrollBar();
    // Scrolling to the end makes the next rows (the new rows' layout reaches
    // the scroll bar's range through posted events); the count only grows.
    std::size_t before = picker.builtRows();
    // The bound of 1000 steps makes a list that stops building fail the check below instead of
    // looping forever.
    for (int step = 0; step < 1000 && picker.builtRows() < 400u; ++step) {
        // The maximum is read anew each time, because added rows lengthen the scroll range.
        bar->setValue(bar->maximum());
        QCoreApplication::processEvents();
        ASSERT_GE(picker.builtRows(), before);
        before = picker.builtRows();
    }
    ASSERT_EQ(picker.builtRows(), 400u);
    const auto rows = drawn_rows(picker);
    ASSERT_EQ(rows.size(), 400u);
    // Rows built in several batches must still end up in item order, with none twice.
    for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i].id, "p" + std::to_string(i));
}

}  // namespace
}  // namespace tovel::picker

// The compact destination menu: its inline state rows, the tree with folding
// that keeps inner folds, and a select control that chooses at once.

#include "apps/player/picker/destination_menu_view.hpp"
#include "apps/player/picker/tests/picker_test_support.hpp"

#include <QLabel>
#include <QLayout>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest.h>

namespace tovel::picker {
namespace {

using namespace testing;

// Workspace inputs with a select callback that does nothing; a test that cares about the choice
// replaces it. The workspace kind matters for the icons, as the id "main" gets the house only
// there.
VornDestinationMenuInputs menu_inputs(std::vector<VornDestinationItem> items) {
    VornDestinationMenuInputs inputs;
    inputs.kind = VornDestinationKind::workspace;
    inputs.copy = sample_copy();
    inputs.items = std::move(items);
    inputs.onSelect = [](const VornDestinationItem&) {};
    return inputs;
}

// Rows as drawn: id and leading margin, top to bottom.
std::vector<std::pair<std::string, int>> drawn_rows(VornDestinationMenu& menu) {
    settle();
    std::vector<std::pair<std::string, int>> rows;
    QLayout* layout = menu.body()->layout();
    // Walks the layout instead of the child list, because the layout's order is the order on
    // screen. Entries that are no widget, or not named "row", such as headers and state rows, are
    // passed over.
    for (int i = 0; i < layout->count(); ++i) {
        QWidget* widget = layout->itemAt(i)->widget();
        if (widget == nullptr || widget->objectName() != "row") continue;
        // The left margin stands for the depth: 6 for a root and 16 more per level, so depth 2
        // gives 6 + 2 * 16 = 38.
        rows.emplace_back(widget->property("itemId").toString().toStdString(),
                          widget->layout()->contentsMargins().left());
    }
    return rows;
}

// Finds a drawn row by its item id, or null when folding hides it; the callers use the result
// unchecked, so they ask only for rows that should be drawn. Look the row up again after a fold or
// an update instead of keeping an old pointer.
QWidget* row_of(VornDestinationMenu& menu, const std::string& id) {
    settle();
    for (QWidget* row : menu.body()->findChildren<QWidget*>("row", Qt::FindDirectChildrenOnly)) {
        if (row->property("itemId").toString().toStdString() == id) return row;
    }
    return nullptr;
}

// Builds a fresh menu per case and checks which inline row appears. The table fixes the
// precedence: items suppress both state rows, and without items loading wins over an error. The
// spinner and the create button follow their own inputs, whatever the state row is.
TEST(DestinationMenuView, InlineStateRows) {
    application();
    struct Case {
        const char* name;
        bool loading;
        bool with_items;
        std::string error;
        bool with_retry;
        bool with_create;
        const char* state_row;  // object name, "" none
        bool retry_shown;
    };
    const Case cases[] = {
        {"nothing", false, false, "", true, false, "", false},
        {"nothing, with create", false, false, "", false, true, "", false},
        {"loading beats an error", true, false, "offline", true, false, "state.loading", false},
        {"loading over items", true, true, "", true, false, "", false},
        {"error", false, false, "offline", true, false, "state.error", true},
        {"error without retry", false, false, "offline", false, false, "state.error", false},
        {"error with items", false, true, "offline", true, false, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One item is enough, as the cases depend on whether the list is empty and not on its
        // length.
        auto inputs = menu_inputs(c.with_items ? std::vector{item("main")} : std::vector<VornDestinationItem>{});
        inputs.isLoading = c.loading;
        inputs.errorMessage = c.error;
        if (c.with_retry) inputs.onRetry = [] {};
        if (c.with_create) inputs.onCreate = [] {};
        VornDestinationMenu menu(std::move(inputs));
        QWidget* body = menu.body();
        EXPECT_EQ(body->findChild<QLabel*>("header.title")->text().toStdString(), "Open Project");
        auto* spinner = body->findChild<QProgressBar*>("header.spinner");
        // The header spinner shows for every loading case, also "loading over items", where no
        // state row appears.
        EXPECT_EQ(spinner != nullptr, c.loading);
        if (spinner != nullptr) {
            EXPECT_EQ(spinner->accessibleName().toStdString(), "Loading projects");
        }
        // Looks for both names each time, so a wrong second row fails as well; an empty state_row
        // expects neither.
        for (const char* name : {"state.loading", "state.error"}) {
            EXPECT_EQ(body->findChild<QWidget*>(name) != nullptr, std::string(c.state_row) == name) << name;
        }
        // Retry needs both the error row and a callback: "error with items" has the callback but
        // no row, "error without retry" the row but no callback.
        EXPECT_EQ(body->findChild<QPushButton*>("state.retry") != nullptr, c.retry_shown);
        if (std::string(c.state_row) == "state.error") {
            EXPECT_EQ(body->findChild<QLabel*>("state.detail")->text().toStdString(), c.error);
        }
        EXPECT_EQ(body->findChild<QPushButton*>("create") != nullptr, c.with_create);
        EXPECT_EQ(drawn_rows(menu).size(), c.with_items ? 1u : 0u);
    }
}

// Follows one menu through choosing, folding, a host update and a change of kind. The steps build
// on each other: b is folded before main, so that unfolding main can show whether the inner fold
// was kept.
TEST(DestinationMenuView, RowsFoldAndChooseAtOnce) {
    application();
    std::vector<std::string> chosen;
    // A single chain, main > a > b > c. Item b has the display name "main" but the id "b", which
    // tells a check on the id from one on the name.
    std::vector<VornDestinationItem> items = {item("main", std::nullopt, "Main"), item("a", "main"),
                                              item("b", "a", "main"), item("c", "b")};
    items[0].isCurrent = true;
    items[2].badgeCount = 3;
    auto inputs = menu_inputs(items);
    inputs.onSelect = [&](const VornDestinationItem& picked) { chosen.push_back(picked.id); };
    // Returns null for main, so one row covers the case of no trailing widget, while the others
    // get a button.
    inputs.trailingActions = [](const VornDestinationItem& row_item) -> QWidget* {
        return row_item.id == "main" ? nullptr : new QPushButton("Copy Link");
    };
    VornDestinationMenu menu(inputs);
    using Rows = std::vector<std::pair<std::string, int>>;
    EXPECT_EQ(drawn_rows(menu), (Rows{{"main", 6}, {"a", 22}, {"b", 38}, {"c", 54}}));

    // The current row: check mark, a disabled select control, and its
    // disclosure and trailing actions still there.
    QWidget* main_row = row_of(menu, "main");
    EXPECT_FALSE(main_row->findChild<QPushButton*>("select")->isEnabled());
    EXPECT_EQ(main_row->findChild<QLabel*>("mark")->property("symbol").toString(), "checkmark");
    EXPECT_EQ(main_row->findChild<QLabel*>("icon")->property("symbol").toString(), "house");
    EXPECT_EQ(row_of(menu, "b")->findChild<QLabel*>("icon")->property("symbol").toString(), "arrow.triangle.branch")
        << "named main, but its id is not";
    EXPECT_EQ(row_of(menu, "b")->findChild<QLabel*>("badge")->text(), "3");
    EXPECT_EQ(row_of(menu, "a")->findChild<QLabel*>("badge"), nullptr);
    // The disclosure is a QToolButton and is not counted here.
    EXPECT_EQ(row_of(menu, "a")->findChildren<QPushButton*>().size(), 2u) << "select control and trailing action";

    // A click on a disabled button does nothing, so the choice of the current row must be missing
    // from the list and only "b" arrives.
    main_row->findChild<QPushButton*>("select")->click();
    row_of(menu, "b")->findChild<QPushButton*>("select")->click();
    EXPECT_EQ(chosen, std::vector<std::string>{"b"});

    row_of(menu, "b")->findChild<QToolButton*>("disclosure")->click();
    EXPECT_EQ(drawn_rows(menu), (Rows{{"main", 6}, {"a", 22}, {"b", 38}}));
    auto* fold_main = row_of(menu, "main")->findChild<QToolButton*>("disclosure");
    fold_main->click();
    EXPECT_EQ(drawn_rows(menu), (Rows{{"main", 6}}));
    // Fetched anew, since the fold may have replaced the row's widgets.
    fold_main = row_of(menu, "main")->findChild<QToolButton*>("disclosure");
    EXPECT_EQ(fold_main->accessibleName().toStdString(), "Show branches of Main");
    EXPECT_EQ(fold_main->property("rotation").toInt(), 0);
    // A host update keeps the folding; unfolding main brings b back folded.
    menu.setInputs(inputs);
    EXPECT_EQ(drawn_rows(menu), (Rows{{"main", 6}}));
    row_of(menu, "main")->findChild<QToolButton*>("disclosure")->click();
    EXPECT_EQ(drawn_rows(menu), (Rows{{"main", 6}, {"a", 22}, {"b", 38}}));

    inputs.kind = VornDestinationKind::project;
    menu.setInputs(inputs);
    // The id is still "main", yet projects have no house icon: the kind is decided before the id.
    EXPECT_EQ(row_of(menu, "main")->findChild<QLabel*>("icon")->property("symbol").toString(), "shippingbox");
}

}  // namespace
}  // namespace tovel::picker

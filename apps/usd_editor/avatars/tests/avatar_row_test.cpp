// The avatar rows as pictures: how many discs a row draws and how wide it
// is, which disc a point is over where two overlap, and the discs' colours
// on the painted image, later discs over earlier ones and nothing past the
// fifth.

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "apps/usd_editor/app/tests/widget_test_application.hpp"
#include "apps/usd_editor/avatars/avatar_row.hpp"

namespace tovel::editor {
namespace {

const char* const kColours[] = {"#e5484d", "#30a46c", "#3e63dd", "#f76b15", "#8e4ec6", "#ffc53d", "#12a594"};

std::vector<SceneClientSummary> clients(int count) {
    std::vector<SceneClientSummary> made;
    for (int at = 0; at < count; ++at) {
        SceneClientSummary client;
        client.id = "c" + std::to_string(at);
        client.name = "Client " + std::to_string(at);
        client.color = kColours[at % 7];
        made.push_back(std::move(client));
    }
    return made;
}

std::string nameOnly(const SceneClientSummary& client) { return client.name; }

TEST(AvatarRow, DrawsAtMostFiveAndReservesTheirWidth) {
    struct Case {
        int clients;
        std::size_t drawn;
        int width;
    };
    const Case cases[] = {{0, 0, 18}, {1, 1, 18}, {2, 2, 30}, {5, 5, 66}, {7, 5, 66}};
    for (const Case& row : cases) {
        const AvatarRow stack = sceneClientAvatarRow(clients(row.clients), nameOnly);
        EXPECT_EQ(stack.drawnCount(), row.drawn) << row.clients;
        EXPECT_EQ(stack.size(), QSize(row.width, 18)) << row.clients;
        EXPECT_EQ(stack.drawnNames().size(), static_cast<qsizetype>(row.drawn)) << row.clients;
        EXPECT_EQ(stack.allNames().size(), row.clients) << row.clients;
    }
    // A colour that does not parse draws nothing rather than a guess.
    std::vector<SceneClientSummary> unreadable = clients(2);
    unreadable[0].color = "#12345";
    const AvatarRow kept = sceneClientAvatarRow(unreadable, nameOnly);
    ASSERT_EQ(kept.discs().size(), 1u);
    EXPECT_EQ(kept.discs()[0].name, "Client 1");
}

TEST(AvatarRow, APointIsOverTheTopmostDisc) {
    const AvatarRow stack = sceneClientAvatarRow(clients(7), nameOnly);
    struct Case {
        QPointF point;
        std::optional<std::size_t> disc;
    };
    const Case cases[] = {
        {{9, 9}, 0},      // the first disc's centre
        {{15, 10}, 1},    // inside the first and the second: the second lies over it
        {{57, 9}, 4},     // the fifth, the last drawn
        {{66.5, 9}, {}},  // past the row: no sixth disc
        {{1, 1}, {}},     // the first disc's box corner is outside its circle
        {{9, 19}, {}},    // below the row
    };
    for (const Case& row : cases) {
        EXPECT_EQ(stack.discAt(row.point), row.disc) << row.point.x() << "," << row.point.y();
    }
}

TEST(AvatarRow, PaintsEachDiscInItsColourFromTheOrigin) {
    widgetTestApplication();
    const AvatarRow stack = sceneClientAvatarRow(clients(7), nameOnly);
    QImage image(120, 40, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    const QPoint origin(10, 5);
    {
        QPainter painter(&image);
        stack.paint(painter, origin, Qt::white);
    }
    for (std::size_t at = 0; at < 5; ++at) {
        // Left of the centre and below the initial: the disc's own fill,
        // clear of the next disc, which starts 3 points right of the centre.
        const QPoint sample = origin + QRect(stack.discRect(at)).center() + QPoint(-1, 6);
        EXPECT_EQ(image.pixelColor(sample), QColor(QString::fromLatin1(kColours[at]))) << at;
    }
    // The second disc covers the first where they overlap.
    EXPECT_EQ(image.pixelColor(origin + QPoint(15, 10)), QColor(QString::fromLatin1(kColours[1])));
    // Nothing is drawn past the fifth disc nor above the origin.
    for (int x = origin.x() + 67; x < image.width(); ++x) {
        for (int y = 0; y < image.height(); ++y) EXPECT_EQ(image.pixelColor(x, y).alpha(), 0) << x << "," << y;
    }
    for (int x = 0; x < image.width(); ++x) EXPECT_EQ(image.pixelColor(x, origin.y() - 1).alpha(), 0) << x;
}

}  // namespace
}  // namespace tovel::editor

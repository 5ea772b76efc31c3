// Drag items as Qt carries them: "text/plain" in UTF-8, read back strictly.

#include <gtest/gtest.h>

#include <QMimeData>

#include "apps/usd_editor/model/drag/plain_text_items.hpp"

namespace tovel::editor {
namespace {

// The completion runs before tovelLoadPlainText returns; a second call or
// none at all is a fault.
std::optional<std::string> load(const QMimeData& item) {
    int calls = 0;
    std::optional<std::string> text;
    // The lambda refers to locals of this function, so it relies on the completion running before
    // the call returns.
    tovelLoadPlainText(item, [&](std::optional<std::string> loaded) {
        ++calls;
        text = std::move(loaded);
    });
    EXPECT_EQ(calls, 1);
    return text;
}

TEST(PlainTextItems, OffersUtf8PlainText) {
    // The backslashes before the slashes belong to the payload and must come back byte for byte,
    // as must the two-byte ü.
    const std::string payload = "tovel-prims:[\"\\/Gr\u00fcn\",\"\\/B\"]";
    const auto item = tovelPlainTextItemProvider(payload);
    ASSERT_TRUE(item->hasFormat("text/plain"));
    EXPECT_EQ(item->data("text/plain").toStdString(), payload);
    // Qt's own text reading sees the same text.
    EXPECT_EQ(item->text().toStdString(), payload);
    EXPECT_EQ(load(*item), payload);
    // An empty payload loads as an empty string, which is different from no text.
    EXPECT_EQ(load(*tovelPlainTextItemProvider("")), std::string());
}

TEST(PlainTextItems, NoTextWithoutPlainTextOrWithBadBytes) {
    QMimeData html;
    html.setData("text/html", "<b>x</b>");
    // HTML alone is not turned into plain text.
    EXPECT_EQ(load(html), std::nullopt);

    QMimeData bad;
    // Thirteen ASCII bytes and then 0xff: one bad byte costs the whole text, and the readable part
    // is not returned.
    bad.setData("text/plain", QByteArray("tovel-prim:/A\xff", 14));
    EXPECT_EQ(load(bad), std::nullopt);
}

// The bytes are a std::string so that a case can hold a NUL; the name labels a failed row.
struct Utf8Case {
    const char* name;
    std::string bytes;
    bool valid;
};

TEST(PlainTextItems, StrictUtf8) {
    // Valid and invalid rows meet at the limits: f4 8f bf bf is U+10FFFF, the last scalar, and f4
    // 90 80 80 would be the value after it. Overlong rows spell a character in more bytes than it
    // needs, as c0 af does for the one-byte slash 2f.
    const std::vector<Utf8Case> cases = {
        {"empty", "", true},
        {"ASCII", "/World/A", true},
        {"two bytes", "\xc3\xbc", true},
        {"three bytes", "\xe2\x98\x85", true},
        {"four bytes", "\xf0\x9f\x98\x80", true},
        {"largest scalar", "\xf4\x8f\xbf\xbf", true},
        {"NUL is a scalar", std::string("a\0b", 3), true},
        {"lone continuation", "\x80", false},
        {"overlong slash", "\xc0\xaf", false},
        {"overlong three bytes", "\xe0\x80\xaf", false},
        {"overlong four bytes", "\xf0\x80\x80\xaf", false},
        {"surrogate", "\xed\xa0\x80", false},
        {"above U+10FFFF", "\xf4\x90\x80\x80", false},
        {"five-byte lead", "\xf8\x88\x80\x80\x80", false},
        {"0xff", "\xff", false},
        {"cut off at the end", "ab\xe2\x98", false},
        {"continuation missing mid-text", "\xe2\x98x", false},
    };
    for (const auto& c : cases) EXPECT_EQ(isStrictUtf8(c.bytes), c.valid) << c.name;
}

}  // namespace
}  // namespace tovel::editor

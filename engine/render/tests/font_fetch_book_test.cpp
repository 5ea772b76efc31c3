#include "engine/interaction/font_fetch_hook.hpp"
#include "engine/render/font/font_text_batches.hpp"

#include <gtest/gtest.h>

namespace tovel::runtime {
namespace {

// The hook the renderer installs forgets every table of the accepted fonts
// (and only those) and forces the next text rebuild.
TEST(FontFetchBookHook, ForgetsTheAcceptedFontsInEveryTableAndRebuildsTheText) {
    install_font_fetch_book_hook();
    FontFetchBook& book = font_fetch_book();
    for (const std::uint64_t id : {7u, 8u}) {
        book.requested[id] = 0x70;
        book.unavailable[id] = 0x70;
        book.fetched[id].content_hash = 0x70;
    }
    font_text_signature = 0x1234;

    forget_font_fetches_locked([](StableAssetId id) { return id == StableAssetId{7}; });
    EXPECT_EQ(font_text_signature, 0x1234u);
    EXPECT_FALSE(book.requested.contains(7));
    EXPECT_FALSE(book.unavailable.contains(7));
    EXPECT_FALSE(book.fetched.contains(7));
    EXPECT_TRUE(book.requested.contains(8));
    EXPECT_TRUE(book.unavailable.contains(8));
    EXPECT_TRUE(book.fetched.contains(8));

    rebuild_font_text_locked();
    EXPECT_EQ(font_text_signature, 0u);
    install_font_fetch_hook({});
    book = FontFetchBook{};
}

} // namespace
} // namespace tovel::runtime

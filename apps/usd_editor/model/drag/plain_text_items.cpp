/*
 * Packs text into a Qt drag item and takes it back out. The write side copies the bytes as given,
 * and the read side passes them on only after the strict UTF-8 check. Each path through the read
 * side calls the completion exactly once.
 */
#include "apps/usd_editor/model/drag/plain_text_items.hpp"

#include <QMimeData>

namespace tovel::editor {
namespace {

const QString kPlainText = QStringLiteral("text/plain");

}  // namespace

std::unique_ptr<QMimeData> tovelPlainTextItemProvider(std::string_view text) {
    auto item = std::make_unique<QMimeData>();
    // QByteArray copies the bytes, so the item does not depend on the caller's view.
    item->setData(kPlainText, QByteArray(text.data(), static_cast<qsizetype>(text.size())));
    return item;
}

void tovelLoadPlainText(const QMimeData& item, const std::function<void(std::optional<std::string>)>& completion) {
    if (!item.hasFormat(kPlainText)) {
        completion(std::nullopt);
        return;
    }
    const QByteArray bytes = item.data(kPlainText);
    std::string text(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    if (!isStrictUtf8(text)) {
        completion(std::nullopt);
        return;
    }
    completion(std::move(text));
}

bool isStrictUtf8(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        if (lead < 0x80) {
            ++i;
            continue;
        }
        std::size_t length = 4;
        if ((lead & 0xE0) == 0xC0) length = 2;
        else if ((lead & 0xF0) == 0xE0) length = 3;
        else if ((lead & 0xF8) != 0xF0) return false;
        // Least scalar each length may encode, indexed by length: C0 80 decodes to 0, below 0x80,
        // so it is refused as overlong.
        static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
        // Keeps the lead byte's payload bits: for length 3, 0x7F >> 3 is 0x0F, so E2 82 AC builds
        // up to 0x20AC.
        char32_t scalar = lead & (0x7F >> length);
        // Checked before reading on, so a cut-off sequence never reads past the end.
        if (bytes.size() - i < length) return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(bytes[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            scalar = (scalar << 6) | (next & 0x3F);
        }
        if (scalar < kSmallest[length] || scalar > 0x10FFFF || (scalar >= 0xD800 && scalar <= 0xDFFF)) return false;
        i += length;
    }
    return true;
}

}  // namespace tovel::editor

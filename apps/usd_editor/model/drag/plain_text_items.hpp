#pragma once

// Drag and drop payload text as Qt carries it: one "text/plain" entry of
// UTF-8 bytes. The drop side reads synchronously (Qt hands the whole data
// over at once) and refuses bytes that are not strict UTF-8.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class QMimeData;

namespace tovel::editor {

// A new drag item offering `text` as "text/plain" in UTF-8.
[[nodiscard]] std::unique_ptr<QMimeData> tovelPlainTextItemProvider(std::string_view text);

// Calls `completion` before returning: with the item's "text/plain" text, or
// with none when the item offers no plain text or its bytes are not UTF-8.
void tovelLoadPlainText(const QMimeData& item,
                        const std::function<void(std::optional<std::string>)>& completion);

// Well-formed UTF-8: no overlong forms, no surrogates, nothing above
// U+10FFFF, no sequence cut off at the end.
[[nodiscard]] bool isStrictUtf8(std::string_view bytes);

}  // namespace tovel::editor

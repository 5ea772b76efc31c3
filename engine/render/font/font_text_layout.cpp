/*
 * Breaks UTF-8 text into lines that fit a box and turns them into textured triangles for the font
 * atlas. layout_font_text derives the scale and line limits, font_text_lines decodes and wraps,
 * and FontFace supplies glyphs, kerning and widths to both. Widths stay in unscaled font units
 * until the quads are placed in pixels and converted to clip space. A FontFace keeps a pointer to
 * its CookedFont, which must outlive it and stay in place.
 */
#include "engine/render/font/font_text_layout.hpp"

#include <algorithm>
#include <cmath>

namespace tovel::runtime {

namespace {

constexpr std::uint32_t kReplacement = 0xFFFD;
constexpr std::uint32_t kEllipsis = 0x2026;

// The left character takes the high half, so (1, 2) and (2, 1) give different keys. The cast comes
// first because shifting a 32-bit value by 32 is undefined.
std::uint64_t pair_key(std::uint32_t left, std::uint32_t right) {
    return (static_cast<std::uint64_t>(left) << 32) | right;
}

void trim_trailing_spaces(std::vector<std::uint32_t>& line) {
    while (!line.empty() && line.back() == ' ') line.pop_back();
}

} // namespace

// Glyphs are indexed by their position in the font. If a code point occurs twice the first glyph
// wins, while a repeated kerning pair keeps its last value.
FontFace::FontFace(const CookedFont& font) : font_(&font) {
    for (std::size_t i = 0; i < font.glyphs.size(); ++i) glyphs_.emplace(font.glyphs[i].codepoint, i);
    for (const FontKerningPair& pair : font.kerning_pairs) kerning_[pair_key(pair.first, pair.second)] = pair.advance;
}

// Falls back to '?' for an unknown character; null only when the font lacks that too.
const FontGlyph* FontFace::glyph(std::uint32_t code_point) const {
    auto found = glyphs_.find(code_point);
    if (found == glyphs_.end()) found = glyphs_.find('?');
    return found == glyphs_.end() ? nullptr : &font_->glyphs[found->second];
}

float FontFace::kerning(std::uint32_t left, std::uint32_t right) const {
    const auto found = kerning_.find(pair_key(left, right));
    return found == kerning_.end() ? 0.0f : found->second;
}

// Must add up the same kerning and advances as the pen in layout_font_text, or wrapping and
// alignment would not match what is drawn. Advances of 10 and 12 with kerning -1 give 21.
float FontFace::line_width(const std::vector<std::uint32_t>& code_points) const {
    float width = 0.0f;
    std::uint32_t previous = 0;
    for (const std::uint32_t cp : code_points) {
        if (previous != 0) width += kerning(previous, cp);
        if (const FontGlyph* g = glyph(cp)) width += g->advance;
        previous = cp;
    }
    return width;
}

std::vector<std::uint32_t> decode_utf8_text(std::string_view text) {
    std::vector<std::uint32_t> out;
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead < 0x80) {
            out.push_back(lead);
            ++i;
            continue;
        }
        std::size_t length = 0;
        std::uint32_t cp = 0;
        if ((lead & 0xE0) == 0xC0) {
            length = 2;
            cp = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            cp = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            cp = lead & 0x07;
        } else {
            out.push_back(kReplacement);
            ++i;
            continue;
        }
        std::size_t examined = 1;
        bool good = true;
        // Stops at the first byte that is not a continuation and leaves it to be decoded on its
        // own: E2 82 41 yields one replacement character and then 'A'. A complete pair such as C3
        // A9 gives (3 << 6) | 0x29, which is E9.
        for (; examined < length; ++examined) {
            if (i + examined >= text.size()) {
                good = false;
                break;
            }
            const auto c = static_cast<unsigned char>(text[i + examined]);
            if ((c & 0xC0) != 0x80) {
                good = false;
                break;
            }
            cp = (cp << 6) | (c & 0x3F);
        }
        out.push_back(good ? cp : kReplacement);
        i += examined;
    }
    return out;
}

std::vector<std::vector<std::uint32_t>> font_text_lines(const FontFace& face, std::string_view text, float max_width,
                                                        int max_lines, bool wrap) {
    std::vector<std::vector<std::uint32_t>> lines(1);
    bool truncated = false;
    // At the line limit it adds nothing and records the cut, and the callers stop reading text.
    const auto new_line = [&]() {
        if (static_cast<int>(lines.size()) >= max_lines) {
            truncated = true;
            return false;
        }
        lines.emplace_back();
        return true;
    };
    for (const std::uint32_t cp : decode_utf8_text(text)) {
        if (cp == '\r') continue;
        if (cp == '\n') {
            if (!wrap) {
                truncated = true;
                break;
            }
            if (!new_line()) break;
            continue;
        }
        std::vector<std::uint32_t>& line = lines.back();
        line.push_back(cp);
        // A lone character stays even if it is too wide; moving it on would only leave an empty
        // line behind.
        if (line.size() < 2 || face.line_width(line) <= max_width) continue;
        if (!wrap) {
            line.pop_back();
            truncated = true;
            break;
        }
        // Moves the text after the last space to the next line: if "ab cd" overflows at d, the
        // line keeps "ab" and "cd" is carried. Without a space only the new character moves.
        const auto space = std::find(line.rbegin(), line.rend(), static_cast<std::uint32_t>(' '));
        std::vector<std::uint32_t> carried;
        if (space != line.rend()) {
            const auto at = space.base(); // just past the space
            carried.assign(at, line.end());
            line.erase(at - 1, line.end());
            trim_trailing_spaces(line);
        } else {
            carried.push_back(cp);
            line.pop_back();
        }
        if (!new_line()) break;
        // Written through lines.back(), since adding a line may reallocate `lines` and invalidate
        // `line`.
        lines.back() = std::move(carried);
    }
    if (truncated) {
        std::vector<std::uint32_t>& last = lines.back();
        const std::uint32_t mark = face.glyph(kEllipsis) != nullptr ? kEllipsis : static_cast<std::uint32_t>('.');
        // Drops characters until the mark fits: with widths of 10 and a limit of 35, "abc" becomes
        // "ab" plus the mark. If nothing fits, the mark stands alone.
        while (!last.empty()) {
            std::vector<std::uint32_t> candidate = last;
            candidate.push_back(mark);
            if (face.line_width(candidate) <= max_width) break;
            last.pop_back();
        }
        last.push_back(mark);
    }
    return lines;
}

std::vector<FontTextVertex> layout_font_text(const FontFace& face, std::string_view text, const FontTextBox& box,
                                             int frame_width, int frame_height) {
    const CookedFont& font = face.font();
    std::vector<FontTextVertex> vertices;
    if (font.pixel_size <= 0.0f || font.atlas_width == 0 || font.atlas_height == 0) return vertices;
    // The box comes from scene data: a non-finite value would reach the GPU
    // as a non-finite position, and a huge height must not overflow the
    // line count.
    const auto finite = [](float v) { return std::isfinite(v); };
    if (!finite(box.x) || !finite(box.y) || !finite(box.width) || !finite(box.height) || !finite(box.font_size)) {
        return vertices;
    }
    const float s = std::max(box.font_size, 1.0f) / font.pixel_size;
    // Descent is subtracted, so a negative one adds height: ascent 40, descent -10, no gap and
    // scale 0.5 give 25 pixels.
    const float line_height = std::max(s * (font.ascent - font.descent + font.line_gap), 1.0f);
    if (!finite(s) || !finite(line_height)) return vertices;
    const float line_limit = std::min(std::floor(box.height / line_height), static_cast<float>(text.size() + 1));
    // A box 100 high with lines of 25 allows four; a box too low for one, or of negative height,
    // still gets one.
    const int max_lines = box.wrap ? std::max(static_cast<int>(std::max(line_limit, 0.0f)), 1) : 1;
    // Box width in font units, as line_width measures: 200 pixels at scale 0.5 are 400.
    const float max_width = std::max(box.width / s, 1.0f);
    const auto lines = font_text_lines(face, text, max_width, max_lines, box.wrap);
    vertices.reserve(text.size() * 6);

    float top = box.y;
    const float total = static_cast<float>(lines.size()) * line_height;
    if (box.vertical_align == 1) top += (box.height - total) / 2.0f;
    if (box.vertical_align == 2) top += box.height - total;
    const float fw = static_cast<float>(std::max(frame_width, 1));
    const float fh = static_cast<float>(std::max(frame_height, 1));
    const float aw = static_cast<float>(font.atlas_width);
    const float ah = static_cast<float>(font.atlas_height);
    const auto vertex = [&](float x, float y, float u, float v) {
        // Pixels to clip space with y turned upward: in an 800 by 600 frame (400, 150) becomes (0,
        // 0.5).
        vertices.push_back({x / fw * 2.0f - 1.0f, 1.0f - y / fh * 2.0f, u, v, box.color});
    };
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const auto& line = lines[i];
        float pen = box.x;
        if (box.horizontal_align == 1) pen += (box.width - s * face.line_width(line)) / 2.0f;
        if (box.horizontal_align == 2) pen += box.width - s * face.line_width(line);
        const float baseline = top + static_cast<float>(i) * line_height + font.ascent * s;
        std::uint32_t previous = 0;
        for (const std::uint32_t cp : line) {
            if (previous != 0) pen += face.kerning(previous, cp) * s;
            previous = cp;
            const FontGlyph* g = face.glyph(cp);
            if (g == nullptr) continue;
            // A glyph without atlas area draws nothing but still moves the pen.
            if (g->atlas_width != 0 && g->atlas_height != 0) {
                const float x0 = pen + static_cast<float>(g->x_offset) * s;
                const float y0 = baseline + static_cast<float>(g->y_offset) * s;
                const float x1 = x0 + static_cast<float>(g->width) * s;
                const float y1 = y0 + static_cast<float>(g->height) * s;
                const float u0 = static_cast<float>(g->atlas_x) / aw;
                const float v0 = static_cast<float>(g->atlas_y) / ah;
                const float u1 = static_cast<float>(g->atlas_x + g->atlas_width) / aw;
                const float v1 = static_cast<float>(g->atlas_y + g->atlas_height) / ah;
                // Two triangles sharing a diagonal, as the batches are drawn without an index
                // buffer.
                vertex(x0, y0, u0, v0);
                vertex(x1, y0, u1, v0);
                vertex(x1, y1, u1, v1);
                vertex(x0, y0, u0, v0);
                vertex(x1, y1, u1, v1);
                vertex(x0, y1, u0, v1);
            }
            pen += g->advance * s;
        }
    }
    return vertices;
}

} // namespace tovel::runtime

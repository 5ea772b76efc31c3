/*
 * Decodes a binary crate file held in memory into layer data. The header leads to a table of
 * sections; tokens, strings, fields, field sets and paths are then loaded as tables, and later
 * tables refer to earlier ones by index. The specs come last and join a path, a type and a run of
 * fields, whose values are unpacked from anywhere in the file when a spec first needs them.
 * Malformed input throws std::runtime_error with the layer's name in front, and `out` may already
 * hold some specs by then.
 */
#include "libs/usd/sdf/crate_reader.hpp"

#include <lz4.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "libs/usd/sdf/field_list_sharer.hpp"
#include "libs/usd/sdf/list_op.hpp"
#include "libs/usd/sdf/schema.hpp"
#include "libs/usd/sdf/value_type_name.hpp"

namespace tovel::usd {
namespace {

// A section or value may not claim to decompress to more than this.
constexpr std::uint64_t kMaxDecompressed = std::uint64_t(1) << 31;
// LZ4 never expands more than 255 to 1; a larger claim is a lie.
constexpr std::uint64_t kMaxRatio = 255;
// Values nest through dictionaries and time samples only a few levels deep.
constexpr int kMaxValueDepth = 64;
// The oldest and newest minor versions whose layout this reader knows. Files
// below 0.4.0 lay out their structural sections differently; a newer writer
// may have changed them again. Either is refused rather than misread.
constexpr int kOldestMinor = 4;
constexpr int kNewestMinor = 11;

// ORDER: the crate format's type numbers.
enum class CrateType : std::uint8_t {
    // The numbers come from the position alone: String is 10, Token 11, AssetPath 12. An entry put
    // in or taken out anywhere but at the end would make the reader misread each type after it.
    Invalid = 0, Bool, UChar, Int, UInt, Int64, UInt64, Half, Float, Double, String, Token, AssetPath,
    Matrix2d, Matrix3d, Matrix4d, Quatd, Quatf, Quath, Vec2d, Vec2f, Vec2h, Vec2i, Vec3d, Vec3f, Vec3h, Vec3i,
    Vec4d, Vec4f, Vec4h, Vec4i, Dictionary, TokenListOp, StringListOp, PathListOp, ReferenceListOp, IntListOp,
    Int64ListOp, UIntListOp, UInt64ListOp, PathVector, TokenVector, Specifier, Permission, Variability,
    VariantSelectionMap, TimeSamples, Payload, DoubleVector, LayerOffsetVector, StringVector, ValueBlock, Value,
    UnregisteredValue, UnregisteredValueListOp, PayloadListOp, TimeCode, PathExpression, Relocates,
};

// The value kind of the crate types that are also attribute value types.
SdfValueKind kind_of(CrateType type) {
    // Invalid is an answer here, not an error. unpack takes it to mean that the type has a
    // decoding of its own, and refuses an array of such a type.
    switch (type) {
        case CrateType::Bool: return SdfValueKind::Bool;
        case CrateType::UChar: return SdfValueKind::UChar;
        case CrateType::Int: return SdfValueKind::Int;
        case CrateType::UInt: return SdfValueKind::UInt;
        case CrateType::Int64: return SdfValueKind::Int64;
        case CrateType::UInt64: return SdfValueKind::UInt64;
        case CrateType::Half: return SdfValueKind::Half;
        case CrateType::Float: return SdfValueKind::Float;
        case CrateType::Double: return SdfValueKind::Double;
        case CrateType::String: return SdfValueKind::String;
        case CrateType::Token: return SdfValueKind::Token;
        case CrateType::AssetPath: return SdfValueKind::Asset;
        case CrateType::Matrix2d: return SdfValueKind::Matrix2d;
        case CrateType::Matrix3d: return SdfValueKind::Matrix3d;
        case CrateType::Matrix4d: return SdfValueKind::Matrix4d;
        case CrateType::Quatd: return SdfValueKind::Quatd;
        case CrateType::Quatf: return SdfValueKind::Quatf;
        case CrateType::Quath: return SdfValueKind::Quath;
        case CrateType::Vec2d: return SdfValueKind::Vec2d;
        case CrateType::Vec2f: return SdfValueKind::Vec2f;
        case CrateType::Vec2h: return SdfValueKind::Vec2h;
        case CrateType::Vec2i: return SdfValueKind::Vec2i;
        case CrateType::Vec3d: return SdfValueKind::Vec3d;
        case CrateType::Vec3f: return SdfValueKind::Vec3f;
        case CrateType::Vec3h: return SdfValueKind::Vec3h;
        case CrateType::Vec3i: return SdfValueKind::Vec3i;
        case CrateType::Vec4d: return SdfValueKind::Vec4d;
        case CrateType::Vec4f: return SdfValueKind::Vec4f;
        case CrateType::Vec4h: return SdfValueKind::Vec4h;
        case CrateType::Vec4i: return SdfValueKind::Vec4i;
        case CrateType::TimeCode: return SdfValueKind::TimeCode;
        case CrateType::PathExpression: return SdfValueKind::PathExpression;
        default: return SdfValueKind::Invalid;
    }
}

// One 8-byte word that describes a value: bit 63 array, bit 62 inlined, bit 61 compressed, bits 48
// to 55 the type, and the low 48 bits either the value itself or its offset from the start of the
// file. For example 0x4003000000000007 is inlined, has type 3 (Int) and payload 7, so it is the
// int 7.
struct ValueRep {
    std::uint64_t bits = 0;
    bool is_array() const { return bits >> 63; }
    bool is_inlined() const { return (bits >> 62) & 1; }
    bool is_compressed() const { return (bits >> 61) & 1; }
    CrateType type() const { return CrateType((bits >> 48) & 0xff); }
    std::uint64_t payload() const { return bits & ((std::uint64_t(1) << 48) - 1); }
};

// Keeps a view of the caller's bytes and a reference to the name, so both must outlive the object.
// It is meant for one read: the section loaders append to their tables without clearing them.
class Crate {
public:
    Crate(std::string_view bytes, const std::string& name) : b_(bytes), name_(name) {}

    void read(SdfLayerData& out) {
        bootstrap();
        tokens_section();
        strings_section();
        fields_section();
        fieldsets_section();
        paths_section();
        // Has to be last, since unpacking a field's value may look up tokens, strings and paths.
        // The fields themselves can load before the paths because only their undecoded
        // representations are stored.
        specs_section(out);
    }

private:
    [[noreturn]] void fail(const std::string& what) const { throw std::runtime_error(name_ + ": " + what); }

    // ---- raw reads, all bounds-checked ----
    struct Cursor {
        const Crate* crate;
        std::size_t pos;
        std::size_t end;

        // Compares with the bytes left instead of computing pos + n, which could wrap for a huge
        // n. This relies on pos never passing end, which each move of the cursor keeps true.
        void need(std::size_t n) const {
            if (n > end - pos) crate->fail("truncated or corrupt crate file (read past the end of a section)");
        }
        template <class T>
        T get() {
            need(sizeof(T));
            T value;
            // Copied rather than read through a pointer because values may start at any byte. The
            // bytes are taken in the host's order, so the host must be little-endian like the
            // format.
            std::memcpy(&value, crate->b_.data() + pos, sizeof(T));
            pos += sizeof(T);
            return value;
        }
        // The result is a view into the file's bytes, not a copy.
        std::string_view bytes(std::size_t n) {
            need(n);
            std::string_view out = crate->b_.substr(pos, n);
            pos += n;
            return out;
        }
        // `to` counts from the start of the file, not of the section, and may lie before the
        // current position.
        void seek(std::uint64_t to) {
            if (to > end) crate->fail("corrupt crate file (offset out of range)");
            pos = std::size_t(to);
        }
    };

    // Gives a cursor that may run to the end of the file, as values lie outside the structural
    // sections. An offset equal to the file size is accepted, and the first read from it then
    // fails.
    Cursor at(std::uint64_t offset) const {
        if (offset > b_.size()) fail("corrupt crate file (offset out of range)");
        return Cursor{this, std::size_t(offset), b_.size()};
    }

    void bootstrap() {
        // The length is tested first, so the version bytes at 8 to 10 and the table offset at 16
        // can be read without further checks.
        if (b_.size() < 88 || b_.substr(0, 8) != "PXR-USDC") fail("not a crate file");
        major_ = std::uint8_t(b_[8]);
        minor_ = std::uint8_t(b_[9]);
        patch_ = std::uint8_t(b_[10]);
        if (major_ != 0 || minor_ < kOldestMinor || minor_ > kNewestMinor)
            fail("unsupported crate version " + std::to_string(major_) + "." + std::to_string(minor_) + "." +
                 std::to_string(patch_));
        Cursor c = at(16);
        std::uint64_t toc = c.get<std::uint64_t>();
        Cursor t = at(toc);
        std::uint64_t count = t.get<std::uint64_t>();
        if (count > 64) fail("corrupt crate file (too many sections)");
        for (std::uint64_t i = 0; i < count; ++i) {
            std::string_view raw = t.bytes(16);
            // A section name fills a field of 16 bytes and has no terminator when it uses all of
            // them, so the length search is capped at 16.
            std::string section(raw.data(), strnlen(raw.data(), 16));
            auto start = t.get<std::int64_t>();
            auto size = t.get<std::int64_t>();
            // The signs are tested before the casts, and the size is compared with what is left
            // after `start`, so start + size cannot overflow. In a file of 100 bytes a section at
            // 90 with size 20 is refused, since only 10 bytes remain.
            if (start < 0 || size < 0 || std::uint64_t(start) > b_.size() || std::uint64_t(size) > b_.size() - std::uint64_t(start))
                fail("corrupt crate file (section " + section + " out of range)");
            sections_.emplace_back(section, std::pair(std::size_t(start), std::size_t(start + size)));
        }
    }

    // The first section with the name wins if there are several. The cursor ends with the section,
    // so a structural read cannot run into the next one.
    Cursor section(const char* wanted) const {
        for (const auto& [section, range] : sections_)
            if (section == wanted) return Cursor{this, range.first, range.second};
        fail(std::string("corrupt crate file (no ") + wanted + " section)");
    }

    // Compares only minor and patch, which is enough because bootstrap refuses any major version
    // but 0.
    bool version_at_least(int minor, int patch = 0) const {
        return minor_ > minor || (minor_ == minor && patch_ >= patch);
    }

    // The chunked LZ4 framing: a chunk count byte, then either one block or
    // that many (size, block) pairs.
    std::string decompress(std::string_view in, std::uint64_t max_out) const {
        // Returns the bytes actually produced, which may be fewer than max_out. Callers that need
        // a certain length must test for it themselves.
        if (in.empty()) fail("corrupt crate file (empty compressed block)");
        if (max_out > kMaxDecompressed) fail("corrupt crate file (implausible uncompressed size)");
        // `max_out` is a bound from the file; what the input can expand to is another.
        max_out = std::min<std::uint64_t>(max_out, (in.size() + 16) * kMaxRatio);
        // Memory is set aside before anything is decompressed, so the bound above matters: a block
        // of 100 bytes gets at most 116 * 255 = 29580 bytes here, whatever size the file claims.
        std::string out(max_out, '\0');
        std::uint8_t chunks = std::uint8_t(in[0]);
        std::size_t produced = 0;
        // A chunk count of 0 means that all bytes after it form one block, with no size in front.
        if (chunks == 0) {
            int n = LZ4_decompress_safe(in.data() + 1, out.data(), int(in.size() - 1), int(max_out));
            if (n < 0) fail("corrupt crate file (bad compressed data)");
            produced = std::size_t(n);
        } else {
            std::size_t pos = 1;
            for (int i = 0; i < chunks; ++i) {
                // Each chunk has a 4-byte size in front and continues the output where the last
                // one stopped, so it may use only max_out - produced bytes. Size and data are
                // checked against the input left before either is used.
                if (in.size() - pos < 4) fail("corrupt crate file (bad compressed chunk)");
                std::int32_t size;
                std::memcpy(&size, in.data() + pos, 4);
                pos += 4;
                if (size < 0 || std::size_t(size) > in.size() - pos) fail("corrupt crate file (bad compressed chunk)");
                int n = LZ4_decompress_safe(in.data() + pos, out.data() + produced, size, int(max_out - produced));
                if (n < 0) fail("corrupt crate file (bad compressed data)");
                produced += std::size_t(n);
                pos += std::size_t(size);
            }
        }
        // Cuts off the unused zero bytes, so that callers can trust size() as the amount decoded.
        out.resize(produced);
        return out;
    }

    // Integers stored as deltas from the previous value, each delta either
    // the most common one or an 8/16/32-bit (16/32/64-bit for 64-bit ints)
    // number, chosen by two-bit codes.
    template <class Int>
    std::vector<Int> compressed_ints(Cursor& c, std::uint64_t count) {
        using U = std::make_unsigned_t<Int>;
        // The block has its byte size in front, and the cursor moves past it even when `count` is
        // 0, so the caller can go on with the next block.
        std::uint64_t compressed_size = c.get<std::uint64_t>();
        if (compressed_size > c.end - c.pos) fail("truncated or corrupt crate file (compressed integers)");
        std::string_view raw = c.bytes(std::size_t(compressed_size));
        if (count == 0) return {};
        if (count > kMaxDecompressed / sizeof(Int)) fail("corrupt crate file (too many integers)");
        // Two bits for each integer, rounded up to whole bytes: 5 integers need (10 + 7) / 8 = 2
        // bytes.
        std::uint64_t code_bytes = (count * 2 + 7) / 8;
        // The largest block that `count` integers can need: the common delta, the codes, and a
        // full-width delta for each integer. Narrower deltas make the real block shorter.
        std::uint64_t workspace = sizeof(Int) + code_bytes + count * sizeof(Int);
        // Each integer costs at least its code, so this ties `count` to the input size before the
        // result vector is allocated.
        if (code_bytes > (compressed_size + 16) * kMaxRatio) fail("corrupt crate file (implausible integer count)");
        std::string data = decompress(raw, workspace);
        // After this test the common delta and all codes are known to be there, and the loop reads
        // them unchecked. Only the explicit deltas still need the test in `take`.
        if (data.size() < sizeof(Int) + code_bytes) fail("corrupt crate file (short integer block)");
        Int common;
        std::memcpy(&common, data.data(), sizeof(Int));
        const char* codes = data.data() + sizeof(Int);
        std::size_t pos = sizeof(Int) + std::size_t(code_bytes);
        std::vector<Int> out(static_cast<std::size_t>(count));
        U previous = 0;
        // Reads one delta of the tag's width. Going through the signed Int extends the sign, so
        // the byte 0xff becomes -1 and, as an unsigned number, still subtracts one when added.
        auto take = [&](auto tag) -> U {
            using S = decltype(tag);
            if (data.size() - pos < sizeof(S)) fail("corrupt crate file (short integer block)");
            S v;
            std::memcpy(&v, data.data() + pos, sizeof(S));
            pos += sizeof(S);
            return U(Int(v));
        };
        for (std::uint64_t i = 0; i < count; ++i) {
            // Codes are packed from the low bits up: integer 5 is in byte 1, shifted by 2. For
            // 32-bit integers with common delta 1, code byte 0x10 and one stored byte of -2, the
            // codes are 0, 0, 1 and the results 1, 2, 0.
            int code = (std::uint8_t(codes[i / 4]) >> (2 * (i % 4))) & 3;
            U delta;
            if (code == 0) delta = U(common);
            else if constexpr (sizeof(Int) == 4) delta = code == 1 ? take(std::int8_t()) : code == 2 ? take(std::int16_t()) : take(std::int32_t());
            else delta = code == 1 ? take(std::int16_t()) : code == 2 ? take(std::int32_t()) : take(std::int64_t());
            previous = U(previous + delta);  // unsigned: wraps instead of overflowing
            out[std::size_t(i)] = Int(previous);
        }
        return out;
    }

    // ---- structural sections ----
    void tokens_section() {
        Cursor c = section("TOKENS");
        std::uint64_t count = c.get<std::uint64_t>();
        std::uint64_t uncompressed = c.get<std::uint64_t>();
        std::uint64_t compressed = c.get<std::uint64_t>();
        if (compressed > c.end - c.pos) fail("truncated or corrupt crate file (tokens)");
        std::string text = decompress(c.bytes(std::size_t(compressed)), uncompressed);
        // A token takes at least its terminator, so a count far above the text size is refused
        // before memory is reserved for it.
        if (count > text.size() + 1) fail("corrupt crate file (token count)");
        tokens_.reserve(std::size_t(count));
        std::size_t pos = 0;
        for (std::uint64_t i = 0; i < count; ++i) {
            // Tokens are found by their zero terminators. Two in a row make an empty token, which
            // keeps its place because everything else refers to tokens by position.
            std::size_t end = text.find('\0', pos);
            if (end == std::string::npos) fail("corrupt crate file (unterminated token)");
            tokens_.emplace_back(std::string_view(text).substr(pos, end - pos));
            pos = end + 1;
        }
    }

    // A string is stored as the index of the token with its text. The indexes are checked once
    // here, so string() can follow them without testing again.
    void strings_section() {
        Cursor c = section("STRINGS");
        std::uint64_t count = c.get<std::uint64_t>();
        // Divides the bytes left instead of multiplying the count, which could overflow.
        if (count > (c.end - c.pos) / 4) fail("truncated or corrupt crate file (strings)");
        for (std::uint64_t i = 0; i < count; ++i) {
            std::uint32_t index = c.get<std::uint32_t>();
            if (index >= tokens_.size()) fail("corrupt crate file (string index out of range)");
            strings_.push_back(index);
        }
    }

    // Names and value representations are in two separate blocks, matched by position.
    void fields_section() {
        Cursor c = section("FIELDS");
        std::uint64_t count = c.get<std::uint64_t>();
        auto names = compressed_ints<std::uint32_t>(c, count);
        std::uint64_t compressed = c.get<std::uint64_t>();
        if (compressed > c.end - c.pos) fail("truncated or corrupt crate file (fields)");
        // Keeps count * 8 within the decompression limit, so the product below cannot wrap.
        if (count > kMaxDecompressed / 8) fail("corrupt crate file (field count)");
        std::string reps = decompress(c.bytes(std::size_t(compressed)), count * 8);
        // Must match exactly: with fewer bytes the loop would read past the end of `reps`.
        if (reps.size() != count * 8) fail("corrupt crate file (field values)");
        for (std::uint64_t i = 0; i < count; ++i) {
            if (names[i] >= tokens_.size()) fail("corrupt crate file (field name out of range)");
            std::uint64_t bits;
            std::memcpy(&bits, reps.data() + i * 8, 8);
            fields_.push_back({names[i], ValueRep{bits}});
        }
    }

    // All field sets lie in one flat list, each a run of field indexes ended by 0xffffffff. A spec
    // refers to the position where its run starts; the indexes are checked when specs_section
    // walks them.
    void fieldsets_section() {
        Cursor c = section("FIELDSETS");
        std::uint64_t count = c.get<std::uint64_t>();
        fieldsets_ = compressed_ints<std::uint32_t>(c, count);
    }

    void paths_section() {
        Cursor c = section("PATHS");
        std::uint64_t count = c.get<std::uint64_t>();
        std::uint64_t encoded = c.get<std::uint64_t>();
        if (count > kMaxDecompressed / 8 || encoded > kMaxDecompressed / 8) fail("corrupt crate file (path count)");
        // Three parallel arrays describe the tree. Entry i has the slot its path goes to, the
        // token of its last element, and the jump that gives its place in the tree.
        auto path_indexes = compressed_ints<std::uint32_t>(c, encoded);
        auto element_tokens = compressed_ints<std::int32_t>(c, encoded);
        auto jumps = compressed_ints<std::int32_t>(c, encoded);
        // The table holds paths only at the indexes the tree fills; size it by
        // those (the declared count is not trusted for the allocation).
        std::uint64_t table = 0;
        // Adds 1 in 64 bits, since the index 0xffffffff would wrap to 0 in 32.
        for (auto index : path_indexes) table = std::max<std::uint64_t>(table, std::uint64_t(index) + 1);
        // The second bound stops a few entries with huge indexes from forcing a huge, mostly empty
        // table.
        if (table > count || table > 4 * encoded + 1024) fail("corrupt crate file (path index out of range)");
        paths_.assign(std::size_t(table), SdfPath());
        declared_paths_ = count;
        if (encoded == 0) return;
        // The paths form a tree written depth first: each entry's jump says
        // whether a child follows it (-1), a sibling follows its subtree
        // (the jump), both, or neither (-2). Siblings wait on a stack.
        std::vector<std::pair<std::size_t, SdfPath>> pending{{0, SdfPath()}};
        // Jumps may lead two branches into the same entries, so the number of visits is not
        // limited by the number of entries. The step count ends such a walk with an error.
        std::size_t steps = 0;
        // A path's text is its parent's plus one element, so a chain of long
        // names costs its length times its depth once the paths are used. The
        // whole table's text is held to what the file could plausibly spell.
        const std::uint64_t text_budget = (std::uint64_t(1) << 26) + std::uint64_t(b_.size()) * kMaxRatio;
        std::uint64_t text_total = 0;
        std::vector<std::uint64_t> text_length(std::size_t(encoded), 0);
        // Goes with `pending` item by item and must be pushed and popped together with it.
        std::vector<std::uint64_t> pending_length{0};
        const std::size_t n = std::size_t(encoded);
        // Take four entries /, A, B, C with jumps -1, 2, -2, -2. The root leads to A; A's jump of
        // 2 puts entry 3 on the stack with parent / and goes on to its child B, giving /A/B. B
        // ends the chain, and the stack then gives /C.
        while (!pending.empty()) {
            auto [index, parent] = pending.back();
            pending.pop_back();
            std::uint64_t parent_length = pending_length.back();
            pending_length.pop_back();
            // Follows one chain without the stack: on to the child, or to the next sibling, until
            // an entry has neither.
            for (;;) {
                if (index >= n || ++steps > 4 * n) fail("corrupt crate file (path tree)");
                std::size_t self = index++;
                SdfPath path;
                // Only the root starts with an empty parent. Its element token is ignored and its
                // text length stays 0.
                if (parent.IsEmpty()) {
                    path = SdfPath::AbsoluteRootPath();
                } else {
                    std::int32_t token = element_tokens[self];
                    bool property = token < 0;
                    // A negative token marks a property: -5 is the property named by token 5. The
                    // negation is done on unsigned numbers because the smallest int32 has no
                    // positive counterpart.
                    std::uint32_t t = property ? std::uint32_t(0) - std::uint32_t(token) : std::uint32_t(token);
                    if (t >= tokens_.size()) fail("corrupt crate file (path element out of range)");
                    path = property ? parent.AppendProperty(tokens_[t]) : parent.AppendElementString(tokens_[t].GetString());
                    if (path.IsEmpty()) fail("corrupt crate file (bad path element \"" + tokens_[t].GetString() + "\")");
                    // The parent's length, one separator and the name. The sum is checked at each
                    // step, so an oversized table fails while it is being built.
                    text_length[self] = parent_length + 1 + tokens_[t].GetString().size();
                    text_total += text_length[self];
                    if (text_total > text_budget) fail("corrupt crate file (paths too long for the file)");
                }
                if (path_indexes[self] >= paths_.size()) fail("corrupt crate file (path index out of range)");
                paths_[path_indexes[self]] = path;
                // A jump of 0 means no child and a sibling in the very next entry. Neither branch
                // below applies then, and the loop goes on with the same parent.
                std::int32_t jump = jumps[self];
                bool has_child = jump > 0 || jump == -1;
                bool has_sibling = jump >= 0;
                if (has_child) {
                    if (has_sibling) {
                        if (jump == 0 || std::size_t(jump) >= n - self) fail("corrupt crate file (path tree)");
                        // The sibling gets `parent`, not `path`, because it hangs from the same
                        // node as this entry. The length saved with it is the parent's for the
                        // same reason.
                        pending.emplace_back(self + std::size_t(jump), parent);
                        pending_length.push_back(parent_length);
                    }
                    parent = path;
                    parent_length = text_length[self];
                } else if (!has_sibling) {
                    break;
                }
            }
        }
    }

    // Specs are three parallel arrays too: a path, a field set and a type for each. They are
    // written to `out` in file order.
    void specs_section(SdfLayerData& out) {
        Cursor c = section("SPECS");
        std::uint64_t count = c.get<std::uint64_t>();
        auto path_indexes = compressed_ints<std::uint32_t>(c, count);
        auto fieldset_indexes = compressed_ints<std::uint32_t>(c, count);
        auto spec_types = compressed_ints<std::uint32_t>(c, count);
        // The file stores each distinct field once and lists it from every
        // spec that has it: unpacked once, its value is shared by all of
        // them (values are immutable; copies share their block).
        std::vector<VtValue> unpacked(fields_.size());
        std::vector<bool> have_unpacked(fields_.size());
        SdfFieldListSharer sharer;
        for (std::uint64_t i = 0; i < count; ++i) {
            // An empty slot is one the path tree never filled, and a spec may not refer to it.
            if (path_indexes[i] >= paths_.size() || paths_[path_indexes[i]].IsEmpty())
                fail("corrupt crate file (spec path out of range)");
            const SdfPath& path = paths_[path_indexes[i]];
            std::uint32_t type = spec_types[i];
            // Tested before the cast, so that no number beyond the last spec type becomes an enum
            // value.
            if (type > std::uint32_t(SdfSpecType::VariantSet)) fail("corrupt crate file (unknown spec type)");
            auto spec_type = SdfSpecType(type);
            // The other spec types get no spec in the layer. Their field sets are still walked and
            // their indexes checked, but their values are not unpacked for them.
            bool modelled = spec_type == SdfSpecType::Attribute || spec_type == SdfSpecType::Relationship ||
                            spec_type == SdfSpecType::Prim || spec_type == SdfSpecType::PseudoRoot ||
                            spec_type == SdfSpecType::Variant || spec_type == SdfSpecType::VariantSet;
            if (modelled) out.CreateSpec(path, spec_type);
            // With fieldsets_ holding 4, 7, end, 2, end, a spec that starts at 0 has fields 4 and
            // 7, and one that starts at 3 has field 2. A run without an end marker fails at the
            // end of the list.
            std::size_t at_field = fieldset_indexes[i];
            for (;; ++at_field) {
                if (at_field >= fieldsets_.size()) fail("corrupt crate file (field set out of range)");
                std::uint32_t field_index = fieldsets_[at_field];
                if (field_index == 0xffffffffu) break;
                if (field_index >= fields_.size()) fail("corrupt crate file (field index out of range)");
                if (!modelled) continue;
                const auto& [name, rep] = fields_[field_index];
                if (!have_unpacked[field_index]) {
                    // Happens on first use, so a malformed value that no modelled spec lists does
                    // not stop the read.
                    unpacked[field_index] = unpack(rep, 0);
                    have_unpacked[field_index] = true;
                }
                // Works on a copy because the payload case replaces it and Set moves from it,
                // while other specs may still need the unpacked one.
                VtValue value = unpacked[field_index];
                const TfToken& field = tokens_[name];
                if (field == SdfFieldKeys().Payload && value.IsHolding<SdfPayload>()) {
                    // Older files hold a single payload (empty for "None"); newer ones a list op.
                    const auto& single = value.UncheckedGet<SdfPayload>();
                    bool none = single.assetPath.empty() && single.primPath.IsEmpty();
                    value = none ? SdfPayloadListOp::CreateExplicit() : SdfPayloadListOp::CreateExplicit({single});
                }
                if (is_fallback(spec_type, field, value)) continue;
                out.Set(path, field, std::move(value));
            }
            // Descriptions listing one field set hold the very same values
            // (each field is unpacked once), so their lists can share a block.
            if (modelled)
                if (SdfFieldList* fields = out.GetFieldsForEdit(path)) sharer.Share(*fields);
        }
    }

    // Writers differ in whether they store these; the layer keeps only
    // values that differ from the fallback.
    static bool is_fallback(SdfSpecType type, const TfToken& field, const VtValue& value) {
        if (field == SdfFieldKeys().Custom) return value.IsHolding<bool>() && !value.UncheckedGet<bool>();
        // The answer depends on the spec type, not on the value alone: Uniform is dropped for a
        // relationship and kept for an attribute. Specs can share one field, so the test is made
        // for each spec and not once when the field is unpacked.
        if (field == SdfFieldKeys().Variability && value.IsHolding<SdfVariability>()) {
            auto fallback = type == SdfSpecType::Relationship ? SdfVariability::Uniform : SdfVariability::Varying;
            return value.UncheckedGet<SdfVariability>() == fallback;
        }
        return false;
    }

    // ---- values ----
    const TfToken& token(std::uint64_t index) const {
        if (index >= tokens_.size()) fail("corrupt crate file (token index out of range)");
        return tokens_[std::size_t(index)];
    }
    // Goes through two tables, from string index to token index to text.
    const std::string& string(std::uint64_t index) const {
        if (index >= strings_.size()) fail("corrupt crate file (string index out of range)");
        return tokens_[strings_[std::size_t(index)]].GetString();
    }
    // Refuses an unfilled slot. Where a missing path is allowed, path_or_empty is used instead.
    const SdfPath& path(std::uint64_t index) const {
        if (index >= paths_.size() || paths_[std::size_t(index)].IsEmpty()) fail("corrupt crate file (path index out of range)");
        return paths_[std::size_t(index)];
    }

    // Reads one value in the file's layout, which may differ from T's layout in memory. The order
    // of the branches matters: bool is arithmetic as well and must be caught first, so that any
    // nonzero byte becomes true instead of being copied into a bool. Types that reach the last
    // branch are read as vectors, one component after another.
    template <class T>
    T element(Cursor& c) {
        if constexpr (std::is_same_v<T, bool>) {
            return c.get<std::uint8_t>() != 0;
        } else if constexpr (std::is_same_v<T, GfHalf>) {
            return GfHalf::FromBits(c.get<std::uint16_t>());
        } else if constexpr (std::is_arithmetic_v<T>) {
            return c.get<T>();
        } else if constexpr (std::is_same_v<T, SdfTimeCode>) {
            return SdfTimeCode(c.get<double>());
        } else if constexpr (std::is_same_v<T, std::string>) {
            return string(c.get<std::uint32_t>());
        } else if constexpr (std::is_same_v<T, TfToken>) {
            return token(c.get<std::uint32_t>());
        } else if constexpr (std::is_same_v<T, SdfAssetPath>) {
            // Asset paths index the token table directly, whereas strings go through the string
            // table first.
            return SdfAssetPath(token(c.get<std::uint32_t>()).GetString());
        } else if constexpr (std::is_same_v<T, SdfPathExpression>) {
            return SdfPathExpression{string(c.get<std::uint32_t>())};
        } else if constexpr (std::is_same_v<T, SdfOpaqueValue>) {
            fail("corrupt crate file (opaque value)");
        } else if constexpr (requires { T::GetIdentity(); }) {
            // Quaternions are stored imaginary part first.
            using S = typename T::ScalarType;
            // Separate declarators are evaluated from left to right, so the parts are read in file
            // order. As arguments of one constructor call the order of the reads would be
            // unspecified.
            S i = element<S>(c), j = element<S>(c), k = element<S>(c), r = element<S>(c);
            return T(r, i, j, k);
        } else if constexpr (requires { T::Identity(); }) {
            T m;
            for (std::size_t i = 0; i < T::dimension * T::dimension; ++i) m.data()[i] = c.get<double>();
            return m;
        } else {
            using S = typename T::ScalarType;
            T v;
            for (std::size_t i = 0; i < T::dimension; ++i) v[i] = element<S>(c);
            return v;
        }
    }

    // The number of bytes element() takes from the file for one value, which must stay in step
    // with it: 12 for a Vec3f, 8 for a Quath. array() uses it to test a count against the bytes
    // left before it reserves memory.
    static std::size_t element_size(SdfValueKind kind) {
        std::size_t size = 0;
        SdfVisitKind(kind, [&](auto tag) {
            using T = typename decltype(tag)::type;
            if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, unsigned char>) size = 1;
            else if constexpr (std::is_same_v<T, GfHalf>) size = 2;
            else if constexpr (std::is_arithmetic_v<T>) size = sizeof(T);
            else if constexpr (std::is_same_v<T, SdfTimeCode>) size = 8;
            else if constexpr (requires { T::GetIdentity(); }) size = 4 * (std::is_same_v<typename T::ScalarType, GfHalf> ? 2 : sizeof(typename T::ScalarType));
            else if constexpr (requires { T::Identity(); }) size = T::dimension * T::dimension * 8;
            else if constexpr (requires { T::dimension; }) size = T::dimension * (std::is_same_v<typename T::ScalarType, GfHalf> ? 2 : sizeof(typename T::ScalarType));
            else size = 4;  // string, token, asset indexes
        });
        return size;
    }

    template <class T>
    VtValue inlined(std::uint64_t payload) {
        // Only the low 32 of the 48 payload bits carry an inlined value.
        std::uint32_t low = std::uint32_t(payload);
        if constexpr (std::is_same_v<T, bool>) {
            return low != 0;
        } else if constexpr (std::is_same_v<T, unsigned char>) {
            return static_cast<unsigned char>(low);
        } else if constexpr (std::is_same_v<T, int>) {
            return int(std::int32_t(low));
        } else if constexpr (std::is_same_v<T, unsigned>) {
            return unsigned(low);
        } else if constexpr (std::is_same_v<T, std::int64_t>) {
            // Goes through int32 first to extend the sign: 0xfffffffe is -2, not 4294967294.
            return std::int64_t(std::int32_t(low));
        } else if constexpr (std::is_same_v<T, std::uint64_t>) {
            return std::uint64_t(low);
        } else if constexpr (std::is_same_v<T, GfHalf>) {
            return GfHalf::FromBits(std::uint16_t(low));
        } else if constexpr (std::is_same_v<T, float>) {
            float f;
            std::memcpy(&f, &low, 4);
            return f;
        } else if constexpr (std::is_same_v<T, double> || std::is_same_v<T, SdfTimeCode>) {
            // Doubles that fit a float exactly are stored as that float.
            float f;
            std::memcpy(&f, &low, 4);
            return T(double(f));
        } else if constexpr (std::is_same_v<T, std::string>) {
            return string(low);
        } else if constexpr (std::is_same_v<T, TfToken>) {
            return token(low);
        } else if constexpr (std::is_same_v<T, SdfAssetPath>) {
            return SdfAssetPath(token(low).GetString());
        } else if constexpr (std::is_same_v<T, SdfPathExpression>) {
            return SdfPathExpression{string(low)};
        } else if constexpr (requires { T::Identity(); }) {
            // A diagonal matrix of small integers, one signed byte per diagonal entry.
            T m;
            // The lowest byte is the first entry: 0x01010101 puts 1 in all four diagonal places of
            // a 4 by 4 matrix.
            for (std::size_t i = 0; i < T::dimension; ++i) m[i][i] = double(std::int8_t(low >> (8 * i)));
            return m;
        } else if constexpr (std::is_same_v<T, GfVec2h>) {
            // Four bytes or less: the value itself.
            return GfVec2h(GfHalf::FromBits(std::uint16_t(low)), GfHalf::FromBits(std::uint16_t(low >> 16)));
        } else if constexpr (requires { T::dimension; } && !requires { T::GetIdentity(); }) {
            // Small integer components, one signed byte each.
            using S = typename T::ScalarType;
            T v;
            // For a vector of three, 0x00ff0201 gives (1, 2, -1). The step through int8 is what
            // makes 0xff negative.
            for (std::size_t i = 0; i < T::dimension; ++i) v[i] = S(float(std::int8_t(low >> (8 * i))));
            return v;
        } else {
            // Quaternions end up here, since the branch above leaves them out.
            fail("corrupt crate file (a value of this type cannot be inlined)");
        }
    }

    template <class T>
    VtArray<T> float_array(Cursor& c, std::uint64_t count) {
        // One letter names the encoding. With 'i' all values are whole numbers stored as
        // compressed integers; with 't' a table of values comes first and compressed indexes into
        // it follow, so a table {0.5, 2} with indexes 0, 1, 0 gives 0.5, 2, 0.5.
        char code = char(c.get<std::uint8_t>());
        VtArray<T> out;
        if (code == 'i') {
            auto ints = compressed_ints<std::int32_t>(c, count);
            out.reserve(ints.size());
            for (auto i : ints) out.push_back(T(float(i)));
        } else if (code == 't') {
            std::uint32_t table_size = c.get<std::uint32_t>();
            std::size_t elem = std::is_same_v<T, GfHalf> ? 2 : sizeof(T);
            // Bounds the table by the bytes left before memory is reserved for it.
            if (table_size > (c.end - c.pos) / elem) fail("corrupt crate file (value table)");
            std::vector<T> table;
            table.reserve(table_size);
            for (std::uint32_t i = 0; i < table_size; ++i) table.push_back(element<T>(c));
            auto indexes = compressed_ints<std::uint32_t>(c, count);
            out.reserve(indexes.size());
            for (auto i : indexes) {
                if (i >= table.size()) fail("corrupt crate file (value table index)");
                out.push_back(table[i]);
            }
        } else {
            fail("corrupt crate file (unknown array encoding)");
        }
        return out;
    }

    VtValue array(const ValueRep& rep, SdfValueKind kind) {
        VtValue out;
        SdfVisitKind(kind, [&](auto tag) {
            using T = typename decltype(tag)::type;
            // A payload of 0 stands for an empty array. Offset 0 is the file's header, so it
            // cannot be the place of real data. The return leaves only the lambda, and `out` still
            // reaches the caller.
            if (rep.payload() == 0) {
                out = VtArray<T>();
                return;
            }
            Cursor c = at(rep.payload());
            // The count takes 8 bytes from 0.7.0 on and 4 before. With the wrong width, everything
            // after it would be read from the wrong place.
            std::uint64_t count = version_at_least(7) ? c.get<std::uint64_t>() : c.get<std::uint32_t>();
            if (rep.is_compressed()) {
                // Only 4- and 8-byte integers have this encoding, which is why bool and single
                // bytes are kept out. A compressed array of a type that neither branch takes is
                // refused rather than read as plain data.
                if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool> && sizeof(T) >= 4) {
                    out = VtArray<T>(compressed_ints<T>(c, count));
                    return;
                } else if constexpr (std::is_floating_point_v<T> || std::is_same_v<T, GfHalf>) {
                    out = float_array<T>(c, count);
                    return;
                }
                fail("corrupt crate file (compressed array of an uncompressible type)");
            }
            std::size_t size = element_size(kind);
            if (count > (c.end - c.pos) / size) fail("truncated or corrupt crate file (array longer than the file)");
            VtArray<T> values;
            values.reserve(std::size_t(count));
            for (std::uint64_t i = 0; i < count; ++i) values.push_back(element<T>(c));
            out = std::move(values);
        });
        return out;
    }

    // `min_item_size` is the least an item can take up in the file. It need not be exact, as the
    // reads of the items are checked again; it keeps an absurd count from causing a huge loop or
    // allocation.
    std::uint64_t count_of(Cursor& c, std::size_t min_item_size) {
        std::uint64_t count = c.get<std::uint64_t>();
        if (count > (c.end - c.pos) / std::max<std::size_t>(min_item_size, 1)) fail("truncated or corrupt crate file (count larger than the file)");
        return count;
    }

    // A nested value: a relative offset past the value's own data to its
    // representation; reading continues after that representation.
    VtValue indirect_value(Cursor& c, int depth) {
        std::size_t start = c.pos;
        std::int64_t offset = c.get<std::int64_t>();
        // The offset counts from its own first byte, so one of 24 read at 100 leads to 124. A
        // negative offset may go back no further than the start of the file; its size is computed
        // unsigned because the smallest int64 cannot be negated.
        if (offset < 0 ? std::uint64_t(0) - std::uint64_t(offset) > start : std::uint64_t(offset) > c.end - start)
            fail("corrupt crate file (value offset out of range)");
        c.seek(std::uint64_t(std::int64_t(start) + offset));
        ValueRep rep{c.get<std::uint64_t>()};
        return unpack(rep, depth + 1);
    }

    VtDictionary dictionary(Cursor& c, int depth) {
        // Collected, then sorted once: keys may come in any order.
        std::vector<VtDictionary::value_type> out;
        // An entry takes at least 12 bytes: 4 for the key's index and 8 for the offset to its
        // value.
        std::uint64_t count = count_of(c, 12);
        out.reserve(count);
        for (std::uint64_t i = 0; i < count; ++i) {
            std::string key = string(c.get<std::uint32_t>());
            // Leaves the cursor just after this value's representation, which is where the next
            // key begins. The key therefore has to be read first.
            VtValue value = indirect_value(c, depth);
            out.emplace_back(std::move(key), std::move(value));
        }
        return VtDictionary(std::move(out));
    }

    template <class T, class F>
    SdfListOp<T> list_op(Cursor& c, F&& item) {
        // The header's bits say which lists are present. The lists then follow in the order of the
        // bits, so the tests below may not be reordered: a header of 96 (32 + 64) means prepended
        // items, then appended ones.
        std::uint8_t header = c.get<std::uint8_t>();
        SdfListOp<T> op;
        auto items = [&] {
            std::uint64_t count = count_of(c, 1);
            std::vector<T> out;
            for (std::uint64_t i = 0; i < count; ++i) out.push_back(item(c));
            return out;
        };
        // Bit 1 alone makes the op explicit with no items, which differs from an op that says
        // nothing. If bit 2 is set too, the next line fills in the items.
        if (header & 1) op.SetExplicitItems({});
        if (header & 2) op.SetExplicitItems(items());
        if (header & 4) op.SetAddedItems(items());
        if (header & 8) op.SetDeletedItems(items());
        if (header & 16) op.SetOrderedItems(items());
        if (header & 32) op.SetPrependedItems(items());
        if (header & 64) op.SetAppendedItems(items());
        return op;
    }

    SdfLayerOffset layer_offset(Cursor& c) {
        SdfLayerOffset o;
        o.offset = c.get<double>();
        o.scale = c.get<double>();
        return o;
    }

    SdfPayload payload(Cursor& c) {
        SdfPayload p;
        p.assetPath = string(c.get<std::uint32_t>());
        p.primPath = path_or_empty(c.get<std::uint32_t>());
        // Files before 0.8.0 have no layer offset here. Reading one anyway would take the first 16
        // bytes of whatever follows.
        if (version_at_least(8)) p.layerOffset = layer_offset(c);
        return p;
    }

    // Indexes the tree left unfilled (declared but never encoded) read as the empty path.
    SdfPath path_or_empty(std::uint32_t index) {
        // An index beyond the declared count is an error. One below it but past the table's end
        // belongs to a path that was never encoded, and the table was sized without it.
        if (index >= declared_paths_) fail("corrupt crate file (path index out of range)");
        return index < paths_.size() ? paths_[index] : SdfPath();
    }

    // Turns a representation into a value and is the way in for nested values as well. Each level
    // of nesting passes a larger depth, so a value whose offsets lead back to itself ends in an
    // error instead of endless recursion.
    VtValue unpack(const ValueRep& rep, int depth) {
        if (depth > kMaxValueDepth) fail("corrupt crate file (values nested too deeply)");
        CrateType type = rep.type();
        SdfValueKind kind = kind_of(type);
        // Tested before the type is used, because an array has the same type number as its element
        // and differs only in this bit.
        if (rep.is_array()) {
            if (kind == SdfValueKind::Invalid) fail("corrupt crate file (array of type " + std::to_string(int(type)) + ")");
            return array(rep, kind);
        }
        if (kind != SdfValueKind::Invalid) {
            VtValue out;
            SdfVisitKind(kind, [&](auto tag) {
                using T = typename decltype(tag)::type;
                if (rep.is_inlined()) {
                    out = inlined<T>(rep.payload());
                } else {
                    // The payload is an offset from the start of the file here, unlike the
                    // relative offsets inside dictionaries and time samples.
                    Cursor c = at(rep.payload());
                    out = element<T>(c);
                }
            });
            return out;
        }
        // The small enums and the value block are decoded from the payload whether or not the
        // inlined bit is set. Returning here keeps them from being refused by the inlined test
        // below.
        std::uint32_t low = std::uint32_t(rep.payload());
        switch (type) {
            case CrateType::Specifier:
                // The number is cast to the enum directly, so it has to be checked. The two cases
                // below map any number to one of two values and need no check.
                if (low > 2) fail("corrupt crate file (bad specifier)");
                return SdfSpecifier(low);
            case CrateType::Variability:
                return low == 0 ? SdfVariability::Varying : SdfVariability::Uniform;
            case CrateType::Permission:
                return low == 1 ? SdfPermission::Private : SdfPermission::Public;
            case CrateType::ValueBlock:
                return SdfValueBlock();
            default:
                break;
        }
        if (rep.is_inlined()) {
            // Only empty containers are inlined.
            switch (type) {
                case CrateType::Dictionary: return VtDictionary();
                default: fail("corrupt crate file (inlined value of type " + std::to_string(int(type)) + ")");
            }
        }
        Cursor c = at(rep.payload());
        switch (type) {
            case CrateType::Dictionary: return dictionary(c, depth);
            case CrateType::TokenListOp:
                return list_op<TfToken>(c, [&](Cursor& r) { return token(r.get<std::uint32_t>()); });
            case CrateType::StringListOp:
                return list_op<std::string>(c, [&](Cursor& r) { return string(r.get<std::uint32_t>()); });
            case CrateType::PathListOp:
                // Uses path(), so an empty path in the list is an error. References and payloads
                // go through path_or_empty, as they may name no prim.
                return list_op<SdfPath>(c, [&](Cursor& r) { return path(r.get<std::uint32_t>()); });
            case CrateType::ReferenceListOp:
                return list_op<SdfReference>(c, [&](Cursor& r) {
                    SdfReference ref;
                    ref.assetPath = string(r.get<std::uint32_t>());
                    ref.primPath = path_or_empty(r.get<std::uint32_t>());
                    ref.layerOffset = layer_offset(r);
                    // The dictionary lies inline in the reference, and the next reference starts
                    // where it ends.
                    ref.customData = dictionary(r, depth);
                    return ref;
                });
            case CrateType::PayloadListOp:
                return list_op<SdfPayload>(c, [&](Cursor& r) { return payload(r); });
            case CrateType::IntListOp:
                return list_op<int>(c, [&](Cursor& r) { return r.get<std::int32_t>(); });
            case CrateType::UIntListOp:
                return list_op<unsigned>(c, [&](Cursor& r) { return r.get<std::uint32_t>(); });
            case CrateType::Int64ListOp:
                return list_op<std::int64_t>(c, [&](Cursor& r) { return r.get<std::int64_t>(); });
            case CrateType::UInt64ListOp:
                return list_op<std::uint64_t>(c, [&](Cursor& r) { return r.get<std::uint64_t>(); });
            case CrateType::PathVector: {
                SdfPathVector out;
                // count_of runs once, in the loop's first clause, and moves the cursor past the
                // count to the first item. The vector cases below work the same way.
                for (std::uint64_t i = 0, n = count_of(c, 4); i < n; ++i) out.push_back(path(c.get<std::uint32_t>()));
                return out;
            }
            case CrateType::TokenVector: {
                TfTokenVector out;
                for (std::uint64_t i = 0, n = count_of(c, 4); i < n; ++i) out.push_back(token(c.get<std::uint32_t>()));
                return out;
            }
            case CrateType::StringVector: {
                SdfStringVector out;
                for (std::uint64_t i = 0, n = count_of(c, 4); i < n; ++i) out.push_back(string(c.get<std::uint32_t>()));
                return out;
            }
            case CrateType::DoubleVector: {
                SdfDoubleVector out;
                for (std::uint64_t i = 0, n = count_of(c, 8); i < n; ++i) out.push_back(c.get<double>());
                return out;
            }
            case CrateType::LayerOffsetVector: {
                SdfLayerOffsetVector out;
                for (std::uint64_t i = 0, n = count_of(c, 16); i < n; ++i) out.push_back(layer_offset(c));
                return out;
            }
            case CrateType::VariantSelectionMap: {
                SdfVariantSelectionMap out;
                for (std::uint64_t i = 0, n = count_of(c, 8); i < n; ++i) {
                    // The set's name needs a statement of its own. In a single assignment the
                    // right side would be evaluated first and take the set's index as the
                    // selection. If a set appears twice, the later selection stays.
                    std::string set = string(c.get<std::uint32_t>());
                    out[set] = string(c.get<std::uint32_t>());
                }
                return out;
            }
            case CrateType::Relocates: {
                SdfRelocates out;
                for (std::uint64_t i = 0, n = count_of(c, 8); i < n; ++i) {
                    // Read on its own line because the order in which function arguments are
                    // evaluated is unspecified, and source and target could swap.
                    SdfPath from = path(c.get<std::uint32_t>());
                    out.emplace_back(from, path(c.get<std::uint32_t>()));
                }
                return out;
            }
            case CrateType::Payload:
                // Gives a plain payload, which specs_section turns into a list op for the payload
                // field.
                return payload(c);
            case CrateType::Value:
                return indirect_value(c, depth);
            case CrateType::TimeSamples:
                return time_samples(c, depth);
            default:
                fail("unsupported value type " + std::to_string(int(type)) + " in crate file");
        }
    }

    // Times (a shared double vector) and values, each reached through a
    // relative offset.
    SdfTimeSampleMap time_samples(Cursor& c, int depth) {
        // Reads an offset and moves to its target, counted from the offset's own first byte. With
        // the cursor at 200 and an offset of 8, the representation of the times is at 208; the
        // second offset is then read at 216, right after it.
        auto follow = [&](Cursor& r) {
            std::size_t start = r.pos;
            std::int64_t offset = r.get<std::int64_t>();
            if (offset < 0 ? std::uint64_t(0) - std::uint64_t(offset) > start : std::uint64_t(offset) > b_.size() - start)
                fail("corrupt crate file (time sample offset out of range)");
            r.seek(std::uint64_t(std::int64_t(start) + offset));
        };
        follow(c);
        ValueRep times_rep{c.get<std::uint64_t>()};
        // Works with cursors of its own, so `c` stays just behind the representation, where the
        // second offset is.
        VtValue times_value = unpack(times_rep, depth + 1);
        std::vector<double> times;
        // The times may be stored as a double vector or as a double array, and both are accepted.
        if (times_value.IsHolding<SdfDoubleVector>()) times = times_value.UncheckedGet<SdfDoubleVector>();
        else if (times_value.IsHolding<VtArray<double>>()) times = times_value.UncheckedGet<VtArray<double>>();
        else fail("corrupt crate file (time sample times)");
        follow(c);
        std::uint64_t count = count_of(c, 8);
        // Times and values are matched by position alone, so unequal counts cannot be paired up.
        if (count != times.size()) fail("corrupt crate file (time sample count mismatch)");
        std::vector<SdfTimeSampleMap::value_type> out;
        out.reserve(std::size_t(count));
        for (std::uint64_t i = 0; i < count; ++i) {
            // The representations stand one after another, 8 bytes each, and each value is
            // unpacked at once, blocked samples included.
            ValueRep rep{c.get<std::uint64_t>()};
            out.emplace_back(times[std::size_t(i)], unpack(rep, depth + 1));
        }
        return SdfTimeSampleMap(std::move(out));
    }

    std::string_view b_;
    const std::string& name_;
    int major_ = 0, minor_ = 0, patch_ = 0;
    std::vector<std::pair<std::string, std::pair<std::size_t, std::size_t>>> sections_;
    std::vector<TfToken> tokens_;
    // Indexes into tokens_, not text.
    std::vector<std::uint32_t> strings_;
    // A token index for the name, with the value left undecoded until a spec asks for it.
    std::vector<std::pair<std::uint32_t, ValueRep>> fields_;
    std::vector<std::uint32_t> fieldsets_;
    std::vector<SdfPath> paths_;
    // The count the file states, which may exceed paths_.size(). path_or_empty needs it to tell an
    // unencoded path from a bad index.
    std::uint64_t declared_paths_ = 0;
};

}  // namespace

// `name` only labels errors. `out` is added to and not cleared first, so a caller that catches the
// exception must expect a partly filled layer.
void SdfReadCrateLayer(std::string_view bytes, const std::string& name, SdfLayerData& out) {
    Crate(bytes, name).read(out);
}

}  // namespace tovel::usd

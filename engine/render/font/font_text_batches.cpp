/*
 * Turns UI text items into cached GPU vertex batches and draws them. A rebuild hashes the inputs
 * and returns early if nothing changed; otherwise it finds a font for each drawable item in the
 * cache, the world or the fetch book, lays the text out and keeps one buffer per item. A font not
 * at hand is requested while the built-in one stands in. Completion of the fetch stores the blob
 * in the book and clears the signature, so the next rebuild uploads it.
 */
#include "engine/render/font/font_text_batches.hpp"

#include "engine/assets/runtime_representations.hpp"
#include "engine/core/binary/cooked_asset_compression.hpp"
#include "engine/interaction/font_fetch_hook.hpp"
#include "engine/render/font/builtin_font.hpp"
#include "engine/render/pipelines/pass_pipelines.hpp"
#include "engine/render/frame/renderer_frame_state.hpp"
#include "engine/render/state/runtime_app_state.hpp"
#include "engine/render/state/timed_state_lock.hpp"
#include "engine/render/varev_renderer.hpp"
#include "engine/state/performance_trace.hpp"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <set>
#include <stdexcept>

namespace tovel::runtime {

// Hash of the inputs of the last rebuild. It does not cover whether a font's bytes have arrived,
// so code that makes a font available must set it to 0.
std::uint64_t font_text_signature = 0;

namespace {

const char* const kFontVertex = R"(#version 450 core
layout(location = 0) in vec2 a_position;
layout(location = 1) in vec2 a_uv;
layout(location = 2) in vec4 a_color;
out vec2 v_uv;
out vec4 v_color;
void main() {
    v_uv = a_uv;
    v_color = a_color;
    gl_Position = vec4(a_position, 0.0, 1.0);
}
)";

// A distance of 0.5 is the glyph edge, and fwidth fits the blend band to the on-screen scale: a
// change of 0.04 per pixel gives a smoothing of 0.03 and a band from 0.47 to 0.53. The floor of
// 0.002 keeps the smoothstep edges apart where the distance is flat.
const char* const kFontFragment = R"(#version 450 core
in vec2 v_uv;
in vec4 v_color;
layout(location = 0) out vec4 frag_color;
layout(binding = 0) uniform sampler2D font_atlas_sampler;
void main() {
    float d = texture(font_atlas_sampler, v_uv).r;
    float smoothing = max(fwidth(d) * 0.75, 0.002);
    float coverage = smoothstep(0.5 - smoothing, 0.5 + smoothing, d);
    frag_color = vec4(v_color.rgb, v_color.a * coverage);
}
)";

// Eviction runs while the cache holds this many entries or more, so it settles at 16 unless the
// fonts in use keep it higher.
constexpr std::size_t kFontCacheBound = 17;

struct FontObjects {
    sg_shader shader{};
    sg_pipeline pipeline{};
    sg_sampler sampler{};
};

FontObjects& font_objects() {
    static FontObjects objects;
    return objects;
}

bool ensure_font_pipeline() {
    FontObjects& o = font_objects();
    if (o.shader.id == 0) {
        sg_shader_desc d{};
        d.vertex_func.source = kFontVertex;
        d.fragment_func.source = kFontFragment;
        d.views[0].texture.stage = SG_SHADERSTAGE_FRAGMENT;
        d.samplers[0].stage = SG_SHADERSTAGE_FRAGMENT;
        d.texture_sampler_pairs[0] = {SG_SHADERSTAGE_FRAGMENT, 0, 0, "font_atlas_sampler"};
        d.label = "vorn-sdf-font-shader";
        o.shader = sg_make_shader(&d);
    }
    if (o.pipeline.id == 0 && o.shader.id != 0) {
        sg_pipeline_desc d = drawable_overlay_pipeline_desc(o.shader, "vorn-sdf-font-pipeline");
        // Position 8 bytes, uv 8 and colour 16 make 32; this must match FontTextVertex, whose
        // array is uploaded as it is.
        d.layout.buffers[0].stride = 32;
        d.layout.attrs[0] = {0, 0, SG_VERTEXFORMAT_FLOAT2};
        d.layout.attrs[1] = {0, 8, SG_VERTEXFORMAT_FLOAT2};
        d.layout.attrs[2] = {0, 16, SG_VERTEXFORMAT_FLOAT4};
        o.pipeline = sg_make_pipeline(&d);
    }
    if (o.sampler.id == 0) {
        sg_sampler_desc d{};
        d.min_filter = SG_FILTER_LINEAR;
        d.mag_filter = SG_FILTER_LINEAR;
        d.mipmap_filter = SG_FILTER_NEAREST;
        d.wrap_u = SG_WRAP_CLAMP_TO_EDGE;
        d.wrap_v = SG_WRAP_CLAMP_TO_EDGE;
        d.label = "vorn-sdf-font-sampler";
        o.sampler = sg_make_sampler(&d);
    }
    return o.shader.id != 0 && o.pipeline.id != 0 && o.sampler.id != 0;
}

void destroy_entry(FontGpuEntry& entry) {
    destroy_handle(entry.view, sg_destroy_view);
    destroy_handle(entry.atlas, sg_destroy_image);
}

// Batches hold bare handles, so clearing the list without destroying the buffers first would leak
// them.
void destroy_batches() {
    for (FontTextBatch& batch : font_text_batches()) destroy_handle(batch.buffer, sg_destroy_buffer);
    font_text_batches().clear();
}

struct Fnv {
    std::uint64_t h = 0xcbf29ce484222325ull;
    void bytes(const void* data, std::size_t size) {
        const auto* p = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < size; ++i) {
            h ^= p[i];
            h *= 0x100000001b3ull;
        }
    }
    // Hashes the object's raw bytes, so it suits plain data without pointers or padding; text goes
    // through bytes() with its characters.
    template <class T>
    void value(const T& v) {
        bytes(&v, sizeof v);
    }
};

// The font hash of an item's font asset when the world holds a font with a
// content hash, else nothing (the built-in font serves it).
std::optional<std::uint64_t> asset_font_hash(const RuntimeWorld& world, std::uint64_t asset_id) {
    if (asset_id == 0) return std::nullopt;
    const CookedAssetBlob* blob = world.asset(StableAssetId{asset_id});
    if (blob == nullptr || blob->kind != AssetKind::font || blob->content_hash == 0) return std::nullopt;
    return blob->content_hash;
}

// A decode that throws std::runtime_error and an upload that yields no entry end alike: the hash
// is marked unavailable, which stops further fetches of that content, and the caller gets null.
FontGpuEntry* upload_font_blob(RuntimeWorld& world, bool fetcher_installed, std::uint64_t asset_id,
                               std::uint64_t hash, const CookedAssetBlob& blob) {
    FontFetchBook& book = font_fetch_book();
    FontGpuEntry* entry = nullptr;
    try {
        CookedFont font = decode_cooked_font_payload(decompress_cooked_asset_payload(blob));
        entry = upload_font(hash, std::move(font), "vorn-cooked-sdf-font", "vorn-cooked-sdf-font-view");
    } catch (const std::runtime_error&) {
        entry = nullptr;
    }
    if (entry == nullptr) {
        book.unavailable[asset_id] = hash;
        return nullptr;
    }
    book.unavailable.erase(asset_id);
    // With a fetcher the bytes can be asked for again after eviction, so the world's copy is given
    // up; without one it stays as the source for a later upload.
    if (fetcher_installed) world.clear_asset_payload(StableAssetId{asset_id}, hash);
    return entry;
}

// Tries the GPU cache, the payload in the world and a finished fetch, and only then makes a new
// request. On null the caller turns to the built-in font.
FontGpuEntry* resolve_asset_font(RuntimeWorld& world, const ContentFetchCallback& fetcher, std::string_view workspace,
                                 std::uint64_t asset_id) {
    const std::optional<std::uint64_t> hash = asset_font_hash(world, asset_id);
    if (!hash) return nullptr;
    auto& cache = font_gpu_cache();
    if (const auto found = cache.find(*hash); found != cache.end()) return &found->second;
    FontFetchBook& book = font_fetch_book();
    const CookedAssetBlob* blob = world.asset(StableAssetId{asset_id});
    if (!blob->compressed_payload.empty()) {
        const CookedAssetBlob copy = *blob;
        return upload_font_blob(world, static_cast<bool>(fetcher), asset_id, *hash, copy);
    }
    // A fetched blob counts only if its hash is the one the world now holds. It leaves the book
    // before the upload, so it is tried once.
    if (const auto fetched = book.fetched.find(asset_id);
        fetched != book.fetched.end() && fetched->second.content_hash == *hash) {
        const CookedAssetBlob copy = std::move(fetched->second);
        book.fetched.erase(fetched);
        return upload_font_blob(world, static_cast<bool>(fetcher), asset_id, *hash, copy);
    }
    // An earlier request or failure blocks a fetch only for the same hash; if the asset has since
    // moved from hash A to B, B is requested.
    const auto is = [&](const std::map<std::uint64_t, std::uint64_t>& table) {
        const auto found = table.find(asset_id);
        return found != table.end() && found->second == *hash;
    };
    if (is(book.requested) || is(book.unavailable)) return nullptr;
    if (!fetcher) {
        book.unavailable[asset_id] = *hash;
        return nullptr;
    }
    // Entered before the fetcher is called: completion ignores a result without a matching
    // request, and the entry stops the next rebuild from asking again.
    book.requested[asset_id] = *hash;
    std::string path = "/api/font-blob?assetId=" + std::to_string(asset_id);
    if (*hash != 0) path += "&contentHash=" + std::to_string(*hash);
    if (!workspace.empty()) append_query_text(path, "workspace", workspace);
    performance_trace_flow_begin("assets", "Font fetch", asset_id);
    fetcher(asset_id, *hash, path);
    return nullptr;
}

// builtin_font() decodes on each call, so it runs only when the key is not in the cache, for
// example after eviction.
FontGpuEntry* resolve_builtin_font() {
    auto& cache = font_gpu_cache();
    if (const auto found = cache.find(kBuiltinFontKey); found != cache.end()) return &found->second;
    std::optional<CookedFont> font = builtin_font();
    if (!font) return nullptr;
    return upload_font(kBuiltinFontKey, std::move(*font), "vorn-builtin-sdf-font", "vorn-builtin-sdf-font-view");
}

// Evicts the least recently used fonts outside `used`, whose views the current batches still hold.
// With 18 entries and one unused, that one goes and the loop ends at 17 for want of a candidate.
void bound_font_cache(const std::set<std::uint64_t>& used) {
    auto& cache = font_gpu_cache();
    while (cache.size() >= kFontCacheBound) {
        auto oldest = cache.end();
        for (auto it = cache.begin(); it != cache.end(); ++it) {
            if (used.contains(it->first)) continue;
            if (oldest == cache.end() || it->second.last_used_frame < oldest->second.last_used_frame) oldest = it;
        }
        if (oldest == cache.end()) break;
        destroy_entry(oldest->second);
        cache.erase(oldest);
    }
}

} // namespace

// A std::map keeps its nodes in place, so an entry pointer handed out stays valid through later
// insertions, until that entry is erased.
std::map<std::uint64_t, FontGpuEntry>& font_gpu_cache() {
    static std::map<std::uint64_t, FontGpuEntry> cache;
    return cache;
}

std::vector<FontTextBatch>& font_text_batches() {
    static std::vector<FontTextBatch> batches;
    return batches;
}

FontGpuEntry* upload_font(std::uint64_t content_hash, CookedFont font, const char* image_label, const char* view_label) {
    auto& cache = font_gpu_cache();
    if (const auto found = cache.find(content_hash); found != cache.end()) return &found->second;
    if (!ensure_font_pipeline()) return nullptr;
    // The atlas has one byte per texel, so 512 by 256 must come with exactly 131072 bytes;
    // anything else is refused before the GPU sees it.
    if (font.atlas.size() != static_cast<std::size_t>(font.atlas_width) * font.atlas_height || font.atlas.empty()) {
        return nullptr;
    }
    sg_image_desc d{};
    d.width = static_cast<int>(font.atlas_width);
    d.height = static_cast<int>(font.atlas_height);
    d.pixel_format = SG_PIXELFORMAT_R8;
    d.data.mip_levels[0] = {font.atlas.data(), font.atlas.size()};
    d.label = image_label;
    FontGpuEntry entry;
    entry.atlas = sg_make_image(&d);
    if (entry.atlas.id == 0) return nullptr;
    sg_view_desc v{};
    v.texture.image = entry.atlas;
    v.label = view_label;
    entry.view = sg_make_view(&v);
    if (entry.view.id == 0) {
        destroy_entry(entry);
        return nullptr;
    }
    entry.content_hash = content_hash;
    entry.atlas_bytes = font.atlas.size();
    entry.last_used_frame = renderer_frame_state().frame_index;
    // The font moves into the map node before the face is built, because the face keeps the font's
    // address. A face made from the local font would dangle after the return.
    auto [it, inserted] = cache.emplace(content_hash, std::move(entry));
    it->second.font = std::move(font);
    it->second.face = std::make_unique<FontFace>(it->second.font);
    return &it->second;
}

FontFetchBook& font_fetch_book() {
    static FontFetchBook book;
    return book;
}

// Forgetting an id in `requested` makes a fetch still under way end without effect unless the font
// is requested again; forgetting it in `unavailable` allows a new attempt.
void install_font_fetch_book_hook() {
    FontFetchHook hook;
    hook.forget_fonts = [](const std::function<bool(StableAssetId)>& forget) {
        FontFetchBook& book = font_fetch_book();
        const auto by_id = [&](const auto& entry) { return forget(StableAssetId{entry.first}); };
        std::erase_if(book.requested, by_id);
        std::erase_if(book.unavailable, by_id);
        std::erase_if(book.fetched, by_id);
    };
    hook.rebuild_text = [] { font_text_signature = 0; };
    install_font_fetch_hook(std::move(hook));
}

void rebuild_font_text_batches_locked(RuntimeWorld& world, const ContentFetchCallback& fetcher,
                                      std::string_view workspace, std::span<const UiScreenRenderItem> items, int width,
                                      int height) {
    Fnv fnv;
    for (const UiScreenRenderItem& item : items) {
        if (item.item_kind() != UiItemKind::text) continue;
        fnv.value(item.id);
        fnv.value(item.asset_id);
        fnv.value(item.rect);
        fnv.value(item.clip);
        fnv.value(item.visible);
        fnv.value(item.color);
        fnv.value(item.font_size);
        fnv.value(item.horizontal_align);
        fnv.value(item.vertical_align);
        fnv.value(item.wrap);
        fnv.bytes(item.text.data(), item.text.size());
        // Catches a font whose content changes under the same asset id, and one that appears in or
        // leaves the world.
        fnv.value(asset_font_hash(world, item.asset_id).value_or(kBuiltinFontKey));
    }
    // Vertex positions are stored relative to the frame size, so a resize needs new buffers.
    fnv.value(width);
    fnv.value(height);
    if (fnv.h == font_text_signature) return;
    // Stored before the work is done: an item that gets no font or buffer below is not retried
    // until an input changes or the signature is set to 0.
    font_text_signature = fnv.h;
    // Old batches go before any font is evicted, so none is left with a destroyed view.
    destroy_batches();

    std::set<std::uint64_t> used;
    for (const UiScreenRenderItem& item : items) {
        // Text that would show nothing is skipped before its font is resolved, so it triggers no
        // fetch.
        if (item.item_kind() != UiItemKind::text || !item.visible || item.text.empty() || item.color[3] <= 0.0f) continue;
        FontGpuEntry* entry = resolve_asset_font(world, fetcher, workspace, item.asset_id);
        if (entry == nullptr) entry = resolve_builtin_font();
        if (entry == nullptr) continue;
        entry->last_used_frame = renderer_frame_state().frame_index;
        FontTextBox box;
        box.x = item.rect.x;
        box.y = item.rect.y;
        box.width = item.rect.width;
        box.height = item.rect.height;
        box.color = item.color;
        box.font_size = item.font_size;
        box.horizontal_align = item.horizontal_align;
        box.vertical_align = item.vertical_align;
        box.wrap = item.wrap;
        const std::vector<FontTextVertex> vertices = layout_font_text(*entry->face, item.text, box, width, height);
        if (vertices.empty()) continue;
        sg_buffer_desc d{};
        d.data = {vertices.data(), vertices.size() * sizeof(FontTextVertex)};
        d.label = "vorn-cached-font-text-vertices";
        FontTextBatch batch;
        batch.buffer = sg_make_buffer(&d);
        if (batch.buffer.id == 0) continue;
        batch.entity_id = item.id;
        batch.font_hash = entry->content_hash;
        batch.atlas = entry->view;
        batch.vertex_count = static_cast<int>(vertices.size());
        // Turns x, y, width and height into corners limited to the frame: x -10 with width 50
        // becomes 0 to 40. A clip wholly outside collapses to zero extent, which
        // draw_font_text_batches skips.
        batch.clip = {std::clamp(item.clip.x, 0.0f, static_cast<float>(width)),
                      std::clamp(item.clip.y, 0.0f, static_cast<float>(height)),
                      std::clamp(item.clip.x + item.clip.width, 0.0f, static_cast<float>(width)),
                      std::clamp(item.clip.y + item.clip.height, 0.0f, static_cast<float>(height))};
        font_text_batches().push_back(batch);
        used.insert(entry->content_hash);
    }
    bound_font_cache(used);
}

bool has_font_text_batch(std::uint64_t entity_id) {
    const auto& batches = font_text_batches();
    return std::any_of(batches.begin(), batches.end(), [&](const FontTextBatch& b) { return b.entity_id == entity_id; });
}

void draw_font_text_batches(int width, int height) {
    const FontObjects& o = font_objects();
    if (o.pipeline.id == 0 || o.sampler.id == 0) return;
    bool drew = false;
    for (const FontTextBatch& batch : font_text_batches()) {
        if (batch.buffer.id == 0 || batch.atlas.id == 0 || batch.clip[2] <= batch.clip[0] || batch.clip[3] <= batch.clip[1]) {
            continue;
        }
        sg_apply_pipeline(o.pipeline);
        // The origin is rounded down and the extent up, with at least one pixel: x from 10.4 to
        // 20.6 gives origin 10 and width 11.
        sg_apply_scissor_rect(static_cast<int>(std::floor(batch.clip[0])), static_cast<int>(std::floor(batch.clip[1])),
                              std::max(static_cast<int>(std::ceil(batch.clip[2] - batch.clip[0])), 1),
                              std::max(static_cast<int>(std::ceil(batch.clip[3] - batch.clip[1])), 1), true);
        sg_bindings b{};
        b.vertex_buffers[0] = batch.buffer;
        b.views[0] = batch.atlas;
        b.samplers[0] = o.sampler;
        sg_apply_bindings(&b);
        sg_draw(0, batch.vertex_count, 1);
        drew = true;
    }
    // The scissor rectangle outlives the draw calls, so the full frame is restored for whatever
    // the pass draws next.
    if (drew) sg_apply_scissor_rect(0, 0, std::max(width, 1), std::max(height, 1), true);
}

// Batches go first because they use the atlas views. With the book emptied, a fetch that finishes
// later finds no request and is dropped; signature 0 makes the next rebuild start afresh.
void destroy_font_resources() {
    destroy_batches();
    font_fetch_book() = FontFetchBook{};
    for (auto& [hash, entry] : font_gpu_cache()) destroy_entry(entry);
    font_gpu_cache().clear();
    font_text_signature = 0;
    FontObjects& o = font_objects();
    destroy_handle(o.pipeline, sg_destroy_pipeline);
    destroy_handle(o.shader, sg_destroy_shader);
    destroy_handle(o.sampler, sg_destroy_sampler);
}

namespace {

// The whole string must be a decimal number that fits 64 bits; null, empty, "12a" and overflow all
// give 0.
std::uint64_t parse_decimal(const char* text) {
    if (text == nullptr) return 0;
    const std::string_view s(text);
    std::uint64_t value = 0;
    const auto result = std::from_chars(s.data(), s.data() + s.size(), value);
    return result.ec == std::errc{} && result.ptr == s.data() + s.size() ? value : 0;
}

} // namespace

void varev_renderer_complete_font_blob_fetch(const char* asset_id_text, const char* content_hash_text,
                                             std::uint64_t uncompressed_size, const std::uint8_t* bytes,
                                             std::size_t length) {
    const std::uint64_t id = parse_decimal(asset_id_text);
    const std::uint64_t hash = parse_decimal(content_hash_text);
    performance_trace_flow_end("assets", "Font fetch", id);
    performance_trace_counter("assets", "Font fetch bytes", static_cast<double>(length));
    // The bytes are copied before the lock is taken, which keeps the locked part short. A null
    // pointer or zero length leaves the payload empty, which counts as a failed fetch.
    std::vector<std::byte> payload;
    if (bytes != nullptr && length != 0) {
        const auto* begin = reinterpret_cast<const std::byte*>(bytes);
        payload.assign(begin, begin + length);
    }
    TimedStateLock lock("complete-font-fetch");
    RuntimeWorld& world = renderer_state().world;
    FontFetchBook& book = font_fetch_book();
    const auto requested = book.requested.find(id);
    if (requested == book.requested.end()) return;
    // A result for other content than the one requested is dropped, and the pending request stays.
    if (requested->second != 0 && requested->second != hash) return;
    const CookedAssetBlob* asset = world.asset(StableAssetId{id});
    if (asset != nullptr && asset->kind == AssetKind::font && (asset->content_hash == 0 || asset->content_hash == hash) &&
        id != 0 && uncompressed_size != 0 && hash != 0 && !payload.empty()) {
        CookedAssetBlob blob = *asset;
        blob.content_hash = hash;
        blob.uncompressed_size = uncompressed_size;
        blob.compressed_size = payload.size();
        blob.compressed_payload = std::move(payload);
        book.requested.erase(requested);
        // The world records content metadata for texture, mesh and sound
        // assets only; a font whose hash the world already holds is kept all
        // the same, or no fetched font could ever be drawn.
        const bool recorded = asset->content_hash == hash;
        if (world.set_asset_content_metadata(StableAssetId{id}, hash, uncompressed_size, blob.compressed_size) ||
            recorded) {
            book.unavailable.erase(id);
            book.fetched[id] = std::move(blob);
            // The arrival changes neither the text nor the hashes, so the rebuild would otherwise
            // return early and keep the built-in font.
            font_text_signature = 0;
        } else {
            book.unavailable[id] = hash;
        }
        return;
    }
    // Failed or unusable result: the hash is marked so that resolve_asset_font does not request it
    // again.
    book.requested.erase(requested);
    book.unavailable[id] = hash;
}

// Ignores its arguments: the built-in font comes from builtin_font(), not from a fetch.
void varev_renderer_complete_builtin_ui_font_fetch(const std::uint8_t*, std::size_t) {}

} // namespace tovel::runtime

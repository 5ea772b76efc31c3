/*
 * Moves prepared textures from the decode workers into GPU images, a limited amount per frame, and
 * tracks whether the result is as large as its users want. The intake step leaves one pending
 * upload per asset and semantic. The upload step checks it against the asset record and the
 * device, creates an image and view, and files them as a tier. An upload that is too small or not
 * final leaves a retry time, which a later frame turns into a new request. Each way out of the
 * upload loop finishes the texture's requests, with success or without, so waiting users are not
 * left hanging.
 */
#include "engine/assets/texture_uploads.hpp"

#include "engine/assets/texture_tier_dimensions.hpp"
#include "engine/render/state/renderer_switches.hpp"

#include <algorithm>
#include <climits>
#include <iostream>

namespace tovel::runtime {
namespace {

// Bytes are counted from the prepared pixels, all mip levels together, and only for uploads that
// succeeded.
constexpr std::uint64_t kUploadByteBudget = 8ull << 20;
constexpr std::size_t kUploadsPerFrame = 8;
// Half the upload count, so when bytes allow it a backlog of pending uploads shrinks even while
// new decodes keep arriving.
constexpr std::size_t kIntakePerFrame = 4;
// Enough for the full chain of a 32768 texel base (16 levels); a 65536 base would need 17 and is
// rejected with a full chain.
constexpr std::uint32_t kMaximumMips = 16;

// Counts halvings of the longer side down to 1. For 256x64 the longer side halves eight times, so
// the chain has 9 levels; the shorter side just stays at 1 once it gets there.
std::uint32_t full_chain_levels(std::uint32_t width, std::uint32_t height) {
    std::uint32_t size = std::max(width, height);
    std::uint32_t levels = 1;
    while (size > 1) {
        size /= 2;
        ++levels;
    }
    return levels;
}

// Reads the pixel count from the artifact, so it has to run before the pixels are moved out for
// recycling, or the log would no longer show the real byte count.
void write_size_fields(std::ostream& out, StableAssetId asset, const PendingTextureUpload& upload) {
    const PreparedTextureArtifact& a = upload.artifact;
    out << " asset=" << asset.value << " hash=" << upload.content_hash << " size=" << a.width << "x" << a.height
        << " mips=" << a.levels.size() << " bytes=" << a.pixels.size();
}

// The checks before the device sees an upload; `sample` says whether the
// device can sample the format, for the log line.
bool upload_acceptable(const PendingTextureUpload& upload, std::optional<sg_pixel_format>& format, bool& sample) {
    const PreparedTextureArtifact& a = upload.artifact;
    format = texture_pixel_format(static_cast<std::uint32_t>(a.format));
    sample = format && sg_query_pixelformat(*format).sample;
    // The order matters: format is tested before it is dereferenced for the surface sizes, and the
    // cheap tests come before the walk over the levels.
    return upload.content_hash != 0 && a.width != 0 && a.height != 0 && !a.levels.empty() && !a.pixels.empty() &&
           format && a.levels.size() <= kMaximumMips && sample && texture_levels_match_surface_sizes(a, *format);
}

bool levels_inside_bytes(const PreparedTextureArtifact& a) {
    return std::all_of(a.levels.begin(), a.levels.end(), [&](const PreparedTextureLevel& level) {
        // Written as a subtraction so a huge offset plus size cannot wrap around; the first test
        // keeps the subtraction from going below zero. With 100 bytes of pixels, a level at offset
        // 90 with size 20 fails because 20 is more than the 10 left.
        return level.byte_offset <= a.pixels.size() && level.byte_size <= a.pixels.size() - level.byte_offset;
    });
}

void note_upload_native_maximum(TextureResidency& textures, const TextureRequestKey& key, std::uint64_t hash,
                                std::uint32_t requested, std::uint32_t uploaded, bool final) {
    TextureNativeMaximumDimension& native = textures.native_maximums[key];
    // The key names an asset and semantic, not its content, so a maximum learned from older
    // content is reset to 0 before the new sizes are taken in.
    if (native.content_hash != hash) native = {hash, 0};
    native.dimension = update_texture_native_maximum_dimension(native.dimension, requested, uploaded, final);
}

// After an upload: returns whether the wanted size is now resident; if not,
// an upgrade retry is scheduled, its delay doubling with each attempt.
bool settle_upload_demand(TextureResidency& textures, const TextureRequestKey& key, std::uint64_t hash,
                          std::uint32_t active_size, bool final) {
    const auto demand = textures.demand.find(key);
    // The wish is read before the demand record is created further down: a fresh record holds 0,
    // while a key nobody has asked for should count as wanting 64.
    const std::uint32_t wanted = demand == textures.demand.end() ? 64u : demand->second.effective_dimension;
    const auto native = textures.native_maximums.find(key);
    // A maximum recorded for other content is ignored; 0 is passed in its place.
    const std::uint32_t native_dimension =
        native != textures.native_maximums.end() && native->second.content_hash == hash ? native->second.dimension : 0;
    TextureDemandState& record = textures.demand[key];
    // A non-final upload never settles the demand, even when it is large enough, so the retry
    // keeps asking for the final one.
    if (final && texture_artifact_satisfies_demand(wanted, active_size, native_dimension)) {
        textures.upgrade_retry_ms.erase(key);
        record.upgrade_attempts = 0;
        return true;
    }
    const std::uint32_t before = record.upgrade_attempts;
    record.upgrade_attempts = std::min(before + 1, 16u);
    // The delay uses the count before this attempt: 75 ms, then 150, 300 and so on up to 4800 ms
    // from the seventh attempt. Capping the shift at 6 keeps that ceiling, and the counter itself
    // stops at 16. A success resets it, so the next shortfall starts at 75 ms again.
    textures.upgrade_retry_ms[key] = textures.now_ms() + (std::int64_t{75} << std::min(before, 6u));
    return false;
}

} // namespace

// The numbers are the values of the prepared artifact's format, which the upload step casts
// straight into this switch. Changing one here alone would upload bytes under the wrong pixel
// layout. The missing result for other values is what makes the upload step reject them.
std::optional<sg_pixel_format> texture_pixel_format(std::uint32_t gpu_format) {
    switch (gpu_format) {
        case 1: return SG_PIXELFORMAT_RGBA8;
        case 2: return SG_PIXELFORMAT_SRGB8A8;
        case 3: return SG_PIXELFORMAT_BC7_RGBA;
        case 4: return SG_PIXELFORMAT_BC7_SRGBA;
        case 5: return SG_PIXELFORMAT_BC5_RG;
        case 6: return SG_PIXELFORMAT_BC4_R;
        case 7: return SG_PIXELFORMAT_ETC2_RGBA8;
        case 8: return SG_PIXELFORMAT_ETC2_SRGB8A8;
        case 9: return SG_PIXELFORMAT_EAC_R11;
        case 10: return SG_PIXELFORMAT_EAC_RG11;
        case 11: return SG_PIXELFORMAT_ASTC_4x4_RGBA;
        case 12: return SG_PIXELFORMAT_ASTC_4x4_SRGBA;
        default: return std::nullopt;
    }
}

bool texture_levels_match_surface_sizes(const PreparedTextureArtifact& artifact, sg_pixel_format format) {
    // The upper limit is there because the surface size query and the image description take int,
    // and a larger value would not survive the cast.
    if (artifact.width == 0 || artifact.height == 0 || artifact.width > INT_MAX || artifact.height > INT_MAX) {
        return false;
    }
    if (artifact.levels.size() > full_chain_levels(artifact.width, artifact.height)) return false;
    std::uint32_t width = artifact.width;
    std::uint32_t height = artifact.height;
    for (const PreparedTextureLevel& level : artifact.levels) {
        // For an 8x2 base the levels checked are 8x2, 4x1, 2x1 and 1x1. Asking the device for each
        // size lets block-compressed formats round small levels up to whole blocks.
        const std::size_t expected =
            sg_query_surface_size(format, static_cast<int>(width), static_cast<int>(height));
        if (expected == 0 || level.byte_size != expected) return false;
        width = std::max(width / 2, 1u);
        height = std::max(height / 2, 1u);
    }
    return true;
}

void apply_pending_texture_average_fallbacks_locked(TextureResidency& textures) {
    // The lookup has two steps, request to cache key and cache key to colour, so requests with the
    // same cache key share one colour. When the list names a key twice, the later entry wins.
    for (const PendingTextureAverageFallback& pending : textures.pending_texture_average_fallbacks) {
        texture_average_keys_by_request()[pending.request] = pending.cache_key;
        texture_average_fallbacks()[pending.cache_key] = pending.rgba;
    }
    textures.pending_texture_average_fallbacks.clear();
}

void take_finished_texture_decodes_locked(RuntimeAppState& state, TextureResidency& textures) {
    // Items are taken one at a time, so whatever exceeds the limit stays with the workers for the
    // next frame. Unusable items count towards the limit too.
    for (std::size_t taken = 0; taken < kIntakePerFrame; ++taken) {
        auto finished = textures.workers().take_completed_textures(1);
        if (finished.empty()) return;
        CompletedTextureDecodeWorkItem& item = finished.front();
        const TextureRequestKey key{item.asset, item.semantic};
        const CookedAssetBlob* record = state.world.asset(item.asset);
        // The record may have been removed or given other content while the decode ran. A record
        // with hash 0 does not know its content yet, so it accepts whatever hash was decoded.
        const bool usable = record != nullptr && record->kind == AssetKind::texture &&
                            (record->content_hash == 0 || record->content_hash == item.content_hash) &&
                            item.prepared.has_value();
        if (!usable) {
            finish_texture_artifact_requests_locked(textures, item.content_hash, item.semantic, item.recipe_key, false);
            continue;
        }
        // The hash learned from the decode is kept beside the record, and the flag makes the frame
        // step publish it to the draw path.
        if (record->content_hash == 0) {
            textures.known_content_hashes[key] = item.content_hash;
            textures.known_hashes_changed = true;
        }
        textures.failures.erase(key);
        textures.pending_fetches[key] = item.content_hash;
        textures.inflight_recipe_keys[key] = item.recipe_key;
        // A replaced upload will never finish its requests: its decode identity
        // goes now, or the coalescing question would answer "in flight" for
        // that content forever and the host would never fetch it again.
        if (const auto older = textures.pending_uploads.find(key); older != textures.pending_uploads.end()) {
            const PendingTextureUpload& replaced = older->second;
            textures.workers().remove_texture_identity({replaced.content_hash, replaced.semantic, replaced.recipe_key});
        }
        // There is one slot per key, so a newer decode overwrites an upload still waiting. The
        // pixels are moved out of the finished item, which must not be read for them afterwards.
        textures.pending_uploads[key] = {item.content_hash, item.semantic, item.recipe_key, item.final,
                                         std::move(*item.prepared)};
    }
}

void request_texture_upgrade_retries_locked(RuntimeAppState& state, TextureResidency& textures) {
    const std::int64_t now = textures.now_ms();
    // Due keys are collected first and requested afterwards, so a request that changes the retry
    // map cannot invalidate the loop over it.
    std::vector<TextureRequestKey> due;
    for (const auto& [key, when] : textures.upgrade_retry_ms) {
        if (when <= now) due.push_back(key);
    }
    for (const TextureRequestKey& key : due) request_texture_asset_locked(state, textures, key.asset, key.semantic, 64, 0);
}

std::size_t process_pending_texture_uploads_locked(RuntimeAppState& state, TextureResidency& textures,
                                                   std::uint64_t frame) {
    std::size_t uploaded = 0;
    std::uint64_t uploaded_bytes = 0;
    DecodeWorkerPool& workers = textures.workers();
    std::ostream* log = textures.log();
    // Only successful uploads count, so rejected ones do not use up the frame's share and the loop
    // goes on to the next.
    while (!textures.pending_uploads.empty() && uploaded < kUploadsPerFrame) {
        auto next = textures.pending_uploads.begin();
        // The first upload skips the byte test; otherwise a texture above 8 MiB would wait
        // forever. After 5 MiB, a 4 MiB texture would make 9 and stays pending for the next frame.
        if (uploaded > 0 && uploaded_bytes + next->second.artifact.pixels.size() > kUploadByteBudget) break;
        // Key and upload are taken out before the erase, which invalidates the iterator. Since the
        // entry is gone before any check, a failing upload is not tried again each frame.
        const TextureRequestKey key = next->first;
        PendingTextureUpload upload = std::move(next->second);
        textures.pending_uploads.erase(next);
        PreparedTextureArtifact& a = upload.artifact;
        const auto fail = [&] {
            finish_texture_artifact_requests_locked(textures, upload.content_hash, upload.semantic, upload.recipe_key,
                                                    false);
        };

        const CookedAssetBlob* record = state.world.asset(key.asset);
        // The same test as at intake, because an upload can wait several frames and the asset may
        // have changed meanwhile.
        if (record == nullptr || record->kind != AssetKind::texture ||
            (record->content_hash != 0 && record->content_hash != upload.content_hash)) {
            fail();
            continue;
        }
        std::optional<sg_pixel_format> format;
        bool sample = false;
        if (!upload_acceptable(upload, format, sample)) {
            if (log != nullptr) {
                *log << "[gpu-texture] upload rejected";
                write_size_fields(*log, key.asset, upload);
                *log << " format=" << static_cast<std::uint32_t>(a.format) << " sample=" << (sample ? 1 : 0) << '\n';
            }
            fail();
            continue;
        }
        // Matching level sizes do not prove that the offsets lie inside the pixel buffer. This
        // must pass before pointers into it are formed for the device.
        if (!levels_inside_bytes(a)) {
            workers.recycle_texture_staging(std::move(a.pixels));
            fail();
            continue;
        }

        sg_image_desc desc{};
        desc.width = static_cast<int>(a.width);
        desc.height = static_cast<int>(a.height);
        desc.num_mipmaps = static_cast<int>(a.levels.size());
        desc.pixel_format = *format;
        for (std::size_t i = 0; i < a.levels.size(); ++i) {
            // The level pointers refer into the staging pixels, so the buffer must stay alive and
            // unmoved until the image call has returned.
            desc.data.mip_levels[i] = {a.pixels.data() + a.levels[i].byte_offset,
                                       static_cast<std::size_t>(a.levels[i].byte_size)};
        }
        desc.label = "vorn-derived-material-texture";
        const sg_image image = sg_make_image(&desc);
        sg_view view{};
        // Without an image the view keeps id 0, so the one test below catches both failures.
        if (image.id != 0) {
            sg_view_desc view_desc{};
            view_desc.texture.image = image;
            view_desc.label = "vorn-cooked-material-texture-view";
            view = sg_make_view(&view_desc);
        }
        const std::uint64_t byte_count = a.pixels.size();
        if (image.id == 0 || view.id == 0) {
            // Undoes whichever half was created, the view before the image it refers to, so a
            // failure leaves no GPU object behind.
            if (view.id != 0) sg_destroy_view(view);
            if (image.id != 0) sg_destroy_image(image);
            if (log != nullptr) {
                *log << "[gpu-texture] image creation failed";
                write_size_fields(*log, key.asset, upload);
                *log << '\n';
            }
            workers.recycle_texture_staging(std::move(a.pixels));
            fail();
            continue;
        }

        TextureGpuEntry entry;
        entry.image = image;
        entry.view = view;
        entry.last_used_frame = frame;
        entry.content_hash = upload.content_hash;
        entry.width = a.width;
        entry.height = a.height;
        entry.gpu_format = static_cast<std::uint32_t>(a.format);
        entry.gpu_bytes = byte_count;
        // Taken before the entry is moved into the tiers, since it is needed for the native
        // maximum afterwards.
        const std::uint32_t uploaded_size = entry.size();
        const TextureGpuKey cache_key{upload.content_hash, upload.semantic};
        place_uploaded_texture_locked(cache_key, std::move(entry), frame);

        // The in-flight dimension is read before finishing erases it: it is
        // the size this upload was asked for.
        const auto inflight = textures.inflight_dimensions.find(key);
        const std::uint32_t requested = inflight != textures.inflight_dimensions.end() ? inflight->second : uploaded_size;
        finish_texture_artifact_requests_locked(textures, upload.content_hash, upload.semantic, upload.recipe_key, true);
        note_upload_native_maximum(textures, key, upload.content_hash, requested, uploaded_size, upload.final);
        const bool desired_ready = settle_upload_demand(textures, key, upload.content_hash,
                                                        texture_gpu_cache()[cache_key].size(), upload.final);
        // The CPU copy is dropped only when the host has a callback to fetch the texture again;
        // without one it is kept for later decodes.
        if (state.callbacks.fetch_cooked_texture) state.world.clear_asset_payload(key.asset, upload.content_hash);
        if (log != nullptr) {
            *log << "[gpu-texture] uploaded";
            write_size_fields(*log, key.asset, upload);
            *log << " final=" << (upload.final ? 1 : 0) << " desired-ready=" << (desired_ready ? 1 : 0) << '\n';
        }
        // Comes last because the size fields in the log still read the pixels. The byte count was
        // saved earlier for the same reason.
        workers.recycle_texture_staging(std::move(a.pixels));
        ++uploaded;
        uploaded_bytes += byte_count;
    }
    return uploaded;
}

void run_texture_residency_step_locked(RuntimeAppState& state, TextureResidency& textures, std::uint64_t frame) {
    // Set before the other steps so that they all see this frame's number.
    textures.current_frame = frame;
    apply_pending_texture_average_fallbacks_locked(textures);
    // Intake precedes the uploads, so a texture decoded since the last frame can reach the GPU in
    // this one.
    take_finished_texture_decodes_locked(state, textures);
    destroy_due_retired_texture_entries(frame);
    request_texture_upgrade_retries_locked(state, textures);
    // While the shared resources are not ready, pending uploads simply stay queued; the other
    // steps still run.
    if (ensure_material_texture_resources()) process_pending_texture_uploads_locked(state, textures, frame);
    if (textures.known_hashes_changed) {
        // The whole map is copied, so this is done only in frames where a new hash was learned.
        known_texture_content_hashes() = textures.known_content_hashes;
        textures.known_hashes_changed = false;
    }
}

void clear_texture_residency(TextureResidency& textures) {
    // The pool, capabilities and clock belong to the setup rather than to the loaded textures.
    // They are taken out before the reset and put back, so the object can be used again without
    // being configured anew.
    DecodeWorkerPool* pool = textures.pool;
    RuntimeCapabilities capabilities = std::move(textures.capabilities);
    std::function<std::int64_t()> clock = std::move(textures.clock);
    textures = TextureResidency{};
    textures.pool = pool;
    textures.capabilities = std::move(capabilities);
    textures.clock = std::move(clock);
    destroy_texture_gpu_cache();
    known_texture_content_hashes().clear();
    texture_average_keys_by_request().clear();
    texture_average_fallbacks().clear();
}

} // namespace tovel::runtime

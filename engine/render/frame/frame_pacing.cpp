/*
 * Gathers frame times over windows of at least two seconds and writes one line of averages and
 * extremes when a window closes. Each call adds its frame first and then checks the elapsed time,
 * so the closing frame is part of its line.
 */
#include "engine/render/frame/frame_pacing.hpp"

#include <algorithm>
#include <charconv>

namespace tovel::runtime {

namespace {

// to_chars writes the shortest digits that read back as the same value, untouched by the stream's
// locale or precision; 64 characters hold any double in that form.
void write_number(std::ostream& out, double value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.write(buffer, result.ptr - buffer);
}

} // namespace

void FramePacing::record(Clock::time_point now, float dt, std::ostream& out) {
    if (!window_start_) window_start_ = now;
    if (previous_frame_) {
        const double interval = std::chrono::duration<double>(now - *previous_frame_).count();
        ++interval_count_;
        interval_sum_ += interval;
        interval_min_ = std::min(interval_min_, interval);
        interval_max_ = std::max(interval_max_, interval);
    }
    previous_frame_ = now;
    ++frame_count_;
    dt_sum_ += dt;
    dt_min_ = std::min(dt_min_, dt);
    dt_max_ = std::max(dt_max_, dt);

    const double elapsed = std::chrono::duration<double>(now - *window_start_).count();
    if (elapsed < 2.0) return;
    out << "Tovel timing frame-pacing fps ";
    write_number(out, frame_count_ / elapsed);
    out << " frames " << frame_count_ << " avg-dt-ms ";
    write_number(out, dt_sum_ / std::max<std::uint32_t>(frame_count_, 1) * 1000.0);
    out << " min-dt-ms ";
    write_number(out, static_cast<double>(dt_min_) * 1000.0);
    out << " max-dt-ms ";
    write_number(out, static_cast<double>(dt_max_) * 1000.0);
    out << " avg-callback-ms ";
    write_number(out, interval_sum_ / std::max<std::uint32_t>(interval_count_, 1) * 1000.0);
    out << " min-callback-ms ";
    // Without an interval the minimum still holds its huge starting value, so 0 is printed.
    write_number(out, interval_count_ < 1 ? 0.0 : interval_min_ * 1000.0);
    out << " max-callback-ms ";
    write_number(out, interval_max_ * 1000.0);
    out << '\n';
    out.flush();

    // previous_frame_ is kept, so the next frame's interval counts in the new window.
    window_start_ = now;
    frame_count_ = 0;
    dt_sum_ = 0.0;
    dt_min_ = std::numeric_limits<float>::max();
    dt_max_ = 0.0f;
    interval_count_ = 0;
    interval_sum_ = 0.0;
    interval_min_ = std::numeric_limits<double>::max();
    interval_max_ = 0.0;
}

} // namespace tovel::runtime

// The host view's two hot paths, each beside its floor in one run:
// - a 1920 × 1080 frame shown from shared memory (the frame line decoded, the
//   object checked, its kept mapping copied into the view's image,
//   acknowledged) beside one memcpy of the same bytes: at most 1.5 times the
//   memcpy; the paint of that image over the view is printed apart;
// - 10,000 output lines arriving in 64 KiB chunks through the host view's
//   output handling beside nlohmann::json::parse of each line: at most twice
//   the parse.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QVBoxLayout>
#include <QWindow>

#include <nlohmann/json.hpp>

#include "apps/usd_editor/model/stores/scheduler.hpp"
#include "apps/usd_editor/viewport/embedded_viewport.hpp"
#include "apps/usd_editor/viewport/runtime_viewport_host_view.hpp"
#include "apps/viewport/frames/shared_frame.hpp"
#include "apps/viewport/frames/surface_layout.hpp"

namespace tovel::editor {
namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

void ensureApplication() {
    if (QApplication::instance() != nullptr) return;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "tovel_editor_viewport_bench";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
}

class SilentViewport final : public EmbeddedViewport {
public:
    QWidget* widget() override { return widget_; }
    void submitLine(const std::string&) override {}
    void setOnOutputLine(std::function<void(const std::string&)>) override {}
    void setOnLayoutChange(std::function<void()>) override {}
    std::uint64_t framesDrawn() const override { return 0; }
    void shutdown() override {}

private:
    QWidget* widget_ = new QWidget();
};

// A host view shown in a window, its lines going nowhere.
struct ShownHost {
    ManualMonotonicClock clock;
    ManualScheduler scheduler{clock};
    std::unique_ptr<QWidget> window;
    RuntimeViewportHostView* host = nullptr;

    ShownHost() {
        ensureApplication();
        window = std::make_unique<QWidget>();
        RuntimeViewport values;
        values.configuration.scenePath = "scene.usda";
        values.onSelection = [](const std::vector<std::string>&) {};
        RuntimeViewportHostServices services;
        services.scheduler = &scheduler;
        services.clock = &clock;
        services.log = [](const std::string&) {};
        services.makeInProcessViewport = [] { return std::make_unique<SilentViewport>(); };
        auto* layout = new QVBoxLayout(window.get());
        host = new RuntimeViewportHostView(values, services);
        layout->addWidget(host);
        window->resize(kWidth, kHeight);
        window->show();
        while (window->windowHandle() == nullptr || !window->windowHandle()->isExposed()) {
            QCoreApplication::processEvents();
        }
    }
};

class FrameObject {
public:
    explicit FrameObject(std::uint32_t id) : name_(viewport::surface_shm_name(id)) {
        size_ = viewport::surface_bytes_per_row(kWidth) * kHeight;
        const int fd = ::shm_open(name_.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
        if (fd < 0 || ::ftruncate(fd, static_cast<off_t>(size_)) != 0) std::abort();
        void* bytes = ::mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        std::memset(bytes, 0x7f, size_);
        ::munmap(bytes, size_);
        ::close(fd);
    }
    ~FrameObject() { ::shm_unlink(name_.c_str()); }
    std::size_t size() const { return size_; }

private:
    std::string name_;
    std::size_t size_ = 0;
};

// Both sides of the frame comparison start each step with the frame's bytes
// out of the caches, as they are on screen (the viewport has just written
// them, the last paint has gone through the window's buffer): two 8 MB
// buffers fit in a large last-level cache and would flatter the memcpy alone.
void evictCaches() {
    static std::vector<std::uint8_t> scratch(64u << 20);
    static std::uint8_t value = 0;
    std::memset(scratch.data(), ++value, scratch.size());
    benchmark::ClobberMemory();
}

void BM_ShowFrameFromSharedMemory(benchmark::State& state) {
    ShownHost shown;
    const std::uint32_t id = 0x70000000u + static_cast<std::uint32_t>(::getpid());
    FrameObject frame(id);
    std::uint64_t index = 0;
    for (auto _ : state) {
        const std::string line = "{\"type\":\"frame\",\"frameIndex\":" + std::to_string(++index) +
                                 ",\"surfaceId\":" + std::to_string(id) + ",\"widthPx\":1920,\"heightPx\":1080}\n";
        shown.host->handleClientOutput(line);
        // Each frame is painted before the next arrives, as on screen, but
        // outside the timing: the paint into the window is the next line's.
        state.PauseTiming();
        QApplication::sendPostedEvents();
        shown.host->repaint();
        evictCaches();
        state.ResumeTiming();
    }
    if (shown.host->displayedFrameCount() != index) {
        state.SkipWithError(("shown " + std::to_string(shown.host->displayedFrameCount()) + " of " +
                             std::to_string(index)).c_str());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * frame.size()));
}
BENCHMARK(BM_ShowFrameFromSharedMemory)->Unit(benchmark::kMicrosecond);

// For information, no goal: painting the shown frame over the whole view,
// the view exactly the frame's size as the viewport renders it.
void BM_PaintShownFrameOverTheView(benchmark::State& state) {
    ShownHost shown;
    shown.window->layout()->setContentsMargins(0, 0, 0, 0);
    while (shown.host->size() != QSize(kWidth, kHeight)) QCoreApplication::processEvents();
    const std::uint32_t id = 0x72000000u + static_cast<std::uint32_t>(::getpid());
    FrameObject frame(id);
    shown.host->handleClientOutput("{\"type\":\"frame\",\"frameIndex\":1,\"surfaceId\":" + std::to_string(id) +
                                   ",\"widthPx\":1920,\"heightPx\":1080}\n");
    for (auto _ : state) shown.host->repaint();
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * frame.size()));
}
BENCHMARK(BM_PaintShownFrameOverTheView)->Unit(benchmark::kMicrosecond);

void BM_MemcpyFrameBytes(benchmark::State& state) {
    const std::size_t size = viewport::surface_bytes_per_row(kWidth) * kHeight;
    std::vector<std::uint8_t> source(size, 0x7f), destination(size);
    for (auto _ : state) {
        std::memcpy(destination.data(), source.data(), size);
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
        state.PauseTiming();
        evictCaches();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}
BENCHMARK(BM_MemcpyFrameBytes)->Unit(benchmark::kMicrosecond);

std::vector<std::string> outputLines() {
    std::vector<std::string> lines;
    for (int i = 0; i < 10000; ++i) {
        switch (i % 3) {
        case 0:
            lines.push_back(R"({"type":"selection","entityPaths":["/World/Garden/Tree_)" + std::to_string(i) +
                            R"(","/World/Garden/Bench"]})");
            break;
        case 1:
            lines.push_back(R"({"type":"dropTarget","requestId":"","entityPath":"/World/Garden/Path","parentPath":"/World","valid":true,"translation":[1.5,0,-2.25],"surfacePosition":[1.5,0,-2.25],"surfaceNormal":[0,1,0]})");
            break;
        default:
            lines.push_back(R"({"type":"resizeAck","widthPx":1920,"heightPx":1080,"scaleFactor":2})");
            break;
        }
    }
    return lines;
}

void BM_HandleOutputLinesInChunks(benchmark::State& state) {
    ShownHost shown;
    std::string text;
    for (const auto& line : outputLines()) text += line + "\n";
    std::vector<std::string> chunks;
    for (std::size_t at = 0; at < text.size(); at += 64 * 1024) chunks.push_back(text.substr(at, 64 * 1024));
    for (auto _ : state) {
        for (const auto& chunk : chunks) shown.host->handleClientOutput(chunk);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * 10000));
}
BENCHMARK(BM_HandleOutputLinesInChunks)->Unit(benchmark::kMillisecond);

void BM_ParseEachLineWithNlohmann(benchmark::State& state) {
    const auto lines = outputLines();
    for (auto _ : state) {
        for (const auto& line : lines) benchmark::DoNotOptimize(nlohmann::json::parse(line));
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * 10000));
}
BENCHMARK(BM_ParseEachLineWithNlohmann)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tovel::editor

namespace tovel::editor {
namespace {

// For comparison, no goal: the one-shot checked read the tests' frame reader
// uses (open, check, read through the kernel, close), which the host view
// gave up for kept mappings.
void BM_CopySharedFrameOnly(benchmark::State& state) {
    const std::uint32_t id = 0x71000000u + static_cast<std::uint32_t>(::getpid());
    FrameObject frame(id);
    std::vector<std::uint8_t> destination(frame.size());
    for (auto _ : state) {
        viewport::copy_shared_frame(id, kWidth, kHeight, destination.data(), kWidth * 4);
    }
}
BENCHMARK(BM_CopySharedFrameOnly)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tovel::editor

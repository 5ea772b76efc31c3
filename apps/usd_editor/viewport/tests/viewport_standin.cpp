// A stand-in for both viewport programs, for the host view's process tests.
// With "--parent-pid" it plays the runtime: it prints the listening line
// (unless STANDIN_RUNTIME_SILENT is set), writes its arguments and viewport
// environment to STANDIN_RUNTIME_RECORD, and waits for a signal (with
// STANDIN_RUNTIME_HUNG it ignores SIGTERM, as a hung runtime would). With
// "--json-lines" it plays the client: every command line is appended to
// STANDIN_CLIENT_RECORD; "open" is answered with a resizeAck (and, with
// STANDIN_FRAMES set, one frame in shared memory); a drop hover with a
// request id is answered with a valid drop target (unless
// STANDIN_DROPS_UNANSWERED is set: a runtime busy with a long frame). It ends at end of input
// (with STANDIN_CLIENT_STUCK it stops reading after the open's answer); a
// SIGTERM ends it too and is recorded as "signal:TERM"; its arguments go to
// STANDIN_CLIENT_ARGUMENTS_RECORD.

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "apps/viewport/frames/surface_layout.hpp"

namespace {

std::vector<std::string> fieldsOf(const std::string& line) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        const auto bar = line.find('|', start);
        fields.push_back(line.substr(start, bar - start));
        if (bar == std::string::npos) return fields;
        start = bar + 1;
    }
}

const char* env(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : nullptr;
}

int runRuntime(int argc, char** argv) {
    std::string address = "127.0.0.1:50052";
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--address") == 0) address = argv[i + 1];
    }
    if (const char* record = env("STANDIN_RUNTIME_RECORD")) {
        std::ofstream out(record, std::ios::app);
        for (int i = 1; i < argc; ++i) out << argv[i] << (i + 1 < argc ? " " : "\n");
        const char* rate = std::getenv("TOVEL_VIEWPORT_FRAME_RATE");
        const char* display = std::getenv("TOVEL_VIEWPORT_DISPLAY_ID");
        out << "rate=" << (rate ? rate : "-") << " display=" << (display ? display : "-")
            << " token=" << (std::getenv("TOVEL_AUTH_TOKEN") ? "set" : "-") << "\n";
    }
    if (env("STANDIN_RUNTIME_HUNG") != nullptr) ::signal(SIGTERM, SIG_IGN);
    if (env("STANDIN_RUNTIME_SILENT") == nullptr) std::cout << "Viewport server listening on " << address << std::endl;
    std::cerr << "runtime standing by" << std::endl;
    for (;;) ::pause();
}

void writeFrame(std::uint32_t surface, int width, int height) {
    const std::string name = tovel::viewport::surface_shm_name(surface);
    const int fd = ::shm_open(name.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) return;
    const std::size_t size = tovel::viewport::surface_bytes_per_row(width) * static_cast<std::size_t>(height);
    if (::ftruncate(fd, static_cast<off_t>(size)) == 0) {
        std::vector<unsigned char> pixels(size, 0);
        for (std::size_t i = 0; i < size; i += 4) {
            pixels[i + 1] = 180;  // green
            pixels[i + 3] = 255;
        }
        [[maybe_unused]] const auto written = ::write(fd, pixels.data(), pixels.size());
    }
    ::close(fd);
}

int clientRecord = -1;

void onClientTerm(int) {
    static const char kLine[] = "signal:TERM\n";
    if (clientRecord >= 0) (void)!::write(clientRecord, kLine, sizeof kLine - 1);
    ::_exit(0);
}

int runClient() {
    const char* record = env("STANDIN_CLIENT_RECORD");
    if (record != nullptr) clientRecord = ::open(record, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    ::signal(SIGTERM, onClientTerm);
    std::uint64_t frame = 0;
    const std::uint32_t surface = 0x60000000u + static_cast<std::uint32_t>(::getpid());
    std::string line;
    while (std::getline(std::cin, line)) {
        if (record != nullptr) {
            std::ofstream out(record, std::ios::app);
            out << line << "\n";
        }
        const auto fields = fieldsOf(line);
        if (fields[0] == "open" && fields.size() >= 7) {
            std::cout << R"({"type":"resizeAck","widthPx":)" << fields[4] << R"(,"heightPx":)" << fields[5]
                      << R"(,"scaleFactor":1})" << std::endl;
            // A client that hangs: it never reads its input again.
            if (env("STANDIN_CLIENT_STUCK") != nullptr) {
                for (;;) ::pause();
            }
            if (env("STANDIN_FRAMES") != nullptr) {
                writeFrame(surface, 64, 48);
                std::cout << R"({"type":"frame","frameIndex":)" << ++frame << R"(,"surfaceId":)" << surface
                          << R"(,"widthPx":64,"heightPx":48,"scaleFactor":1,"pixelFormat":"bgra8","simulationCommandSerial":0})"
                          << std::endl;
            }
        } else if (fields[0] == "drop-hover" && fields.size() >= 10 && !fields[9].empty() &&
                   env("STANDIN_DROPS_UNANSWERED") == nullptr) {
            std::cout << R"({"type":"dropTarget","requestId":")" << fields[9]
                      << R"(","entityPath":"","parentPath":"/World/Shelf","valid":true,"translation":[1,2,3],"surfacePosition":[],"surfaceNormal":[]})"
                      << std::endl;
        }
    }
    ::shm_unlink(tovel::viewport::surface_shm_name(surface).c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--parent-pid") == 0) return runRuntime(argc, argv);
        if (std::strcmp(argv[i], "--json-lines") == 0) {
            if (const char* record = env("STANDIN_CLIENT_ARGUMENTS_RECORD")) {
                std::ofstream out(record, std::ios::app);
                for (int j = 1; j < argc; ++j) out << argv[j] << (j + 1 < argc ? " " : "\n");
            }
            return runClient();
        }
    }
    std::cerr << "usage: standin (--parent-pid pid | --json-lines)\n";
    return 2;
}

// Edits as the editor sends them, on scenes of real size: one running
// `tovel_edit_client --stdio` (the editor's warm edit helper) against the
// real project server over a copy of Garden, as it is and with a crowd of
// prims added under World. Every edit names the revision the previous reply
// gave, as the editor does, so each waits for the one before it.
//
//  - PrimAddsBesideValueEdits: 100 prim adds beside 100 value edits on the
//    10,000-prim copy, taking turns ten at a time, the ratio of their times
//    (goal: at most 2).
//  - MixedEditStream: value edits, prim adds and deletes of the added prims
//    in turn, in edits per second on Garden (goal: at least 200) and on the
//    50,000-prim copy (goal: at least 50), with the rate of value edits
//    alone on the same server beside it.
//  - SustainedPrimAdds: 10,000 prim adds without a pause on the
//    50,000-prim copy, each growing the edit layer (Garden's lighting
//    layer): how often the server wrote that layer whole meanwhile (goal: a
//    save once the edits logged since the last grow past the layer's size,
//    so that an edit pays for its own bytes, not for the layer: fewer than
//    ten), the slowest edit, and the rates of the first and the last two
//    thousand. Then value edits sent while the grown layer is saved (after
//    pauses as long as the server's quiet delay and a little longer): the
//    slowest of them, which waits only for the save to take the layer, not
//    for it to be written.
//  - EditKindsBesideValueEdits: on the 50,000-prim copy, edits of other
//    kinds each beside value edits, taking turns ten at a time: references
//    to a small file of the project, references to a file that is not
//    there, references the server refuses (to the scene's own file, which
//    would lead back to the layer that holds them), a prim moved into
//    another and back, its instancing turned on and off, a mesh prim's
//    place (the ground, which the scene also holds as its mesh asset) and a
//    world setting. The ratio of each kind's time to a value edit's (goal: at
//    most 2, as for adds).
//
// No X server is needed: only the server and the helper run.
//
//   build/apps/usd_editor/journeys/tovel_editor_edit_stream_bench

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <thread>
#include <stdexcept>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "apps/usd_editor/journeys/journey_server.hpp"
#include "apps/usd_editor/journeys/large_scene.hpp"
#include "apps/usd_editor/model/process/persistent_edit_client.hpp"

namespace tovel::editor::journeys {
namespace {

// A stream stops after this long and reports what it did (a regression
// must not hang the run).
constexpr std::chrono::seconds kStreamCap{180};
constexpr const char* kMainScene = "Scenes/Main.usda";

using Clock = std::chrono::steady_clock;
using Seconds = std::chrono::duration<double>;

// The number after `"key":` in a reply line.
std::optional<unsigned long long> replyNumber(const std::string& reply, const std::string& key) {
    const std::string marker = "\"" + key + "\":";
    const std::size_t at = reply.find(marker);
    if (at == std::string::npos) return std::nullopt;
    return std::strtoull(reply.c_str() + at + marker.size(), nullptr, 10);
}

// The server over a (grown) Garden copy and one warm helper on its main
// scene, which follows the revision each reply gives.
class EditStream {
public:
    EditStream(const std::string& name, int prims)
        : scratch_(std::filesystem::temp_directory_path() / (name + "-" + std::to_string(std::random_device{}()))),
          server_(std::make_unique<JourneyServer>(ServerOptions{}, scratch_)) {
        const JourneyServer& served = *server_;
        // The server reads the scene on its first use, after the crowd is in.
        if (prims > 0) prims_ = addCrowd(served.project() / kMainScene, prims);
        client_ = std::make_unique<PersistentEditClient>(EditClientLaunchSettings{
            TOVEL_EDIT_STREAM_EDIT_CLIENT, served.address(), "bench", "tovel-usd-editor-bench",
            (served.project() / kMainScene).string(), "main", "", ""});
        client_->prewarm();
        client_->waitForPrewarm();
        // The first edit loads the scene; it is not counted.
        valueEdit();
    }

    int prims() const { return prims_; }
    // The layer the edits go into: Garden's first sublayer.
    std::filesystem::path editLayer() const { return server_->project() / "Scenes" / "Lighting.usda"; }
    std::filesystem::path project() const { return server_->project(); }

    void valueEdit() {
        ++values_;
        send("usd-property\t" + std::to_string(revision_) + "\tset\t/World/Crate\txformOp:translate\t" +
             std::to_string(values_ % 100) + ",0.5,0");
    }
    // Adds an Xform under World; its path.
    std::string addPrim() {
        const std::string name = "Added_" + std::to_string(++adds_);
        send("prim\t" + std::to_string(revision_) + "\tadd\t/World\t" + name + "\txform");
        return "/World/" + name;
    }
    void deletePrim(const std::string& path) { send("prim\t" + std::to_string(revision_) + "\tdelete\t" + path); }
    // Adds a prim under World referencing the file `uri` names; whether the
    // server took it.
    bool addReference(const std::string& uri) {
        const std::string name = "Referencing_" + std::to_string(++adds_);
        return offer("prim\t" + std::to_string(revision_) + "\treference\t/World\t" + name + "\t" + uri);
    }
    // Sends `line` with the current revision in place of its first `{}`;
    // whether the server took it.
    bool offer(const std::string& line) {
        std::string sent = line;
        if (const std::size_t at = sent.find("{}"); at != std::string::npos) {
            sent.replace(at, 2, std::to_string(revision_));
        }
        const std::string reply = client_->submit(sent, false);
        const auto revision = replyNumber(reply, "revision");
        if (!revision) throw std::runtime_error("no revision in the reply: " + reply);
        revision_ = *revision;
        return reply.find("\"accepted\":true") != std::string::npos;
    }

private:
    void send(const std::string& line) {
        const std::string reply = client_->submit(line, false);
        const auto revision = replyNumber(reply, "revision");
        if (reply.find("\"accepted\":true") == std::string::npos || !revision) {
            throw std::runtime_error("edit refused: " + line + " -> " + reply);
        }
        revision_ = *revision;
    }

    // The scratch folder goes last, after the helper and the server have stopped.
    struct Scratch {
        std::filesystem::path folder;
        Scratch(std::filesystem::path path) : folder(std::move(path)) {}
        ~Scratch() {
            std::error_code ignored;
            std::filesystem::remove_all(folder, ignored);
        }
        operator const std::filesystem::path&() const { return folder; }
    };
    Scratch scratch_;
    std::unique_ptr<JourneyServer> server_;
    std::unique_ptr<PersistentEditClient> client_;
    unsigned long long revision_ = 0;
    int prims_ = 0;
    int values_ = 0;
    int adds_ = 0;
};

// Seconds `edits` calls of `edit` take (fewer when the cap ends them; the
// number done is written to `done`).
template <typename Edit>
double timeEdits(int edits, int& done, Edit edit) {
    const auto start = Clock::now();
    for (done = 0; done < edits && Clock::now() - start < kStreamCap; ++done) edit(done);
    return Seconds(Clock::now() - start).count();
}

// Several kinds of edit taking turns, `turn` of each at a time, until each
// has made `edits` or the cap ends them: a machine whose pace drifts during
// the run (other work starting or stopping, cores waking or sleeping) then
// weighs on every kind alike. Per kind, the seconds its edits took and how
// many it made.
struct KindTimes {
    double seconds = 0;
    int edits = 0;
    double each() const { return seconds / edits; }
};
std::vector<KindTimes> takeTurns(int edits, int turn, const std::vector<std::function<void(int)>>& kinds) {
    std::vector<KindTimes> times(kinds.size());
    double total = 0;
    for (int round = 0; round < edits / turn && total <= kStreamCap.count(); ++round) {
        for (std::size_t k = 0; k < kinds.size(); ++k) {
            int done = 0;
            const double seconds = timeEdits(turn, done, kinds[k]);
            times[k].seconds += seconds;
            times[k].edits += done;
            total += seconds;
        }
    }
    return times;
}

void PrimAddsBesideValueEdits(benchmark::State& state) {
    constexpr int kEdits = 100;
    constexpr int kTurn = 10;
    try {
        for (auto _ : state) {
            EditStream stream("edit-ratio-bench", 10000);
            const std::vector<KindTimes> times =
                takeTurns(kEdits, kTurn, {[&](int) { stream.valueEdit(); }, [&](int) { stream.addPrim(); }});
            const int values = times[0].edits;
            const int adds = times[1].edits;
            const double valueSeconds = times[0].seconds;
            const double addSeconds = times[1].seconds;
            const double ratio = times[1].each() / times[0].each();
            state.SetIterationTime(addSeconds + valueSeconds);
            state.counters["prims"] = stream.prims();
            state.counters["value_edits_per_s"] = values / valueSeconds;
            state.counters["prim_adds_per_s"] = adds / addSeconds;
            state.counters["ratio"] = ratio;
            state.SetLabel(ratio <= 2 && adds == kEdits ? "goal met (<= 2)" : "goal NOT met (<= 2)");
            std::printf("%d prims: %d prim adds %.3f s, %d value edits %.3f s, ratio %.2f\n", stream.prims(), adds,
                        addSeconds, values, valueSeconds, ratio);
        }
    } catch (const std::exception& error) {
        state.SkipWithError(error.what());
    }
}

void EditKindsBesideValueEdits(benchmark::State& state) {
    constexpr int kEdits = 50;
    constexpr int kTurn = 10;
    struct Kind {
        const char* what;
        // The edit at turn `i`; whether the server took it as it should.
        std::function<bool(EditStream&, int)> edit;
    };
    const auto refused = [](bool taken) { return !taken; };
    const Kind kinds[] = {
        {"file_reference", [](EditStream& s, int) { return s.addReference("Prop.usda"); }},
        {"missing_file_reference", [](EditStream& s, int) { return s.addReference("Missing.usda"); }},
        {"refused_reference", [&](EditStream& s, int) { return refused(s.addReference("Main.usda")); }},
        {"move",
         [](EditStream& s, int i) {
             return s.offer(i % 2 == 0 ? "prim\t{}\treparent\t/World/Moving\t/World/Crate\tMoving"
                                       : "prim\t{}\treparent\t/World/Crate/Moving\t/World\tMoving");
         }},
        {"instancing",
         [](EditStream& s, int i) {
             return s.offer(std::string("prim\t{}\tset-instanceable\t/World/Instance\t") + (i % 2 ? "false" : "true"));
         }},
        {"mesh_value",
         [](EditStream& s, int i) {
             return s.offer("usd-property\t{}\tset\t/World/Ground\txformOp:translate\t0," + std::to_string(i % 2) +
                            ",0");
         }},
        {"world_setting",
         [](EditStream& s, int i) {
             return s.offer("component\t{}\tset\t/World\tWorldSettings\tambientOcclusionStrength\t" +
                            std::to_string(1 + i % 2));
         }},
    };
    try {
        for (auto _ : state) {
            EditStream stream("edit-kinds-bench", 50000);
            std::ofstream(stream.project() / "Scenes" / "Prop.usda")
                << "#usda 1.0\n(\n    defaultPrim = \"Prop\"\n)\n\n"
                   "def Xform \"Prop\"\n{\n    def Cube \"Body\"\n    {\n    }\n}\n";
            // The prims the kinds edit; the first reference to the file reads
            // it, and the ground's first edit cooks its mesh under the new
            // recipe.
            if (!stream.offer("prim\t{}\tadd\t/World\tMoving\txform") ||
                !stream.offer("prim\t{}\treference\t/World\tInstance\tProp.usda") ||
                !stream.offer("usd-property\t{}\tset\t/World/Ground\txformOp:translate\t0,0,0")) {
                throw std::runtime_error("the server refused a prim the kinds edit");
            }
            std::vector<std::function<void(int)>> turns{[&](int) { stream.valueEdit(); }};
            for (const Kind& kind : kinds) {
                turns.emplace_back([&](int i) {
                    if (!kind.edit(stream, i)) {
                        throw std::runtime_error(std::string("the server did not take a ") + kind.what +
                                                 " edit as it should");
                    }
                });
            }
            const std::vector<KindTimes> times = takeTurns(kEdits, kTurn, turns);
            const double value = times[0].each();
            bool met = true;
            double total = times[0].seconds;
            std::string line;
            for (std::size_t k = 0; k < std::size(kinds); ++k) {
                const KindTimes& kind = times[k + 1];
                const double ratio = kind.each() / value;
                met = met && ratio <= 2 && kind.edits == kEdits;
                total += kind.seconds;
                state.counters[std::string(kinds[k].what) + "_ratio"] = ratio;
                char text[160];
                std::snprintf(text, sizeof text, ", %s %.2f ms (ratio %.2f)", kinds[k].what, 1000 * kind.each(), ratio);
                line += text;
            }
            state.SetIterationTime(total);
            state.counters["prims"] = stream.prims();
            state.counters["value_edit_ms"] = 1000 * value;
            state.SetLabel(met ? "goal met (<= 2)" : "goal NOT met (<= 2)");
            std::printf("%d prims: value edit %.2f ms%s\n", stream.prims(), 1000 * value, line.c_str());
        }
    } catch (const std::exception& error) {
        state.SkipWithError(error.what());
    }
}

void measureMixedStream(benchmark::State& state, const std::string& name, int prims, double goal) {
    constexpr int kEdits = 200;
    try {
        for (auto _ : state) {
            EditStream stream(name, prims);
            std::string added;
            int mixed = 0;
            // In turn: a value edit, a prim add, a value edit, the delete of
            // the prim just added; half of the stream changes the hierarchy.
            const double mixedSeconds = timeEdits(kEdits, mixed, [&](int i) {
                switch (i % 4) {
                    case 1: added = stream.addPrim(); break;
                    case 3: stream.deletePrim(added); break;
                    default: stream.valueEdit(); break;
                }
            });
            int values = 0;
            const double valueSeconds = timeEdits(kEdits, values, [&](int) { stream.valueEdit(); });
            const double rate = mixed / mixedSeconds;
            state.SetIterationTime(mixedSeconds);
            state.counters["prims"] = stream.prims();
            state.counters["mixed_edits_per_s"] = rate;
            state.counters["value_edits_per_s"] = values / valueSeconds;
            state.counters["goal_edits_per_s"] = goal;
            state.SetLabel(rate >= goal && mixed == kEdits ? "goal met" : "goal NOT met");
            std::printf("%s: mixed stream %.1f edits/s (%d edits), value edits alone %.1f edits/s\n", name.c_str(),
                        rate, mixed, values / valueSeconds);
        }
    } catch (const std::exception& error) {
        state.SkipWithError(error.what());
    }
}

void MixedEditStreamGarden(benchmark::State& state) { measureMixedStream(state, "mixed-garden-bench", 0, 200); }
void MixedEditStreamFiftyThousandPrims(benchmark::State& state) {
    measureMixedStream(state, "mixed-50000-bench", 50000, 50);
}

void SustainedPrimAdds(benchmark::State& state) {
    constexpr int kEdits = 10000;
    constexpr int kBlock = 2000;
    // The server's background save starts this long after the last edit.
    constexpr std::chrono::milliseconds kSaveQuiet{200};
    constexpr int kWhileSavedSteps = 12;
    constexpr std::chrono::milliseconds kWhileSavedStep{10};
    try {
        for (auto _ : state) {
            EditStream stream("sustained-50000-bench", 50000);
            const std::filesystem::path layer = stream.editLayer();
            std::filesystem::file_time_type written = std::filesystem::last_write_time(layer);
            int saves = 0;
            double slowest = 0;
            std::vector<double> blocks(kEdits / kBlock, 0.0);
            int done = 0;
            const double seconds = timeEdits(kEdits, done, [&](int i) {
                const auto start = Clock::now();
                stream.addPrim();
                const double took = Seconds(Clock::now() - start).count();
                slowest = std::max(slowest, took);
                blocks[static_cast<std::size_t>(i / kBlock)] += took;
                // A whole save gives the file a new time.
                const std::filesystem::file_time_type now = std::filesystem::last_write_time(layer);
                if (now != written) {
                    ++saves;
                    written = now;
                }
            });
            // The grown layer is saved whole once the stream pauses for the
            // quiet delay: value edits sent while that save writes it, at
            // steps across the write, each timed.
            double slowest_while_saved = 0;
            for (int step = 0; step < kWhileSavedSteps; ++step) {
                std::this_thread::sleep_for(kSaveQuiet + step * kWhileSavedStep);
                const auto start = Clock::now();
                stream.valueEdit();
                slowest_while_saved = std::max(slowest_while_saved, Seconds(Clock::now() - start).count());
            }
            const double first = kBlock / blocks.front();
            const double last = done == kEdits ? kBlock / blocks.back() : 0.0;
            state.SetIterationTime(seconds);
            state.counters["prims"] = stream.prims();
            state.counters["edits_per_s"] = done / seconds;
            state.counters["first_block_per_s"] = first;
            state.counters["last_block_per_s"] = last;
            state.counters["slowest_edit_ms"] = 1000 * slowest;
            state.counters["slowest_while_saved_ms"] = 1000 * slowest_while_saved;
            state.counters["whole_saves"] = saves;
            state.counters["layer_mb"] = static_cast<double>(std::filesystem::file_size(layer)) / 1e6;
            state.SetLabel(saves < 10 && done == kEdits ? "goal met (< 10 whole saves)" : "goal NOT met");
            std::printf("sustained: %d prim adds at %.1f/s (first two thousand %.1f/s, last %.1f/s), slowest %.1f ms, "
                        "%d whole saves of the %.1f MB layer; slowest value edit while it is saved %.1f ms\n",
                        done, done / seconds, first, last, 1000 * slowest, saves,
                        static_cast<double>(std::filesystem::file_size(layer)) / 1e6, 1000 * slowest_while_saved);
        }
    } catch (const std::exception& error) {
        state.SkipWithError(error.what());
    }
}

BENCHMARK(PrimAddsBesideValueEdits)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(MixedEditStreamGarden)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(MixedEditStreamFiftyThousandPrims)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(SustainedPrimAdds)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(EditKindsBesideValueEdits)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace
}  // namespace tovel::editor::journeys

#pragma once

// One flow's generation and the one road its background results take home.
//
// Each new run of a flow (a stage refresh, a client document build) advances
// the generation; the run carries the value it was started for. A result
// comes back with deliver(): from any thread, queued to the GUI thread, and
// applied there only while its generation is still the current one, so a
// result that a later run has overtaken is dropped without a trace. The test
// runs on the GUI thread, where the generation is advanced, so a result can
// never see a generation that moves while it is applied.
//
// Generations are unsigned 64-bit counters that wrap; 0 is a valid value.
//
// Lifetime: queued results die with this object (it is the context of the
// queued calls). Whoever starts the background work must still stop it (join
// its threads) before this object goes, since a thread that delivers into a
// destroyed object is not caught here.

#include <cstdint>
#include <functional>

#include <QObject>

namespace tovel::editor {

class GenerationalResults : public QObject {
    Q_OBJECT
public:
    explicit GenerationalResults(QObject* parent = nullptr) : QObject(parent) {}

    // GUI thread.
    std::uint64_t current() const { return current_; }
    std::uint64_t advance() { return ++current_; }
    bool isCurrent(std::uint64_t generation) const { return generation == current_; }

    // Any thread. `apply` runs on the GUI thread only while `generation` is
    // current at that moment; `settle`, when given, runs right after it
    // either way (for a caller who waits for an answer, current or not).
    void deliver(std::uint64_t generation, std::function<void()> apply, std::function<void()> settle = {});

private:
    std::uint64_t current_ = 0;
};

}  // namespace tovel::editor

// The sound preview: which assets it plays, the toggles of the play button
// while a sound loads or plays, the automatic stop after the sound's end,
// and real WAV and MP3 files through libsndfile and SDL's dummy driver.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <sndfile.h>

#include <cmath>
#include <fstream>
#include <limits>

#include <QTest>

#include "apps/usd_editor/model/tests/model_fixture.hpp"
#include "apps/usd_editor/model/tests/scripted_http_peer.hpp"
#include "apps/viewport/test_support/event_loop_wait.hpp"

namespace tovel::editor {
namespace {

namespace fs = std::filesystem;

// Plays previews through a model whose player is either a recording fake or the real one, and
// checks what was played, the status and the two keys, one for the sound playing and one for the
// sound wanted. Bytes arrive later, from a worker that reads the project folder or from a scripted
// HTTP peer, so tests toggle first and then wait until no request is in flight. The automatic stop
// runs on the fixture's scheduler, which is advanced by hand, so no test waits for a sound to end.
constexpr int kWaitCap = 30'000;
// The scheduler counts in nanoseconds, so 750 * kMs is three quarters of a second.
constexpr std::uint64_t kMs = 1'000'000;

// A sine of `seconds` written by libsndfile in `format`.
void writeSound(const fs::path& file, int format, double seconds) {
    // The struct is zeroed first, and for writing libsndfile takes the rate, channel count and
    // format from it.
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 1;
    info.format = format;
    SNDFILE* sound = sf_open(file.c_str(), SFM_WRITE, &info);
    ASSERT_NE(sound, nullptr) << sf_strerror(nullptr);
    // Half a second at 44100 frames a second gives 22050 values. With one channel a frame is one
    // float, so the size also serves as the frame count for the write.
    std::vector<float> frames(static_cast<std::size_t>(seconds * info.samplerate));
    // A step of 0.05 radians per frame is a tone of about 351 Hz, at a fifth of full scale.
    for (std::size_t at = 0; at < frames.size(); ++at) frames[at] = 0.2f * std::sin(static_cast<float>(at) * 0.05f);
    sf_writef_float(sound, frames.data(), static_cast<sf_count_t>(frames.size()));
    // Closing completes the header and flushes the data, so it has to happen before the model
    // reads the file.
    sf_close(sound);
}

// A player that plays nothing and reports the duration it is told.
struct FakePlayers {
    // Read when a player is made and not when factory() is called, so a test can change it after
    // the model exists; a player already made keeps its value.
    double duration = 1.0;
    std::vector<std::string> played;
    AudioPreviewPlayerFactory factory() {
        // The closure keeps a pointer to this object, which must therefore outlive the model that
        // holds the factory.
        return [this](std::string bytes, std::string& error) -> std::unique_ptr<AudioPreviewPlayer> {
            // Follows the factory's failure rule: return null and put the reason in error. The
            // attempt is not recorded in played.
            if (bytes == "noise") {
                error = "not a sound";
                return nullptr;
            }
            // Recorded when the player is created, before play() is called, so the list shows
            // which bytes reached the factory and were accepted.
            played.push_back(bytes);
            struct Player final : AudioPreviewPlayer {
                double seconds;
                explicit Player(double s) : seconds(s) {}
                double durationSeconds() const override { return seconds; }
                bool play(std::string&) override { return true; }
                void stop() override {}
            };
            return std::make_unique<Player>(duration);
        };
    }
};

class ProjectAudioPreviewTest : public ModelFixture {
protected:
    // Sets project_ and makes its Sounds folder, so a test has to call this before it writes sound
    // files. With an empty server URL the bytes come from that folder; with the peer's URL they
    // are fetched over HTTP. An empty factory leaves the model to use its real player.
    std::unique_ptr<EditorModel> audioModel(const std::string& serverURL, AudioPreviewPlayerFactory factory) {
        EditorConfiguration configuration = this->configuration();
        project_ = folder_.path() / "Garden.tovelproject";
        fs::create_directories(project_ / "Sounds");
        configuration.projectPath = project_.string();
        configuration.projectServerURL = serverURL;
        EditorModelServices services = this->services();
        services.loadSessionToken = [](const std::string&) { return std::string(); };
        services.makeAudioPreviewPlayer = std::move(factory);
        return makeModel(configuration, std::move(services));
    }
    // A sound in the project folder is read on a worker: its toggle returns
    // before the bytes are home.
    static void toggleAndWait(EditorModel& model, const ProjectAssetItem& asset) {
        model.toggleProjectAudioPreview(asset);
        // An empty set means that the read has ended, whether it succeeded or failed, so the
        // status and keys can be checked straight after.
        TOVEL_WAIT_UNTIL(model.projectAudioPreview().projectAudioPreviewRequestsInFlight().empty(), kWaitCap);
    }
    static ProjectAssetItem sound(const std::string& path, const std::string& kind = "Audio") {
        ProjectAssetItem asset;
        asset.path = path;
        asset.kind = kind;
        return asset;
    }

    // The application first: the peer's socket needs its event loop.
    struct Application {
        Application() { qtTestApplication(); }
    } application_;
    // Members are constructed in the order they are declared, so this must stay below
    // application_.
    ScriptedHttpPeer peer_;
    FakePlayers fakes_;
    fs::path project_;
};

TEST_F(ProjectAudioPreviewTest, OnlyTheFormatsADecoderIsAtHandForArePlayed) {
    auto model = audioModel("", fakes_.factory());
    // The capital extension shows that the format check ignores case.
    std::ofstream(folder_.path() / "Garden.tovelproject" / "Sounds" / "hit.MP3") << "mp3 bytes";
    struct Case {
        ProjectAssetItem asset;
        std::string status;  // "" when it plays
    };
    // The format is checked first, and it goes by the extension even when the kind is Audio, as
    // wind.ogg shows. The last row has a playable extension but leads out of the project, so it
    // gets a different message.
    const std::vector<Case> cases{
        {sound("Sounds/hit.MP3"), ""},
        {sound("Sounds/wind.ogg"), "This audio format cannot be previewed on Linux"},
        {sound("Sounds/voice.m4a"), "This audio format cannot be previewed on Linux"},
        {sound("Sounds/voice.aac", "File"), "This audio format cannot be previewed on Linux"},
        {sound("Textures/checker.png", "Image"), "This audio format cannot be previewed on Linux"},
        {sound("../outside.wav"), "Audio preview unavailable"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.asset.path);
        model->setStatus("");
        // Without this stop a row would inherit the sound of the row before it, and the final
        // state could come from that one.
        model->stopProjectAudioPreview();
        toggleAndWait(*model, row.asset);
        EXPECT_EQ(model->status(), row.status);
        EXPECT_EQ(model->isProjectAudioPreviewPlaying(row.asset), row.status.empty());
    }
    EXPECT_EQ(fakes_.played, std::vector<std::string>{"mp3 bytes"});

    // A FIFO in the project is refused, never opened (which would block).
    ASSERT_EQ(::mkfifo((folder_.path() / "Garden.tovelproject" / "Sounds" / "pipe.wav").c_str(), 0600), 0);
    toggleAndWait(*model, sound("Sounds/pipe.wav"));
    EXPECT_EQ(model->status().rfind("Audio preview failed: The file could not be read: ", 0), 0u) << model->status();
    EXPECT_FALSE(model->isProjectAudioPreviewPlaying(sound("Sounds/pipe.wav")));
    // Still the one MP3 from the table: the pipe produced no bytes for the factory.
    EXPECT_EQ(fakes_.played.size(), 1u);
}

TEST_F(ProjectAudioPreviewTest, TogglesWhileASoundLoadsOrPlays) {
    auto model = audioModel(peer_.url(), fakes_.factory());
    const ProjectAssetItem a = sound("Sounds/a.wav");
    const ProjectAssetItem b = sound("Sounds/b.wav");
    ProjectAudioPreview& preview = model->projectAudioPreview();

    // A, then B before A's bytes: only B plays.
    model->toggleProjectAudioPreview(a);
    // No event loop runs between the two toggles, so the fetch of A is certainly still open when B
    // takes its place.
    model->toggleProjectAudioPreview(b);
    peer_.queue(PeerReply{200, "audio/wav", "bytes of a"});
    peer_.queue(PeerReply{200, "audio/wav", "bytes of b"});
    TOVEL_WAIT_UNTIL(preview.projectAudioPreviewRequestsInFlight().empty(), kWaitCap);
    EXPECT_EQ(fakes_.played, std::vector<std::string>{"bytes of b"});
    EXPECT_TRUE(model->isProjectAudioPreviewPlaying(b));
    // A was requested even though it never played. The slash in the path is sent unescaped, and
    // more of the query follows it.
    EXPECT_EQ(peer_.requests[0].target.rfind("/api/project-asset/content?path=Sounds/a.wav&", 0), 0u);

    // Playing B: its toggle stops it.
    model->toggleProjectAudioPreview(b);
    EXPECT_EQ(model->projectAudioPreviewKey(), "");
    EXPECT_FALSE(preview.hasPlayer());

    // Loading A: a second toggle cancels the wish and the bytes are dropped.
    fakes_.played.clear();
    model->toggleProjectAudioPreview(a);
    model->toggleProjectAudioPreview(a);
    EXPECT_EQ(preview.projectAudioPreviewRequestedKey(), "");
    peer_.queue(PeerReply{200, "audio/wav", "late a"});
    TOVEL_WAIT_UNTIL(preview.projectAudioPreviewRequestsInFlight().empty(), kWaitCap);
    EXPECT_TRUE(fakes_.played.empty());

    // A on, off and on again before the first fetch ends: unavailable, and
    // then the first fetch's bytes play A.
    model->toggleProjectAudioPreview(a);
    model->toggleProjectAudioPreview(a);
    model->toggleProjectAudioPreview(a);
    // The third toggle finds the fetch for the same key still open and starts no other, hence the
    // message. It does renew the wish, so the one reply queued below is enough to play A.
    EXPECT_EQ(model->status(), "Audio preview unavailable");
    peer_.queue(PeerReply{200, "audio/wav", "first fetch"});
    TOVEL_WAIT_UNTIL(model->isProjectAudioPreviewPlaying(a), kWaitCap);
    EXPECT_EQ(fakes_.played, std::vector<std::string>{"first fetch"});

    // A failed fetch stops the wish and says why.
    model->toggleProjectAudioPreview(b);
    // The refusal is a well-formed server answer, so the failure comes from the 404 reply and not
    // from a broken connection.
    peer_.queue(PeerReply{404, "application/json", R"({"accepted":false,"code":"asset_not_found","message":"gone"})"});
    TOVEL_WAIT_UNTIL(preview.projectAudioPreviewRequestsInFlight().empty(), kWaitCap);
    EXPECT_EQ(model->status().rfind("Audio preview failed: ", 0), 0u) << model->status();
    EXPECT_EQ(preview.projectAudioPreviewRequestedKey(), "");

    // Empty bytes and bytes that are no sound.
    for (const auto& [body, status] : std::vector<std::pair<std::string, std::string>>{
             {"", "Audio preview failed: Audio asset was empty"}, {"noise", "Audio preview failed: not a sound"}}) {
        // The two bodies fail at different points: an empty one is refused before the factory sees
        // it, while noise gets there and comes back with the factory's own error text. Both leave
        // nothing playing and nothing wanted, so the next toggle starts afresh.
        model->toggleProjectAudioPreview(a);
        peer_.queue(PeerReply{200, "audio/wav", body});
        TOVEL_WAIT_UNTIL(preview.projectAudioPreviewRequestsInFlight().empty(), kWaitCap);
        EXPECT_EQ(model->status(), status);
        EXPECT_EQ(model->projectAudioPreviewKey(), "");
        EXPECT_EQ(preview.projectAudioPreviewRequestedKey(), "");
    }
}

// The GUI thread never waits on a sound file: the toggle returns at once,
// the bytes come home later, and a read no longer wanted (toggled off,
// overtaken by another sound, or its model gone) plays nothing.
TEST_F(ProjectAudioPreviewTest, ASoundFileIsReadOffTheGuiThread) {
    auto model = audioModel("", fakes_.factory());
    ProjectAudioPreview& preview = model->projectAudioPreview();
    for (const char* name : {"a.wav", "b.wav"}) std::ofstream(project_ / "Sounds" / name) << "bytes of " << name;
    const ProjectAssetItem a = sound("Sounds/a.wav");
    const ProjectAssetItem b = sound("Sounds/b.wav");

    model->toggleProjectAudioPreview(a);
    // The event loop has not run since the toggle, so nothing can have played yet, while the
    // requested key already names the sound.
    EXPECT_TRUE(fakes_.played.empty());
    EXPECT_FALSE(model->isProjectAudioPreviewPlaying(a));
    EXPECT_EQ(preview.projectAudioPreviewRequestedKey(), preview.projectAudioPreviewKeyOf(a));
    TOVEL_WAIT_UNTIL(model->isProjectAudioPreviewPlaying(a), kWaitCap);
    EXPECT_EQ(fakes_.played, std::vector<std::string>{"bytes of a.wav"});

    struct Case {
        const char* name;
        std::vector<ProjectAssetItem> toggles;
        std::vector<std::string> played;
    };
    // In the first row the second toggle withdraws the wish made by the first. In the second row
    // the wish moves to B, so the bytes of A are dropped when they arrive.
    const std::vector<Case> cases{
        {"toggled off before its bytes", {b, b}, {}},
        {"overtaken by another sound", {a, b}, {"bytes of b.wav"}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        // A row may leave its sound playing, and toggling that sound would stop it; stopping first
        // gives each row the same start.
        model->stopProjectAudioPreview();
        fakes_.played.clear();
        for (const ProjectAssetItem& asset : row.toggles) model->toggleProjectAudioPreview(asset);
        TOVEL_WAIT_UNTIL(preview.projectAudioPreviewRequestsInFlight().empty(), kWaitCap);
        EXPECT_EQ(fakes_.played, row.played);
    }

    model->stopProjectAudioPreview();
    fakes_.played.clear();
    model->toggleProjectAudioPreview(a);
    // The model goes while its read is pending. Events are then processed so that a completion
    // already queued gets its chance to run, and it must find nothing to play.
    model.reset();
    QCoreApplication::processEvents();
    EXPECT_TRUE(fakes_.played.empty());
}

TEST_F(ProjectAudioPreviewTest, TheSoundStopsAQuarterSecondAfterItsEnd) {
    struct Case {
        double duration;
        std::uint64_t stopsAfter;
    };
    // Half a second plus the quarter gives 750 ms. A duration that is infinite or zero tells
    // nothing, so 30 seconds is assumed and the quarter added. Two hours is cut to an hour, and
    // there the quarter is not added on top.
    for (const Case& row : std::vector<Case>{{0.5, 750 * kMs},
                                             {std::numeric_limits<double>::infinity(), 30'250 * kMs},
                                             {0, 30'250 * kMs},
                                             {7200, 3'600'000 * kMs}}) {
        SCOPED_TRACE(row.duration);
        fakes_.duration = row.duration;
        auto model = audioModel("", fakes_.factory());
        std::ofstream(project_ / "Sounds" / "a.wav") << "a";
        toggleAndWait(*model, sound("Sounds/a.wav"));
        ASSERT_TRUE(model->isProjectAudioPreviewPlaying(sound("Sounds/a.wav")));
        // Stops one nanosecond short of the limit, so the next step of 1 pins the moment exactly.
        scheduler_.advance(row.stopsAfter - 1);
        EXPECT_TRUE(model->isProjectAudioPreviewPlaying(sound("Sounds/a.wav")));
        scheduler_.advance(1);
        EXPECT_FALSE(model->isProjectAudioPreviewPlaying(sound("Sounds/a.wav")));
    }
}

TEST_F(ProjectAudioPreviewTest, RealWavAndMp3FilesPlayAndStopAfterTheirDuration) {
    // The empty factory selects the real player, so the durations now come from decoding the
    // files.
    auto model = audioModel("", {});
    writeSound(project_ / "Sounds" / "tone.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 0.5);
    writeSound(project_ / "Sounds" / "tone.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 1.0);
    for (const std::string path : {"Sounds/tone.wav", "Sounds/tone.mp3"}) {
        SCOPED_TRACE(path);
        model->setStatus("");
        toggleAndWait(*model, sound(path));
        EXPECT_EQ(model->status(), "");
        ASSERT_TRUE(model->isProjectAudioPreviewPlaying(sound(path)));
        // 400 ms lies before the end of both sounds. The next step brings the total to 1800 ms,
        // past 750 ms for the WAV and about 1250 ms for the MP3, with room for padding that an MP3
        // encoder may add.
        scheduler_.advance(400 * kMs);
        EXPECT_TRUE(model->isProjectAudioPreviewPlaying(sound(path)));
        scheduler_.advance(1'400 * kMs);
        EXPECT_FALSE(model->isProjectAudioPreviewPlaying(sound(path)));
    }
    std::ofstream(project_ / "Sounds" / "broken.wav") << "RIFF but nothing after";
    toggleAndWait(*model, sound("Sounds/broken.wav"));
    EXPECT_EQ(model->status().rfind("Audio preview failed: ", 0), 0u);
    // The real decoder's wording is not fixed here; it is enough that some reason follows the
    // prefix.
    EXPECT_GT(model->status().size(), std::string("Audio preview failed: ").size());
    EXPECT_EQ(model->projectAudioPreviewKey(), "");
}

}  // namespace
}  // namespace tovel::editor

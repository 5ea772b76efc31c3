// 10,000 hosted projects into the project sheet's picker (the rows and
// their metadata made, the picker shown for the first time) beside filling
// a QStandardItemModel behind a list view with the same texts, in one run.
// The picker should stay within three times the plain model.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <QApplication>
#include <QListView>
#include <QStandardItemModel>

#include "apps/usd_editor/connection/project_connection_browser_sheet.hpp"

namespace {

using namespace tovel::editor;

// Both benchmarks make the same list of projects before timing and turn each one into a picker
// item inside the timed loop, so that conversion costs both sides alike. What differs is the
// widget that then takes the texts and is shown at 640 by 520.
constexpr int kProjects = 10000;

QApplication& application() {
    static int argc = 1;
    static char name[] = "tovel_project_sheet_bench";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        return new QApplication(argc, argv);
    }();
    return *app;
}

std::vector<HostedProject> projects() {
    std::vector<HostedProject> out;
    out.reserve(kProjects);
    for (int at = 0; at < kProjects; ++at) {
        HostedProject project;
        project.name = "Project " + std::to_string(at);
        project.path = "/srv/projects/Project" + std::to_string(at) + ".tovelproject";
        project.source = "Server";
        // Varies the metadata between rows: member counts cycle through 0 to 6, every third
        // project is an owner's, and only the first is current. Project 7, for example, has 0
        // members and the editor role.
        project.memberCount = at % 7;
        project.role = at % 3 == 0 ? std::optional<std::string>("owner") : std::optional<std::string>("editor");
        project.scenePath = "Scenes/Main.usda";
        project.isCurrent = at == 0;
        out.push_back(std::move(project));
    }
    return out;
}

void BM_ProjectSheetPicker(benchmark::State& state) {
    application();
    const std::vector<HostedProject> hosted = projects();
    for (auto _ : state) {
        tovel::picker::VornDestinationPickerInputs inputs;
        inputs.items.reserve(hosted.size());
        for (const HostedProject& project : hosted) inputs.items.push_back(projectPickerItem(project));
        // The picker is built and destroyed within the iteration, so its teardown is timed too.
        tovel::picker::VornDestinationPicker picker(std::move(inputs));
        picker.resize(640, 520);
        picker.show();
        // Handles the events that showing the picker has queued, so that work falls inside the
        // measurement.
        QApplication::processEvents();
        benchmark::DoNotOptimize(picker.builtRows());
    }
}

void BM_StandardItemModel(benchmark::State& state) {
    application();
    const std::vector<HostedProject> hosted = projects();
    for (auto _ : state) {
        QStandardItemModel model;
        for (const HostedProject& project : hosted) {
            const tovel::picker::VornDestinationItem item = projectPickerItem(project);
            auto* row = new QStandardItem(QString::fromStdString(item.name));
            row->setToolTip(QString::fromStdString(item.detail));
            row->setData(QString::fromStdString(item.metadata), Qt::UserRole);
            // The model takes ownership of the row, so nothing here deletes it.
            model.appendRow(row);
        }
        QListView view;
        // Attached only after filling, so the view handles no per-row insertions. It doesn't own
        // the model; being declared later, it is destroyed first.
        view.setModel(&model);
        view.resize(640, 520);
        view.show();
        QApplication::processEvents();
        benchmark::DoNotOptimize(model.rowCount());
    }
}

BENCHMARK(BM_ProjectSheetPicker)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StandardItemModel)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

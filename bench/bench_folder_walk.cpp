// The folder walk of "Add All Excel Files In Folder" and of drag and drop on a
// generated tree of 100,000 files, against one plain pass over the same tree.
// max_stall_ms is the longest time the window's event loop waited during a run.
#include "appcore/Dialogs.h"
#include "appcore/FolderWalk.h"
#include "appcore/SettingsStore.h"
#include "appcore/WindowPointer.h"
#include "filelist/FileList.h"
#include "filelist/FileListCommands.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

namespace {

using namespace quill;

// Ten folders at each of three levels: 10 + 100 + 1000 = 1110 folders, with only the 1000 deepest
// holding files.
constexpr int kBranches = 10; // three levels of 10 folders
constexpr int kFilesPerLeaf = 100;

// 1,110 folders; 100 files in each of the 1,000 deepest, three in four of them workbooks.
const QString& tree()
{
    // Statics keep one tree for the whole process, removed when the QTemporaryDir is destroyed at
    // exit; an empty path means the tree is not built yet.
    static QTemporaryDir root;
    static QString path;
    if (path.isEmpty()) {
        for (int a = 0; a < kBranches; ++a)
            for (int b = 0; b < kBranches; ++b)
                for (int c = 0; c < kBranches; ++c) {
                    const QString leaf = root.path() + QStringLiteral("/dept%1/year%2/batch%3").arg(a).arg(b).arg(c);
                    QDir().mkpath(leaf);
                    for (int f = 0; f < kFilesPerLeaf; ++f) {
                        // f % 4 == 0 makes 25 of each 100 files .txt, which leaves 75 workbooks
                        // per leaf and 75,000 in all.
                        const char* ext = f % 4 == 0 ? "txt" : "xlsx";
                        // Opening for writing creates the empty file, and the temporary QFile
                        // closes it at the end of the statement.
                        QFile(leaf + QStringLiteral("/book%1.%2").arg(f).arg(QLatin1String(ext)))
                            .open(QIODevice::WriteOnly);
                    }
                }
        path = root.path();
    }
    return path;
}

class ScriptedDialogs final : public Dialogs {
public:
    QString folder;
    void message(const QString&, const QString&, MessageIcon) override { }
    bool askYesNo(const QString&) override { return false; }
    // Every prompt gets a fixed answer so the commands run without a user: the input box gives
    // "xl*", the folder browser the tree's path, the yes/no question No.
    QString inputBox(const QString&, const QString&) override { return QStringLiteral("xl*"); }
    QStringList openFileNames(const QString&, const QString&) override { return {}; }
    QString browseForFolder(const QString&) override { return folder; }
    void openUrl(const QUrl&) override { }
};

// Notes the longest gap between turns of the event loop while it is alive.
class StallMeter {
public:
    StallMeter()
    {
        m_timer.setInterval(1);
        // A tick can only fire while the event loop runs, so each tick records how long the loop
        // went without a turn.
        QObject::connect(&m_timer, &QTimer::timeout,
                         [this] { m_longest = std::max(m_longest, m_sinceLast.restart()); });
        m_sinceLast.start();
        m_timer.start();
    }
    // Counts the gap still open when read, so a stall lasting to the end of the run counts even
    // though no tick followed it.
    qint64 longestMs() const { return std::max(m_longest, m_sinceLast.elapsed()); }

private:
    QTimer m_timer;
    QElapsedTimer m_sinceLast;
    qint64 m_longest = 0;
};

void BM_PlainPassOverTree(benchmark::State& state)
{
    const std::string root = tree().toStdString();
    std::size_t files = 0;
    for (auto _ : state) {
        files = 0;
        // The baseline: the standard library's recursive iterator counting regular files, with no
        // pattern and no event dispatch; the tree gives 100,000.
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
            files += entry.is_regular_file() ? 1 : 0;
        benchmark::DoNotOptimize(files);
    }
    state.counters["files"] = double(files);
}
BENCHMARK(BM_PlainPassOverTree)->Unit(benchmark::kMillisecond);

void BM_CollectSubfoldersAndListFiles(benchmark::State& state)
{
    std::size_t names = 0;
    for (auto _ : state) {
        QStringList folders{FolderWalk::FolderElement(tree())};
        FolderWalk::CollectSubfolders(folders, true);
        names = 0;
        // chopped(1) drops the trailing "/" that each CollectSubfolders element ends in.
        for (const QString& folder : folders)
            names += std::size_t(FolderWalk::ListFiles(folder.chopped(1), QStringLiteral("*.xl*")).size());
    }
    state.counters["names"] = double(names);
}
BENCHMARK(BM_CollectSubfoldersAndListFiles)->Unit(benchmark::kMillisecond);

void BM_CollectSubfolders(benchmark::State& state)
{
    qsizetype folders = 0;
    for (auto _ : state) {
        QStringList list{FolderWalk::FolderElement(tree())};
        FolderWalk::CollectSubfolders(list, true);
        folders = list.size();
    }
    state.counters["folders"] = double(folders);
}
BENCHMARK(BM_CollectSubfolders)->Unit(benchmark::kMillisecond);

void BM_ListFilesOfEveryFolder(benchmark::State& state)
{
    // The folder list is built once, outside the loop, so only the listing is timed.
    QStringList folders{FolderWalk::FolderElement(tree())};
    FolderWalk::CollectSubfolders(folders, true);
    std::size_t names = 0;
    for (auto _ : state) {
        names = 0;
        for (const QString& folder : folders)
            names += std::size_t(FolderWalk::ListFiles(folder.chopped(1), QStringLiteral("*.xl*")).size());
    }
    state.counters["names"] = double(names);
}
BENCHMARK(BM_ListFilesOfEveryFolder)->Unit(benchmark::kMillisecond);

void BM_WholeFolderCommand(benchmark::State& state)
{
    ScriptedDialogs dialogs;
    dialogs.folder = tree();
    SettingsStore settings;
    PlainWindowPointer pointer;
    FileList list;
    // Sized and shown so the command fills a visible list; under the offscreen platform nothing
    // reaches a screen.
    list.resize(500, 300);
    list.show();
    FileListCommands commands(list, dialogs, settings, pointer, QString());
    qint64 stall = 0;
    for (auto _ : state) {
        // Cleared on each iteration so every run adds the whole tree afresh.
        list.clearEntries();
        StallMeter meter;
        // Runs to completion inside this call, so the meter only ticks during the dispatches the
        // walk makes itself.
        commands.PushButton5_Click();
        stall = std::max(stall, meter.longestMs());
    }
    state.counters["entries"] = double(list.count());
    state.counters["max_stall_ms"] = double(stall);
}
// Three iterations only, as each one walks all 100,000 files.
BENCHMARK(BM_WholeFolderCommand)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_DropFolder(benchmark::State& state)
{
    ScriptedDialogs dialogs;
    SettingsStore settings;
    PlainWindowPointer pointer;
    FileList list;
    FileListCommands commands(list, dialogs, settings, pointer, QString());
    QMimeData data;
    // A single dropped folder URL, the form a file manager's drop gives.
    data.setUrls({QUrl::fromLocalFile(tree())});
    qint64 stall = 0;
    for (auto _ : state) {
        list.clearEntries();
        StallMeter meter;
        commands.ListView1_OLEDragDrop(&data);
        stall = std::max(stall, meter.longestMs());
    }
    state.counters["entries"] = double(list.count());
    state.counters["max_stall_ms"] = double(stall);
}
BENCHMARK(BM_DropFolder)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    // The offscreen platform lets the benchmark run without a display, unless the caller chose
    // another platform.
    if (!std::getenv("QT_QPA_PLATFORM"))
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // A temporary config home keeps settings written by the commands out of the user's own.
    QTemporaryDir configHome;
    ::setenv("XDG_CONFIG_HOME", configHome.path().toLocal8Bit().constData(), 1);
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    // The tree is built before the benchmarks start, so its creation is never timed.
    tree();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

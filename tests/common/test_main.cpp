// Test entry point: every test process keeps its settings, and the originals its runs
// keep for undo, in throwaway folders, set before Qt first resolves the settings path.
#include "tests/common/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <thread>

#ifdef QUILLMERE_GUI_TEST
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

namespace {

// Threads that a test's libraries end at its close (an office connection's readers, for one)
// may still be exiting when the process ends; the leak check, which stops every thread at
// exit, can crash on a thread half gone. So the process waits until its thread count holds.
void letExitingThreadsEnd()
{
    using namespace std::chrono_literals;
    const auto threads = [] {
        std::error_code error;
        const std::filesystem::directory_iterator tasks("/proc/self/task", error);
        return error ? 0 : std::distance(tasks, std::filesystem::directory_iterator());
    };
    auto last = threads();
    int steady = 0;
    for (int i = 0; i < 250 && last > 1 && steady < 5; ++i) {
        std::this_thread::sleep_for(20ms);
        const auto now = threads();
        steady = now == last ? steady + 1 : 0;
        last = now;
    }
}

} // namespace

int main(int argc, char** argv)
{
    const quill::test::TemporaryFolder configHome;
    ::setenv("XDG_CONFIG_HOME", configHome.path().c_str(), 1);
    const quill::test::TemporaryFolder stateHome;
    ::setenv("XDG_STATE_HOME", stateHome.path().c_str(), 1);
#ifdef QUILLMERE_GUI_TEST
    if (!std::getenv("QT_QPA_PLATFORM"))
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
#endif
    TestApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    letExitingThreadsEnd();
    return result;
}

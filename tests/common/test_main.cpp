// Test entry point: every test process keeps its settings, and the originals its runs
// keep for undo, in throwaway folders, set before Qt first resolves the settings path.
#include "tests/common/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>

#ifdef QUILLMERE_GUI_TEST
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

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
    return RUN_ALL_TESTS();
}

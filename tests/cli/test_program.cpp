// The installed program as a user starts it: no display, options before any file.

#include "tests/common/TemporaryFolder.h"
#include "tests/common/WorkbookFixture.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <utility>
#include <vector>

namespace quill::cli {
namespace {

// exitCode stays -1 for a run that timed out or crashed.
struct Finished {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs the program in folder with no display at all, so that anything reaching for one fails,
// and with the `extra` environment variables.
Finished runProgram(const QStringList& arguments, const std::string& folder = ".",
                    const std::vector<std::pair<QString, QString>>& extra = {})
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Every display hint is removed before the extras are applied, so a test can put
    // QT_QPA_PLATFORM back explicitly.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    for (const auto& [name, value] : extra)
        environment.insert(name, value);
    QProcess program;
    program.setProcessEnvironment(environment);
    program.setWorkingDirectory(QString::fromStdString(folder));
    // QUILLMERE_BINARY_DIR is supplied by the build, so the test runs the freshly built program.
    program.start(QStringLiteral(QUILLMERE_BINARY_DIR "/bin/quillmere"), arguments);
    // Waits at most 120000 ms, that is two minutes. A timeout or crash is folded into exit code
    // -1, with stderr kept for the failure message.
    if (!program.waitForFinished(120000) || program.exitStatus() != QProcess::NormalExit)
        return {-1, {}, "did not finish normally: " + program.readAllStandardError().toStdString()};
    return {program.exitCode(), program.readAllStandardOutput().toStdString(),
            program.readAllStandardError().toStdString()};
}

TEST(QuillmereProgram, HelpAndVersionNeedNoDisplay)
{
    const Finished help = runProgram({QStringLiteral("--help")});
    EXPECT_EQ(help.exitCode, 0) << help.err;
    // Help and version go to stdout and exit 0 without any display.
    EXPECT_TRUE(help.out.starts_with("Usage: quillmere")) << help.out;
    const Finished version = runProgram({QStringLiteral("--version")});
    EXPECT_EQ(version.exitCode, 0) << version.err;
    EXPECT_TRUE(version.out.starts_with("quillmere ")) << version.out;
    const Finished roundHelp = runProgram({QStringLiteral("round"), QStringLiteral("--help")});
    EXPECT_EQ(roundHelp.exitCode, 0) << roundHelp.err;
    // Help for the round subcommand must mention --digits.
    EXPECT_NE(roundHelp.out.find("--digits"), std::string::npos) << roundHelp.out;
}

// The dynamic loader names each library it loads (LD_DEBUG=files).
bool loads(const Finished& run, const std::string& library)
{
    // Under LD_DEBUG=files, each library load shows on stderr as "file=<name>", so a substring
    // search is enough.
    return run.err.find("file=" + library) != std::string::npos;
}

TEST(QuillmereProgram, OnlyTheWindowLoadsTheWidgetLibraries)
{
    test::TemporaryFolder folder;
    const std::string book = folder.file("book.xlsx");
    test::WriteWorkbook(book, test::FixtureBook{{test::FixtureSheet{"Sheet1", {test::Num(1, 1, 1.23456)}}}, 0});
    const std::pair<QString, QString> traced{QStringLiteral("LD_DEBUG"), QStringLiteral("files")};
    const Finished round = runProgram(
        {QStringLiteral("round"), QStringLiteral("--dry-run"), QString::fromStdString(book)}, ".", {traced});
    EXPECT_EQ(round.exitCode, 0) << round.err;
    // The Core check proves tracing worked; without it, the two negative checks would pass
    // vacuously.
    EXPECT_TRUE(loads(round, "libQt6Core.so")) << "LD_DEBUG traced nothing";
    EXPECT_FALSE(loads(round, "libQt6Widgets.so"));
    EXPECT_FALSE(loads(round, "libQt6Gui.so"));

    // The window's own checks come from its library, loaded from beside the program.
    const Finished window = runProgram({QStringLiteral("--no-such-option")}, ".",
                                       {traced, {QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen")}});
    // An unknown option is rejected by the window's own parsing with status 2, which requires the
    // widget library to have loaded.
    EXPECT_EQ(window.exitCode, 2) << window.err;
    EXPECT_NE(window.err.find("unknown option --no-such-option"), std::string::npos) << window.err;
    EXPECT_TRUE(loads(window, "libQt6Widgets.so"));
}

TEST(QuillmereProgram, UsageErrorsTouchNoFileAndDashedNamesArePathsAfterTheDoubleDash)
{
    test::TemporaryFolder folder;
    const std::string book = folder.file("-book.xlsx");
    test::WriteWorkbook(book, test::FixtureBook{{test::FixtureSheet{"Sheet1", {test::Num(1, 1, 1.23456)}}}, 0});
    const std::string before = test::FileBytes(book);
    struct stat original { };
    ASSERT_EQ(::stat(book.c_str(), &original), 0);

    // Each value is refused as --digits: zero, fractional below one, negative, non-numeric and
    // empty.
    for (const char* digits : {"0", "0.5", "-3", "two", ""}) {
        const Finished refused
            = runProgram({QStringLiteral("round"), QStringLiteral("--digits"), QString::fromLatin1(digits),
                          QStringLiteral("--"), QStringLiteral("-book.xlsx")},
                         folder.path().string());
        EXPECT_EQ(refused.exitCode, 2) << digits << ": " << refused.err;
        EXPECT_NE(refused.err.find("--digits"), std::string::npos) << refused.err;
    }
    struct stat after { };
    ASSERT_EQ(::stat(book.c_str(), &after), 0);
    // An unchanged inode shows the file was not replaced. Identical modification times to the
    // nanosecond show it was not rewritten either.
    EXPECT_EQ(after.st_ino, original.st_ino);
    EXPECT_EQ(after.st_mtim.tv_sec, original.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, original.st_mtim.tv_nsec);
    EXPECT_EQ(test::FileBytes(book), before);

    // After "--", both dashed names are taken as paths.
    const Finished rounded
        = runProgram({QStringLiteral("round"), QStringLiteral("--digits"), QStringLiteral("2"), QStringLiteral("--"),
                      QStringLiteral("-book.xlsx"), QStringLiteral("-absent.xlsx")},
                     folder.path().string());
    // One missing file makes the status 1, but the other file is still rounded and reported.
    EXPECT_EQ(rounded.exitCode, 1) << rounded.err;
    EXPECT_NE(rounded.out.find("-book.xlsx: 1 cells rounded, 1 changed"), std::string::npos) << rounded.out;
    EXPECT_NE(rounded.err.find("-absent.xlsx: Cannot open -absent.xlsx: no such file"), std::string::npos)
        << rounded.err;
    EXPECT_NE(test::FileBytes(book), before);
}

} // namespace
} // namespace quill::cli

/*
 * Checks how command-line words become a ProgramArguments value. Parse takes the words, the folder
 * that relative paths are resolved against, and a flag that decides whether unknown options are
 * refused. It yields a request (Help, Version, Window or Refused), absolute file paths and a
 * problem text. HelpText builds the usage text from name and description pairs. The last test
 * hands the parsed files to the main window through asDrop and ListView1_OLEDragDrop, so
 * command-line files take the same path as a drop.
 */
#include "tests/app/AppTestSupport.h"

#include "app/ProgramArguments.h"
#include "filelist/FileList.h"

#include <QDir>
#include <QFile>
#include <QMimeData>

namespace quill::apptest {
namespace {

using Request = ProgramArguments::Request;

// Splits only on single spaces and drops empty pieces, so "a  b" gives two words and no quoting is
// possible; a word with a space or an empty word must be built by hand, as the second test does.
QStringList words(const char* text) { return QString::fromUtf8(text).split(QLatin1Char(' '), Qt::SkipEmptyParts); }

TEST(ProgramArgumentsParse, HelpAndVersionWinWhereverTheyStandBeforeTheEndOfOptions)
{
    EXPECT_EQ(ProgramArguments::Parse(words("--help"), QStringLiteral("/w"), false).request, Request::Help);
    // -h after a file still gives Help, so options need not come first.
    EXPECT_EQ(ProgramArguments::Parse(words("a.xlsx -h"), QStringLiteral("/w"), true).request, Request::Help);
    // With the last argument false, Qt's own options such as -platform xcb may still be among the
    // words, and --version after them still wins.
    EXPECT_EQ(ProgramArguments::Parse(words("-platform xcb --version"), QStringLiteral("/w"), false).request,
              Request::Version);
    // After -- every word is a file, so --help becomes /w/--help and the request stays Window.
    const ProgramArguments file = ProgramArguments::Parse(words("-- --help"), QStringLiteral("/w"), true);
    EXPECT_EQ(file.request, Request::Window);
    EXPECT_EQ(file.files, QStringList{QStringLiteral("/w/--help")});
}

TEST(ProgramArgumentsParse, FilesBecomeAbsoluteInOrderAndUnknownOptionsAreRefusedOnlyWhenAsked)
{
    // The empty word is dropped, "../up/./c d.xlsm" is resolved against /home/user/work and
    // cleaned to /home/user/up/c d.xlsm, the trailing slash of sub/ goes, and the input order is
    // kept.
    const ProgramArguments parsed
        = ProgramArguments::Parse(QStringList{QStringLiteral("b.xlsx"), QStringLiteral("/data/a.xlsx"), QString(),
                                              QStringLiteral("../up/./c d.xlsm"), QStringLiteral("sub/")},
                                  QStringLiteral("/home/user/work"), true);
    EXPECT_EQ(parsed.request, Request::Window);
    EXPECT_EQ(parsed.files,
              (QStringList{QStringLiteral("/home/user/work/b.xlsx"), QStringLiteral("/data/a.xlsx"),
                           QStringLiteral("/home/user/up/c d.xlsm"), QStringLiteral("/home/user/work/sub")}));

    // Before Qt has taken its own options they may still be there.
    EXPECT_EQ(ProgramArguments::Parse(words("-style fusion"), QStringLiteral("/w"), false).request, Request::Window);
    // Only the first unknown option is named (--bogus, not -x), and a file before it does not stop
    // the refusal.
    const ProgramArguments refused = ProgramArguments::Parse(words("a.xlsx --bogus -x"), QStringLiteral("/w"), true);
    EXPECT_EQ(refused.request, Request::Refused);
    EXPECT_EQ(refused.problem, QStringLiteral("unknown option --bogus"));
}

TEST(ProgramArgumentsHelp, DescribesTheWindowAndListsEveryCommand)
{
    // Each pair becomes one line with the description at a fixed column: two spaces, "round" and
    // eight spaces, or two spaces, "undo" and nine spaces, both reach column 15.
    const QString help = ProgramArguments::HelpText({{QStringLiteral("round"), QStringLiteral("round workbooks")},
                                                     {QStringLiteral("undo"), QStringLiteral("undo")}});
    EXPECT_TRUE(help.startsWith(QStringLiteral("Usage: quillmere [FILE]...\n")));
    EXPECT_TRUE(help.contains(QStringLiteral("as if it had been dropped on the list")));
    EXPECT_TRUE(help.contains(QStringLiteral("Commands:\n  round        round workbooks\n  undo         undo\n")));
}

// The window takes the files of its command line the way it takes a drop.
TEST_F(FormTest, CommandLineFilesJoinTheListInOrderWithFoldersWalked)
{
    const QString work = programPath(QStringLiteral("work"));
    // ~lock.xlsx is absent from the expected list, so walking the folder skips it while two.xlsx
    // is taken.
    for (const char* name : {"work/one.xlsx", "work/folder/two.xlsx", "work/folder/~lock.xlsx", "work/three.xlsm"}) {
        QDir().mkpath(QFileInfo(programPath(QString::fromUtf8(name))).path());
        QFile file(programPath(QString::fromUtf8(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    auto form = loadedForm();
    // An entry already in the list stays first, and the command-line files are appended after it.
    form->ListView1->append(QStringLiteral("/already.xlsx"));
    const ProgramArguments arguments
        = ProgramArguments::Parse(words("three.xlsm folder ./one.xlsx missing.xlsx"), work, true);
    // The object from asDrop lives until the end of this statement, long enough for the handler to
    // read it.
    form->ListView1_OLEDragDrop(arguments.asDrop().get());

    QStringList entries;
    // Entries are read 1-based, from 1 to count().
    for (int i = 1; i <= form->ListView1->count(); ++i)
        entries.append(form->ListView1->entryAt(i));
    EXPECT_EQ(entries,
              (QStringList{QStringLiteral("/already.xlsx"), work + QStringLiteral("/three.xlsm"),
                           work + QStringLiteral("/folder/two.xlsx"), work + QStringLiteral("/one.xlsx"),
                           work + QStringLiteral("/missing.xlsx")}));
}

} // namespace
} // namespace quill::apptest

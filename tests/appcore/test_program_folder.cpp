/*
 * Tests ProgramFolder inside a temporary folder that stands for an install prefix, with
 * XDG_DATA_HOME pointed at a user data folder inside it. A bin folder holding Splash/quillmere.png
 * or a Samples folder counts as a build tree and serves as its own data and plugin folder. A bare
 * prefix/bin resolves to prefix/share/quillmere for data and prefix/lib/quillmere for plugins.
 * Samples are listed in place for a build tree. For an installed program, the top-level sample
 * files are copied into the user's Quillmere/Samples, and missing ones are restored without
 * touching files the user has changed.
 */
#include "appcore/ProgramFolder.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <stdexcept>

namespace quill {
namespace {

// Parent folders are made first so that any nested path can be written. A failed ASSERT leaves
// only this helper, not the test.
void writeFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(content);
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    // An unreadable file gives an empty array, so comparisons fail instead of the test stopping.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// An installed layout (prefix/bin, prefix/share/quillmere) and a user data folder.
class InstalledProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        QDir().mkpath(path("usr/bin"));
        // The old value is saved before the override so that TearDown can put it back for later
        // tests.
        m_savedDataHome = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", path("home/data").toLocal8Bit());
    }
    void TearDown() override
    {
        // qgetenv returns a null array for an unset variable, which tells "was unset" apart from
        // "was set to empty".
        if (m_savedDataHome.isNull())
            qunsetenv("XDG_DATA_HOME");
        else
            qputenv("XDG_DATA_HOME", m_savedDataHome);
    }
    QString path(const char* relative) const { return root.filePath(QString::fromUtf8(relative)); }

    // Removed along with everything written under it when the fixture ends.
    QTemporaryDir root;

private:
    QByteArray m_savedDataHome;
};

TEST_F(InstalledProgram, BuildTreeKeepsTheFilesBesideTheExecutable)
{
    // The splash picture beside the executable marks a build tree.
    writeFile(path("build/bin/Splash/quillmere.png"), "picture");
    EXPECT_EQ(ProgramFolder::Locate(path("build/bin")), path("build/bin"));
    EXPECT_EQ(ProgramFolder::PluginFolder(path("build/bin")), path("build/bin"));
    // A Samples folder alone is enough to mark a build tree too.
    QDir().mkpath(path("other/bin/Samples"));
    EXPECT_EQ(ProgramFolder::Locate(path("other/bin")), path("other/bin"));
    EXPECT_FALSE(ProgramFolder::IsInstalled(path("build/bin")));
}

TEST_F(InstalledProgram, InstalledProgramFindsItsDataAndPluginFolders)
{
    // usr/bin has neither marker, so Locate goes to the sibling share/quillmere.
    EXPECT_EQ(ProgramFolder::Locate(path("usr/bin")), path("usr/share/quillmere"));
    EXPECT_EQ(ProgramFolder::PluginFolder(path("usr/bin")), path("usr/lib/quillmere"));
    EXPECT_TRUE(ProgramFolder::IsInstalled(ProgramFolder::Locate(path("usr/bin"))));
    // Judged on the path alone: a trailing separator is accepted, but a folder whose name merely
    // begins with quillmere is not.
    EXPECT_TRUE(ProgramFolder::IsInstalled(QStringLiteral("/usr/share/quillmere/")));
    EXPECT_FALSE(ProgramFolder::IsInstalled(QStringLiteral("/usr/share/quillmere-old")));
}

TEST_F(InstalledProgram, BuildTreeSamplesAreListedWhereTheyAre)
{
    writeFile(path("build/bin/Samples/a.xlsx"), "shipped");
    ProgramFolder::ProvideSamples(path("build/bin"));
    EXPECT_EQ(ProgramFolder::SamplesFolder(path("build/bin")), path("build/bin/Samples"));
    // A build tree never creates the user data folder.
    EXPECT_FALSE(QFileInfo::exists(path("home/data/Quillmere")));
}

TEST_F(InstalledProgram, SamplesAreCopiedOnceToTheUserAndRefreshedWhenMissing)
{
    const QString program = path("usr/share/quillmere");
    for (const char* name : {"Samples/a.xlsx", "Samples/.b.xlsx", "Samples/sub/c.xlsx"})
        writeFile(program + QLatin1Char('/') + QString::fromUtf8(name), name);
    // Shipped read-only, as a package installs them.
    QFile::setPermissions(program + QStringLiteral("/Samples/a.xlsx"), QFile::ReadOwner | QFile::ReadOther);

    const QString mine = ProgramFolder::SamplesFolder(program);
    EXPECT_EQ(mine, path("home/data/Quillmere/Samples"));
    ProgramFolder::ProvideSamples(program);
    EXPECT_EQ(readFile(mine + QStringLiteral("/a.xlsx")), QByteArray("Samples/a.xlsx"));
    EXPECT_EQ(readFile(mine + QStringLiteral("/.b.xlsx")), QByteArray("Samples/.b.xlsx"));
    // Only top-level files are copied; the sub folder is not.
    EXPECT_FALSE(QFileInfo::exists(mine + QStringLiteral("/sub")));
    EXPECT_TRUE(QFileInfo(mine + QStringLiteral("/a.xlsx")).permissions().testFlag(QFile::WriteOwner));

    // The user's rounding stays; a sample the user deleted comes back.
    writeFile(mine + QStringLiteral("/a.xlsx"), "rounded");
    QFile::remove(mine + QStringLiteral("/.b.xlsx"));
    ProgramFolder::ProvideSamples(program);
    EXPECT_EQ(readFile(mine + QStringLiteral("/a.xlsx")), QByteArray("rounded"));
    EXPECT_EQ(readFile(mine + QStringLiteral("/.b.xlsx")), QByteArray("Samples/.b.xlsx"));
    EXPECT_EQ(readFile(program + QStringLiteral("/Samples/a.xlsx")), QByteArray("Samples/a.xlsx"));
}

TEST_F(InstalledProgram, AUserFolderThatCannotBeMadeIsAFailureNamingIt)
{
    writeFile(path("usr/share/quillmere/Samples/a.xlsx"), "shipped");
    // A plain file where a folder must go makes the folder creation fail. The message names the
    // deepest folder that was wanted.
    writeFile(path("home/data"), "a file where the data folder should be");
    try {
        ProgramFolder::ProvideSamples(path("usr/share/quillmere"));
        FAIL() << "no failure";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(QString::fromUtf8(error.what()),
                  QStringLiteral("Cannot create the folder ") + path("home/data/Quillmere/Samples"));
    }
}

} // namespace
} // namespace quill

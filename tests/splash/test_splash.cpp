/*
 * Tests the splash window. SplashLayout turns a picture size in twips into the places of the
 * window, the check box and the four border lines. FileExists answers false rather than failing.
 * SplashShow reads the ShowAgain setting and takes the first ordinary file of the program's Splash
 * folder. It shows that file with a strip below for the check box, waits and hides again. The
 * fixture replaces the wait with a hook that records the seconds, the visibility and the size at
 * that moment, and it can act during the wait; the last test uses the real wait.
 */
#include "appcore/SettingsStore.h"
#include "splash/Splash.h"
#include "splash/SplashLayout.h"
#include "tests/common/TestTree.h"
#include "widgets/FileExists.h"
#include "widgets/Twips.h"

#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QSettings>
#include <QTimer>

#include <gtest/gtest.h>

#include <optional>

namespace quill {
namespace {

const QString kShowAgain = QStringLiteral("ShowAgain");

QString storedShowAgain()
{
    const QSettings store(kSettingsApp, kSettingsSection);
    return store.value(kShowAgain).toString();
}

TEST(SplashLayout, PictureOf3000By2000TwipsGivesTheDesignedPlaces)
{
    const SplashLayout layout = SplashLayout::forPicture(QSize(3000, 2000));
    EXPECT_EQ(layout.window, QSize(3000, 2300));
    EXPECT_EQ(layout.image1, QRect(0, 0, 3000, 2300));
    EXPECT_EQ(layout.check1, QRect(120, 1905, 4215, 375));
    EXPECT_EQ(layout.line1, QLine(0, 0, 0, 10000));
    EXPECT_EQ(layout.line2, QLine(0, 0, 10000, 0));
    EXPECT_EQ(layout.line3, QLine(2990, 0, 2990, 10000));
    EXPECT_EQ(layout.line4, QLine(0, 2290, 10000, 2290));
}

TEST(FileExists, AnswersForFilesAndNeverFails)
{
    test::TestTree folder;
    const QString file = folder.path(QStringLiteral("a.txt"));
    QFile(file).open(QIODevice::WriteOnly);
    EXPECT_TRUE(FileExists(file));
    EXPECT_FALSE(FileExists(folder.path(QStringLiteral("missing.txt"))));
    // A path ending in a slash names a folder, so it is not a file.
    EXPECT_FALSE(FileExists(folder.path() + QLatin1Char('/')));
    EXPECT_FALSE(FileExists(QString()));
    EXPECT_FALSE(FileExists(QStringLiteral("/proc/no/such\x01/file")));
}

class SplashTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // ShowAgain persists in the settings store between tests, so each test starts with none,
        // which means the splash shows.
        QSettings(kSettingsApp, kSettingsSection).remove(kShowAgain);
        // The window is hidden again once SplashShow returns, so its visibility and size can only
        // be seen from inside the wait.
        splash.setWait([this](double seconds) {
            waited = seconds;
            shownVisible = splash.isVisible();
            shownSize = splash.size();
            if (duringWait)
                duringWait();
        });
    }

    QString splashFolder()
    {
        QDir(program.path()).mkpath(QStringLiteral("Splash"));
        return program.path(QStringLiteral("Splash"));
    }
    void addPicture(const QString& name, int width, int height)
    {
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(Qt::darkBlue);
        ASSERT_TRUE(image.save(QDir(splashFolder()).filePath(name), "PNG"));
    }
    void store(const QString& value) { SettingsStore().SaveSetting(kSettingsApp, kSettingsSection, kShowAgain, value); }

    test::TestTree program;
    SettingsStore settings;
    Splash splash{settings, program.path()};
    std::optional<double> waited;
    bool shownVisible = false;
    QSize shownSize;
    std::function<void()> duringWait;
};

TEST_F(SplashTest, PictureSizesTheWindowAndPlacesCheckBoxAndBorder)
{
    // At 15 twips per pixel, 200 by 140 pixels is 3000 by 2100 twips. The window is 2400 twips
    // high, or 160 pixels, so the check box top is 2400 - 395 = 2005 twips.
    addPicture(QStringLiteral("p.png"), 200, 140); // 3000 x 2100 twips
    splash.SplashShow();
    ASSERT_TRUE(waited.has_value());
    // A development run waits a tenth of the normal four seconds.
    EXPECT_DOUBLE_EQ(*waited, Splash::InDevelopmentRun() ? 0.4 : 4.0);
    EXPECT_TRUE(shownVisible);
    EXPECT_FALSE(splash.isVisible()) << "hidden again after the wait";
    EXPECT_EQ(splash.windowTitle(), QStringLiteral("Quillmere"));
    EXPECT_EQ(shownSize, QSize(200, 160));
    EXPECT_EQ(splash.Image1->pos(), QPoint(0, 0));
    EXPECT_EQ(splash.Image1->pixmap().size(), QSize(200, 140));
    EXPECT_EQ(splash.Check1->geometry(), twipsRect(120, 2400 - 395, 4215, 375));
    EXPECT_EQ(splash.Check1->text(), QStringLiteral("Hide this at next startup"));
    EXPECT_FALSE(splash.Check1->isChecked());
    EXPECT_EQ(splash.Line1->geometry(), QRect(0, 0, 1, twipsToPixels(10000)));
    EXPECT_EQ(splash.Line2->geometry(), QRect(0, 0, twipsToPixels(10000), 1));
    EXPECT_EQ(splash.Line3->geometry().topLeft(), QPoint(twipsToPixels(2990), 0));
    EXPECT_EQ(splash.Line3->width(), 1);
    EXPECT_EQ(splash.Line4->geometry().topLeft(), QPoint(0, twipsToPixels(2390)));
    EXPECT_EQ(splash.Line4->height(), 1);
}

TEST_F(SplashTest, ShowAgainDecidesWhetherTheSplashShows)
{
    addPicture(QStringLiteral("p.png"), 100, 50);
    const struct {
        const char* stored;
        // Only a stored value that reads as zero shows the splash, with surrounding spaces
        // ignored. Any other number, and text that is no number, hides it.
        bool shows;
    } cases[] = {{"0", true}, {"0.0", true}, {" 0 ", true}, {"1", false}, {"2", false}, {"-1", false}, {"abc", false}};
    splash.SplashShow();
    EXPECT_TRUE(waited.has_value()) << "no setting: shown";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        store(QString::fromLatin1(c.stored));
        waited.reset();
        splash.SplashShow();
        EXPECT_EQ(waited.has_value(), c.shows);
    }
}

TEST_F(SplashTest, NothingToShowWithoutAnOrdinaryPictureFile)
{
    splash.SplashShow();
    EXPECT_FALSE(waited.has_value()) << "no folder";
    const QDir folder(splashFolder());
    splash.SplashShow();
    EXPECT_FALSE(waited.has_value()) << "empty folder";
    // A folder named like a picture and a hidden file do not count as ordinary files.
    folder.mkdir(QStringLiteral("inner.png"));
    QImage(10, 10, QImage::Format_RGB32).save(folder.filePath(QStringLiteral(".hidden.png")), "PNG");
    splash.SplashShow();
    EXPECT_FALSE(waited.has_value()) << "only a folder and a hidden file";
    // A file with a picture's name but text inside cannot be loaded, so nothing is shown.
    QFile text(folder.filePath(QStringLiteral("readme.png")));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not a picture");
    text.close();
    splash.SplashShow();
    EXPECT_FALSE(waited.has_value()) << "a file that is no picture";
}

TEST_F(SplashTest, OnlyTheFirstListedPictureIsShown)
{
    addPicture(QStringLiteral("a.png"), 100, 40);
    addPicture(QStringLiteral("b.png"), 120, 60);
    addPicture(QStringLiteral("c.png"), 140, 80);
    // The unsorted listing order depends on the file system, so the expected picture comes from
    // firstOrdinaryFile rather than from a fixed name. The last check ties it to QDir's unsorted
    // list.
    const QString first = Splash::firstOrdinaryFile(splashFolder());
    const QSize firstSize = QImage(first).size();
    splash.SplashShow();
    EXPECT_EQ(shownSize, QSize(firstSize.width(), firstSize.height() + 20));
    EXPECT_EQ(QDir(splashFolder()).entryList(QDir::Files, QDir::Unsorted).first(), QFileInfo(first).fileName());
}

TEST_F(SplashTest, TickingAndUntickingIsStoredEachTime)
{
    addPicture(QStringLiteral("p.png"), 100, 50);
    QStringList seen;
    // Each click stores the setting at once: ticking stores "1" and unticking stores "0".
    duringWait = [&] {
        splash.Check1->click();
        seen << storedShowAgain();
        splash.Check1->click();
        seen << storedShowAgain();
    };
    splash.SplashShow();
    EXPECT_EQ(seen, (QStringList{QStringLiteral("1"), QStringLiteral("0")}));
}

TEST(SplashWait, RealWaitLastsItsTimeAndLetsTheCheckBoxWork)
{
    QSettings(kSettingsApp, kSettingsSection).remove(kShowAgain);
    test::TestTree program;
    QDir(program.path()).mkpath(QStringLiteral("Splash"));
    QImage image(80, 40, QImage::Format_RGB32);
    image.fill(Qt::white);
    ASSERT_TRUE(image.save(program.path(QStringLiteral("Splash/p.png")), "PNG"));
    SettingsStore settings;
    Splash splash(settings, program.path());
    // The timer can fire only if the real wait keeps processing events. Its single click leaves
    // "1" stored.
    QTimer::singleShot(50, splash.Check1, [&splash] { splash.Check1->click(); });
    QElapsedTimer clock;
    clock.start();
    splash.SplashShow();
    // The real wait lasts at least defaultWaitSeconds.
    EXPECT_GE(clock.elapsed(), static_cast<qint64>(Splash::defaultWaitSeconds() * 1000));
    EXPECT_EQ(storedShowAgain(), QStringLiteral("1"));
}

} // namespace
} // namespace quill

/*
 * Checks what Form_Load sets up: the title, and the default scope and digits with no settings
 * written. It covers the list's single column, stored scope and digits restored with fallbacks for
 * unknown values, and the home page opening on one draw. It also covers the optional skin and
 * cursor files in the program folder, centring on the screen, and the order of splash, restore and
 * the check for the spreadsheet back end.
 */
#include "tests/app/AppTestSupport.h"

#include "app/StartupSteps.h"
#include "filelist/FileList.h"
#include "splash/Splash.h"
#include "widgets/Twips.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>

namespace quill::apptest {
namespace {

const QString kThreeDigits = QStringLiteral("Round Selected Cells to 3 Significant Digit");
const QString kXDigits = QStringLiteral("Round Selected Cells to x Significant Digit");

using FormStartup = FormTest;

TEST_F(FormStartup, FirstStartShowsTheDefaultsAndWritesNothing)
{
    auto form = loadedForm();
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Quillmere"));
    EXPECT_TRUE(form->Option3->isChecked());
    ASSERT_EQ(form->Combo1->count(), 6);
    // Entries 0 to 4 are one to five digits and entry 5 the x choice; the default, three digits,
    // is entry 2.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(form->Combo1->itemText(i), QStringLiteral("Round Selected Cells to %1 Significant Digit").arg(i + 1));
    EXPECT_EQ(form->Combo1->itemText(5), kXDigits);
    EXPECT_EQ(form->Combo1->currentText(), kThreeDigits);
    // Null, not merely empty: no key is written at all.
    EXPECT_TRUE(storedSetting(QStringLiteral("Type")).isNull());
    EXPECT_TRUE(storedSetting(QStringLiteral("Combo")).isNull());
}

TEST_F(FormStartup, ListHasOneColumnOf7000Twips)
{
    auto form = loadedForm();
    EXPECT_EQ(form->ListView1->columnCount(), 1);
    EXPECT_EQ(form->ListView1->headerItem()->text(0), QStringLiteral("Excel File(s)"));
    EXPECT_FALSE(form->ListView1->isHeaderHidden());
    // 7000 twips go through the same conversion as the layout.
    EXPECT_EQ(form->ListView1->header()->sectionSize(0), twipsToPixels(7000));
}

TEST_F(FormStartup, StoredScopeIsRestoredAndOddValuesKeepEntireWorkbook)
{
    const struct {
        const char* stored;
        int expectedOption;
    } cases[] = {{"1", 3}, {"2", 4}, {"3", 5}, {"0", 3}, {"4", 3}, {"abc", 3}, {"", 3}, {"2.0", 4}, {"-1", 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        storeSetting(QStringLiteral("Type"), QString::fromLatin1(c.stored));
        auto form = loadedForm();
        EXPECT_EQ(form->Option3->isChecked(), c.expectedOption == 3);
        EXPECT_EQ(form->Option4->isChecked(), c.expectedOption == 4);
        EXPECT_EQ(form->Option5->isChecked(), c.expectedOption == 5);
        EXPECT_EQ(storedSetting(QStringLiteral("Type")), QString::fromLatin1(c.stored)) << "start-up writes nothing";
    }
}

TEST_F(FormStartup, StoredDigitsEntryIsSelectedAndUnknownTextFallsBack)
{
    storeSetting(QStringLiteral("Combo"), kXDigits);
    EXPECT_EQ(loadedForm()->Combo1->currentIndex(), 5);

    // A stored text must match an entry exactly, case included; any other text falls back to three
    // digits.
    for (const char* unknown :
         {"Round Selected Cells to 7 Significant Digit", "round selected cells to x significant digit", ""}) {
        SCOPED_TRACE(unknown);
        storeSetting(QStringLiteral("Combo"), QString::fromLatin1(unknown));
        auto form = loadedForm();
        EXPECT_EQ(form->Combo1->currentText(), kThreeDigits);
        EXPECT_EQ(storedSetting(QStringLiteral("Combo")), QString::fromLatin1(unknown)) << "start-up writes nothing";
    }
}

TEST_F(FormStartup, HomePageOpensOnlyOnTheDrawOfSeven)
{
    // The draw is read at each load; 1, 6, 8 and 100 open nothing, and only 7 opens the home page,
    // once.
    for (int draw : {1, 6, 8, 100}) {
        homePageDraw = draw;
        loadedForm();
    }
    EXPECT_TRUE(dialogs.openedUrls.empty());
    homePageDraw = 7;
    loadedForm();
    ASSERT_EQ(dialogs.openedUrls.size(), 1u);
    EXPECT_EQ(dialogs.openedUrls[0], kHomePage);
    EXPECT_EQ(kHomePage.host(), QStringLiteral("quillmere.example.com"));
}

TEST_F(FormStartup, SkinFileSwitchesBackgroundsToButtonFaceAndAppliesTheSheet)
{
    // The skin file is x/o.cjs under the program folder; its text becomes the style sheet as it
    // is, and the form, frames and options take the application's button-face colour.
    ASSERT_TRUE(QDir(programFolder.path()).mkpath(QStringLiteral("x")));
    const QByteArray sheet = "QPushButton { color: navy; }";
    QFile skin(programPath(QStringLiteral("x/o.cjs")));
    ASSERT_TRUE(skin.open(QIODevice::WriteOnly));
    skin.write(sheet);
    skin.close();

    auto form = loadedForm();
    const QColor buttonFace = QApplication::palette().color(QPalette::Button);
    EXPECT_EQ(form->styleSheet(), QString::fromUtf8(sheet));
    for (QWidget* widget : std::initializer_list<QWidget*>{form.get(), form->Frame1, form->Frame2, form->Option3,
                                                           form->Option4, form->Option5})
        EXPECT_EQ(widget->palette().color(QPalette::Window), buttonFace) << widget->objectName().toStdString();
    EXPECT_EQ(form->PushButton2->palette().color(QPalette::Button), QColor(Qt::white)) << "buttons keep their colours";
}

TEST_F(FormStartup, SkinNameThatIsAFolderIsNoSkin)
{
    // A folder where the skin file would be counts as no skin.
    ASSERT_TRUE(QDir(programFolder.path()).mkpath(QStringLiteral("x/o.cjs")));
    auto form = loadedForm();
    EXPECT_TRUE(form->styleSheet().isEmpty());
    EXPECT_EQ(form->palette().color(QPalette::Window), QColor(Qt::white));
}

TEST_F(FormStartup, HandCursorComesFromTheCursorFileWithItsHotSpot)
{
    writeCursorFile(programPath(QStringLiteral("HAND-M.CUR")), 5, 3);
    auto form = loadedForm();
    form->pointer().set(PointerState::Hand);
    EXPECT_EQ(form->cursor().shape(), Qt::BitmapCursor);
    // The hot spot written into the file, (5, 3), is the one the cursor uses.
    EXPECT_EQ(form->cursor().hotSpot(), QPoint(5, 3));
    EXPECT_FALSE(form->cursor().pixmap().isNull());
}

TEST_F(FormStartup, MissingOrUnreadableCursorFileLeavesTheArrow)
{
    {
        auto form = loadedForm();
        // With no cursor file, Hand still shows the arrow.
        form->pointer().set(PointerState::Hand);
        EXPECT_EQ(form->cursor().shape(), Qt::ArrowCursor);
    }
    // A file that doesn't load as a cursor also leaves the arrow.
    QFile broken(programPath(QStringLiteral("HAND-M.CUR")));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("\0\0\2\0\1\0 this is no cursor at all", 30);
    broken.close();
    auto form = loadedForm();
    form->pointer().set(PointerState::Hand);
    EXPECT_EQ(form->cursor().shape(), Qt::ArrowCursor);
}

TEST_F(FormStartup, WindowIsCentredOnTheScreen)
{
    auto form = loadedForm();
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QSize outer = form->frameGeometry().size();
    // Centring uses the outer frame size with integer halves: a 1920 × 1080 screen at (0, 0) and a
    // 552 × 377 frame give (684, 351).
    EXPECT_EQ(
        form->pos(),
        QPoint(screen.x() + (screen.width() - outer.width()) / 2, screen.y() + (screen.height() - outer.height()) / 2));
}

TEST_F(FormStartup, SplashComesBeforeTitleAndChoicesAndThePresenceCheckComesLast)
{
    ASSERT_TRUE(QDir(programFolder.path()).mkpath(QStringLiteral("Splash")));
    // A 120 × 80 picture in the Splash folder makes the splash appear.
    writePicture(programPath(QStringLiteral("Splash/picture.png")), 120, 80);
    auto form = makeForm();
    bool splashShown = false;
    // The wait runs while the splash is up, before the title is set or the combo filled.
    form->splash().setWait([&](double) {
        splashShown = true;
        EXPECT_TRUE(form->splash().isVisible());
        EXPECT_TRUE(form->windowTitle().isEmpty());
        EXPECT_EQ(form->Combo1->count(), 0);
    });
    bool checkedAfterRestore = false;
    // The report of the missing back end comes last, once the combo has its 6 entries and the
    // title is set.
    dialogs.onMessage
        = [&] { checkedAfterRestore = form->Combo1->count() == 6 && form->windowTitle() == kApplicationTitle; };
    form->Form_Load();
    EXPECT_TRUE(splashShown);
    // The splash is gone when loading ends.
    EXPECT_FALSE(form->splash().isVisible());
    ASSERT_EQ(dialogs.messages.size(), 1) << "the absent back end is reported once";
    EXPECT_TRUE(checkedAfterRestore);
}

} // namespace
} // namespace quill::apptest

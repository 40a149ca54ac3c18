/*
 * Shows the start-up picture. The constructor builds the picture label, the check box and four
 * one-pixel lines at fixed twip positions. Later, SplashShow checks the setting through
 * switchedOff, takes the first file of the Splash folder beside the program and decodes it by its
 * content. When it is a picture, the window is resized around it through SplashLayout, centred,
 * held for the wait and hidden. The wait goes through m_wait, which starts as WaitWithEvents and
 * can be replaced by setWait. Ticking the check box writes the value that switchedOff reads at the
 * next start.
 */
#include "splash/Splash.h"

#include "splash/SplashLayout.h"
#include "widgets/Background.h"
#include "widgets/CenterOnScreen.h"
#include "widgets/FileExists.h"
#include "widgets/Twips.h"
#include "widgets/WindowFont.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFrame>
#include <QImageReader>
#include <QLabel>
#include <QLocale>
#include <QPixmap>
#include <QTimer>

#include <utility>

namespace quill {

namespace {

const QString kShowAgainKey = QStringLiteral("ShowAgain");

// A one-pixel line in the window-text colour.
QFrame* makeLine(QWidget* parent, const QString& name)
{
    auto* line = new QFrame(parent);
    line->setObjectName(name);
    line->setFrameShape(QFrame::NoFrame);
    setBackground(*line, line->palette().color(QPalette::WindowText));
    return line;
}

// Lines are horizontal or vertical; each becomes a one-pixel strip along its length.
void placeLine(QFrame& line, const QLine& twips)
{
    // For QLine(240, 1800, 3480, 1800), x1 differs from x2, so the strip runs from pixel
    // twipsToPixels(240) to twipsToPixels(3480) and is one pixel high.
    const int x = twipsToPixels(twips.x1());
    const int y = twipsToPixels(twips.y1());
    if (twips.x1() == twips.x2())
        line.setGeometry(x, y, 1, twipsToPixels(twips.y2()) - y);
    else
        line.setGeometry(x, y, twipsToPixels(twips.x2()) - x, 1);
}

} // namespace

// The geometry set here holds until placeForPicture replaces it for the picture that is shown.
Splash::Splash(SettingsStore& settings, QString programFolder, QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint)
    , m_settings(settings)
    , m_programFolder(std::move(programFolder))
    , m_wait(&Splash::WaitWithEvents)
{
    setObjectName(QStringLiteral("Splash"));
    setBackground(*this, Qt::white);

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Image1->setGeometry(twipsRect(120, 240, 1215, 855));

    Check1 = new QCheckBox(QStringLiteral("Hide this at next startup"), this);
    Check1->setObjectName(QStringLiteral("Check1"));
    Check1->setFont(arialBold(9));
    Check1->setBackgroundRole(QPalette::Window);
    setBackground(*Check1, Qt::white);
    Check1->setGeometry(twipsRect(120, 1200, 4215, 375));
    connect(Check1, &QCheckBox::clicked, this, &Splash::Check1_Click);

    Line1 = makeLine(this, QStringLiteral("Line1"));
    Line2 = makeLine(this, QStringLiteral("Line2"));
    Line3 = makeLine(this, QStringLiteral("Line3"));
    Line4 = makeLine(this, QStringLiteral("Line4"));
    placeLine(*Line1, QLine(240, 1800, 3480, 1800));
    placeLine(*Line2, QLine(240, 2040, 3480, 2040));
    placeLine(*Line3, QLine(240, 2280, 3480, 2280));
    placeLine(*Line4, QLine(240, 2520, 3480, 2520));
}

bool Splash::InDevelopmentRun()
{
#ifdef NDEBUG
    return false;
#else
    return true;
#endif
}

double Splash::defaultWaitSeconds() { return InDevelopmentRun() ? 0.4 : 4.0; }

void Splash::setWait(std::function<void(double)> wait) { m_wait = std::move(wait); }

QString Splash::firstOrdinaryFile(const QString& folder)
{
    // No sorting: the first name the file system lists. Without QDir::Hidden and
    // QDir::System, hidden files and special entries do not count.
    QDirIterator entries(folder, QDir::Files | QDir::NoDotAndDotDot);
    return entries.hasNext() ? entries.next() : QString();
}

void Splash::SplashShow()
{
    // The check comes before any file access, so a switched-off splash never touches the folder.
    if (switchedOff())
        return;
    const QString folder = m_programFolder + QDir::separator() + QStringLiteral("Splash") + QDir::separator();
    const QString found = firstOrdinaryFile(folder);
    // With no ordinary file in the folder, the folder path itself is tested instead.
    const QString picturePath = found.isEmpty() ? folder : found;
    if (!FileExists(picturePath))
        return;
    QImageReader reader(picturePath);
    // The format comes from the file's bytes, so a picture with a wrong or missing extension still
    // loads.
    reader.setDecideFormatFromContent(true);
    const QImage picture = reader.read();
    // A file that is no picture: start-up goes on without a splash.
    if (picture.isNull())
        return;

    setWindowTitle(QStringLiteral("Quillmere"));
    placeForPicture(QPixmap::fromImage(picture));
    show();
    // Centring comes after show(), once setFixedSize has fixed the size.
    CenterOnScreen(*this);
    m_wait(defaultWaitSeconds());
    hide();
}

bool Splash::switchedOff() const
{
    // A missing setting reads as "0", which keeps the splash on.
    const QString stored = m_settings.GetSetting(kSettingsApp, kSettingsSection, kShowAgainKey, QStringLiteral("0"));
    bool isNumber = false;
    const double value = QLocale::c().toDouble(stored.trimmed(), &isNumber);
    // A text that is no number switches the splash off too: showing nothing is the safe side.
    return !isNumber || value != 0.0;
}

void Splash::placeForPicture(const QPixmap& picture)
{
    // The picture's pixel size is turned into twips, so the layout works in the same unit as the
    // constructor's positions.
    const QSize pictureTwips(picture.width() * kTwipsPerPixel, picture.height() * kTwipsPerPixel);
    const SplashLayout layout = SplashLayout::forPicture(pictureTwips);
    Image1->setPixmap(picture);
    Image1->setGeometry(twipsRect(layout.image1.x(), layout.image1.y(), layout.image1.width(), layout.image1.height()));
    setFixedSize(twipsToPixels(layout.window.width()), twipsToPixels(layout.window.height()));
    Check1->setGeometry(twipsRect(layout.check1.x(), layout.check1.y(), layout.check1.width(), layout.check1.height()));
    placeLine(*Line1, layout.line1);
    placeLine(*Line2, layout.line2);
    placeLine(*Line3, layout.line3);
    placeLine(*Line4, layout.line4);
    // The lines draw the border, so they lie over the picture.
    for (QFrame* line : {Line1, Line2, Line3, Line4})
        line->raise();
}

void Splash::Check1_Click(bool checked)
{
    try {
        // A tick stores "1", which switchedOff reads as nonzero; an untick stores "0". Only
        // std::exception is caught, so other exception types pass through.
        m_settings.SaveSetting(kSettingsApp, kSettingsSection, kShowAgainKey,
                               checked ? QStringLiteral("1") : QStringLiteral("0"));
    } catch (const std::exception&) {
        // A refused write only means the splash shows again next time.
    }
}

void Splash::WaitWithEvents(double seconds)
{
    QElapsedTimer clock;
    clock.start();
    // The seconds become whole milliseconds: 0.4 becomes 400 and 4.0 becomes 4000.
    const auto total = static_cast<qint64>(seconds * 1000.0);
    // Wakes the loop below even when no window event arrives.
    QTimer tick;
    // Every 20 ms the timer wakes processEvents, which otherwise waits for the next event, so the
    // deadline is checked even when the window is idle.
    tick.start(20);
    while (clock.elapsed() < total)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

} // namespace quill

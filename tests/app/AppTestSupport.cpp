/*
 * Helpers shared by the form tests: reading, writing and clearing the program's own stored
 * settings, writing cursor and picture files into a test folder, and the FormTest fixture that
 * builds Form1 around scripted dialogs, a memory host and a throwaway program folder. SetUp clears
 * the settings first, so each test starts as a first run would.
 */
#include "tests/app/AppTestSupport.h"

#include "splash/Splash.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QSettings>

#include <stdexcept>

namespace quill::apptest {

QString storedSetting(const QString& key)
{
    const QSettings store(kSettingsApp, kSettingsSection);
    const QVariant value = store.value(key);
    // An absent key gives a null QString, which tests tell apart from a stored empty text with
    // isNull.
    return value.isValid() ? value.toString() : QString();
}

void storeSetting(const QString& key, const QString& value)
{
    QSettings store(kSettingsApp, kSettingsSection);
    store.setValue(key, value);
    store.sync();
}

void clearSettings()
{
    QSettings store(kSettingsApp, kSettingsSection);
    store.clear();
    store.sync();
}

void writeCursorFile(const QString& path, int hotX, int hotY)
{
    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    for (int i = 0; i < 32; ++i)
        image.setPixelColor(i, i, Qt::black);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "ico");
    ASSERT_TRUE(writer.write(image)) << writer.errorString().toStdString();
    // An icon file becomes a cursor file: type 2, and the hot spot in the first entry.
    bytes[2] = 2;
    // Each coordinate is written as a little-endian 16-bit value with a zero high byte, so only
    // the low byte of hotX and hotY is kept.
    bytes[10] = static_cast<char>(hotX);
    bytes[11] = 0;
    bytes[12] = static_cast<char>(hotY);
    bytes[13] = 0;
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

void writePicture(const QString& path, int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    ASSERT_TRUE(image.save(path, "PNG"));
}

void FormTest::SetUp()
{
    // With the host failing to create, loading reports the absent back end once, which the
    // start-up order test counts on.
    host.createFails = true;
    clearSettings();
}

std::unique_ptr<Form1> FormTest::makeForm(SettingsStore& store)
{
    // The home-page draw is read through a lambda at each load, so a test may change homePageDraw
    // between forms; the end callback records statuses in endedWith instead of ending the process.
    Form1Services services{dialogs,
                           store,
                           host,
                           programFolder.path(),
                           [this] { return homePageDraw; },
                           [this](int status) { endedWith.push_back(status); }};
    auto form = std::make_unique<Form1>(std::move(services));
    // The splash wait is made a no-op so loading never pauses.
    form->splash().setWait([](double) {});
    return form;
}

std::unique_ptr<Form1> FormTest::loadedForm()
{
    auto form = makeForm();
    form->Form_Load();
    return form;
}

QString FormTest::programPath(const QString& relative) const { return QDir(programFolder.path()).filePath(relative); }

} // namespace quill::apptest

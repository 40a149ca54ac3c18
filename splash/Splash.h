#pragma once

#include "appcore/SettingsStore.h"

#include <QString>
#include <QWidget>

#include <functional>

class QCheckBox;
class QFrame;
class QLabel;

namespace quill {

// The start-up picture window: the first picture in the "Splash" folder beside the
// program, shown centred for a few seconds until the user ticks "Hide this at next startup".
class Splash : public QWidget {
    Q_OBJECT
public:
    Splash(SettingsStore& settings, QString programFolder, QWidget* parent = nullptr);

    // Shows the splash for its time and hides it again; returns at once when there is nothing to show.
    void SplashShow();

    // True in a debug build, where the splash stays up for a tenth of the time.
    static bool InDevelopmentRun();
    static double defaultWaitSeconds();

    // The wait between showing and hiding; tests replace it to look at the shown window.
    void setWait(std::function<void(double seconds)> wait);

    // The first ordinary file of the folder in listing order, or the empty text.
    static QString firstOrdinaryFile(const QString& folder);

    QLabel* Image1 = nullptr;
    QCheckBox* Check1 = nullptr;
    QFrame* Line1 = nullptr;
    QFrame* Line2 = nullptr;
    QFrame* Line3 = nullptr;
    QFrame* Line4 = nullptr;

private:
    void Check1_Click(bool checked);
    bool switchedOff() const;
    void placeForPicture(const QPixmap& picture);
    static void WaitWithEvents(double seconds);

    SettingsStore& m_settings;
    QString m_programFolder;
    std::function<void(double)> m_wait;
};

} // namespace quill

// Writes a picture of one window of the X display, named by its window id, as PNG:
// the screenshot of the main window that the AppStream metadata shows.
// Usage: grab_window WINDOW-ID OUTPUT.png
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QString>

#include <iostream>

int main(int argc, char** argv)
{
    QGuiApplication application(argc, argv);
    if (argc != 3) {
        std::cerr << "usage: grab_window WINDOW-ID OUTPUT.png\n";
        return 2;
    }
    bool isNumber = false;
    const WId window = QString::fromLocal8Bit(argv[1]).toULongLong(&isNumber, 0);
    if (!isNumber) {
        std::cerr << "grab_window: " << argv[1] << " is no window id\n";
        return 2;
    }
    const QPixmap picture = QGuiApplication::primaryScreen()->grabWindow(window);
    if (picture.isNull() || !picture.save(QString::fromLocal8Bit(argv[2]), "PNG")) {
        std::cerr << "grab_window: cannot write the picture of window " << argv[1] << " to " << argv[2] << "\n";
        return 1;
    }
    return 0;
}

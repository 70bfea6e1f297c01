// Renders the splash window and the main window, as the program shows them at start, to PNG
// files for the README: render_screenshots <output folder>.
#include "gui/main_window.h"
#include "gui/splash_window.h"
#include "provisioning/client_connection.h"

#include <QApplication>
#include <QDir>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    const QDir output(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("."));

    bool saved = true;
    gui::SplashWindow splash;
    splash.show();
    saved &= splash.grab().save(output.filePath(QStringLiteral("splash-window.png")));
    splash.close();

    provisioning::ClientConnection connection;  // not opened: the window only shows
    gui::MainWindow form(connection);
    form.show();
    saved &= form.grab().save(output.filePath(QStringLiteral("main-window.png")));
    return saved ? 0 : 1;
}

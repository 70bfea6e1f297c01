// Renders the splash window and the main window, as the program shows them at start, and the
// login window, to PNG files for the README: render_screenshots <output folder>.
#include "gui/admin_login_dialog.h"
#include "gui/main_window.h"
#include "gui/splash_window.h"
#include "provisioning/connection/client_connection.h"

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

    gui::AdminLoginDialog login(QStringLiteral("root"),
                                QStringLiteral("SQL Error: Access denied for user 'ugyintezo'@'localhost'"));
    login.show();
    saved &= login.grab().save(output.filePath(QStringLiteral("admin-login-dialog.png")));
    return saved ? 0 : 1;
}

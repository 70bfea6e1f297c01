#include "gui/startup.h"

#include "gui/failure_log.h"
#include "gui/main_window.h"
#include "gui/message_boxes.h"
#include "gui/splash_window.h"
#include "provisioning/client_connection.h"

#include <QApplication>

#include <exception>

namespace gui {

const QString kConnectionFailureMessage = QStringLiteral(
    "Hiba. A MySQL adatbáziskezelöt nem találja.\r"
    "A program müködéséhez szükséges.\r"
    "Telepítés lépései:\r"
    "1.MySQL telepítés\r"
    "2.Ezen program futtatás.");

bool openConnectionAtStart(provisioning::ClientConnection& connection)
{
    try {
        connection.open();
        return true;
    } catch (const std::exception& failure) {
        logFailureDetail(failure);
        return !message_boxes::confirm(kConnectionFailureMessage);
    }
}

int runProgram()
{
    SplashWindow::display();
    provisioning::ClientConnection connection;  // closed after the window is gone
    if (!openConnectionAtStart(connection))
        return 0;
    MainWindow mainWindow(connection);
    mainWindow.show();
    return QApplication::exec();
}

} // namespace gui

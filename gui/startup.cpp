#include "gui/startup.h"

#include "gui/administrator_login.h"
#include "gui/main_window.h"
#include "gui/message_boxes.h"
#include "gui/qt_texts.h"
#include "gui/splash_window.h"
#include "provisioning/connection/server_refusals.h"
#include "provisioning/connection/client_connection.h"
#include "provisioning/connection/failure.h"
#include "user_side/copy_status.h"
#include "user_side/environment_login.h"

#include <QApplication>
#include <QScopeGuard>

#include <optional>

namespace gui {

const QString kConnectionFailureMessage = QStringLiteral(
    "Hiba. A MySQL adatbáziskezelöt nem találja.\r"
    "A program müködéséhez szükséges.\r"
    "Telepítés lépései:\r"
    "1.MySQL telepítés\r"
    "2.Ezen program futtatás.");

namespace {

using provisioning::Failure;

// Opens the connection at start. On a failure asks with the connection-failure message:
// false when the user answers Yes (the program ends), true when the box is closed another way
// (the program goes on without a connection). Option files that name another machine give the
// error box that says so instead; the program goes on, and each button reads the files again.
bool openConnectionAtStart(provisioning::ClientConnection& connection)
{
    bool otherMachine = false;
    std::optional<Failure> failure = user_side::loginFailure([&] {
        try {
            connection.open();
        } catch (const provisioning::OtherMachineInOptionFiles&) {
            otherMachine = true;
            throw;
        }
    });
    if (otherMachine) {
        message_boxes::showError(QString::fromStdString(failure->what()));
        return true;
    }
    if (failure && provisioning::isLoginRefused(*failure))
        failure = logInAsAdministrator(connection, *failure);
    return !failure || !message_boxes::confirm(kConnectionFailureMessage);
}

} // namespace

int runProgram(provisioning::ConnectionSettings settings)
{
    const HungarianQtTexts qtTexts;  // the file dialog and the other windows Qt makes
    // Closed early with its close box, the splash waits hidden for its timer; a program that
    // ends before then releases it here.
    const QPointer<SplashWindow> splash = SplashWindow::display();
    const auto releaseSplash = qScopeGuard([&splash] { delete splash.data(); });
    provisioning::ClientConnection connection(std::move(settings));  // closed after the window is gone
    if (!openConnectionAtStart(connection))
        return 0;
    MainWindow mainWindow(connection, [&connection](const Failure& refusal) {
        return logInAgainAsAdministrator(connection, refusal);
    });
    mainWindow.showCopyStatus(user_side::readCopyStatus(mainWindow.copyFolder));
    mainWindow.show();
    return QApplication::exec();
}

} // namespace gui

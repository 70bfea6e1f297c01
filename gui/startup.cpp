#include "gui/startup.h"

#include "gui/admin_login_dialog.h"
#include "gui/failure_log.h"
#include "gui/main_window.h"
#include "gui/message_boxes.h"
#include "gui/splash_window.h"
#include "provisioning/client_connection.h"
#include "provisioning/failure.h"

#include <QApplication>
#include <QScopeGuard>

#include <exception>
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

// Opens the connection; the failure when that does not work.
std::optional<Failure> tryToOpen(provisioning::ClientConnection& connection)
{
    try {
        connection.open();
        return std::nullopt;
    } catch (const Failure& failure) {
        logFailureDetail(failure);
        return failure;
    } catch (const std::exception& failure) {
        return Failure(failure.what());
    }
}

// The built-in login was refused: an administrator's login from ZELMORA_ADMIN_USER /
// ZELMORA_ADMIN_PASSWORD when either is set ("root" when only the password is), then from the
// dialog until the server accepts one, the user cancels, or opening fails another way. The
// failure that remains, or none once the connection is open.
std::optional<Failure> logInAsAdministrator(provisioning::ClientConnection& connection,
                                            const Failure& refusal)
{
    // Read as text the platform's way (UTF-16 on Windows) and sent as UTF-8, like typed text.
    const QString userFromEnvironment = qEnvironmentVariable("ZELMORA_ADMIN_USER");
    const QString passwordFromEnvironment = qEnvironmentVariable("ZELMORA_ADMIN_PASSWORD");
    QString name = userFromEnvironment.isEmpty() ? QStringLiteral("root") : userFromEnvironment;
    std::optional<Failure> failure = refusal;
    if (!userFromEnvironment.isEmpty() || !passwordFromEnvironment.isEmpty()) {
        connection.setLogin(name.toStdString(), passwordFromEnvironment.toStdString());
        failure = tryToOpen(connection);
    }
    while (failure && provisioning::isLoginRefused(*failure)) {
        AdminLoginDialog dialog(name, QString::fromStdString(failure->what()));
        if (dialog.exec() != QDialog::Accepted) {
            connection.setLogin({}, {});  // back to the built-in login
            return failure;
        }
        name = dialog.userName();
        connection.setLogin(name.toStdString(), dialog.takePassword());
        failure = tryToOpen(connection);
    }
    return failure;
}

// Opens the connection at start. On a failure asks with the connection-failure message:
// false when the user answers Yes (the program ends), true when the box is closed another way
// (the program goes on without a connection).
bool openConnectionAtStart(provisioning::ClientConnection& connection)
{
    std::optional<Failure> failure = tryToOpen(connection);
    if (failure && provisioning::isLoginRefused(*failure))
        failure = logInAsAdministrator(connection, *failure);
    return !failure || !message_boxes::confirm(kConnectionFailureMessage);
}

} // namespace

int runProgram(provisioning::ConnectionSettings settings)
{
    // Closed early with its close box, the splash waits hidden for its timer; a program that
    // ends before then releases it here.
    const QPointer<SplashWindow> splash = SplashWindow::display();
    const auto releaseSplash = qScopeGuard([&splash] { delete splash.data(); });
    provisioning::ClientConnection connection(std::move(settings));  // closed after the window is gone
    if (!openConnectionAtStart(connection))
        return 0;
    MainWindow mainWindow(connection);
    mainWindow.show();
    return QApplication::exec();
}

} // namespace gui

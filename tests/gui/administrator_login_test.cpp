// The server refuses the program's built-in login (here: root over TCP, where Debian's root may
// only log in over the socket, as a Windows login name without an account is refused): start-up
// asks for an administrator's name and password instead of showing the connection-failure box,
// takes them from the environment when given there, and the password leaks nowhere.
#include "local_server.h"
#include "modal_answers.h"
#include "secret_traces.h"
#include "gui/admin_login_dialog.h"
#include "gui/main_window.h"
#include "gui/message_boxes.h"
#include "gui/splash_window.h"
#include "gui/startup.h"
#include "provisioning/connection/client_connection.h"
#include "provisioning/connection/failure.h"

#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>
#include <QTimer>

#include <functional>
#include <map>
#include <optional>
#include <tuple>

namespace {

const QString kAdministrator = QStringLiteral("zelmora_admin");
const QString kPassword = QStringLiteral("Rendszergazda-jelszó ő%1").arg(QDateTime::currentMSecsSinceEpoch());
// What the server answers the built-in login (the login name, root here, without a password).
const QString kBuiltInRefusal = QStringLiteral("SQL Error: Access denied for user 'root'@'localhost'");

// The built-in settings, over TCP to the server under test.
provisioning::ConnectionSettings refusedBuiltInLogin()
{
    provisioning::ConnectionSettings settings = provisioning::ConnectionSettings::builtIn();
    settings.host = "127.0.0.1";
    settings.port = local_server::tcpPort();
    return settings;
}

gui::AdminLoginDialog* asLoginDialog(QWidget* modal)
{
    auto* dialog = qobject_cast<gui::AdminLoginDialog*>(modal);
    if (dialog == nullptr)
        modal->close();
    return dialog;
}

ModalAnswers::Answer closeSplash()
{
    return [](QWidget* splash) {
        QVERIFY(qobject_cast<gui::SplashWindow*>(splash));
        splash->close();
    };
}

// Types a name and a password into the login dialog and presses Enter.
ModalAnswers::Answer logIn(const QString& name, const QString& password, QString* message = nullptr)
{
    return [=](QWidget* modal) {
        gui::AdminLoginDialog* dialog = asLoginDialog(modal);
        QVERIFY(dialog);
        if (message != nullptr)
            *message = dialog->serverMessage->text();
        dialog->userField->setText(name);
        dialog->passwordField->setText(password);
        QTest::keyClick(dialog->passwordField, Qt::Key_Return);
    };
}

// Failed connects the server has counted since it started.
long long failedConnects()
{
    return std::stoll(local_server::query("SHOW GLOBAL STATUS LIKE 'Aborted_connects'").at(0).at(1));
}

// Failed connects the server counts for one refused login over TCP: the library may try more than
// once (first TLS with the certificate checked, see the connection).
long long failedConnectsPerRefusedLogin()
{
    const long long before = failedConnects();
    try {
        provisioning::ClientConnection(refusedBuiltInLogin()).open();
    } catch (const provisioning::Failure&) {
    }
    return failedConnects() - before;
}

// Once the main window shows: presses "Létrehoz" when asked to, then "Adatbásis törlése" when
// asked to, then closes the window.
class MainWindowDriver : public QObject {
public:
    explicit MainWindowDriver(bool create, bool removeAfterwards = false)
    {
        connect(&timer_, &QTimer::timeout, this, [this, create, removeAfterwards] {
            auto* form = topLevel<gui::MainWindow>(QStringLiteral("Form1"));
            if (form == nullptr || !form->isVisible())
                return;
            timer_.stop();
            shown = true;
            if (create)
                QTest::mouseClick(form->createButton, Qt::LeftButton);
            if (removeAfterwards)
                QTest::mouseClick(form->removeButton, Qt::LeftButton);
            form->close();
        });
        timer_.start(20);
    }
    bool shown = false;

private:
    QTimer timer_;
};

// Points the client library at a folder of the test's own for the scope's life (MYSQL_HOME and
// HOME; MYSQL_UNIX_PORT and MYSQL_TCP_PORT unset, so that only the files name the server), and
// puts the variables back afterwards, before the test's own `mariadb` client runs again.
class OptionFileFolder {
public:
    explicit OptionFileFolder(const QString& myCnf)
    {
        QFile file(folder_.filePath(QStringLiteral("my.cnf")));
        if (!file.open(QIODevice::WriteOnly) || file.write(myCnf.toUtf8()) != myCnf.toUtf8().size())
            qFatal("cannot write the test's my.cnf");
        const QByteArray path = QFile::encodeName(folder_.path());
        for (const auto& [name, value] : std::map<QByteArray, std::optional<QByteArray>>{
                 {"MYSQL_HOME", path}, {"HOME", path}, {"MARIADB_HOME", std::nullopt},
                 {"MYSQL_UNIX_PORT", std::nullopt}, {"MYSQL_TCP_PORT", std::nullopt}}) {
            saved_.emplace(name, qEnvironmentVariableIsSet(name.constData())
                                     ? std::optional<QByteArray>(qgetenv(name.constData()))
                                     : std::nullopt);
            if (value)
                qputenv(name.constData(), *value);
            else
                qunsetenv(name.constData());
        }
    }
    ~OptionFileFolder()
    {
        for (const auto& [name, value] : saved_) {
            if (value)
                qputenv(name.constData(), *value);
            else
                qunsetenv(name.constData());
        }
    }
    OptionFileFolder(const OptionFileFolder&) = delete;
    OptionFileFolder& operator=(const OptionFileFolder&) = delete;

private:
    QTemporaryDir folder_;
    std::map<QByteArray, std::optional<QByteArray>> saved_;
};

} // namespace

class AdministratorLoginTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        qputenv("ZELMORA_APP_PASSWORD", "administrator-login-test");
        local_server::forgetRegistry();
        // The server's default authentication: MySQL's caching_sha2_password (whose first login
        // over TCP without TLS fetches the server's RSA key), MariaDB's mysql_native_password.
        const std::string account = "'" + kAdministrator.toStdString() + "'@'localhost'";
        local_server::query("DROP USER IF EXISTS " + account + "; CREATE USER " + account
                            + " IDENTIFIED BY '" + kPassword.toStdString()
                            + "'; GRANT ALL PRIVILEGES ON *.* TO " + account + " WITH GRANT OPTION");
    }
    void cleanupTestCase()
    {
        local_server::query("DROP USER IF EXISTS '" + kAdministrator.toStdString() + "'@'localhost'");
        local_server::forgetRegistry();
    }
    void cleanup()
    {
        qunsetenv("ZELMORA_ADMIN_USER");
        qunsetenv("ZELMORA_ADMIN_PASSWORD");
    }

    void dialogTextsFocusAndKeys()
    {
        gui::AdminLoginDialog dialog(QStringLiteral("root"),
                                     QStringLiteral("SQL Error: Access denied for user 'x'@'localhost'"));
        dialog.show();
        QVERIFY(activate(&dialog));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Bejelentkezés a MySQL szerverre"));
        QCOMPARE(dialog.serverMessage->text(),
                 QStringLiteral("SQL Error: Access denied for user 'x'@'localhost'"));
        QStringList labels;
        for (const QLabel* label : dialog.findChildren<QLabel*>())
            labels << label->text();
        QVERIFY(labels.contains(QStringLiteral("Felhasználónév:")));
        QVERIFY(labels.contains(QStringLiteral("Jelszó:")));
        QVERIFY2(labels.join(' ').contains(QStringLiteral("rendszergazdájának nevét és jelszavát")),
                 qPrintable(labels.join(' ')));
        QCOMPARE(dialog.userField->text(), QStringLiteral("root"));
        QCOMPARE(dialog.passwordField->echoMode(), QLineEdit::Password);
        QCOMPARE(dialog.okButton->text(), QStringLiteral("OK"));
        QVERIFY(dialog.okButton->isDefault());
        QCOMPARE(dialog.cancelButton->text(), QStringLiteral("Mégse"));

        // Focus on the password; Tab goes name → password → OK → Mégse.
        QCOMPARE(QApplication::focusWidget(), dialog.passwordField);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget(), dialog.userField);
        const QList<QWidget*> chain = {dialog.passwordField, dialog.okButton, dialog.cancelButton};
        for (QWidget* next : chain) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), next);
        }

        QTest::keyClick(dialog.passwordField, Qt::Key_Escape);
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
    }

    // A wrong password brings the dialog back with the server's new message, the name kept and
    // the password empty; the right one opens the main window, and "Létrehoz" works. The
    // failure log, also in the file ZELMORA_FAILURE_LOG names, gives each refusal with the
    // library and the way the login went (TCP, with or without TLS as the server offers). The
    // password shows nowhere: not in the output with the failure log on, not in a file.
    void refusedLoginAsksForAnAdministrator()
    {
        const QDateTime started = QDateTime::currentDateTime().addSecs(-1);
        QTemporaryFile output;
        QVERIFY(output.open());
        QTemporaryDir logFolder;
        const QString logFile = logFolder.filePath(QStringLiteral("failures.log"));
        qputenv("ZELMORA_FAILURE_LOG", QFile::encodeName(logFile));
        QString firstMessage, secondMessage, keptName, keptPassword;
        SeenBox created;
        MainWindowDriver driver(true);
        {
            OutputCapture capture(output.handle(), kPassword.toUtf8());
            QLoggingCategory::setFilterRules(QStringLiteral("zelmora.failure.debug=true"));
            ModalAnswers answers;
            answers.then(closeSplash())
                .then(logIn(kAdministrator, kPassword + QStringLiteral("x"), &firstMessage))
                .then([&](QWidget* modal) {
                    gui::AdminLoginDialog* dialog = asLoginDialog(modal);
                    QVERIFY(dialog);
                    keptName = dialog->userField->text();
                    keptPassword = dialog->passwordField->text();
                    QCOMPARE(QApplication::focusWidget(), dialog->passwordField);
                    logIn(kAdministrator, kPassword, &secondMessage)(modal);
                })
                .then(created.answer());
            QCOMPARE(gui::runProgram(refusedBuiltInLogin()), 0);
            QLoggingCategory::setFilterRules(QString());
            qunsetenv("ZELMORA_FAILURE_LOG");
            QCOMPARE(answers.pending(), 0u);
            QVERIFY2(answers.unexpected().isEmpty(), qPrintable(answers.unexpected().join(", ")));
        }
        QFile log(logFile);
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QString logged = QString::fromUtf8(log.readAll());
        QVERIFY2(driver.shown, qPrintable(logged));
        QCOMPARE(firstMessage, kBuiltInRefusal);
        QCOMPARE(secondMessage, QStringLiteral("SQL Error: Access denied for user 'zelmora_admin'@"
                                               "'localhost' (using password: YES)"));
        QCOMPARE(keptName, kAdministrator);
        QCOMPARE(keptPassword, QString());
        QCOMPARE(created.text, QStringLiteral("Adatbázis létrehozás befejeződött. "));
        QCOMPARE(local_server::scalar("SELECT COUNT(*) FROM zelmora.berlo"), std::string("1"));

        const QRegularExpression refusalOverTcp(
            QStringLiteral("\nlibmariadb\\.so\\.3, TCP[^\n]*: SQL Error: Access denied for user '"));
        QCOMPARE(logged.count(refusalOverTcp), 2);
        // Each refusal's attempts in order: TLS with the certificate checked; then, by what the
        // server offers, TLS without the check or no TLS with the plugins restricted.
        const QString checked = QStringLiteral("TCP, TLS with the server's certificate checked");
        const QString second = local_server::offersTls()
            ? QStringLiteral("TCP, TLS, the certificate not checked")
            : QStringLiteral("TCP without TLS (the server offers none), no plugin that sends the password");
        QStringList attempts;
        const QRegularExpression attemptLine(QStringLiteral("^libmariadb\\.so\\.3, ([^:\n]*): "),
                                             QRegularExpression::MultilineOption);
        for (const QRegularExpressionMatch& attempt : attemptLine.globalMatch(logged))
            attempts << attempt.captured(1);
        QCOMPARE(attempts.join(QLatin1Char('\n')), QStringList({checked, second, checked, second}).join(QLatin1Char('\n')));
        QVERIFY2(logged.contains(firstMessage) && logged.contains(secondMessage), qPrintable(logged));
        output.seek(0);
        QVERIFY(!output.readAll().contains(kPassword.toUtf8()));
        QVERIFY(!logged.contains(kPassword));
        const QStringList written = filesWrittenSince(started, kPassword.toUtf8());
        QVERIFY2(written.isEmpty(), qPrintable(written.join(", ")));
    }

    // "Mégse" gives the connection-failure box as before: Yes ends the program; its close box goes
    // on without a connection, and the next open is the built-in login again, not the
    // administrator's that was refused.
    void cancelGivesTheConnectionFailureBox_data()
    {
        QTest::addColumn<bool>("yes");
        QTest::newRow("Yes ends the program") << true;
        QTest::newRow("close box, then Létrehoz") << false;
    }
    void cancelGivesTheConnectionFailureBox()
    {
        QFETCH(bool, yes);
        bool confirmed = false;
        SeenBox refusal;
        MainWindowDriver driver(!yes);
        ModalAnswers answers;
        answers.then(closeSplash())
            .then(logIn(kAdministrator, QStringLiteral("wrong")))
            .then([](QWidget* modal) {
                gui::AdminLoginDialog* dialog = asLoginDialog(modal);
                QVERIFY(dialog);
                dialog->cancelButton->click();
            })
            .then([&](QWidget* modal) {
                auto* box = qobject_cast<QMessageBox*>(modal);
                QVERIFY(box);
                QCOMPARE(box->windowTitle(), QStringLiteral("Confirm"));
                QCOMPARE(box->text(), QString(gui::kConnectionFailureMessage).replace('\r', '\n'));
                confirmed = true;
                if (yes)
                    QTest::keyClick(box, Qt::Key_Y);
                else
                    box->close();
            });
        if (!yes)
            answers.then(refusal.answer());
        QCOMPARE(gui::runProgram(refusedBuiltInLogin()), 0);
        QCOMPARE(answers.pending(), 0u);
        QVERIFY2(answers.unexpected().isEmpty(), qPrintable(answers.unexpected().join(", ")));
        QVERIFY(confirmed);
        QCOMPARE(driver.shown, !yes);
        if (!yes)
            QCOMPARE(refusal.text, kBuiltInRefusal);
    }

    // ZELMORA_ADMIN_USER and ZELMORA_ADMIN_PASSWORD log in without the dialog; the password alone
    // is tried as root; refused, they give the dialog with the name tried and the server's answer.
    void administratorFromTheEnvironment_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("refusedBeforeTheDialog");  // logins, the built-in one included
        QTest::addColumn<QString>("refusal");  // empty: no dialog
        QTest::addColumn<QString>("prefilled");
        QTest::newRow("name and password") << kAdministrator << kPassword << 0 << QString() << QString();
        QTest::newRow("wrong password") << kAdministrator << QStringLiteral("wrong") << 2
            << QStringLiteral("SQL Error: Access denied for user 'zelmora_admin'@'localhost' (using password: YES)")
            << kAdministrator;
        // Debian's root logs in over the socket only, and refuses any password over TCP with the
        // same words as no password: the server's count of refused logins shows it was tried.
        QTest::newRow("password only, tried as root") << QString() << QStringLiteral("wrong") << 2
            << kBuiltInRefusal << QStringLiteral("root");
    }
    void administratorFromTheEnvironment()
    {
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(int, refusedBeforeTheDialog);
        QFETCH(QString, refusal);
        QFETCH(QString, prefilled);
        const long long perLogin = failedConnectsPerRefusedLogin();
        QVERIFY(perLogin > 0);
        const long long failedBefore = failedConnects();
        long long refused = 0;
        if (!user.isEmpty())
            qputenv("ZELMORA_ADMIN_USER", user.toUtf8());
        qputenv("ZELMORA_ADMIN_PASSWORD", password.toUtf8());
        QString message, name;
        MainWindowDriver driver(false);
        ModalAnswers answers;
        answers.then(closeSplash());
        if (!refusal.isEmpty())
            answers.then([&](QWidget* modal) {
                gui::AdminLoginDialog* dialog = asLoginDialog(modal);
                QVERIFY(dialog);
                refused = failedConnects() - failedBefore;
                name = dialog->userField->text();
                logIn(kAdministrator, kPassword, &message)(modal);
            });
        QCOMPARE(gui::runProgram(refusedBuiltInLogin()), 0);
        QCOMPARE(answers.pending(), 0u);
        QVERIFY2(answers.unexpected().isEmpty(), qPrintable(answers.unexpected().join(", ")));
        QCOMPARE(message, refusal);
        QCOMPARE(name, prefilled);
        QCOMPARE(refused, refusedBeforeTheDialog * perLogin);
        QVERIFY(driver.shown);
    }

    // The machine's option files name the server and the login: the built-in login takes them.
    // A server on a socket (and port) of its own named only in [client]: "Létrehoz" builds the
    // registry there. The administrator's password stored in [client]: no dialog, over TCP too
    // (where the built-in login without it is refused). A stored password that the server
    // refuses: the dialog with the server's answer, the files' user in it (whose password was
    // refused; "root" where the files name none), the focus on the empty password field, and the
    // typed password builds the registry. A host of another machine: the error box that
    // says why, then the main window without a connection.
    void optionFiles_data()
    {
        QTest::addColumn<QString>("myCnf");         // {socket}, {port}, {user}, {password} filled in
        QTest::addColumn<bool>("overTcp");          // the built-in login over TCP to 127.0.0.1
        QTest::addColumn<QString>("dialogMessage");  // empty: no dialog
        QTest::addColumn<QString>("box");           // empty: the registry is built
        QTest::addColumn<QString>("prefilledName");  // the dialog's name, when it comes
        QTest::newRow("the server's socket and port")
            << QStringLiteral("[client]\nsocket={socket}\nport={port}\n") << false << QString() << QString()
            << QString();
        QTest::newRow("the administrator's password, over TCP")
            << QStringLiteral("[client]\nuser={user}\npassword={password}\n") << true << QString() << QString()
            << QString();
        QTest::newRow("the administrator's password, over the socket")
            << QStringLiteral("[client]\nsocket={socket}\n[zelmora-setup]\nuser={user}\npassword={password}\n")
            << false << QString() << QString() << QString();
        QTest::newRow("a wrong stored password")
            << QStringLiteral("[client]\nuser={user}\npassword={password}-régi\n") << true
            << QStringLiteral("SQL Error: Access denied for user 'zelmora_admin'@'localhost' (using password: YES)")
            << QString() << kAdministrator;
        QTest::newRow("a wrong stored password in the program's group")
            << QStringLiteral("[zelmora-setup]\nuser=irodavez\npassword={password}-régi\n") << true
            << QStringLiteral("SQL Error: Access denied for user 'irodavez'@'localhost' (using password: YES)")
            << QString() << QStringLiteral("irodavez");
        // The login name (root, as the test runs) tried with the stored password, refused as the
        // built-in login is; the dialog names root as ever.
        QTest::newRow("a wrong stored password without a user")
            << QStringLiteral("[client]\npassword={password}-régi\n") << true << kBuiltInRefusal << QString()
            << QStringLiteral("root");
        QTest::newRow("another machine")
            << QStringLiteral("[client]\nhost=db.zelmora.example\nport=3307\nuser={user}\npassword={password}\n")
            << false << QString()
            << QStringLiteral("A MySQL beállítófájljai (my.cnf, my.ini) másik gépet neveznek meg szerverként: "
                              "„db.zelmora.example”. A program csak ennek a gépnek a szerverét készíti elő, ezért "
                              "oda nem kapcsolódik. Vegye ki a „host” sort a [client] és a [zelmora-setup] "
                              "csoportból, vagy írja oda: localhost.")
            << QString();
    }
    void optionFiles()
    {
        QFETCH(QString, myCnf);
        QFETCH(bool, overTcp);
        QFETCH(QString, dialogMessage);
        QFETCH(QString, box);
        QFETCH(QString, prefilledName);
        local_server::forgetRegistry();
        const auto forget = qScopeGuard([] { local_server::forgetRegistry(); });
        // A chroot server names its socket as it sees it inside the chroot.
        const QString socket = qEnvironmentVariableIsSet("MYSQL_UNIX_PORT")
            ? qEnvironmentVariable("MYSQL_UNIX_PORT")
            : QString::fromStdString(local_server::scalar("SELECT @@socket"));
        myCnf.replace(QStringLiteral("{socket}"), socket)
            .replace(QStringLiteral("{port}"), QString::number(local_server::tcpPort()))
            .replace(QStringLiteral("{user}"), kAdministrator)
            .replace(QStringLiteral("{password}"), kPassword);
        QString message, prefilled, passwordShown;
        SeenBox outcome;
        MainWindowDriver driver(box.isEmpty());
        ModalAnswers answers;
        answers.then(closeSplash());
        if (!dialogMessage.isEmpty())
            answers.then([&](QWidget* modal) {
                gui::AdminLoginDialog* dialog = asLoginDialog(modal);
                QVERIFY(dialog);
                prefilled = dialog->userField->text();
                passwordShown = dialog->passwordField->text();
                QCOMPARE(QApplication::focusWidget(), dialog->passwordField);
                logIn(kAdministrator, kPassword, &message)(modal);
            });
        answers.then(outcome.answer());
        const provisioning::ConnectionSettings settings =
            overTcp ? refusedBuiltInLogin() : provisioning::ConnectionSettings::builtIn();
        {
            const OptionFileFolder files(myCnf);
            QCOMPARE(gui::runProgram(settings), 0);
        }
        QCOMPARE(answers.pending(), 0u);
        QVERIFY2(answers.unexpected().isEmpty(), qPrintable(answers.unexpected().join(", ")));
        QVERIFY(driver.shown);
        QCOMPARE(message, dialogMessage);
        if (!dialogMessage.isEmpty()) {
            QCOMPARE(prefilled, prefilledName);
            QCOMPARE(passwordShown, QString());
        }
        if (box.isEmpty()) {
            QCOMPARE(outcome.text, QStringLiteral("Adatbázis létrehozás befejeződött. "));
            QCOMPARE(local_server::scalar("SELECT COUNT(*) FROM zelmora.berlo"), std::string("1"));
        } else {
            QCOMPARE(outcome.icon, QMessageBox::Critical);
            QCOMPARE(outcome.text, box);
            QCOMPARE(local_server::scalar("SHOW DATABASES LIKE 'zelmora'"), std::string());
        }
    }

    // An account that the server lets in but that may not do the work: an anonymous one (as
    // older installations have) with rights on `test` or none, or a named one that may only read
    // `test`. The start opens the main window, without `test` where the account is kept out of
    // it. "Létrehoz" is refused for the account's rights before anything changes, and the login
    // window comes with the server's message: an administrator's login runs the operation from
    // its start, and the connection stays logged in as the administrator (the removal after it
    // asks nothing); "Mégse" gives the error box with the server's text.
    void accountWithoutTheRights_data()
    {
        QTest::addColumn<QString>("accounts");  // made for the row, dropped after it
        QTest::addColumn<QString>("login");     // the built-in login's name, over the socket
        QTest::addColumn<bool>("administrator");
        const QString anonymous = QStringLiteral("CREATE USER ''@'localhost'");
        const QString reader = QStringLiteral("CREATE USER 'zelmora_olvaso'@'localhost';"
                                              " GRANT SELECT ON `test`.* TO 'zelmora_olvaso'@'localhost'");
        const QList<std::tuple<const char*, QString, QString>> accounts = {
            {"anonymous, rights on test", anonymous + "; GRANT ALL PRIVILEGES ON `test`.* TO ''@'localhost'",
             QStringLiteral("zelmora_vendeg")},
            {"anonymous, no rights", anonymous, QStringLiteral("zelmora_vendeg")},
            {"reads test only", reader, QStringLiteral("zelmora_olvaso")},
        };
        for (const auto& [name, sql, login] : accounts) {
            QTest::addRow("%s, administrator", name) << sql << login << true;
            QTest::addRow("%s, Mégse", name) << sql << login << false;
        }
    }
    void accountWithoutTheRights()
    {
        QFETCH(QString, accounts);
        QFETCH(QString, login);
        QFETCH(bool, administrator);
        if (local_server::scalar("SELECT COUNT(*) FROM mysql.user WHERE User = ''") != "0")
            QSKIP("the server has anonymous accounts of its own, which this test would drop");
        local_server::query(accounts.toStdString());
        const auto dropAccounts = qScopeGuard([] {
            local_server::query("DROP USER IF EXISTS ''@'localhost';"
                                " DROP USER IF EXISTS 'zelmora_olvaso'@'localhost'");
            local_server::forgetRegistry();
        });
        const QString refusal = QStringLiteral(
            "SQL Error: Access denied; you need (at least one of) the CREATE USER privilege(s) for this operation");
        QString prefilled, message;
        SeenBox outcome, removed;
        int tablesCreated = -1;
        MainWindowDriver driver(true, administrator);
        ModalAnswers answers;
        answers.then(closeSplash()).then([&](QWidget* modal) {
            gui::AdminLoginDialog* dialog = asLoginDialog(modal);
            QVERIFY(dialog);
            prefilled = dialog->userField->text();
            message = dialog->serverMessage->text();
            if (administrator)
                logIn(kAdministrator, kPassword)(modal);
            else
                dialog->cancelButton->click();
        });
        if (administrator)
            answers.then([&](QWidget* modal) {
                tablesCreated = std::stoi(local_server::scalar(
                    "SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA = 'zelmora'"));
                outcome.answer()(modal);
            }).then(removed.answer());
        else
            answers.then(outcome.answer());
        provisioning::ConnectionSettings settings = provisioning::ConnectionSettings::builtIn();
        settings.user = login.toStdString();
        QCOMPARE(gui::runProgram(settings), 0);
        QCOMPARE(answers.pending(), 0u);
        QVERIFY2(answers.unexpected().isEmpty(), qPrintable(answers.unexpected().join(", ")));
        QVERIFY(driver.shown);
        QCOMPARE(prefilled, QStringLiteral("root"));
        QCOMPARE(message, refusal);
        if (administrator) {
            QCOMPARE(outcome.text, QStringLiteral("Adatbázis létrehozás befejeződött. "));
            QCOMPARE(tablesCreated, 8);
            QCOMPARE(removed.text, QStringLiteral("Adatbázis törlése befejeződött. "));
            QCOMPARE(local_server::scalar("SHOW DATABASES LIKE 'zelmora'"), std::string());
        } else {
            QCOMPARE(outcome.icon, QMessageBox::Critical);
            QCOMPARE(outcome.text, gui::message_boxes::withFullStop(refusal));
            QCOMPARE(local_server::scalar("SELECT COUNT(*) FROM mysql.user WHERE User = 'zelmora'"),
                     std::string("0"));
            QCOMPARE(local_server::scalar("SHOW DATABASES LIKE 'zelmora'"), std::string());
        }
    }
};

QTEST_MAIN(AdministratorLoginTest)
#include "administrator_login_test.moc"

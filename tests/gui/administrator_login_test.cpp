// The server refuses the program's built-in login (here: root over TCP, where Debian's root may
// only log in over the socket, as a Windows login name without an account is refused): start-up
// asks for an administrator's name and password instead of showing the connection-failure box,
// takes them from the environment when given there, and the password leaks nowhere.
#include "local_server.h"
#include "modal_answers.h"
#include "secret_traces.h"
#include "gui/admin_login_dialog.h"
#include "gui/main_window.h"
#include "gui/splash_window.h"
#include "gui/startup.h"

#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>
#include <QTimer>

#include <functional>

namespace {

const QString kAdministrator = QStringLiteral("zelmora_admin");
const QString kPassword = QStringLiteral("Rendszergazda-jelszó ő%1").arg(QDateTime::currentMSecsSinceEpoch());

// The built-in settings, over TCP.
provisioning::ConnectionSettings refusedBuiltInLogin()
{
    provisioning::ConnectionSettings settings = provisioning::ConnectionSettings::builtIn();
    settings.host = "127.0.0.1";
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

// Once the main window shows: presses "Létrehoz" when asked to, then closes the window.
class MainWindowDriver : public QObject {
public:
    explicit MainWindowDriver(bool create)
    {
        connect(&timer_, &QTimer::timeout, this, [this, create] {
            auto* form = topLevel<gui::MainWindow>(QStringLiteral("Form1"));
            if (form == nullptr || !form->isVisible())
                return;
            timer_.stop();
            shown = true;
            if (create)
                QTest::mouseClick(form->createButton, Qt::LeftButton);
            form->close();
        });
        timer_.start(20);
    }
    bool shown = false;

private:
    QTimer timer_;
};

} // namespace

class AdministratorLoginTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        qputenv("ZELMORA_APP_PASSWORD", "administrator-login-test");
        local_server::forgetRegistry();
        local_server::query("CREATE OR REPLACE USER '" + kAdministrator.toStdString()
                            + "'@'localhost' IDENTIFIED BY '" + kPassword.toStdString()
                            + "'; GRANT ALL PRIVILEGES ON *.* TO '" + kAdministrator.toStdString()
                            + "'@'localhost' WITH GRANT OPTION");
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
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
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
            OutputCapture capture(output.handle());
            QLoggingCategory::setFilterRules(QStringLiteral("zelmora.failure.debug=true"));
            ModalAnswers answers;
            answers.then(closeSplash())
                .then(logIn(kAdministrator, kPassword + QStringLiteral("x"), &firstMessage))
                .then([&](QWidget* modal) {
                    gui::AdminLoginDialog* dialog = asLoginDialog(modal);
                    QVERIFY(dialog);
                    keptName = dialog->userField->text();
                    keptPassword = dialog->passwordField->text();
                    // The focus comes when the window system activates the dialog.
                    QTRY_COMPARE(QApplication::focusWidget(), dialog->passwordField);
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
        QCOMPARE(firstMessage, QStringLiteral("SQL Error: Access denied for user 'root'@'localhost'"));
        QCOMPARE(secondMessage, QStringLiteral("SQL Error: Access denied for user 'zelmora_admin'@"
                                               "'localhost' (using password: YES)"));
        QCOMPARE(keptName, kAdministrator);
        QCOMPARE(keptPassword, QString());
        QCOMPARE(created.text, QStringLiteral("Adatbázis létrehozás befejeződött. "));
        QCOMPARE(local_server::scalar("SELECT COUNT(*) FROM zelmora.berlo"), std::string("1"));

        const QRegularExpression refusalOverTcp(
            QStringLiteral("\nlibmariadb\\.so\\.3, TCP[^\n]*: SQL Error: Access denied for user '"));
        QCOMPARE(logged.count(refusalOverTcp), 2);
        QVERIFY2(logged.contains(firstMessage) && logged.contains(secondMessage), qPrintable(logged));
        output.seek(0);
        QVERIFY(!output.readAll().contains(kPassword.toUtf8()));
        QVERIFY(!logged.contains(kPassword));
        const QStringList written = filesWrittenSince(started, kPassword.toUtf8());
        QVERIFY2(written.isEmpty(), qPrintable(written.join(", ")));
    }

    // "Mégse" gives the connection-failure box as before; Yes ends the program.
    void cancelGivesTheConnectionFailureBox()
    {
        bool confirmed = false;
        MainWindowDriver driver(false);
        ModalAnswers answers;
        answers.then(closeSplash())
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
                QTest::keyClick(box, Qt::Key_Y);
            });
        QCOMPARE(gui::runProgram(refusedBuiltInLogin()), 0);
        QCOMPARE(answers.pending(), 0u);
        QVERIFY(confirmed);
        QVERIFY(!driver.shown);
    }

    // ZELMORA_ADMIN_USER and ZELMORA_ADMIN_PASSWORD log in without the dialog; refused, they
    // give the dialog with the variable's name.
    void administratorFromTheEnvironment()
    {
        qputenv("ZELMORA_ADMIN_USER", kAdministrator.toUtf8());
        qputenv("ZELMORA_ADMIN_PASSWORD", kPassword.toUtf8());
        {
            MainWindowDriver driver(false);
            ModalAnswers answers;
            answers.then(closeSplash());
            QCOMPARE(gui::runProgram(refusedBuiltInLogin()), 0);
            QVERIFY2(answers.unexpected().isEmpty(), qPrintable(answers.unexpected().join(", ")));
            QVERIFY(driver.shown);
        }

        qputenv("ZELMORA_ADMIN_PASSWORD", "wrong");
        QString prefilled;
        MainWindowDriver driver(false);
        ModalAnswers answers;
        answers.then(closeSplash()).then([&](QWidget* modal) {
            gui::AdminLoginDialog* dialog = asLoginDialog(modal);
            QVERIFY(dialog);
            prefilled = dialog->userField->text();
            logIn(kAdministrator, kPassword)(modal);
        });
        QCOMPARE(gui::runProgram(refusedBuiltInLogin()), 0);
        QCOMPARE(answers.pending(), 0u);
        QCOMPARE(prefilled, kAdministrator);
        QVERIFY(driver.shown);
    }
};

QTEST_MAIN(AdministratorLoginTest)
#include "administrator_login_test.moc"

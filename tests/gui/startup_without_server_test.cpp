// Start-up with the server stopped: Qt's own texts in Hungarian, and after the splash the
// connection-failure message in the confirmation box. Yes ends the program before the main window shows; its close box goes on,
// and the main window's operations then report the failure to connect.
#include "local_server.h"
#include "modal_answers.h"
#include "gui/main_window.h"
#include "gui/splash_window.h"
#include "gui/startup.h"

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {

// Counts how often a widget with the given object name was shown, and closes it again, so that
// a program that shows it when it should not ends at once instead of waiting for a user.
class ShowCounter : public QObject {
public:
    explicit ShowCounter(QString name) : name_(std::move(name)) { qApp->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && watched->objectName() == name_) {
            ++count;
            if (auto* widget = qobject_cast<QWidget*>(watched))
                QTimer::singleShot(0, widget, &QWidget::close);
        }
        return false;
    }

private:
    QString name_;
};

} // namespace

class StartupWithoutServerTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        qputenv("ZELMORA_APP_PASSWORD", "startup-test");
        local_server::stop();
    }
    void cleanupTestCase() { local_server::start(); }

    void yesOnTheConnectionFailureEndsTheProgram()
    {
        ShowCounter mainWindowShown(QStringLiteral("Form1"));
        QElapsedTimer clock;
        qint64 boxAfter = 0;
        ModalAnswers answers;
        answers.then([](QWidget* splash) { QVERIFY(qobject_cast<gui::SplashWindow*>(splash)); })
            .then([&](QWidget* modal) {
                boxAfter = clock.elapsed();
                // The main window is built only after the connection attempt has been answered.
                QVERIFY(!topLevel<gui::MainWindow>(QStringLiteral("Form1")));
                auto* box = qobject_cast<QMessageBox*>(modal);
                QVERIFY(box);
                // Qt's own texts are Hungarian by now; the box keeps the program's own.
                QCOMPARE(QCoreApplication::translate("QFileDialog", "Look in:"), QStringLiteral("Keresés itt:"));
                QCOMPARE(box->icon(), QMessageBox::Question);
                QCOMPARE(box->windowTitle(), QStringLiteral("Confirm"));
                QCOMPARE(box->buttons().size(), 1);
                QCOMPARE(box->buttons().first()->text(), QStringLiteral("&Yes"));
                QCOMPARE(box->text(), QString(gui::kConnectionFailureMessage).replace('\r', '\n'));
                QTest::keyClick(box, Qt::Key_Y);
            });
        clock.start();
        QCOMPARE(gui::runProgram(), 0);
        QCOMPARE(QCoreApplication::translate("QFileDialog", "Look in:"), QStringLiteral("Look in:"));  // put back
        QVERIFY2(mainWindowShown.count == 0, "the main window came instead of the connection-failure box");
        QCOMPARE(answers.pending(), 0u);
        QVERIFY2(boxAfter >= 2900, qPrintable(QString::number(boxAfter)));  // after the splash
        QVERIFY(answers.unexpected().isEmpty());
    }

    void closingTheBoxGoesOnAndOperationsTryToConnectAgain()
    {
        QString errorText;
        QMessageBox::Icon errorIcon = QMessageBox::NoIcon;
        ModalAnswers answers;
        answers.then([](QWidget* splash) { splash->close(); })
            .then([](QWidget* confirmation) { confirmation->close(); })
            .then([&](QWidget* modal) {
                auto* box = qobject_cast<QMessageBox*>(modal);
                QVERIFY(box);
                errorIcon = box->icon();
                errorText = box->text();
                QTest::keyClick(box, Qt::Key_Return);
            });
        // Once the main window is up: press "Létrehoz", then close the window.
        QTimer driver;
        driver.setInterval(20);
        connect(&driver, &QTimer::timeout, this, [&] {
            auto* form = topLevel<gui::MainWindow>(QStringLiteral("Form1"));
            if (form == nullptr || !form->isVisible())
                return;
            driver.stop();
            QTest::mouseClick(form->createButton, Qt::LeftButton);
            form->close();
        });
        driver.start();
        QCOMPARE(gui::runProgram(), 0);
        QCOMPARE(answers.pending(), 0u);
        QCOMPARE(errorIcon, QMessageBox::Critical);
        QVERIFY2(errorText.startsWith(
                     QStringLiteral("SQL Error: Can't connect to local server through socket")),
                 qPrintable(errorText));
        // The client's message ends in "(2)"; ')' is below the full stop, so none is added.
        QVERIFY2(errorText.endsWith(QStringLiteral("(2)")), qPrintable(errorText));
        QVERIFY(answers.unexpected().isEmpty());
    }
};

QTEST_MAIN(StartupWithoutServerTest)
#include "startup_without_server_test.moc"

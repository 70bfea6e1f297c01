// Start-up on Windows with no client library beside the program or on the search path: the
// connection-failure message after the splash; closed with its close box, the main window comes
// up in its layout and both buttons show the exact list of library files tried.
#include "main_window_layout.h"
#include "modal_answers.h"
#include "gui/main_window.h"
#include "gui/program_title.h"
#include "gui/splash_window.h"
#include "gui/startup.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

// Runs the whole program in one call to gui::runProgram() and steers it from inside its event
// loops. Four queued answers meet the modal windows in order: the splash, the confirmation, then
// one error box for each button. A timer waits for the main window, checks it, presses both
// buttons and closes it, which lets runProgram() return. What the boxes showed is kept in locals
// and mostly compared afterwards.
class StartupWithoutClientLibraryTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { qputenv("ZELMORA_APP_PASSWORD", "startup-test"); }

    void failureMessageThenTheMainWindowWithTheLibraryList()
    {
        // Starts as NoIcon, so a confirmation that never came fails the later comparison with
        // Question.
        QMessageBox::Icon confirmationIcon = QMessageBox::NoIcon;
        QString confirmationCaption, confirmationText;
        SeenBox afterCreate, afterRemove;
        ModalAnswers answers;
        answers.then([](QWidget* splash) { QVERIFY(qobject_cast<gui::SplashWindow*>(splash)); })
            .then([&](QWidget* modal) {
                auto* box = qobject_cast<QMessageBox*>(modal);
                QVERIFY(box);
                confirmationIcon = box->icon();
                confirmationCaption = box->windowTitle();
                confirmationText = box->text();
                QCOMPARE(box->buttons().size(), 1);
                QCOMPARE(box->buttons().first()->text(), QStringLiteral("&Yes"));
                box->close();  // the close box: no Yes, the program goes on
            })
            .then(afterCreate.answer())
            .then(afterRemove.answer());

        bool layoutChecked = false;
        QTimer driver;
        driver.setInterval(20);
        connect(&driver, &QTimer::timeout, this, [&] {
            auto* form = topLevel<gui::MainWindow>(QStringLiteral("Form1"));
            // An active modal window means start-up is still waiting for an answer, so this tick
            // is skipped and the next one, 20 ms later, looks again.
            if (form == nullptr || !form->isVisible() || QApplication::activeModalWidget())
                return;
            // Stopped before the clicks: a modal box runs its own event loop, where the timer
            // would go on firing.
            driver.stop();
            verifyMainWindowLayout(*form);
            // A failed check inside the helper returns only from the helper, so the result is read
            // from QTest. The flag also stays false if the window never appeared.
            layoutChecked = !QTest::currentTestFailed();
            QTest::mouseClick(form->createButton, Qt::LeftButton);
            QTest::mouseClick(form->removeButton, Qt::LeftButton);
            form->close();
        });
        driver.start();
        QCOMPARE(gui::runProgram(), 0);

        QCOMPARE(answers.pending(), 0u);
        QVERIFY(answers.unexpected().isEmpty());
        QCOMPARE(confirmationIcon, QMessageBox::Question);
        QCOMPARE(confirmationCaption, QStringLiteral("Confirm"));
        // The constant breaks its lines with carriage returns, the box with newlines.
        QCOMPARE(confirmationText, QString(gui::kConnectionFailureMessage).replace('\r', '\n'));
        QVERIFY(layoutChecked);

        const QString libraryText = QStringLiteral(
            "No dynamic library from the list libmariadb.dll, libmysql.dll, libmysql41.dll found.");
        for (const SeenBox& error : {afterCreate, afterRemove}) {
            QCOMPARE(error.icon, QMessageBox::Critical);
            QCOMPARE(error.caption, gui::programTitle());
            QCOMPARE(error.text, libraryText);
        }
    }
};

QTEST_MAIN(StartupWithoutClientLibraryTest)
#include "startup_without_client_library_test.moc"

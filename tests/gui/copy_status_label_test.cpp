// The main window's bottom line on the copies: the last copy made and where, the daily copy on
// or off, and a failed daily run in red, as start-up reads them from the daily copy's files
// (in the test's own folder, ZELMORA_DAILY_COPY_HOME) and the window's copy folder. No server.
#include "main_window_layout.h"

#include "gui/main_window.h"
#include "provisioning/connection/client_connection.h"
#include "user_side/copy_status.h"
#include "user_side/daily_copy.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

namespace daily_copy = user_side::daily_copy;

using Run = std::optional<daily_copy::Result>;
// Qt Test stores each table cell by its metatype, so the optional must be declared as one before
// addColumn<Run> and QFETCH can take it. An empty Run stands for a daily copy that has not run
// yet.
Q_DECLARE_METATYPE(Run)

class CopyStatusLabelTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this before each data row, so a row starts with an empty folder and cannot
    // read the settings or the recorded run that the row before it wrote.
    void init()
    {
        home.emplace();
        QVERIFY(home->isValid());
        qputenv("ZELMORA_DAILY_COPY_HOME", home->path().toUtf8());
    }

    void cleanup()
    {
        // The variable goes before the folder does, so it never names a deleted directory. The
        // form of the test is a local and is gone by now, so a window still visible here was left
        // behind by something else.
        qunsetenv("ZELMORA_DAILY_COPY_HOME");
        home.reset();
        for (const QWidget* window : QApplication::topLevelWidgets())
            QVERIFY2(!window->isVisible(), qPrintable(window->objectName()));
    }

    void showsTheLastCopyTheDailyCopyAndAFailure_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<Run>("lastRun");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("red");
        const QString made = QStringLiteral("Utolsó másolat: 2027-01-02 12:30 (/srv/napi ő)\n");
        // With an empty Run nothing is recorded, and the text must say that there is no copy yet.
        // The other rows begin from a copy recorded at 12:30 on 2 January, which gives the line in
        // made.
        QTest::newRow("no copy yet") << true << Run() << QStringLiteral("Utolsó másolat: még nincs\nNapi másolat: bekapcsolva") << false;
        QTest::newRow("daily copy made") << true << Run(daily_copy::Result::ok)
                                         << made + QStringLiteral("Napi másolat: bekapcsolva") << false;
        QTest::newRow("switched off") << false << Run(daily_copy::Result::ok)
                                      << made + QStringLiteral("Napi másolat: kikapcsolva") << false;
        QTest::newRow("nothing to copy") << true << Run(daily_copy::Result::nothing)
                                         << made + QStringLiteral("Napi másolat: bekapcsolva") << false;
        // The failure stands above the last good copy and does not replace it: the run of 3
        // January 03:10 failed, yet the copy of 2 January 12:30 is still named. This is the one
        // row that expects red.
        QTest::newRow("failed since")
            << true << Run(daily_copy::Result::failed)
            << QStringLiteral("A legutóbbi napi másolat nem készült el (2027-01-03 03:10):\n"
                              "A napi másolat mappája nincs meg: /mnt/megosztás\n")
                   + made + QStringLiteral("Napi másolat: bekapcsolva")
            << true;
    }

    void showsTheLastCopyTheDailyCopyAndAFailure()
    {
        QFETCH(bool, enabled);
        QFETCH(Run, lastRun);
        QFETCH(QString, text);
        QFETCH(bool, red);
        daily_copy::writeSettings(daily_copy::settingsFile(), {enabled, {}, 14});
        // An ok row needs the first record alone. For nothing and failed a second record follows,
        // dated a day later and without a copy's path, so the test sees whether the earlier copy
        // is still remembered. Only a failed run carries a message.
        if (lastRun) {
            // The day before, a copy was made; the last run ended as the row says.
            daily_copy::recordRun(daily_copy::statusFile(), QDateTime(QDate(2027, 1, 2), QTime(12, 30)),
                                  daily_copy::Result::ok, QStringLiteral("/srv/napi ő/zelmora-napi-2027-01-02-1230.sql"));
            if (*lastRun != daily_copy::Result::ok)
                daily_copy::recordRun(daily_copy::statusFile(), QDateTime(QDate(2027, 1, 3), QTime(3, 10)), *lastRun, {},
                                      *lastRun == daily_copy::Result::failed
                                          ? QStringLiteral("A napi másolat mappája nincs meg: /mnt/megosztás")
                                          : QString());
        }
        // The window takes a connection by reference, so one has to exist and outlive it; declared
        // first, it is destroyed last. The test never opens it.
        provisioning::ClientConnection unused;
        gui::MainWindow form(unused);
        form.copyFolder = home->filePath(QStringLiteral("másolatok"));  // none there
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        verifyMainWindowLayout(form);
        QVERIFY(!form.copyStatusLabel->isVisible());

        form.showCopyStatus(user_side::readCopyStatus(form.copyFolder));
        QCOMPARE(form.findChild<QLabel*>("LabelMasolat"), form.copyStatusLabel);
        QCOMPARE(form.copyStatusLabel->text(), text);
        // The comparison with red gives a bool that is checked against the row, so a label that is
        // red without a failure fails the test just as a failure that is not red does.
        QCOMPARE(form.copyStatusLabel->palette().color(QPalette::WindowText) == QColor(Qt::red), red);
        QVERIFY(form.copyStatusLabel->isVisible());
        // Below everything else, whole inside the window, which kept its width.
        QCOMPARE(form.width(), 442);
        // QRect::bottom() is the last pixel row inside the rectangle, so a strictly greater top
        // means that the two share no row.
        QVERIFY(form.copyStatusLabel->geometry().top() > form.restoreButton->geometry().bottom());
        QVERIFY(form.copyStatusLabel->geometry().top() > form.progressLabels.back()->geometry().bottom());
        QVERIFY(form.rect().contains(form.copyStatusLabel->geometry()));
        QVERIFY(form.copyStatusLabel->sizeHint().height() <= form.copyStatusLabel->height());
        // Showing the line may make the window taller but must not move the controls; these are
        // the places that verifyMainWindowLayout checked before the line appeared.
        QCOMPARE(form.createButton->geometry(), QRect(72, 72, 75, 25));
        QCOMPARE(form.removeButton->geometry(), QRect(272, 72, 99, 25));
        QCOMPARE(form.warningSecondLine->pos(), QPoint(264, 152));
    }

private:
    // Optional because QTemporaryDir makes its folder when constructed: emplace() gives each row a
    // new one and reset() removes it.
    std::optional<QTemporaryDir> home;
};

QTEST_MAIN(CopyStatusLabelTest)
#include "copy_status_label_test.moc"

// The way back from a copy in the window: "Visszaállítás másolatból…" lists the copies newest
// first with what they hold, the newest that can be restored chosen; a registry in use is asked
// about ("Nem" the default, no account-only answer) and copied first; the completion box says
// what came back; "Mégse" in the progress window leaves the registry as it was, and its box
// says where the copy made first is.
#include "gui/main_window.h"
#include "gui/progress_window.h"
#include "gui/restore_dialog.h"
#include "held_at_first_rows.h"
#include "local_server.h"
#include "modal_answers.h"
#include "provisioning/connection/client_connection.h"
#include "provisioning/registry/create_sequence.h"
#include "provisioning/connection/forwarding_connection.h"
#include "user_side/registry_copy_file.h"

#include <QAccessible>
#include <QDir>
#include <QFileInfo>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <functional>
#include <memory>

#include <sys/stat.h>

namespace {

// The same bytes go into the environment, the create sequence and the application's login further
// down, so one constant serves all three; the ő makes them more than plain ASCII.
constexpr const char* kPassword = "restore-window-test ő";

// Two rows on top of the one the create sequence leaves in berlo, so a copy taken right after
// init() says 3 rows. The NULL and the accents have to survive the round trip too.
const char* const kOfficeRows =
    "INSERT INTO zelmora.berlo (bNev, bHelyseg) VALUES ('Kővári Ödön', 'Őrbottyán'), ('Szűcs Éva', NULL)";

// EXTENDED makes the server read the tables row by row, so equal strings stand for equal contents
// of these three tables. Each part has the form "table=checksum ", and the tests only compare
// whole strings.
std::string registryState()
{
    std::string state;
    for (const auto& row : local_server::query("CHECKSUM TABLE zelmora.berlo, zelmora.dij, zelmora.hanyad EXTENDED"))
        state += row.at(0) + "=" + row.at(1) + " ";
    return state;
}

// Forwards to the real connection; the restore's first INSERT is held on the server: right
// before it, a connection of the test's own takes the write lock of the tables the restore has
// made so far, and keeps it until letGo() (or its bound). Right after taking it, a call is
// queued on the UI thread, which records whether it ran while the INSERT was held.
class HeldOnTheServer : public provisioning::ForwardingConnection {
public:
    using ForwardingConnection::ForwardingConnection;
    std::atomic<bool> holding = false;      // the lock is taken; the INSERT goes to the server
    std::atomic<bool> sent = false;         // the held INSERT has returned
    std::atomic<bool> ranWhileHeld = false;  // the queued call ran before it returned

    void execute(const provisioning::StatementText& statement) override
    {
        const bool first = !holding && !statement.empty() && statement.front().rfind("INSERT", 0) == 0;
        if (first)
            hold();
        ForwardingConnection::execute(statement);
        if (first)
            sent = true;
    }

    void letGo() { holder_->execute({"UNLOCK TABLES"}); }

private:
    void hold()
    {
        // The session's own 3 s lock wait would end the hold by itself: the test ends it.
        ForwardingConnection::query({"SET SESSION lock_wait_timeout = 60"});
        holder_ = std::make_unique<provisioning::ClientConnection>();
        bound_ = std::make_unique<local_server::HolderBound>(*holder_);
        std::string tables;
        for (const auto& row : holder_->query({"SELECT TABLE_NAME FROM information_schema.TABLES",
                                               "WHERE TABLE_SCHEMA = 'zelmora_visszaallitas'"}))
            tables += (tables.empty() ? "" : ", ") + std::string("`zelmora_visszaallitas`.`")
                          + row.at(0).value_or("") + "` WRITE";
        holder_->execute({"LOCK TABLES " + tables});
        holding = true;
        QMetaObject::invokeMethod(qApp, [this] { ranWhileHeld = !sent; }, Qt::QueuedConnection);
    }

    std::unique_ptr<provisioning::ClientConnection> holder_;
    std::unique_ptr<local_server::HolderBound> bound_;
};

} // namespace

class RestoreWindowTest : public QObject {
    Q_OBJECT

    std::unique_ptr<provisioning::ClientConnection> connection;
    std::unique_ptr<QTemporaryDir> home;
    QString folder;

    QString writeCopyAt(const QDateTime& at)
    {
        return user_side::writeCopyFile(*connection, folder, at, [](const provisioning::CopyProgress&) {}).path;
    }

private slots:
    void initTestCase() { qputenv("ZELMORA_APP_PASSWORD", kPassword); }

    void init()
    {
        // Sessions left from before must end first, then the old registry goes, and only then is a
        // new one created.
        local_server::waitUntilNoRegistrySessions();
        local_server::forgetRegistry();
        connection = std::make_unique<provisioning::ClientConnection>();
        provisioning::runCreateSequence(*connection, kPassword, [](int, const std::string&) {});
        // These rows are what makes the registry count as in use: with them the window asks before
        // restoring, with the bare sample it does not.
        local_server::query(kOfficeRows);
        home = std::make_unique<QTemporaryDir>();
        // Only the path is made here, not the folder. Spaces and accents in it put the file
        // handling to the test as well.
        folder = home->filePath(QStringLiteral("Zelmora mentések ő ű"));
    }
    void cleanup()
    {
        // The test's own connection closes before the wait below, so that it is not among the
        // sessions waited for.
        connection.reset();
        home.reset();
        local_server::waitUntilNoRegistrySessions();
        local_server::forgetRegistry();
        // Fails only when a modal window is still active and more than one top-level widget
        // exists.
        QVERIFY(QApplication::topLevelWidgets().size() <= 1 || QApplication::activeModalWidget() == nullptr);
    }

    void theControlIsFoundByKeyboardAndScreenReader()
    {
        gui::MainWindow form(*connection);
        QVERIFY(form.restoreButton);
        QVERIFY(form.restoreButton->accessibleName().startsWith(QStringLiteral("Visszaállítás")));
        // The ampersand in the text is what gives the button its access key.
        QVERIFY(form.restoreButton->text().contains(QLatin1Char('&')));
        // The buttons and the warning keep their texts.
        QCOMPARE(form.createButton->text(), QStringLiteral("Létrehoz"));
        QCOMPARE(form.removeButton->text(), QStringLiteral("Adatbásis törlése"));
    }

    void theWindowListsTheCopiesNewestFirst()
    {
        const QString older = writeCopyAt(QDateTime(QDate(2026, 3, 1), QTime(9, 5)));
        // One more row between the two copies tells them apart: the older holds 3 rows, the newer
        // 4.
        local_server::query("INSERT INTO zelmora.berlo (bNev) VALUES ('Harmadik Ő')");
        const QString newer = writeCopyAt(QDateTime(QDate(2026, 11, 30), QTime(17, 45)));
        // The older one written last, as after copying the folder to another PC.
        QFile file(older);
        QVERIFY(file.open(QIODevice::ReadWrite));
        // Puts the March file's modification time a minute ahead of now, so a list sorted by file
        // time would show it first and fail the checks below. setFileTime needs the file open.
        QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime));
        file.close();

        gui::RestoreDialog dialog(folder);
        QCOMPARE(dialog.copyList->count(), 2);
        // The item's user data holds the full path of the copy.
        QCOMPARE(dialog.copyList->item(0)->data(Qt::UserRole).toString(), newer);
        QCOMPARE(dialog.copyList->item(1)->data(Qt::UserRole).toString(), older);
        QVERIFY2(dialog.copyList->item(0)->text().contains(QStringLiteral("bérlők: 4 sor")),
                 qPrintable(dialog.copyList->item(0)->text()));
        QVERIFY2(dialog.copyList->item(1)->text().contains(QStringLiteral("bérlők: 3 sor")),
                 qPrintable(dialog.copyList->item(1)->text()));
        for (QWidget* control : {static_cast<QWidget*>(dialog.copyList), static_cast<QWidget*>(dialog.restoreButton),
                                 static_cast<QWidget*>(dialog.otherFileButton), static_cast<QWidget*>(dialog.cancelButton)})
            QVERIFY2(!control->accessibleName().isEmpty(), qPrintable(control->objectName()));
        QVERIFY(dialog.restoreButton->text().contains(QLatin1Char('&')));
        QVERIFY(dialog.otherFileButton->text().contains(QLatin1Char('&')));
        QVERIFY(dialog.restoreButton->isEnabled());
        // The first row is chosen from the start, which is why Enter alone restores the newest
        // copy in the next test.
        QCOMPARE(dialog.copyList->currentRow(), 0);
    }

    // The list opens on the newest copy that can be restored: newer ones that cannot (cut short
    // here) keep their places with their reasons. When none can, on the newest, whose choice
    // then says why in full.
    void theNewestCopyThatCanBeRestoredIsChosenAtFirst_data()
    {
        QTest::addColumn<QList<bool>>("whole");  // newest first
        QTest::addColumn<int>("chosen");
        QTest::newRow("the newest whole") << QList<bool>{true, true} << 0;
        QTest::newRow("the newest cut short") << QList<bool>{false, true} << 1;
        QTest::newRow("the two newest cut short") << QList<bool>{false, false, true, true} << 2;
        QTest::newRow("all cut short") << QList<bool>{false, false} << 0;
    }
    void theNewestCopyThatCanBeRestoredIsChosenAtFirst()
    {
        QFETCH(QList<bool>, whole);
        QFETCH(int, chosen);
        QStringList files;  // newest first
        for (qsizetype k = 0; k < whole.size(); ++k) {
            files << writeCopyAt(QDateTime(QDate(2026, 6, 30), QTime(12, 0)).addDays(-k));
            if (!whole[k]) {
                QFile file(files.last());
                QVERIFY(file.resize(file.size() / 2));
            }
        }
        gui::RestoreDialog dialog(folder);
        QCOMPARE(dialog.copyList->count(), files.size());
        for (int k = 0; k < dialog.copyList->count(); ++k) {
            const QListWidgetItem* item = dialog.copyList->item(k);
            QCOMPARE(item->data(Qt::UserRole).toString(), files[k]);
            QVERIFY2(item->text().contains(QStringLiteral("bérlők: 3 sor")) == whole[k], qPrintable(item->text()));
        }
        QCOMPARE(dialog.copyList->currentRow(), chosen);
        QVERIFY(dialog.restoreButton->isEnabled());
        QTest::keyClick(dialog.copyList, Qt::Key_Return);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.chosenFile(), files[chosen]);
    }

    // In use: the question (Igen/Nem, Nem the default), the copy first, then the restore and a
    // box that says what came back; the application logs in with its password.
    void aRegistryInUseIsAskedAboutAndCopiedFirst()
    {
        const QString copy = writeCopyAt(QDateTime(QDate(2026, 1, 2), QTime(3, 4)));
        const std::string copied = registryState();
        local_server::query("INSERT INTO zelmora.berlo (bNev) VALUES ('Később Ödön')");
        const std::string changed = registryState();

        gui::MainWindow form(*connection);
        form.copyFolder = folder;
        SeenBox question;
        SeenBox done;
        ModalAnswers answers;
        answers
            .then([](QWidget* modal) {
                auto* dialog = qobject_cast<gui::RestoreDialog*>(modal);
                QVERIFY(dialog);
                QTest::keyClick(dialog->copyList, Qt::Key_Return);  // the newest, chosen already
            })
            .then(question.answer(QStringLiteral("&Igen")))
            .then(done.answer());
        QTest::mouseClick(form.restoreButton, Qt::LeftButton);
        QCOMPARE(answers.pending(), 0u);
        QVERIFY2(answers.unexpected().isEmpty(), qPrintable(answers.unexpected().join(", ")));

        QCOMPARE(question.name, QStringLiteral("DataLossQuestion"));
        QCOMPARE(question.buttons, (QStringList{QStringLiteral("&Igen"), QStringLiteral("&Nem")}));
        QCOMPARE(question.defaultButton, QStringLiteral("&Nem"));
        QVERIFY2(question.text.contains(QStringLiteral("bérlők: 4 sor")), qPrintable(question.text));
        QCOMPARE(done.name, QStringLiteral("PlainBox"));
        QVERIFY2(done.text.startsWith(QStringLiteral("A másolat visszaállítása befejeződött.")), qPrintable(done.text));
        QVERIFY2(done.text.contains(QStringLiteral("bérlők: 3 sor")), qPrintable(done.text));
        QVERIFY2(done.note.startsWith(QStringLiteral("A visszaállítás előtt a program másolatot készített az adatbázisról:\n")),
                 qPrintable(done.note));
        QCOMPARE(registryState(), copied);

        // The registry that was replaced is in the copy made first.
        const QStringList files = QDir(folder).entryList({QStringLiteral("zelmora-*.sql")}, QDir::Files);
        QCOMPARE(files.size(), 2);
        for (const QString& file : files)
            if (QDir(folder).filePath(file) != copy) {
                local_server::query("DROP DATABASE zelmora");
                local_server::runScript(QFile::encodeName(QDir(folder).filePath(file)).toStdString());
            }
        QCOMPARE(registryState(), changed);
        provisioning::ClientConnection application(local_server::applicationAccount(kPassword, "zelmora"));
        QCOMPARE(application.query({"SELECT COUNT(*) FROM berlo"}).at(0).at(0).value_or(""), std::string("4"));
    }

    // "Nem" keeps everything: no copy, no change.
    void nemKeepsTheRegistry()
    {
        writeCopyAt(QDateTime(QDate(2026, 1, 2), QTime(3, 4)));
        local_server::query("INSERT INTO zelmora.berlo (bNev) VALUES ('Később Ödön')");
        const std::string changed = registryState();
        gui::MainWindow form(*connection);
        form.copyFolder = folder;
        SeenBox question;
        ModalAnswers answers;
        answers
            .then([](QWidget* modal) {
                auto* dialog = qobject_cast<gui::RestoreDialog*>(modal);
                QVERIFY(dialog);
                QTest::mouseClick(dialog->restoreButton, Qt::LeftButton);
            })
            .then(question.answer());  // Enter: the default
        QTest::mouseClick(form.restoreButton, Qt::LeftButton);
        QCOMPARE(answers.pending(), 0u);
        QVERIFY2(answers.unexpected().isEmpty(), qPrintable(answers.unexpected().join(", ")));
        QCOMPARE(registryState(), changed);
        QCOMPARE(QDir(folder).entryList({QStringLiteral("zelmora-*.sql")}, QDir::Files).size(), 1);
    }

    // A copy changed since it was written (and too small to be listed from its ends alone) is
    // listed with the reason; chosen anyway, it is refused before anything is sent.
    void aChangedCopyIsListedWithTheReasonAndRefused()
    {
        const QString copy = writeCopyAt(QDateTime(QDate(2026, 1, 2), QTime(3, 4)));
        QFile file(copy);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QByteArray text = file.readAll();
        file.close();
        const qsizetype use = text.indexOf("USE `zelmora`;\n");
        QVERIFY(use > 0);
        text.insert(use, "GRANT ALL ON *.* TO 'zelmora'@'%';\n");
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
        file.close();
        const std::string before = registryState();

        gui::MainWindow form(*connection);
        form.copyFolder = folder;
        QString listed;
        SeenBox refusal;
        ModalAnswers answers;
        answers
            .then([&](QWidget* modal) {
                auto* dialog = qobject_cast<gui::RestoreDialog*>(modal);
                QVERIFY(dialog);
                QCOMPARE(dialog->copyList->count(), 1);
                listed = dialog->copyList->item(0)->text();
                QVERIFY(dialog->restoreButton->isEnabled());
                QTest::keyClick(dialog->copyList, Qt::Key_Return);
            })
            .then(refusal.answer());
        QTest::mouseClick(form.restoreButton, Qt::LeftButton);
        QCOMPARE(answers.pending(), 0u);
        QVERIFY2(answers.unexpected().isEmpty(), qPrintable(answers.unexpected().join(", ")));
        QVERIFY2(listed.contains(QStringLiteral("A fájl nem a program másolata")), qPrintable(listed));
        QVERIFY2(refusal.text.startsWith(QStringLiteral("A program nem állítja vissza ezt a fájlt:")), qPrintable(refusal.text));
        QVERIFY2(refusal.text.contains(QStringLiteral("GRANT utasítás")), qPrintable(refusal.text));
        QVERIFY2(!refusal.text.contains(QStringLiteral("'zelmora'@'%'")) && !listed.contains(QStringLiteral("'zelmora'@'%'")), qPrintable(refusal.text));
        QCOMPARE(registryState(), before);
        QCOMPARE(QDir(folder).entryList({QStringLiteral("zelmora-*.sql")}, QDir::Files).size(), 1);
    }

    // "Mégse" after the copy made first: the box says where that copy is, as the completion box
    // does, and the copy holds the registry, which is as it was.
    void mégseAfterTheCopyFirstSaysWhereTheCopyIs()
    {
        const QString copy = writeCopyAt(QDateTime(QDate(2026, 1, 2), QTime(3, 4)));
        local_server::query("INSERT INTO zelmora.berlo (bNev) VALUES ('Később Ödön')");
        const std::string changed = registryState();
        HeldAtFirstRows held(*connection);
        gui::MainWindow form(held);
        form.copyFolder = folder;
        SeenBox question, stopped;
        ModalAnswers answers;
        answers.then(question.answer(QStringLiteral("&Igen"))).then(stopped.answer());
        // The copy's own progress window may come up first: it is left to close by itself.
        std::function<void(QWidget*)> stopTheRestore = [&](QWidget* modal) {
            if (modal->objectName() == QLatin1String("CopyProgress")) {
                answers.duringCopy(stopTheRestore);
                return;
            }
            QCOMPARE(modal->objectName(), QStringLiteral("RestoreProgress"));
            QTest::keyClick(modal, Qt::Key_Escape);
            held.answered = true;
        };
        answers.duringCopy(stopTheRestore);
        form.restoreFromFile(copy);
        QVERIFY(held.answered);
        QCOMPARE(answers.pending(), 0u);
        QVERIFY2(answers.unexpected().isEmpty(), qPrintable(answers.unexpected().join(", ")));
        QCOMPARE(question.name, QStringLiteral("DataLossQuestion"));
        QCOMPARE(stopped.name, QStringLiteral("WarningBox"));
        QVERIFY2(stopped.text.startsWith(QStringLiteral("A visszaállítás leállt")), qPrintable(stopped.text));
        QCOMPARE(registryState(), changed);
        QStringList made = QDir(folder).entryList({QStringLiteral("zelmora-*.sql")}, QDir::Files);
        made.removeOne(QFileInfo(copy).fileName());
        QCOMPARE(made.size(), 1);
        const QString first = QDir(folder).filePath(made.first());
        QCOMPARE(stopped.note, QStringLiteral("A visszaállítás előtt a program másolatot készített az adatbázisról:\n")
                                   + QDir::toNativeSeparators(first));
        local_server::query("DROP DATABASE zelmora");
        local_server::runScript(QFile::encodeName(first).toStdString());
        QCOMPARE(registryState(), changed);
    }

    // Beside a copy, files named as copies that are none: a named pipe with no writer is left
    // out, a link to /dev/zero and a large file of random bytes are listed with their reason, and
    // the list is there at once: nothing waits for the pipe or reads the device.
    void filesThatAreNoCopiesNeitherHoldNorHideTheList()
    {
        const QString copy = writeCopyAt(QDateTime(QDate(2026, 1, 2), QTime(3, 4)));
        const QDir dir(folder);
        QCOMPARE(mkfifo(QFile::encodeName(dir.filePath(QStringLiteral("zelmora-2026-02-01-0000.sql"))).constData(), 0600), 0);
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), dir.filePath(QStringLiteral("zelmora-2026-03-01-0000.sql"))));
        QFile binary(dir.filePath(QStringLiteral("zelmora-2026-04-01-0000.sql")));
        QVERIFY(binary.open(QIODevice::WriteOnly));
        QByteArray bytes(8 << 20, '\0');
        for (qsizetype k = 0; k < bytes.size(); ++k)
            bytes[k] = static_cast<char>((k * 2654435761u) >> 13);
        binary.write(bytes);
        binary.close();

        gui::RestoreDialog dialog(folder);
        QStringList listed;
        for (int k = 0; k < dialog.copyList->count(); ++k) {
            const QString path = dialog.copyList->item(k)->data(Qt::UserRole).toString();
            const QString text = dialog.copyList->item(k)->text();
            listed << path;
            QVERIFY2(text.contains(QStringLiteral("A fájl nem a program másolata")) == (path != copy), qPrintable(text));
        }
        QVERIFY2(listed.contains(copy) && listed.contains(binary.fileName()), qPrintable(listed.join(QLatin1Char('\n'))));
        QVERIFY2(!listed.contains(dir.filePath(QStringLiteral("zelmora-2026-02-01-0000.sql"))),
                 qPrintable(listed.join(QLatin1Char('\n'))));
    }

    // "Mégse" in the restore's progress window: the registry stays as it was, and nothing of the
    // restore's own is left on the server.
    void mégseLeavesTheRegistryAsItWas()
    {
        const QString copy = writeCopyAt(QDateTime(QDate(2026, 1, 2), QTime(3, 4)));
        // The sample alone, not in use: no question, no copy first.
        local_server::forgetRegistry();
        provisioning::runCreateSequence(*connection, kPassword, [](int, const std::string&) {});
        const std::string before = registryState();
        HeldAtFirstRows held(*connection);
        gui::MainWindow form(held);
        form.copyFolder = folder;
        SeenBox stopped;
        ModalAnswers answers;
        answers.then(stopped.answer());
        answers.duringCopy([&](QWidget* modal) {
            auto* progress = qobject_cast<gui::ProgressWindow*>(modal);
            QVERIFY(progress);
            QCOMPARE(progress->objectName(), QStringLiteral("RestoreProgress"));
            QTest::keyClick(progress, Qt::Key_Escape);
            held.answered = true;
        });
        form.restoreFromFile(copy);
        QVERIFY(held.answered);
        QCOMPARE(answers.pending(), 0u);
        QVERIFY2(answers.unexpected().isEmpty(), qPrintable(answers.unexpected().join(", ")));
        QCOMPARE(stopped.name, QStringLiteral("WarningBox"));
        QCOMPARE(registryState(), before);
        QCOMPARE(local_server::scalar("SELECT COUNT(*) FROM information_schema.SCHEMATA WHERE SCHEMA_NAME LIKE 'zelmora\\_%'"),
                 std::string("0"));
    }

    // While the server holds the restore on a statement (a table it fills, locked by another
    // connection), the progress window keeps running the program's events: a call queued on
    // the UI thread runs, and "Mégse" is taken; once the statement ends, the restore stops with
    // the registry as it was.
    void theWindowRunsWhileTheServerHoldsTheRestore()
    {
        const QString copy = writeCopyAt(QDateTime(QDate(2026, 1, 2), QTime(3, 4)));
        local_server::forgetRegistry();
        provisioning::runCreateSequence(*connection, kPassword, [](int, const std::string&) {});
        const std::string before = registryState();
        const std::string ours = connection->query({"SELECT CONNECTION_ID()"}).at(0).at(0).value_or("");
        HeldOnTheServer held(*connection);
        gui::MainWindow form(held);
        form.copyFolder = folder;
        SeenBox stopped;
        bool stoppedWhileHeld = false;
        ModalAnswers answers;
        answers.then(stopped.answer());
        answers.duringCopy([&](QWidget* modal) {
            QCOMPARE(modal->objectName(), QStringLiteral("RestoreProgress"));
            QTRY_VERIFY2_WITH_TIMEOUT(held.holding && held.ranWhileHeld,
                                      "no call queued on the UI thread ran while the server held the restore's INSERT",
                                      20000);
            QTRY_COMPARE_WITH_TIMEOUT(local_server::scalar("SELECT STATE FROM information_schema.PROCESSLIST WHERE ID = " + ours),
                                      std::string("Waiting for table metadata lock"), 20000);
            QTest::keyClick(modal, Qt::Key_Escape);
            stoppedWhileHeld = !held.sent;
            held.letGo();
        });
        form.restoreFromFile(copy);
        QVERIFY2(held.holding, "the restore sent no INSERT");
        QVERIFY2(held.ranWhileHeld, "no call queued on the UI thread ran while the server held the restore's INSERT");
        QVERIFY2(stoppedWhileHeld, "the progress window took no \"Mégse\" while the server held the restore's INSERT");
        QCOMPARE(answers.pending(), 0u);
        QVERIFY2(answers.unexpected().isEmpty(), qPrintable(answers.unexpected().join(", ")));
        QCOMPARE(stopped.name, QStringLiteral("WarningBox"));
        QVERIFY2(stopped.text.startsWith(QStringLiteral("A visszaállítás leállt")), qPrintable(stopped.text));
        QCOMPARE(registryState(), before);
        QCOMPARE(local_server::scalar("SELECT COUNT(*) FROM information_schema.SCHEMATA WHERE SCHEMA_NAME LIKE 'zelmora\\_%'"),
                 std::string("0"));
    }
};

QTEST_MAIN(RestoreWindowTest)
#include "restore_window_test.moc"

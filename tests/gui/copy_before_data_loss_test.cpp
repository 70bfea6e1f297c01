// Before a registry in use loses data: the question names the folder of the copy, "Igen" writes
// the copy first (a progress window whose "Mégse" stops it and deletes nothing), and the
// completion box says where the copy is, which restores the data. When the copy cannot be
// written (a full disk, a read-only folder, a folder that cannot be made), nothing is deleted,
// no file is left, and a box says what failed and where.
#include "local_server.h"
#include "modal_answers.h"
#include "gui/copy_folder.h"
#include "gui/copy_messages.h"
#include "gui/copy_progress_dialog.h"
#include "gui/main_window.h"
#include "provisioning/client_connection.h"
#include "provisioning/create_sequence.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <future>
#include <memory>

#include <unistd.h>

namespace {

constexpr const char* kPassword = "copy-before-data-loss-test";

// The office's rows: lessees, and a table of its own large enough to fill a small disk.
const char* const kOfficeRows =
    "INSERT INTO zelmora.berlo (bNev, bHelyseg) VALUES ('Kővári Ödön', 'Őrbottyán'), ('Szűcs Éva', NULL);"
    "CREATE TABLE zelmora.naplo (n int, t text) ENGINE=MyISAM;"
    "INSERT INTO zelmora.naplo SELECT seq, REPEAT('bejegyzés ő ű ', 15) FROM zelmora.seq_1_to_5000";

// Forwards to the real connection; the first rows read wait until the test opens the gate.
class GatedServer : public provisioning::Connection {
public:
    explicit GatedServer(provisioning::Connection& server) : server_(server) {}
    void open() { gate_.set_value(); }

    void execute(const provisioning::StatementText& statement) override { server_.execute(statement); }
    std::vector<provisioning::ResultRow> query(const provisioning::StatementText& statement) override
    {
        return server_.query(statement);
    }
    void forEachRow(const provisioning::StatementText& statement,
                    const std::function<void(provisioning::RowView)>& onRow) override
    {
        opened_.wait();
        server_.forEachRow(statement, onRow);
    }
    std::string serverVersion() override { return server_.serverVersion(); }
    std::string escapeString(std::string_view text) override { return server_.escapeString(text); }

private:
    provisioning::Connection& server_;
    std::promise<void> gate_;
    std::shared_future<void> opened_ = gate_.get_future().share();
};

// The tables of the registry database with their rows' checksums.
std::string registryState()
{
    std::string state;
    for (const auto& row : local_server::query(
             "CHECKSUM TABLE zelmora.berlo, zelmora.dij, zelmora.hanyad, zelmora.naplo EXTENDED"))
        state += row.at(0) + "=" + row.at(1) + " ";
    return state + local_server::scalar(
                       "SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA = 'zelmora'");
}

// Every file in the folder, the temporary ones included.
QStringList filesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
}

ModalAnswers::Answer answerQuestion(const QString& expectedFolder)
{
    return [=](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        QVERIFY(box);
        QCOMPARE(box->objectName(), QStringLiteral("DataLossQuestion"));
        QVERIFY2(box->text().contains(QStringLiteral("ebbe a mappába:\n    ") + QDir::toNativeSeparators(expectedFolder)),
                 qPrintable(box->text()));
        for (QAbstractButton* button : box->buttons())
            if (button->text() == QStringLiteral("&Igen"))
                QTest::mouseClick(button, Qt::LeftButton);
    };
}

// A box's object name, text and note, then Enter.
struct SeenNote {
    QString name, text, note;
    ModalAnswers::Answer answer()
    {
        return [this](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            QVERIFY(box);
            name = box->objectName();
            text = box->text();
            note = box->informativeText();
            QTest::keyClick(box, Qt::Key_Return);
        };
    }
};

// Presses the button, answers the question with "Igen" (checking it names the folder) and then
// the box that ends the operation; duringCopy, when given, answers the copy's progress window.
void pressAndSayIgen(QPushButton* button, const QString& folder, SeenNote& end,
                     const ModalAnswers::Answer& duringCopy = {})
{
    ModalAnswers answers;
    answers.then(answerQuestion(folder)).then(end.answer());
    if (duringCopy)
        answers.duringCopy(duringCopy);
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(answers.pending(), 0u);
    QVERIFY2(answers.unexpected().isEmpty(), qPrintable(answers.unexpected().join(", ")));
}

void run(const QString& command)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.startCommand(command);
    QVERIFY2(process.waitForFinished(60000) && process.exitCode() == 0,
             qPrintable(command + QStringLiteral(": ") + QString::fromLocal8Bit(process.readAll())));
}

} // namespace

class CopyBeforeDataLossTest : public QObject {
    Q_OBJECT

    std::unique_ptr<provisioning::ClientConnection> connection;
    std::unique_ptr<QTemporaryDir> home;
    QString folder;  // where the copies go: a folder with ő and ű that does not exist yet

private slots:
    void initTestCase() { qputenv("ZELMORA_APP_PASSWORD", kPassword); }

    void init()
    {
        local_server::waitUntilNoRegistrySessions();
        local_server::forgetRegistry();
        connection = std::make_unique<provisioning::ClientConnection>();
        provisioning::runCreateSequence(*connection, kPassword, [](int, const std::string&) {});
        local_server::query(kOfficeRows);
        home = std::make_unique<QTemporaryDir>();
        folder = home->filePath(QStringLiteral("Dokumentumok/Zelmora mentések ő ű"));
    }
    void cleanup()
    {
        connection.reset();
        home.reset();
        local_server::forgetRegistry();
    }

    void igenWritesTheCopyFirstAndSaysWhere_data()
    {
        QTest::addColumn<bool>("create");
        QTest::addColumn<QString>("completion");
        QTest::newRow("Létrehoz") << true << QStringLiteral("Adatbázis létrehozás befejeződött. ");
        QTest::newRow("Adatbásis törlése") << false << QStringLiteral("Adatbázis törlése befejeződött. ");
    }
    void igenWritesTheCopyFirstAndSaysWhere()
    {
        QFETCH(bool, create);
        QFETCH(QString, completion);
        const std::string before = registryState();
        gui::MainWindow form(*connection);
        form.copyFolder = folder;
        SeenNote done;
        pressAndSayIgen(create ? form.createButton : form.removeButton, folder, done);
        QCOMPARE(done.name, QStringLiteral("PlainBox"));
        QCOMPARE(done.text, completion);
        const QStringList files = filesIn(folder);
        QCOMPARE(files.size(), 1);
        QVERIFY2(QRegularExpression(QStringLiteral("^zelmora-\\d{4}-\\d\\d-\\d\\d-\\d{4}\\.sql$")).match(files.first()).hasMatch(),
                 qPrintable(files.first()));
        const QString path = QDir(folder).filePath(files.first());
        QCOMPARE(done.note, gui::copyNote(path));
        QVERIFY(done.note.contains(QDir::toNativeSeparators(path)));
        QCOMPARE(QFile::permissions(path) & ~(QFile::ReadUser | QFile::WriteUser), QFile::ReadOwner | QFile::WriteOwner);

        // The copy gives back what the operation took.
        QVERIFY(registryState() != before);
        local_server::runScript(QFile::encodeName(path).toStdString());
        QCOMPARE(registryState(), before);
    }

    // "Mégse" while the copy runs: the window says it stops, no file stays, nothing is deleted.
    void mégseStopsTheCopyAndDeletesNothing()
    {
        const std::string before = registryState();
        GatedServer gated(*connection);
        gui::MainWindow form(gated);
        form.copyFolder = folder;
        SeenNote stopped;
        bool stopping = false;
        pressAndSayIgen(form.removeButton, folder, stopped, [&](QWidget* modal) {
            auto* progress = qobject_cast<gui::CopyProgressDialog*>(modal);
            const auto letTheCopyGoOn = qScopeGuard([&] { gated.open(); });
            QVERIFY(progress);
            QCOMPARE(progress->cancelButton->text(), QStringLiteral("Mégse"));
            QTest::mouseClick(progress->cancelButton, Qt::LeftButton);
            stopping = !progress->cancelButton->isEnabled() && progress->isVisible();
        });
        QVERIFY(stopping);
        QCOMPARE(stopped.name, QStringLiteral("WarningBox"));
        QCOMPARE(stopped.text, gui::copyStoppedMessage());
        QCOMPARE(filesIn(folder), QStringList());
        QCOMPARE(registryState(), before);
    }

    // Root's copies go to a folder under /var/backups that only root enters; one found there with
    // wider rights is narrowed, and a link there is refused. Others' go to their Documents.
    void copyFolderFitsWhoRunsTheProgram()
    {
        if (::geteuid() != 0) {
            QVERIFY(gui::copy_folder::standard().endsWith(QStringLiteral("/Zelmora mentések")));
            QSKIP("the folder under /var/backups is root's");
        }
        QCOMPARE(gui::copy_folder::standard(), QStringLiteral("/var/backups/zelmora-setup"));
        const QString made = QStringLiteral("/var/backups/zelmora-setup-test-%1").arg(QCoreApplication::applicationPid());
        const QString link = made + QStringLiteral("-link");
        const auto removeBoth = qScopeGuard([&] {
            QDir(made).removeRecursively();
            QFile::remove(link);
        });
        const auto ownerOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
        QVERIFY(gui::copy_folder::prepare(made));
        QCOMPARE(QFile::permissions(made) & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser), ownerOnly);
        QVERIFY(QFile::setPermissions(made, ownerOnly | QFile::ReadOther | QFile::ExeOther));
        QVERIFY(gui::copy_folder::prepare(made));
        QCOMPARE(QFile::permissions(made) & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser), ownerOnly);
        QVERIFY(QFile::link(made, link));
        QVERIFY(!gui::copy_folder::prepare(link));
    }

    void aCopyThatCannotBeWrittenDeletesNothing_data()
    {
        QTest::addColumn<QString>("mount");  // tmpfs options, or empty: no disk of its own
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<QString>("reason");
        QTest::newRow("full disk") << QStringLiteral("size=64k") << false << QStringLiteral("A másolat fájlja nem írható");
        QTest::newRow("read-only folder") << QStringLiteral("size=1m") << true << QStringLiteral("A másolat fájlja nem írható");
        QTest::newRow("a file where the folder would be") << QString() << false
                                                           << QStringLiteral("A másolatok mappája nem hozható létre");
    }
    void aCopyThatCannotBeWrittenDeletesNothing()
    {
        QFETCH(QString, mount);
        QFETCH(bool, readOnly);
        QFETCH(QString, reason);
        if (!mount.isEmpty() && ::geteuid() != 0)
            QSKIP("mounting a small disk needs root");
        QVERIFY(QDir().mkpath(folder));
        const QString mountPoint = folder;
        bool mounted = false;
        const auto unmount = qScopeGuard([&] {
            if (mounted)
                run(QStringLiteral("umount \"%1\"").arg(mountPoint));
        });
        if (!mount.isEmpty()) {
            run(QStringLiteral("mount -t tmpfs -o %1 tmpfs \"%2\"").arg(mount, folder));
            mounted = !QTest::currentTestFailed();
            if (readOnly)
                run(QStringLiteral("mount -o remount,ro \"%1\"").arg(folder));
            if (QTest::currentTestFailed())
                return;
        } else {
            QFile blocker(folder + QStringLiteral("/Zelmora mentések"));
            QVERIFY(blocker.open(QIODevice::WriteOnly));
            folder = blocker.fileName();
        }
        const std::string before = registryState();
        gui::MainWindow form(*connection);
        form.copyFolder = folder;
        SeenNote failed;
        pressAndSayIgen(form.removeButton, folder, failed);
        QCOMPARE(failed.name, QStringLiteral("ErrorBox"));
        QVERIFY2(failed.text.startsWith(QStringLiteral("Nem sikerült másolatot készíteni a zelmora adatbázisról ebbe a mappába:\n    ")
                                        + QDir::toNativeSeparators(folder) + QStringLiteral("\n\n") + reason),
                 qPrintable(failed.text));
        QVERIFY(failed.text.contains(QStringLiteral("A program ezért nem törölt semmit: az adatbázis nem változott.")));
        QCOMPARE(registryState(), before);
        if (!mount.isEmpty())
            QCOMPARE(filesIn(folder), QStringList());
    }
};

QTEST_MAIN(CopyBeforeDataLossTest)
#include "copy_before_data_loss_test.moc"

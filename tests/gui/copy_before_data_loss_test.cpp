// Before a registry in use loses data: the question names the folder of the copy, "Igen" writes
// the copy first (a progress window whose "Mégse" stops it and deletes nothing), and the
// completion box says where the copy is, which restores the data. When the copy cannot be
// written (a full disk, a read-only folder, a folder that cannot be made), nothing is deleted,
// no file is left, and a box says what failed and where.
#include "copy_files.h"
#include "gui/main_window.h"
#include "gui/progress_window.h"
#include "local_server.h"
#include "modal_answers.h"
#include "provisioning/connection/client_connection.h"
#include "provisioning/registry/create_sequence.h"
#include "provisioning/connection/forwarding_connection.h"
#include "provisioning/copies/copy_writer.h"
#include "user_side/copy_folder.h"
#include "user_side/copy_messages.h"
#include "user_side/registry_copy_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <array>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>

#include <fcntl.h>
#include <sched.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char* kPassword = "copy-before-data-loss-test";

// The office's rows: lessees, and a table of its own large enough to fill a small disk.
const char* const kOfficeRows =
    "INSERT INTO zelmora.berlo (bNev, bHelyseg) VALUES ('Kővári Ödön', 'Őrbottyán'), ('Szűcs Éva', NULL);"
    "CREATE TABLE zelmora.naplo (n int, t text) ENGINE=MyISAM;"
    "INSERT INTO zelmora.naplo SELECT seq, REPEAT('bejegyzés ő ű ', 15) FROM zelmora.seq_1_to_5000";

// Forwards to the real connection; the first rows read wait until the test opens the gate.
class GatedServer : public provisioning::ForwardingConnection {
public:
    using ForwardingConnection::ForwardingConnection;
    void open() { gate_.set_value(); }
    // Whether the copy came to its first rows within a minute (and waits there).
    bool held() { return reached_.get_future().wait_for(std::chrono::minutes(1)) == std::future_status::ready; }

    void forEachRow(const provisioning::StatementText& statement,
                    const std::function<void(provisioning::RowView)>& onRow) override
    {
        std::call_once(first_, [this] { reached_.set_value(); });
        opened_.wait();
        ForwardingConnection::forEachRow(statement, onRow);
    }

private:
    std::promise<void> gate_;
    std::shared_future<void> opened_ = gate_.get_future().share();
    std::promise<void> reached_;
    std::once_flag first_;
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

// The rights of every file of the copy in the folder: the ones named there, and the ones this
// process holds open there (a file without a name shows as "#inode (deleted)").
QStringList copyFileModes(const QString& folder)
{
    QStringList modes;
    for (const QString& name : filesIn(folder))
        modes << name + QLatin1Char('=') + modeOf(QDir(folder).filePath(name));
    const QByteArray inFolder = QFile::encodeName(QFileInfo(folder).canonicalFilePath()) + '/';
    const QDir descriptors(QStringLiteral("/proc/self/fd"));
    for (const QString& descriptor : descriptors.entryList(QDir::Files | QDir::System)) {
        std::array<char, 4096> target = {};
        const QByteArray link = QFile::encodeName(descriptors.filePath(descriptor));
        const auto length = ::readlink(link.constData(), target.data(), target.size() - 1);
        if (length > 0 && QByteArray(target.data(), length).startsWith(inFolder))
            modes << QStringLiteral("open ") + QString::fromLocal8Bit(target.data(), length) + QLatin1Char('=')
                    + modeOf(descriptors.filePath(descriptor));
    }
    return modes;
}

// What happens to the names in a folder from now on, as inotify reports it: "made NAME" when a
// name appears, "changed NAME" when a file's rights or other metadata change.
class FolderEvents {
public:
    explicit FolderEvents(const QString& folder)
        : watch_(::inotify_add_watch(queue_, QFile::encodeName(folder).constData(),
                                     IN_CREATE | IN_MOVED_TO | IN_ATTRIB))
    {
    }
    ~FolderEvents() { ::close(queue_); }
    FolderEvents(const FolderEvents&) = delete;
    FolderEvents& operator=(const FolderEvents&) = delete;

    bool watching() const { return watch_ >= 0; }
    // The events so far, in their order.
    QStringList seen()
    {
        QStringList events;
        alignas(inotify_event) std::array<char, 16384> buffer = {};
        for (ssize_t length; (length = ::read(queue_, buffer.data(), buffer.size())) > 0;) {
            for (ssize_t at = 0; at < length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer.data() + at);
                events << (event->mask & IN_ATTRIB ? QStringLiteral("changed ") : QStringLiteral("made "))
                              + QFile::decodeName(event->len > 0 ? event->name : "");
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        return events;
    }

private:
    int queue_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    int watch_ = -1;
};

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

// Presses the button, answers the question with "Igen" (checking it names the folder) and then
// the box that ends the operation; duringCopy, when given, answers the copy's progress window.
void pressAndSayIgen(QPushButton* button, const QString& folder, SeenBox& end,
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
    void initTestCase()
    {
        qputenv("ZELMORA_APP_PASSWORD", kPassword);
        // The usual umask, which leaves what is made readable to all unless the program narrows
        // it from the start.
        ::umask(022);
    }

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
        SeenBox done;
        pressAndSayIgen(create ? form.createButton : form.removeButton, folder, done);
        QCOMPARE(done.name, QStringLiteral("PlainBox"));
        QCOMPARE(done.text, completion);
        const QStringList files = filesIn(folder);
        QCOMPARE(files.size(), 1);
        QVERIFY2(QRegularExpression(QStringLiteral("^zelmora-\\d{4}-\\d\\d-\\d\\d-\\d{4}\\.sql$")).match(files.first()).hasMatch(),
                 qPrintable(files.first()));
        const QString path = QDir(folder).filePath(files.first());
        QCOMPARE(done.note, QStringLiteral("A törlés előtt a program másolatot készített az adatbázisról:\n")
                                + QDir::toNativeSeparators(path));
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
        SeenBox stopped;
        bool stopping = false;
        pressAndSayIgen(form.removeButton, folder, stopped, [&](QWidget* modal) {
            auto* progress = qobject_cast<gui::ProgressWindow*>(modal);
            const auto letTheCopyGoOn = qScopeGuard([&] { gated.open(); });
            QVERIFY(progress);
            QCOMPARE(progress->cancelButton->text(), QStringLiteral("Mégse"));
            QTest::mouseClick(progress->cancelButton, Qt::LeftButton);
            stopping = !progress->cancelButton->isEnabled() && progress->isVisible();
        });
        QVERIFY(stopping);
        QCOMPARE(stopped.name, QStringLiteral("WarningBox"));
        QCOMPARE(stopped.text, user_side::copyStoppedMessage());
        QCOMPARE(filesIn(folder), QStringList());
        QCOMPARE(registryState(), before);
    }

    // Nobody else may read the copy at any moment: its folder is made 0700, and its file is 0600
    // from its creation, while the copy is held at its first rows (unnamed or not), and from its
    // naming on: 0600 afterwards, and nothing changed its rights once it had its name. The
    // progress window names the table as the question does.
    void theCopyIsPrivateFromItsFirstByte()
    {
        GatedServer gated(*connection);
        gui::MainWindow form(gated);
        form.copyFolder = folder;
        SeenBox done;
        std::unique_ptr<FolderEvents> events;
        pressAndSayIgen(form.removeButton, folder, done, [&](QWidget* modal) {
            auto* progress = qobject_cast<gui::ProgressWindow*>(modal);
            const auto letTheCopyGoOn = qScopeGuard([&] { gated.open(); });
            QVERIFY(progress);
            QVERIFY(gated.held());
            events = std::make_unique<FolderEvents>(folder);
            QVERIFY(events->watching());
            QCOMPARE(modeOf(folder), QStringLiteral("700"));
            const QStringList modes = copyFileModes(folder);
            QVERIFY2(!modes.isEmpty(), "the copy's file is open while its rows are read");
            for (const QString& mode : modes)
                QVERIFY2(mode.endsWith(QStringLiteral("=600")), qPrintable(mode));
            QTRY_COMPARE(progress->tableLabel->text(), QStringLiteral("bérlők: 0 sor"));
        });
        QCOMPARE(done.name, QStringLiteral("PlainBox"));
        const QStringList files = filesIn(folder);
        QCOMPARE(files.size(), 1);
        QCOMPARE(copyFileModes(folder), QStringList(files.first() + QStringLiteral("=600")));
        QCOMPARE(modeOf(folder), QStringLiteral("700"));
        QVERIFY(events);
        QCOMPARE(events->seen().filter(files.first()).join(QStringLiteral(", ")), QStringLiteral("made ") + files.first());
    }

    // Two copies with the same time (a second press in the same minute, after the first failed
    // halfway): both are kept, the first unchanged.
    void aSecondCopyInTheSameMinuteKeepsTheFirst()
    {
        const QDateTime at = QDateTime::currentDateTime();
        const auto copy = [&] {
            try {
                return user_side::writeCopyFile(*connection, folder, at, [](const provisioning::CopyProgress&) {}).path;
            } catch (const std::exception& failure) {
                QTest::qFail(failure.what(), __FILE__, __LINE__);
                return QString();
            }
        };
        const QString first = copy();
        QFile firstFile(first);
        QVERIFY(firstFile.open(QIODevice::ReadOnly));
        const QByteArray firstBytes = firstFile.readAll();
        firstFile.close();
        local_server::query("DELETE FROM zelmora.naplo WHERE n > 10");
        const QString second = copy();
        if (QTest::currentTestFailed())
            return;
        const QString stem = QStringLiteral("zelmora-") + at.toString(QStringLiteral("yyyy-MM-dd-HHmm"));
        QCOMPARE(QFileInfo(first).fileName(), stem + QStringLiteral(".sql"));
        QCOMPARE(QFileInfo(second).fileName(), stem + QStringLiteral("-2.sql"));
        QCOMPARE(filesIn(folder), QStringList({stem + QStringLiteral("-2.sql"), stem + QStringLiteral(".sql")}));
        QVERIFY(firstFile.open(QIODevice::ReadOnly));
        QVERIFY2(firstFile.readAll() == firstBytes, "the first copy is unchanged");
        QVERIFY(QFileInfo(second).size() < firstBytes.size());
    }

    // An ordinary user's copies go to "Zelmora mentések" in their Documents, made 0700 under a home
    // of the usual 0755 (when the test runs as root, it is nobody for a moment, with a home of
    // the test's own); one found wider is narrowed. The home lies under /tmp, not in the build:
    // nobody must reach it wherever the clone is, also below a folder only its owner enters.
    void anOrdinaryUsersFolderIsTheirsAlone()
    {
        QTemporaryDir base(QStringLiteral("/tmp/zelmora-user-home-XXXXXX"));
        QVERIFY(base.isValid());
        QVERIFY(QFile::setPermissions(base.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                       | QFile::ReadOther | QFile::ExeOther));
        const QString userHome = base.filePath(QStringLiteral("home"));
        QVERIFY(QDir().mkdir(userHome));
        const uid_t user = ::geteuid() == 0 ? 65534 : ::geteuid();  // nobody
        QVERIFY(::chown(QFile::encodeName(userHome).constData(), user, static_cast<gid_t>(-1)) == 0);
        const QByteArray previousHome = qgetenv("HOME");
        qputenv("HOME", QFile::encodeName(userHome));
        const bool asNobody = ::geteuid() == 0 && ::setegid(65534) == 0 && ::seteuid(user) == 0;  // and nogroup
        const auto back = qScopeGuard([&] {
            if (asNobody)
                QVERIFY(::seteuid(0) == 0 && ::setegid(0) == 0);
            qputenv("HOME", previousHome);
        });
        QCOMPARE(::geteuid(), user);
        const QString folder = user_side::copy_folder::standard();
        QCOMPARE(folder, userHome + QStringLiteral("/Documents/Zelmora mentések"));
        QVERIFY(user_side::copy_folder::prepare(folder));
        QCOMPARE(modeOf(userHome + QStringLiteral("/Documents")), QStringLiteral("755"));
        QCOMPARE(modeOf(folder), QStringLiteral("700"));
        QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                  | QFile::ReadOther | QFile::ExeOther));
        QVERIFY(user_side::copy_folder::prepare(folder));
        QCOMPARE(modeOf(folder), QStringLiteral("700"));
    }

    // Root's copies go to a folder under /var/backups that only root enters; one found there with
    // wider rights is narrowed, and a link there is refused. Seen in a /var/backups of the test's
    // own (an empty disk there, for this thread only), never in the machine's.
    void rootsFolderIsUnderVarBackups()
    {
        if (::geteuid() != 0)
            QSKIP("the folder under /var/backups is root's");
        const QString folder = user_side::copy_folder::standard();
        QCOMPARE(folder, QStringLiteral("/var/backups/zelmora-setup"));
        const int machines = ::open("/proc/thread-self/ns/mnt", O_RDONLY | O_CLOEXEC);
        QVERIFY(machines >= 0);
        const auto back = qScopeGuard([&] {
            QVERIFY(::setns(machines, CLONE_NEWNS) == 0);
            ::close(machines);
        });
        QVERIFY(::unshare(CLONE_NEWNS) == 0);
        QVERIFY(::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0);
        QVERIFY(::mount("tmpfs", "/var/backups", "tmpfs", 0, "size=1m,mode=0755") == 0);
        QCOMPARE(filesIn(QStringLiteral("/var/backups")), QStringList());

        QVERIFY(user_side::copy_folder::prepare(folder));
        QCOMPARE(modeOf(folder), QStringLiteral("700"));
        QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                  | QFile::ReadOther | QFile::ExeOther));
        QVERIFY(user_side::copy_folder::prepare(folder));
        QCOMPARE(modeOf(folder), QStringLiteral("700"));
        const QString link = folder + QStringLiteral("-link");
        QVERIFY(QFile::link(folder, link));
        QVERIFY(!user_side::copy_folder::prepare(link));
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
        SeenBox failed;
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

    // A copy that the restore's own check would refuse (a procedure of the office's that flushes
    // the server's tables) is no copy: it is removed and reported, and nothing is dropped.
    void aCopyTheProgramCouldNotRestoreIsRemovedAndNothingIsLost()
    {
        local_server::query("CREATE DEFINER = 'zelmora'@'localhost' PROCEDURE zelmora.ujrakezdes() FLUSH TABLES");
        const std::string before = registryState();
        gui::MainWindow form(*connection);
        form.copyFolder = folder;
        SeenBox failed;
        pressAndSayIgen(form.removeButton, folder, failed);
        QCOMPARE(failed.name, QStringLiteral("ErrorBox"));
        QVERIFY2(failed.text.contains(QStringLiteral("A másolat elkészült, de a program nem tudná visszaállítani, ezért törölte")),
                 qPrintable(failed.text));
        QVERIFY2(failed.text.contains(QStringLiteral("CREATE PROCEDURE utasítás")), qPrintable(failed.text));
        QVERIFY(failed.text.contains(QStringLiteral("A program ezért nem törölt semmit: az adatbázis nem változott.")));
        QCOMPARE(registryState(), before);
        QCOMPARE(filesIn(folder), QStringList());
    }
};

QTEST_MAIN(CopyBeforeDataLossTest)
#include "copy_before_data_loss_test.moc"

// The window's connection between operations: it stays open and idle, and another copy of the
// program (a console's --remove, say) must not count it as a connection that uses the registry,
// whichever operation it ran last and however that ended, or it would stop at "…használja,
// 1 kapcsolattal: ez a számítógép" while only the set-up window is open.
#include "gui/main_window.h"
#include "gui/progress_window.h"
#include "held_at_first_rows.h"
#include "local_server.h"
#include "modal_answers.h"
#include "provisioning/connection/client_connection.h"
#include "provisioning/registry/create_sequence.h"
#include "provisioning/connection/forwarding_connection.h"
#include "provisioning/registry/registry_schema.h"
#include "provisioning/registry/registry_sessions.h"
#include "user_side/registry_copy_file.h"

#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <memory>

namespace {

constexpr const char* kPassword = "window-connection-test ő";

const char* const kOfficeRows =
    "INSERT INTO zelmora.berlo (bNev, bHelyseg) VALUES ('Kővári Ödön', 'Őrbottyán'), ('Szűcs Éva', NULL)";

// A view in the place of the shares table, with its columns and no rows: not in use, yet the
// create sequence's CREATE TABLE `hanyad` fails on it, after its USE of the registry.
std::string emptyViewInPlaceOfShares()
{
    std::string columns;
    for (const std::string_view column : provisioning::registry::findShape("hanyad")->columns)
        columns += (columns.empty() ? "" : ", ") + std::string("'' AS `").append(column) + "`";
    return "CREATE VIEW zelmora.hanyad AS SELECT " + columns + " FROM DUAL WHERE 1 = 0";
}

std::string connectionId(provisioning::Connection& connection)
{
    return connection.query({"SELECT CONNECTION_ID()"}).at(0).at(0).value_or("");
}

} // namespace

class WindowConnectionTest : public QObject {
    Q_OBJECT

    std::unique_ptr<provisioning::ClientConnection> connection;
    std::unique_ptr<QTemporaryDir> home;
    QString folder;

private slots:
    void initTestCase() { qputenv("ZELMORA_APP_PASSWORD", kPassword); }

    void init()
    {
        local_server::waitUntilNoRegistrySessions();
        local_server::forgetRegistry();
        connection = std::make_unique<provisioning::ClientConnection>();
        home = std::make_unique<QTemporaryDir>();
        folder = home->filePath(QStringLiteral("Zelmora mentések ő ű"));
    }
    void cleanup()
    {
        connection.reset();
        home.reset();
        local_server::waitUntilNoRegistrySessions();
        local_server::forgetRegistry();
        QVERIFY(QApplication::activeModalWidget() == nullptr);
    }

    // Each button, with the copy first where the registry is in use, run to its end or ended by
    // a failure or "Mégse"; afterwards the look-up that every operation makes first, run from
    // another connection, finds none of the window's, and no table is held.
    void theIdleWindowUsesNoRegistry_data()
    {
        QTest::addColumn<QString>("registry");   // before: none, sample, office rows, view for hanyad
        QTest::addColumn<QString>("operation");  // create, remove, restore
        QTest::addColumn<QString>("copy");       // the restore's: whole, refused late, stopped
        QTest::addColumn<bool>("question");      // asked, and answered "Igen"
        QTest::addColumn<QString>("lastBox");

        QTest::newRow("Létrehoz") << "none" << "create" << "" << false << "PlainBox";
        QTest::newRow("Létrehoz failing after its USE") << "view for hanyad" << "create" << "" << false << "ErrorBox";
        QTest::newRow("Létrehoz in use, the copy first") << "office rows" << "create" << "" << true << "PlainBox";
        QTest::newRow("Adatbázis törlése") << "sample" << "remove" << "" << false << "PlainBox";
        QTest::newRow("Adatbázis törlése in use, the copy first") << "office rows" << "remove" << "" << true << "PlainBox";
        QTest::newRow("restore without a registry") << "none" << "restore" << "whole" << false << "PlainBox";
        QTest::newRow("restore in use, the copy first") << "office rows" << "restore" << "whole" << true << "PlainBox";
        QTest::newRow("restore refused by the server") << "sample" << "restore" << "refused late" << false << "ErrorBox";
        QTest::newRow("restore stopped with Mégse") << "sample" << "restore" << "stopped" << false << "WarningBox";
    }
    void theIdleWindowUsesNoRegistry()
    {
        QFETCH(QString, registry);
        QFETCH(QString, operation);
        QFETCH(QString, copy);
        QFETCH(bool, question);
        QFETCH(QString, lastBox);

        QString copyFile;
        {
            provisioning::ClientConnection setUp;  // the window's own session stays untouched
            const auto createSequence = [&] {
                provisioning::runCreateSequence(setUp, kPassword, [](int, const std::string&) {});
            };
            if (operation == QLatin1String("restore")) {
                createSequence();
                local_server::query(kOfficeRows);
                copyFile = user_side::writeCopyFile(setUp, home->filePath(QStringLiteral("copies")),
                                                    QDateTime(QDate(2026, 1, 2), QTime(3, 4)),
                                                    [](const provisioning::CopyProgress&) {}).path;
                if (copy == QLatin1String("refused late"))
                    QVERIFY(withALesseesKeyTwice(copyFile));
                local_server::forgetRegistry();
            }
            if (registry == QLatin1String("sample") || registry == QLatin1String("office rows"))
                createSequence();
            if (registry == QLatin1String("office rows"))
                local_server::query(kOfficeRows + std::string(", ('Később Ödön', NULL)"));
            if (registry == QLatin1String("view for hanyad"))
                local_server::query("CREATE DATABASE zelmora; " + emptyViewInPlaceOfShares());
        }
        local_server::waitUntilNoRegistrySessions();
        const std::string ours = connectionId(*connection);

        HeldAtFirstRows held(*connection);
        held.hold = copy == QLatin1String("stopped");
        gui::MainWindow form(held);
        form.copyFolder = folder;
        SeenBox asked, last;
        ModalAnswers answers;
        if (question)
            answers.then(asked.answer(QStringLiteral("&Igen")));
        answers.then(last.answer());
        if (held.hold)
            answers.duringCopy([&](QWidget* modal) {
                auto* progress = qobject_cast<gui::ProgressWindow*>(modal);
                QVERIFY(progress);
                QTest::keyClick(progress, Qt::Key_Escape);
                held.answered = true;
            });
        if (operation == QLatin1String("create"))
            QTest::mouseClick(form.createButton, Qt::LeftButton);
        else if (operation == QLatin1String("remove"))
            QTest::mouseClick(form.removeButton, Qt::LeftButton);
        else
            form.restoreFromFile(copyFile);
        QCOMPARE(answers.pending(), 0u);
        QVERIFY2(answers.unexpected().isEmpty(), qPrintable(answers.unexpected().join(", ")));
        if (question)
            QCOMPARE(asked.name, QStringLiteral("DataLossQuestion"));
        QVERIFY2(last.name == lastBox, qPrintable(last.name + ": " + last.text));
        if (question)
            QCOMPARE(QDir(folder).entryList({QStringLiteral("zelmora-*.sql")}, QDir::Files).size(), 1);

        // The window's session is still the one it had, open and idle.
        QVERIFY(connection->isOpen());
        QCOMPARE(connectionId(*connection), ours);
        provisioning::ClientConnection other;
        QString found;
        for (const provisioning::RegistrySession& session : provisioning::findRegistrySessions(other))
            found += QStringLiteral("%1@%2 ").arg(session.id).arg(QString::fromStdString(session.host));
        QVERIFY2(found.isEmpty(), qPrintable(QStringLiteral("the window's is %1; found %2")
                                                 .arg(QString::fromStdString(ours), found)));
        QVERIFY(provisioning::registryTablesFree(other, provisioning::RegistryTables::wholeDatabase));
    }

private:
    // The copy with its first INSERT of the lessees twice (their keys again), without its
    // closing "-- Sorok:" line, as an earlier version wrote copies: it passes the check, and the
    // server refuses it after the restore has begun.
    static bool withALesseesKeyTwice(const QString& path)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        QByteArray text = file.readAll();
        file.close();
        const qsizetype summary = text.lastIndexOf("\n-- Sorok:");
        const qsizetype insert = text.indexOf("INSERT INTO `berlo`");
        if (summary < 0 || insert < 0)
            return false;
        text.truncate(summary + 1);
        const qsizetype end = text.indexOf(";\n", insert);
        text.insert(insert, text.mid(insert, end + 2 - insert));
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
    }
};

QTEST_MAIN(WindowConnectionTest)
#include "window_connection_test.moc"

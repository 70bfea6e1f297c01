// The main window on a running server: its layout, the create and remove buttons with their
// progress labels and boxes, the question before a registry in use loses data, a server error
// mid-way, the password dialog, and a server that stops and starts while the window is up.
#include "gui/main_window.h"
#include "gui/maker.h"
#include "gui/message_boxes.h"
#include "gui/password_dialog.h"
#include "gui/program_title.h"
#include "local_server.h"
#include "main_window_layout.h"
#include "modal_answers.h"
#include "provisioning/connection/client_connection.h"
#include "provisioning/connection/failure.h"
#include "provisioning/connection/forwarding_connection.h"
#include "provisioning/registry/registry_schema.h"
#include "secret_traces.h"
#include "user_side/registry_busy_messages.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>

#include <algorithm>
#include <memory>


namespace {

// The password given through the environment, so that a create asks for none. Tests may change or
// unset the variable, as cleanup() puts this value back.
constexpr const char* kPassword = "main-window-test";

// The label texts after a complete create, in the order of progressLabels. They are compared
// exactly, so the space at the end of each one matters. A create that stops part-way is described
// by the first entries of this list followed by numbers().
const QStringList kCreateTexts = {
    "1.Bérlö tábla létrehozva ",      "2.Dij tábla létrehozva ",
    "3.Egyenleg tábla létrehozva ",   "4.Hányad tábla létrehozva ",
    "5.Kifizetés tábla létrehozva ",  "6.Meghatalmazás tábla létrehozva ",
    "7.Tulajdonos tábla létrehozva ", "8.Helyrajziszám tábla létrehozva ",
};

// Reads the labels in their stored order, so one comparison covers the texts and their sequence.
QStringList progressTexts(const gui::MainWindow& form)
{
    QStringList texts;
    for (const QLabel* label : form.progressLabels)
        texts << label->text();
    return texts;
}

// The texts of labels that no operation has touched yet, both ends included: numbers(4, 8) gives
// "4." to "8.", the rest of the labels after a create that made three tables.
QStringList numbers(int from, int to)
{
    QStringList texts;
    for (int k = from; k <= to; ++k)
        texts << QStringLiteral("%1.").arg(k);
    return texts;
}

// A view in the place of the shares table, with its columns and no rows: nothing of the office's
// is there, yet the create sequence's CREATE TABLE `hanyad` fails on it ("already exists").
std::string emptyViewInPlaceOfShares()
{
    // Builds the select list from the shape's own column names, with a comma before each but the
    // first: columns a and b give '' AS `a`, '' AS `b`. The shape found is used at once, so the
    // name must be one that findShape knows.
    std::string columns;
    for (const std::string_view column : provisioning::registry::findShape("hanyad")->columns)
        columns += (columns.empty() ? "" : ", ") + std::string("'' AS `").append(column) + "`";
    return "CREATE VIEW zelmora.hanyad AS SELECT " + columns + " FROM DUAL WHERE 1 = 0";
}

// Answers the question before data is lost with Alt and the key.
ModalAnswers::Answer answerTheQuestion(Qt::Key key)
{
    // The key is captured by value because the answer runs later, when the box opens, long after
    // this function has returned. The key must be the mnemonic of a button: Key_I presses "&Igen"
    // and Key_F "Csak a &fiók beállítása".
    return [key](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        QVERIFY(box);
        QCOMPARE(box->objectName(), QStringLiteral("DataLossQuestion"));
        QTest::keyClick(box, key, Qt::AltModifier);
    };
}

// information_schema.TABLES lists views too, so a view in the registry database counts here.
// Without the database the count is 0 and not an error.
int registryTableCount()
{
    return std::stoi(local_server::scalar("SELECT COUNT(*) FROM information_schema.TABLES"
                                          " WHERE TABLE_SCHEMA = 'zelmora'"));
}

// Forwards to the real connection and records what goes to the server: a read-only query as
// "query …", any other statement as its text.
class RecordingServer : public provisioning::ForwardingConnection {
public:
    using ForwardingConnection::ForwardingConnection;
    // Tests clear this after their preparations, because createRegistryQuietly() works through the
    // same recorder and its statements would otherwise be counted with those under test.
    QStringList sent;

    void execute(const provisioning::StatementText& statement) override
    {
        // Recorded before it is forwarded, so a statement that the server refuses still appears in
        // the list.
        sent << QString::fromStdString(provisioning::joinStatementLines(statement));
        ForwardingConnection::execute(statement);
    }
    std::vector<provisioning::ResultRow> query(const provisioning::StatementText& statement) override
    {
        // The "query " prefix is what changing() and queriesFirst() tell the two kinds apart by;
        // without it a look-up would count as a change.
        sent << QStringLiteral("query ") + QString::fromStdString(provisioning::joinStatementLines(statement));
        return ForwardingConnection::query(statement);
    }
    void forEachRow(const provisioning::StatementText& statement,
                    const std::function<void(provisioning::RowView)>& onRow) override
    {
        sent << QStringLiteral("query ") + QString::fromStdString(provisioning::joinStatementLines(statement));
        ForwardingConnection::forEachRow(statement, onRow);
    }

    // The statements that change something, in order.
    QStringList changing() const { return sent.filter(QRegularExpression(QStringLiteral("^(?!query )"))); }
    // Whether the operation lock came first and went last, and no read-only query came after
    // the first statement that changes something but the lock's release and, right before it,
    // the session's leaving the registry database where the operation made it the session's.
    bool queriesFirst() const
    {
        // The size is tested first because first() and last() need an entry, and because the lock
        // and its release are two separate ones.
        if (sent.size() < 2 || !sent.first().contains(QStringLiteral("GET_LOCK("))
            || !sent.last().contains(QStringLiteral("RELEASE_LOCK(")))
            return false;
        // Finds the first entry without the "query " prefix, which is where the operation begins
        // to change the server.
        const auto firstChange = std::find_if(sent.begin(), sent.end(), [](const QString& text) {
            return !text.startsWith(QStringLiteral("query "));
        });
        // The release, as the last entry, is left out of the check. Take a removal sent as lock,
        // look-up, drop, USE, release: firstChange is 2, checkedUpTo starts at 4 and steps back to
        // 3 for the USE, so only the drop is examined and the result is true. A look-up between
        // the drop and the USE would make it false.
        auto checkedUpTo = sent.end() - 1;
        if (firstChange < checkedUpTo && checkedUpTo[-1] == QStringLiteral("query USE information_schema\r\n"))
            --checkedUpTo;
        return std::none_of(firstChange, checkedUpTo, [](const QString& text) {
            return text.startsWith(QStringLiteral("query "));
        });
    }
};

// Every table of the registry database with a checksum of its rows.
std::vector<local_server::Row> registryContents()
{
    // Collects the names into one list, such as "zelmora.berlo, zelmora.dij", for a single
    // CHECKSUM statement. The registry must hold at least one table, or the statement would name
    // none.
    std::string tables;
    for (const auto& row : local_server::query("SELECT TABLE_NAME FROM information_schema.TABLES"
                                               " WHERE TABLE_SCHEMA = 'zelmora'"))
        tables += (tables.empty() ? "zelmora." : ", zelmora.") + row.at(0);
    // EXTENDED has the server compute the checksum from the rows themselves. Each result row also
    // carries the table's name, so a table that was added or dropped makes two results differ as
    // well as an edited row does.
    return local_server::query("CHECKSUM TABLE " + tables + " EXTENDED");
}

// Logs in as the application account and out again; the session is over on the server before
// it returns, so that the window's next look-up does not meet it.
bool applicationAccountLogsIn(const std::string& password)
{
    // Declared outside the try block because it is needed after the connection is closed. The
    // connection ends with the block; waiting inside it would be waiting for a session that this
    // function itself keeps open.
    std::string id;
    try {
        provisioning::ClientConnection application(local_server::applicationAccount(password, "zelmora"));
        id = application.query({"SELECT CONNECTION_ID()"}).at(0).at(0).value();
    } catch (const provisioning::Failure&) {
        // Any Failure counts as not logged in, whether the server refused the password or the
        // query after it failed.
        return false;
    }
    local_server::waitUntilSessionsEnded("ID = " + id);
    return true;
}

// Stands in for a server on which the account may not run one statement of the operation,
// until an administrator has logged in: answers the look-ups as an empty server does (the
// operation lock free, no other session, no registry) and records what is sent.
class RefusingServer : public provisioning::Connection {
public:
    // While this is empty no statement is refused, which is how a test plays the administrator who
    // has logged in.
    std::optional<int> refusedStatement;  // 0-based, counted over each run's execute() calls
    unsigned errorNumber = 0;
    QStringList sent;

    static std::string refusalText() { return "SQL Error: Access denied for user ''@'localhost' to database 'zelmora'"; }
    // Starts the count again, so that a second run is measured from its own first statement and
    // not from where the first one stopped.
    void startRun() { executed_ = 0; }

    void execute(const provisioning::StatementText& statement) override
    {
        sent << QString::fromStdString(provisioning::joinStatementLines(statement));
        // The count moves only while a refusal is set. With refusedStatement 3 the calls numbered
        // 0, 1 and 2 pass and the fourth throws. The text is recorded above before the throw, so a
        // refused statement is in sent too.
        if (refusedStatement && executed_++ == *refusedStatement)
            throw provisioning::Failure(refusalText(), errorNumber);
    }
    std::vector<provisioning::ResultRow> query(const provisioning::StatementText& statement) override
    {
        const std::string text = provisioning::joinStatementLines(statement);
        sent << QStringLiteral("query ") + QString::fromStdString(text);
        // Taking the operation lock is the first thing a run does, so it marks the start of a new
        // count. The answer "1" is what GET_LOCK gives when the lock was obtained.
        if (text.find("GET_LOCK(") != std::string::npos) {
            startRun();
            return {{"1"}};
        }
        // Every other look-up gets no rows, which the operation reads as no other session and no
        // registry; the release of the lock ends up here as well.
        return {};
    }
    void forEachRow(const provisioning::StatementText& statement,
                    const std::function<void(provisioning::RowView)>&) override
    {
        sent << QStringLiteral("query ") + QString::fromStdString(provisioning::joinStatementLines(statement));
    }
    std::string serverVersion() override { return "10.11.6-MariaDB"; }
    std::string escapeString(std::string_view text) override { return std::string(text); }
    std::unique_ptr<provisioning::Connection> anotherSession() override { throw provisioning::Failure("SQL Error: refused"); }

private:
    int executed_ = 0;
};

} // namespace

class MainWindowTest : public QObject {
    Q_OBJECT

    std::unique_ptr<local_server::WithoutDatabase> noTestDatabase;  // as servers come today
    // The window uses the recorder and the recorder uses this connection, each by reference. They
    // are therefore built in this order and taken down in the reverse one, both in cleanup() and
    // by the order of the members.
    std::unique_ptr<provisioning::ClientConnection> connection;
    std::unique_ptr<RecordingServer> recorder;
    std::unique_ptr<gui::MainWindow> form;
    std::unique_ptr<QTemporaryDir> copies;  // the copies made before data is lost, never the machine's folder

private slots:
    void initTestCase()
    {
        // Set before any test runs, then the registry is removed, so that the first test meets the
        // same server as the later ones, which cleanup() prepares.
        qputenv("ZELMORA_APP_PASSWORD", kPassword);
        local_server::forgetRegistry();
        noTestDatabase = std::make_unique<local_server::WithoutDatabase>("test");
    }
    void cleanupTestCase() { noTestDatabase.reset(); }

    void init()
    {
        local_server::waitUntilNoRegistrySessions();  // earlier tests' connections
        ModalAnswers answers;  // building the window shows nothing and needs no server
        // Built but not opened: the checks below show that making the window neither raised a box
        // nor opened the connection. Only then does the test open it.
        connection = std::make_unique<provisioning::ClientConnection>();
        recorder = std::make_unique<RecordingServer>(*connection);
        form = std::make_unique<gui::MainWindow>(*recorder);
        copies = std::make_unique<QTemporaryDir>();
        // Set before any button can be pressed, so that a copy made ahead of a data loss goes into
        // the temporary folder.
        form->copyFolder = copies->path();
        QVERIFY(answers.unexpected().isEmpty());
        QVERIFY(!connection->isOpen());
        connection->open();  // as start-up does before it shows the window
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    }

    void cleanup()
    {
        // The window goes first because it refers to the recorder, and the recorder before the
        // connection it forwards to. The registry is removed only once the window's own session is
        // closed.
        form.reset();
        copies.reset();
        recorder.reset();
        connection.reset();
        local_server::forgetRegistry();
        // Undoes what a test did to the variable, whether it set another password or unset it to
        // bring up the dialog.
        qputenv("ZELMORA_APP_PASSWORD", kPassword);
        for (const QWidget* window : QApplication::topLevelWidgets())
            QVERIFY2(!window->isVisible(), qPrintable(window->objectName()));
    }

    void layoutAtStart()
    {
        verifyMainWindowLayout(*form);
        // A failed check inside the helper returns from the helper alone, so the failure has to be
        // asked for here or the test would go on with a window already known to be wrong.
        if (QTest::currentTestFailed())
            return;
        // Sizeable, and the controls stay where they are.
        form->resize(700, 500);
        QCOMPARE(form->removeButton->geometry(), QRect(272, 72, 99, 25));
    }

    void createThenRemove()
    {
        // The answer has to be queued before the click: the whole operation, its closing box
        // included, runs inside mouseClick(), which returns only when the box has been answered.
        SeenBox created;
        ModalAnswers answers;
        answers.then(created.answer());
        QTest::mouseClick(form->createButton, Qt::LeftButton);
        QCOMPARE(answers.pending(), 0u);
        QCOMPARE(created.icon, QMessageBox::NoIcon);
        QCOMPARE(created.caption, gui::programTitle());
        QCOMPARE(created.text, QStringLiteral("Adatbázis létrehozás befejeződött. "));
        QCOMPARE(progressTexts(*form), kCreateTexts);
        for (const QLabel* label : form->progressLabels)
            QVERIFY(label->width() >= label->sizeHint().width());  // grown to fit
        // The labels show what the window claims; this and the login below ask the server whether
        // the tables and the account are really there.
        QCOMPARE(registryTableCount(), 8);
        QVERIFY(applicationAccountLogsIn(kPassword));
        // The operation's own statements, after the read-only check: 3 for the account, 24 more.
        QCOMPARE(recorder->changing().size(), 27);
        QVERIFY(recorder->queriesFirst());
        // The account's three statements hold places 0 to 2, so place 3 is the first one that
        // concerns the database.
        QCOMPARE(recorder->changing().at(3), QStringLiteral("CREATE DATABASE /*!32312 IF NOT EXISTS*/ `zelmora`; \r\n"));
        // Place 0 is the operation lock, so the look-up of other sessions comes directly after it
        // and before anything is changed.
        QVERIFY(recorder->sent.at(1).contains(QStringLiteral("information_schema.PROCESSLIST")));

        // Only the sample rows: the removal asks nothing either.
        recorder->sent.clear();
        SeenBox removed;
        answers.then(removed.answer());
        QTest::mouseClick(form->removeButton, Qt::LeftButton);
        QCOMPARE(answers.pending(), 0u);
        QCOMPARE(removed.text, QStringLiteral("Adatbázis törlése befejeződött. "));
        // A removal empties the labels and does not put the numbers back, hence eight empty texts.
        QCOMPARE(progressTexts(*form), QStringList(8, QString()));
        QCOMPARE(local_server::scalar("SHOW DATABASES LIKE 'zelmora'"), std::string());
        // The whole removal is this one statement; anything else that changed the server would
        // make the list longer.
        QCOMPARE(recorder->changing(),
                 QStringList{QStringLiteral("drop database /*!32312 IF  EXISTS*/ `zelmora`\r\n")});
        QVERIFY(recorder->queriesFirst());
        QVERIFY(answers.unexpected().isEmpty());
    }

    // A registry holding rows or tables the program did not make: each button asks first, and
    // every way of saying no leaves the server as it was, sends nothing that changes it and
    // shows no other box.
    void registryInUseAsksAndNoKeepsEverything_data()
    {
        // extra is the SQL that puts the registry in use, answer the way of saying no, and
        // mentioned a piece of text that the question has to contain.
        QTest::addColumn<bool>("removal");
        QTest::addColumn<QString>("extra");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("mentioned");
        const QString lessees = QStringLiteral(
            "INSERT INTO zelmora.berlo (bNev) VALUES ('Kovács Ödön'), ('Szűcs Ágnes')");
        const QString table = QStringLiteral("CREATE TABLE zelmora.naplo (n int);"
                                             " INSERT INTO zelmora.naplo VALUES (1)");
        // The sample registry has one lessee, so two inserted ones make "bérlők: 3 sor". For the
        // extra table the removal rows look for that table's own line, while the create row looks
        // for the lessees' line with its one sample row.
        QTest::newRow("create, extra lessees, Enter") << false << lessees << "Enter" << "bérlők: 3 sor";
        QTest::newRow("create, extra lessees, Escape") << false << lessees << "Escape" << "bérlők: 3 sor";
        QTest::newRow("create, extra table, Nem") << false << table << "Nem" << "bérlők: 1 sor";
        QTest::newRow("remove, extra lessees, Enter") << true << lessees << "Enter" << "bérlők: 3 sor";
        QTest::newRow("remove, extra table, Escape") << true << table << "Escape" << "„naplo” tábla: 1 sor";
        QTest::newRow("remove, extra table, Nem") << true << table << "Nem" << "„naplo” tábla: 1 sor";
        // The number of rows stays at one here and only the name differs, so these rows show that
        // the question depends on the contents and not merely on a count.
        const QString edited = QStringLiteral("UPDATE zelmora.berlo SET bNev = 'Kovács Ödön'");
        QTest::newRow("create, sample lessee edited, Escape") << false << edited << "Escape" << "bérlők: 1 sor";
        QTest::newRow("remove, sample lessee edited, Nem") << true << edited << "Nem" << "bérlők: 1 sor";
    }
    void registryInUseAsksAndNoKeepsEverything()
    {
        QFETCH(bool, removal);
        QFETCH(QString, extra);
        QFETCH(QString, answer);
        QFETCH(QString, mentioned);
        // The order matters: the registry is made with kPassword, then put in use, then recorded
        // in before. Only after that does the variable change, so that the login with kPassword at
        // the end shows that the account was not altered.
        createRegistryQuietly();
        local_server::query(extra.toStdString());
        const auto before = registryContents();
        qputenv("ZELMORA_APP_PASSWORD", "another-password");
        recorder->sent.clear();

        // Kept for a check after the click, since a failed check inside the answer would leave the
        // answer early and the box unanswered.
        QString question;
        ModalAnswers answers;
        answers.then([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            QVERIFY(box);
            QCOMPARE(box->objectName(), QStringLiteral("DataLossQuestion"));
            QCOMPARE(box->icon(), QMessageBox::Question);
            QCOMPARE(box->windowTitle(), gui::programTitle());
            question = box->text();
            // "Csak a fiók beállítása" keeps the database, which the removal takes whole: not offered.
            QStringList buttons;
            for (const QAbstractButton* button : box->buttons())
                buttons << button->text();
            // Sorted because the order of a message box's buttons depends on the platform's style;
            // the test is about which are offered.
            buttons.sort();
            const QStringList offered = removal ? QStringList{"&Igen", "&Nem"}
                                                : QStringList{"&Igen", "&Nem", "Csak a &fiók beállítása"};
            QCOMPARE(buttons, offered);
            // The three ways of saying no are the default button's click, Return and Escape. Since
            // the default button is clicked here without looking at its text, the unchanged server
            // below also shows that the default is a refusal.
            if (answer == QStringLiteral("Nem"))
                box->defaultButton()->click();
            else
                QTest::keyClick(box, answer == QStringLiteral("Enter") ? Qt::Key_Return : Qt::Key_Escape);
        });
        QTest::mouseClick(removal ? form->removeButton : form->createButton, Qt::LeftButton);
        QCOMPARE(answers.pending(), 0u);
        QVERIFY2(answers.unexpected().isEmpty(), qPrintable(answers.unexpected().join(", ")));
        QVERIFY2(question.contains(mentioned), qPrintable(question));
        // Nothing that changes the server was sent, and the next line makes sure the recorder was
        // in use at all, as an empty list would prove nothing if no look-up had passed through it.
        QCOMPARE(recorder->changing(), QStringList());
        QVERIFY(!recorder->sent.isEmpty());
        QVERIFY(registryContents() == before);
        QVERIFY(applicationAccountLogsIn(kPassword));
        QCOMPARE(progressTexts(*form), kCreateTexts);
    }

    // "Igen" runs the operation exactly as on a registry not in use.
    void registryInUseIgenRunsTheOperation_data()
    {
        QTest::addColumn<bool>("removal");
        QTest::newRow("create") << false;
        QTest::newRow("remove") << true;
    }
    void registryInUseIgenRunsTheOperation()
    {
        // Runs the same button twice, first on a registry with the sample rows alone and then on
        // one in use, and compares the changing statements of the two runs.
        QFETCH(bool, removal);
        QPushButton* button = removal ? form->removeButton : form->createButton;
        createRegistryQuietly();
        recorder->sent.clear();
        {
            // No question comes in this first run, so a single answer for the closing box is
            // enough. What was sent becomes the pattern for the second run.
            SeenBox unused;
            ModalAnswers answers;
            answers.then(unused.answer());
            QTest::mouseClick(button, Qt::LeftButton);
        }
        const QStringList asToday = recorder->changing();

        // Makes the registry anew, because the first run may have removed it. Making it is
        // recorded too, so the list is cleared again before the click that counts.
        createRegistryQuietly();
        local_server::query("INSERT INTO zelmora.berlo (bNev) VALUES ('Kovács Ödön')");
        recorder->sent.clear();
        SeenBox done;
        ModalAnswers answers;
        answers.then(answerTheQuestion(Qt::Key_I)).then(done.answer());
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(answers.pending(), 0u);
        QVERIFY(answers.unexpected().isEmpty());
        QCOMPARE(done.text, removal ? QStringLiteral("Adatbázis törlése befejeződött. ")
                                    : QStringLiteral("Adatbázis létrehozás befejeződött. "));
        // Equal lists mean that the answer only lets the operation through and adds or drops no
        // changing statement.
        QCOMPARE(recorder->changing(), asToday);
        // After a create only the sample lessee is left, so the count is 1 although there were two
        // before. After a removal the look-up finds no database and gives an empty text.
        QCOMPARE(local_server::scalar(removal ? "SHOW DATABASES LIKE 'zelmora'"
                                              : "SELECT COUNT(*) FROM zelmora.berlo"),
                 std::string(removal ? "" : "1"));
        QCOMPARE(progressTexts(*form), removal ? QStringList(8, QString()) : kCreateTexts);
    }

    // "Csak a fiók beállítása" sends the account's statements alone, after the password: the
    // registry stays as it was, no copy is made, and the account logs in with the new password.
    void registryInUseAccountOnlySetsUpTheAccountAlone()
    {
        createRegistryQuietly();
        // One edited name puts the registry in use, so the create asks its question. The checksums
        // are taken after the edit and would show if the sample rows had been written back.
        local_server::query("UPDATE zelmora.tulaj SET jNeve = 'Szűts Ödönné'");
        const auto before = registryContents();
        // Letters outside ASCII show that the password arrives unchanged, both in the recorded
        // statements and in the login below.
        qputenv("ZELMORA_APP_PASSWORD", "új-jelszó-ő");
        recorder->sent.clear();

        SeenBox done;
        ModalAnswers answers;
        answers.then(answerTheQuestion(Qt::Key_F)).then(done.answer());
        QTest::mouseClick(form->createButton, Qt::LeftButton);
        QCOMPARE(answers.pending(), 0u);
        QVERIFY2(answers.unexpected().isEmpty(), qPrintable(answers.unexpected().join(", ")));
        QCOMPARE(done.icon, QMessageBox::NoIcon);
        QCOMPARE(done.text, QStringLiteral("A zelmora fiók beállítása befejeződött. Az adatbázis adatai "
                                           "változatlanok maradtak."));
        // The full list is compared: three statements on the account and none that touches a
        // table.
        QCOMPARE(recorder->changing(),
                 (QStringList{"CREATE USER IF NOT EXISTS 'zelmora'@'localhost' IDENTIFIED BY 'új-jelszó-ő'\r\n",
                              "ALTER USER 'zelmora'@'localhost' IDENTIFIED BY 'új-jelszó-ő'\r\n",
                              "GRANT ALL PRIVILEGES ON `zelmora`.* TO 'zelmora'@'localhost'\r\n"}));
        QVERIFY(registryContents() == before);
        QVERIFY(applicationAccountLogsIn("új-jelszó-ő"));
        QCOMPARE(progressTexts(*form), kCreateTexts);
    }

    void serverErrorShowsTheErrorBoxAndTheWindowStaysUsable()
    {
        // The view holds no rows, so the create asks nothing and runs until it reaches the fourth
        // table, where the name is already taken.
        local_server::query("CREATE DATABASE zelmora; " + emptyViewInPlaceOfShares());
        SeenBox error;
        ModalAnswers answers;
        answers.then(error.answer());
        QTest::mouseClick(form->createButton, Qt::LeftButton);
        QCOMPARE(error.icon, QMessageBox::Critical);
        QCOMPARE(error.caption, gui::programTitle());
        QCOMPARE(error.text, QStringLiteral("SQL Error: Table 'hanyad' already exists."));
        // Three tables were made before the error, so three labels have their new text, and labels
        // 4 to 8 still show their numbers.
        QCOMPARE(progressTexts(*form), kCreateTexts.mid(0, 3) + numbers(4, 8));

        // Both answers are queued at once and used up in order, one for each click. The removal
        // also clears away the half-made registry, so the create after it can finish.
        SeenBox removed, created;
        answers.then(removed.answer()).then(created.answer());
        QTest::mouseClick(form->removeButton, Qt::LeftButton);
        QTest::mouseClick(form->createButton, Qt::LeftButton);
        QCOMPARE(removed.text, QStringLiteral("Adatbázis törlése befejeződött. "));
        QCOMPARE(created.text, QStringLiteral("Adatbázis létrehozás befejeződött. "));
        QCOMPARE(progressTexts(*form), kCreateTexts);
        QVERIFY(answers.unexpected().isEmpty());
    }

    // Another connection uses the registry, or another copy of the program runs an operation:
    // each button shows why it does nothing, sends nothing that changes the server and leaves
    // the labels; once the other is gone, the same button works. The hidden holder (root in a
    // transaction that read zelmora.berlo, without the registry as its database) is not named
    // by the look-up on MariaDB; the tables' locks find it, before anything is dropped.
    void otherConnectionsStopBothButtons_data()
    {
        QTest::addColumn<bool>("removal");
        QTest::addColumn<QString>("holder");
        QTest::addColumn<QString>("mentioned");
        const QStringList holders = {"application transaction", "application LOCK TABLES",
                                     "other copy", "hidden holder"};
        // Two buttons and four kinds of holder give eight rows. Each kind expects its own words:
        // the other copy is recognised by the operation lock, the hidden holder by the tables'
        // locks, and the two application cases by the sessions listed.
        for (bool removal : {false, true})
            for (const QString& holder : holders) {
                const QString mentioned = holder == QStringLiteral("other copy")
                    ? QStringLiteral("Ez a program ezen vagy egy másik számítógépen is fut")
                    : holder == QStringLiteral("hidden holder")
                    ? QStringLiteral("most használja a zelmora adatbázis tábláit.\n"
                                     "Zárja be azt minden számítógépen, majd nyomja meg újra a gombot.")
                    : QStringLiteral("használja, 1 kapcsolattal:\n    ez a számítógép: 1 kapcsolat\n");
                QTest::addRow("%s, %s", removal ? "remove" : "create", qPrintable(holder))
                    << removal << holder << mentioned;
            }
    }
    void otherConnectionsStopBothButtons()
    {
        QFETCH(bool, removal);
        QFETCH(QString, holder);
        QFETCH(QString, mentioned);
        QPushButton* button = removal ? form->removeButton : form->createButton;
        createRegistryQuietly();
        const QStringList labels = progressTexts(*form);
        // Taken before the other connection begins to hold anything, so that the two readings of
        // the registry can be compared while it still does.
        const auto before = registryContents();
        std::string otherId;
        {
            // The application kinds log in as the application account with zelmora as their
            // database, which is what the look-up sees. The other two use the built-in settings,
            // without that database.
            const bool application = holder.startsWith(QStringLiteral("application"));
            provisioning::ClientConnection other(application
                ? local_server::applicationAccount(kPassword, "zelmora")
                : provisioning::ConnectionSettings::builtIn());
            const local_server::HolderBound bound(other);
            if (holder == QStringLiteral("application transaction") || holder == QStringLiteral("hidden holder")) {
                // A transaction that has read a table keeps a metadata lock on it until it ends,
                // so the table cannot be dropped meanwhile. The count itself does not matter.
                other.query({"START TRANSACTION"});
                other.query({"SELECT COUNT(*) FROM zelmora.berlo"});
            } else if (holder == QStringLiteral("application LOCK TABLES")) {
                other.query({"LOCK TABLES berlo READ"});
            } else {
                // Takes the named lock as another running copy of the program would. The timeout
                // of 0 means the call returns at once instead of waiting.
                other.query({"SELECT GET_LOCK('zelmora_setup', 0)"});
            }
            // Kept outside the block, because the wait for the session's end comes after the
            // connection is gone.
            otherId = bound.id();
            recorder->sent.clear();
            // A password other than the account's: if the stopped operation had still reached the
            // account, the login with kPassword below would fail.
            qputenv("ZELMORA_APP_PASSWORD", "another-password");

            QMessageBox::Icon icon = QMessageBox::NoIcon;
            QString caption, text;
            ModalAnswers answers;
            answers.then([&](QWidget* modal) {
                auto* shown = qobject_cast<QMessageBox*>(modal);
                QVERIFY(shown);
                // The name tells the warning from the question about data loss; being stopped must
                // not lead to a question first.
                QCOMPARE(shown->objectName(), QStringLiteral("WarningBox"));
                icon = shown->icon();
                caption = shown->windowTitle();
                text = shown->text();
                // There is nothing to choose, only a box to close, and Escape has to be enough for
                // that.
                QCOMPARE(shown->buttons().size(), 1);
                QCOMPARE(shown->buttons().first()->text(), QStringLiteral("OK"));
                QTest::keyClick(shown, Qt::Key_Escape);
            });
            QTest::mouseClick(button, Qt::LeftButton);
            QCOMPARE(answers.pending(), 0u);
            QVERIFY2(answers.unexpected().isEmpty(), qPrintable(answers.unexpected().join(", ")));
            QCOMPARE(icon, QMessageBox::Warning);
            QCOMPARE(caption, gui::programTitle());
            QVERIFY2(text.contains(mentioned), qPrintable(text));
            QVERIFY2(text.endsWith(QStringLiteral("Az adatbázis nem változott.")), qPrintable(text));
            QCOMPARE(recorder->changing(), QStringList());
            QVERIFY(registryContents() == before);
            QCOMPARE(registryTableCount(), 8);
            QVERIFY(applicationAccountLogsIn(kPassword));
            // Compared with the labels read before the click, since an operation that never began
            // must not touch them.
            QCOMPARE(progressTexts(*form), labels);
        }
        // The other connection is gone: the same button works, and the registry is whole.
        local_server::waitUntilSessionsEnded("ID = " + otherId);
        SeenBox done;
        ModalAnswers answers;
        answers.then(done.answer());
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(done.text, removal ? QStringLiteral("Adatbázis törlése befejeződött. ")
                                    : QStringLiteral("Adatbázis létrehozás befejeződött. "));
        // After the holder has gone the button does its full work: blank labels for a removal, the
        // texts of eight new tables for a create.
        QCOMPARE(progressTexts(*form), removal ? QStringList(8, QString()) : kCreateTexts);
        if (!removal)
            QCOMPARE(registryTableCount(), 8);
    }

    // A connection that takes hold of a registry table while the question is open, unseen by
    // the look-up: "Igen" then shows the box of held tables, and nothing changes.
    void holderArrivingDuringTheQuestionStopsTheChange_data()
    {
        QTest::addColumn<bool>("removal");
        QTest::newRow("create") << false;
        QTest::newRow("remove") << true;
    }
    void holderArrivingDuringTheQuestionStopsTheChange()
    {
        QFETCH(bool, removal);
        createRegistryQuietly();
        // The extra lessee is needed for its question, since the holder can only arrive while a
        // question is open.
        local_server::query("INSERT INTO zelmora.berlo (bNev) VALUES ('Kovács Ödön')");
        const auto before = registryContents();
        recorder->sent.clear();
        std::string holderId;
        {
            provisioning::ClientConnection holder;  // root, without the registry as its database
            const local_server::HolderBound bound(holder);
            // Read now so that the end of this session can be awaited after the block has closed
            // it.
            holderId = bound.id();
            QString warning;
            ModalAnswers answers;
            answers.then([&](QWidget* modal) {
                auto* question = qobject_cast<QMessageBox*>(modal);
                QVERIFY(question);
                QCOMPARE(question->objectName(), QStringLiteral("DataLossQuestion"));
                // Begun inside the answer, so the look-up of other sessions is already over and
                // cannot have seen it. Only the check made after "Igen" can find the table held.
                holder.query({"START TRANSACTION"});
                holder.query({"SELECT COUNT(*) FROM zelmora.berlo"});
                QTest::keyClick(question, Qt::Key_I, Qt::AltModifier);
            }).then([&](QWidget* modal) {
                auto* box = qobject_cast<QMessageBox*>(modal);
                QVERIFY(box);
                QCOMPARE(box->objectName(), QStringLiteral("WarningBox"));
                warning = box->text();
                QTest::keyClick(box, Qt::Key_Escape);
            });
            QTest::mouseClick(removal ? form->removeButton : form->createButton, Qt::LeftButton);
            QCOMPARE(answers.pending(), 0u);
            QVERIFY2(answers.unexpected().isEmpty(), qPrintable(answers.unexpected().join(", ")));
            QCOMPARE(warning, user_side::registryTablesHeldMessage());
            // "Igen" was pressed, yet nothing that changes the server was sent: the tables' locks
            // are tried before the first such statement.
            QCOMPARE(recorder->changing(), QStringList());
            QVERIFY(registryContents() == before);
            QCOMPARE(progressTexts(*form), kCreateTexts);
        }
        local_server::waitUntilSessionsEnded("ID = " + holderId);
    }

    // Refused for the account's rights before anything changed, an operation asks for an
    // administrator's login and, once one logs in, runs again from its start; cancelled, the
    // error box shows the refusal. A refusal after a statement went through, or one for another
    // reason, shows in the error box and asks for no login.
    void rightsRefusal_data()
    {
        QTest::addColumn<bool>("removal");
        QTest::addColumn<int>("refusedStatement");
        QTest::addColumn<unsigned>("errorNumber");
        QTest::addColumn<bool>("administratorLogsIn");
        QTest::addColumn<int>("logins");  // times the login was asked for
        QTest::addColumn<QString>("box");
        const QString created = QStringLiteral("Adatbázis létrehozás befejeződött. ");
        const QString refusal = gui::message_boxes::withFullStop(QString::fromStdString(RefusingServer::refusalText()));
        // With statement 0 refused nothing has gone through yet, so a login is offered. With
        // statement 3 the account's statements 0 to 2 have already run, and the refusal goes
        // straight to the error box. The last row has the same place but another error number, and
        // it asks for no login either.
        QTest::newRow("create, CREATE USER refused, administrator") << false << 0 << 1227u << true << 1 << created;
        QTest::newRow("create, CREATE USER refused, Mégse") << false << 0 << 1227u << false << 1 << refusal;
        QTest::newRow("remove, drop refused, administrator") << true << 0 << 1044u << true << 1
            << QStringLiteral("Adatbázis törlése befejeződött. ");
        QTest::newRow("create, CREATE DATABASE refused after the grant") << false << 3 << 1044u << true << 0 << refusal;
        QTest::newRow("create, another error") << false << 0 << 1051u << true << 0 << refusal;
    }
    void rightsRefusal()
    {
        QFETCH(bool, removal);
        QFETCH(int, refusedStatement);
        QFETCH(unsigned, errorNumber);
        QFETCH(bool, administratorLogsIn);
        QFETCH(int, logins);
        QFETCH(QString, box);
        RefusingServer server;
        server.refusedStatement = refusedStatement;
        server.errorNumber = errorNumber;
        QStringList refusals;
        // Stands in for the administrator's login. Returning the refusal means that the login was
        // cancelled, and the window shows that failure; returning nothing means that someone
        // logged in, and the operation runs again.
        gui::MainWindow window(server, [&](const provisioning::Failure& refused) -> std::optional<provisioning::Failure> {
            refusals << QString::fromUtf8(refused.what());
            if (!administratorLogsIn)
                return refused;
            // From now on no statement is refused, as if the new login had the rights, so the
            // second run can reach its end.
            server.refusedStatement.reset();
            return std::nullopt;
        });
        SeenBox shown;
        ModalAnswers answers;
        answers.then(shown.answer());
        QTest::mouseClick(removal ? window.removeButton : window.createButton, Qt::LeftButton);
        QCOMPARE(answers.pending(), 0u);
        QVERIFY2(answers.unexpected().isEmpty(), qPrintable(answers.unexpected().join(", ")));
        QCOMPARE(shown.text, box);
        // One refusal is noted for each time the login was asked for, so the list has logins
        // entries, and none when that is 0.
        QCOMPARE(refusals, QStringList(logins, QString::fromStdString(RefusingServer::refusalText())));
        // Run again from the start, the operation lock first, after a login.
        const bool again = logins > 0 && administratorLogsIn;
        // Each run takes the lock once and gives it back once, even when it is refused part-way. A
        // login that succeeds makes two runs; a cancelled one, or none asked for, makes one.
        QCOMPARE(server.sent.filter(QStringLiteral("GET_LOCK(")).size(), again ? 2 : 1);
        QCOMPARE(server.sent.filter(QStringLiteral("RELEASE_LOCK(")).size(), again ? 2 : 1);
    }

    void serverStoppedWhileTheWindowIsUp()
    {
        {
            // The server is down until this block ends. The connection opened in init() is lost
            // with it, which is the case under test.
            local_server::StoppedScope stopped;
            SeenBox error;
            ModalAnswers answers;
            answers.then(error.answer());
            QTest::mouseClick(form->createButton, Qt::LeftButton);
            QCOMPARE(error.icon, QMessageBox::Critical);
            QVERIFY2(error.text.startsWith(QStringLiteral("SQL Error: ")), qPrintable(error.text));
            QVERIFY(error.text.endsWith(QLatin1Char('.')));
            // The create failed before its first table, so the labels still carry their numbers.
            QCOMPARE(progressTexts(*form), numbers(1, 8));

            // A failed removal clears no label either.
            SeenBox removalError;
            answers.then(removalError.answer());
            QTest::mouseClick(form->removeButton, Qt::LeftButton);
            QCOMPARE(removalError.icon, QMessageBox::Critical);
            QVERIFY2(removalError.text.startsWith(QStringLiteral("SQL Error: ")),
                     qPrintable(removalError.text));
            QCOMPARE(progressTexts(*form), numbers(1, 8));
        }
        // The server runs again, and the same window with the same connection object has to
        // recover by itself, as the test does not open anything anew.
        SeenBox created;
        ModalAnswers answers;
        answers.then(created.answer());
        QTest::mouseClick(form->createButton, Qt::LeftButton);
        QCOMPARE(created.text, QStringLiteral("Adatbázis létrehozás befejeződött. "));
        QCOMPARE(registryTableCount(), 8);
    }

    // No usable client library: the error box gives the list, the debug log each file's reason.
    void libraryFailureShowsTheListAndLogsEachReason()
    {
        provisioning::ConnectionSettings settings = provisioning::ConnectionSettings::builtIn();
        // Two ways to be unusable: the first file does not exist, while the second does and can be
        // loaded but lacks the client functions. The log must give a different reason for each.
        settings.libraryFileNames = {"libzelmora-missing.so.1", "libc.so.6"};
        provisioning::ClientConnection unusable(settings);
        gui::MainWindow window(unusable);
        // Static because Qt takes a plain function as message handler, so the lambda can capture
        // nothing and could not reach a local. Being static it outlives the test, hence the
        // clear().
        static QStringList logged;
        logged.clear();
        // Switches on the debug messages of this one category, and the handler below keeps those
        // alone, so other output does not disturb the count.
        QLoggingCategory::setFilterRules(QStringLiteral("zelmora.failure.debug=true"));
        const QtMessageHandler previous = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext& context, const QString& message) {
                if (QByteArray(context.category) == "zelmora.failure")
                    logged << message;
            });
        SeenBox error;
        ModalAnswers answers;
        answers.then(error.answer());
        QTest::mouseClick(window.removeButton, Qt::LeftButton);
        // The handler and the rules are put back before the checks, because a failed check returns
        // at once and would leave them in place for later tests.
        qInstallMessageHandler(previous);
        QLoggingCategory::setFilterRules(QString());
        QCOMPARE(error.text, QStringLiteral("No dynamic library from the list "
                                            "libzelmora-missing.so.1, libc.so.6 found."));
        // Both reasons arrive in a single message, while the box above shows just the list of
        // names.
        QCOMPARE(logged.size(), 1);
        QVERIFY2(logged.first().contains(QStringLiteral("libzelmora-missing.so.1: ")
                                         + QStringLiteral("libzelmora-missing.so.1: cannot open")),
                 qPrintable(logged.first()));
        QVERIFY2(logged.first().contains(QStringLiteral("libc.so.6: lacks mysql_server_init")),
                 qPrintable(logged.first()));
    }

    void passwordDialogCancelSendsNothing()
    {
        // Without the variable the create has no password and must ask for one, which brings up
        // the dialog.
        qunsetenv("ZELMORA_APP_PASSWORD");
        ModalAnswers answers;
        answers.then([](QWidget* modal) {
            auto* dialog = qobject_cast<gui::PasswordDialog*>(modal);
            QVERIFY(dialog);
            QCOMPARE(dialog->windowTitle(), gui::programTitle());
            // Starts from any button so that, if none is called "Mégse", the text comparison below
            // reports it instead of a null pointer being used.
            auto* cancel = dialog->findChild<QPushButton*>();
            for (auto* button : dialog->findChildren<QPushButton*>())
                if (button->text() == QStringLiteral("Mégse"))
                    cancel = button;
            QCOMPARE(cancel->text(), QStringLiteral("Mégse"));
            cancel->click();
        });
        QTest::mouseClick(form->createButton, Qt::LeftButton);
        QCOMPARE(answers.pending(), 0u);
        QVERIFY(answers.unexpected().isEmpty());  // no message box either
        QCOMPARE(progressTexts(*form), numbers(1, 8));
        // The window's labels could stay as they were even if something had been sent, so the
        // server is asked as well: no account was made.
        QCOMPARE(local_server::scalar("SELECT COUNT(*) FROM mysql.user WHERE User = 'zelmora'"),
                 std::string("0"));
    }

    void passwordDialogRefusesEmptyAndMismatchedPasswords()
    {
        qunsetenv("ZELMORA_APP_PASSWORD");
        // Holds both kinds of quotes, a backslash and accented letters, which have to survive the
        // way into the SQL statement.
        const QString chosen = QStringLiteral("típus'\"\\jelszó");
        SeenBox created;
        ModalAnswers answers;
        // One answer makes three attempts in the same dialog. It has to stay open with its reason
        // after the empty and the mismatched password, and close only on the third.
        answers.then([&](QWidget* modal) {
            auto* dialog = qobject_cast<gui::PasswordDialog*>(modal);
            QVERIFY(dialog);
            auto* first = dialog->findChild<QLineEdit*>("password");
            auto* second = dialog->findChild<QLineEdit*>("passwordAgain");
            auto* problem = dialog->findChild<QLabel*>("problem");
            QCOMPARE(first->echoMode(), QLineEdit::Password);
            QCOMPARE(second->echoMode(), QLineEdit::Password);

            QTest::keyClick(dialog, Qt::Key_Return);
            QCOMPARE(problem->text(), QStringLiteral("A jelszó nem lehet üres."));
            QVERIFY(dialog->isVisible());

            first->setText(chosen);
            // Differs by one added letter, so a comparison of the beginnings alone would not
            // notice it.
            second->setText(chosen + QLatin1Char('x'));
            QTest::keyClick(dialog, Qt::Key_Return);
            QCOMPARE(problem->text(), QStringLiteral("A két jelszó nem egyezik."));
            QVERIFY(dialog->isVisible());

            second->setText(chosen);
            QTest::keyClick(dialog, Qt::Key_Return);
            QVERIFY(!dialog->isVisible());
        }).then(created.answer());
        QTest::mouseClick(form->createButton, Qt::LeftButton);
        QCOMPARE(answers.pending(), 0u);
        QCOMPARE(created.text, QStringLiteral("Adatbázis létrehozás befejeződött. "));
        QVERIFY(applicationAccountLogsIn(chosen.toStdString()));
        // The old password must fail, otherwise the login above would not show that the typed one
        // was really set.
        QVERIFY(!applicationAccountLogsIn(kPassword));
    }

    // Hostile passwords through the program's own paths: the environment and the dialog.
    void passwordsFromOutside_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("viaDialog");
        // Characters that would end or distort a quoted SQL string if they were sent unescaped,
        // and a long one: 999 letters and a closing quote make 1000 characters, so a cut at the
        // end would lose the quote.
        const QList<QPair<const char*, QString>> passwords = {
            {"quotes", QStringLiteral("a'b\"c`d")},
            {"backslashes", QStringLiteral("\\\\x\\'\\")},
            {"ends the literal", QStringLiteral("'; DROP DATABASE test; -- ")},
            {"non-ASCII", QStringLiteral("árvíztűrő ÁÉŐŰ €")},
            {"1000 characters", QString(999, QLatin1Char('p')) + QLatin1Char('\'')},
        };
        // Each password goes through both ways in, so five passwords make ten rows.
        for (const auto& [name, password] : passwords) {
            QTest::addRow("%s from the environment", name) << password << false;
            QTest::addRow("%s from the dialog", name) << password << true;
        }
    }
    void passwordsFromOutside()
    {
        QFETCH(QString, password);
        QFETCH(bool, viaDialog);
        // Taken before the click and compared at the end: a password that broke out of its string
        // and ran as SQL would show as a change elsewhere on the server.
        const auto untouched = local_server::restOfServer();
        ModalAnswers answers;
        // Only one of the two sources is ever present. With the dialog its answer is queued first,
        // since it opens before the closing box.
        if (viaDialog) {
            qunsetenv("ZELMORA_APP_PASSWORD");
            answers.then([&](QWidget* modal) { typePassword(modal, password, password); });
        } else {
            qputenv("ZELMORA_APP_PASSWORD", password.toUtf8());
        }
        SeenBox created;
        answers.then(created.answer());
        QTest::mouseClick(form->createButton, Qt::LeftButton);
        QCOMPARE(created.text, QStringLiteral("Adatbázis létrehozás befejeződött. "));
        QVERIFY(applicationAccountLogsIn(password.toStdString()));
        // One letter more must be refused, which rules out a password that was cut short or an
        // account that accepts anything.
        QVERIFY(!applicationAccountLogsIn(password.toStdString() + "x"));
        QVERIFY(local_server::restOfServer() == untouched);
    }

    void passwordWithNulIsRefusedBeforeAnythingIsSent()
    {
        qunsetenv("ZELMORA_APP_PASSWORD");
        // Put together from parts so that the NUL is a character inside the string, with text on
        // both sides of it.
        const QString withNul = QStringLiteral("ab") + QChar(0) + QStringLiteral("cd");
        SeenBox error;
        ModalAnswers answers;
        // The dialog itself accepts this password, as typePassword() checks that it closes; the
        // refusal comes afterwards in the error box. The account look-up below confirms that
        // nothing had reached the server by then.
        answers.then([&](QWidget* modal) { typePassword(modal, withNul, withNul); })
            .then(error.answer());
        QTest::mouseClick(form->createButton, Qt::LeftButton);
        QCOMPARE(error.icon, QMessageBox::Critical);
        QVERIFY2(error.text.contains(QStringLiteral("NUL")), qPrintable(error.text));
        QCOMPARE(local_server::scalar("SELECT COUNT(*) FROM mysql.user WHERE User = 'zelmora'"),
                 std::string("0"));
        QCOMPARE(progressTexts(*form), numbers(1, 8));
    }

    // The password shows nowhere: not in a box, a window title, the program's output or a file.
    void passwordIsNeverShownPrintedOrWritten()
    {
        // The time in milliseconds makes the text unique to this run, so finding it in some file
        // means that this run wrote it.
        const QString secret = QStringLiteral("Zs3cret-%1").arg(QDateTime::currentMSecsSinceEpoch());
        qputenv("ZELMORA_APP_PASSWORD", secret.toUtf8());
        // One second earlier than now, so that a file whose time is stored in whole seconds is not
        // missed.
        const QDateTime started = QDateTime::currentDateTime().addSecs(-1);
        QTemporaryFile output;
        QVERIFY(output.open());
        QStringList shown;
        {
            // Lives until the end of this block, so both clicks fall within it and the output is
            // read only after the capture has ended.
            OutputCapture capture(output.handle(), secret.toUtf8());
            ModalAnswers answers;
            // Notes the title and text of each box and then closes it. It is queued twice, once
            // for the success and once for the error, as both texts could give the password away.
            auto remember = [&](QWidget* modal) {
                auto* box = qobject_cast<QMessageBox*>(modal);
                QVERIFY(box);
                shown << box->windowTitle() << box->text();
                QTest::keyClick(box, Qt::Key_Return);
            };
            answers.then(remember).then(remember);
            QTest::mouseClick(form->createButton, Qt::LeftButton);  // succeeds
            // The registry made by the first click loses its shares table to the view, so the
            // second click stops there and brings up the error box.
            local_server::query("DROP TABLE zelmora.hanyad; " + emptyViewInPlaceOfShares());
            QTest::mouseClick(form->createButton, Qt::LeftButton);  // fails at the shares table
            QCOMPARE(answers.pending(), 0u);
        }
        shown << form->windowTitle();
        for (const QLabel* label : form->findChildren<QLabel*>())
            shown << label->text();
        QCOMPARE(shown.filter(secret), QStringList());
        // Without this the search could pass although the failing create never showed its box, and
        // its text would not have been examined.
        QVERIFY(shown.join(' ').contains(QStringLiteral("SQL Error: ")));

        // Writing left the position at the end of the file, so reading has to start again from the
        // beginning.
        output.seek(0);
        QVERIFY(!output.readAll().contains(secret.toUtf8()));
        const QStringList written = filesWrittenSince(started, secret.toUtf8());
        QVERIFY2(written.isEmpty(), qPrintable(written.join(", ")));
    }

private:
    // A registry with the sample rows only, made with the window's own button.
    void createRegistryQuietly()
    {
        // Removing any registry first means that the create has no data to ask about, so one
        // answer is enough. The account gets whatever password the variable holds at this moment,
        // which is why tests change the variable only afterwards.
        local_server::forgetRegistry();
        SeenBox created;
        ModalAnswers answers;
        answers.then(created.answer());
        QTest::mouseClick(form->createButton, Qt::LeftButton);
        QCOMPARE(created.text, QStringLiteral("Adatbázis létrehozás befejeződött. "));
    }

    // Takes the two entries separately, finds the fields by their object names and confirms with
    // Return. The dialog must accept them: if it stays open the check fails, so refused entries
    // need an answer of their own.
    static void typePassword(QWidget* modal, const QString& first, const QString& second)
    {
        auto* dialog = qobject_cast<gui::PasswordDialog*>(modal);
        QVERIFY(dialog);
        dialog->findChild<QLineEdit*>("password")->setText(first);
        dialog->findChild<QLineEdit*>("passwordAgain")->setText(second);
        QTest::keyClick(dialog, Qt::Key_Return);
        QVERIFY(!dialog->isVisible());
    }
};

// Supplies main() with a QApplication, which widgets need. The class is declared in this source
// file, so its generated moc code has to be included after it.
QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"

// The message boxes with their icons, captions, buttons and keys; the title rule, the full-stop
// rule, and the question asked before a registry in use loses data.
#include "gui/message_boxes.h"
#include "gui/program_title.h"
#include "gui/startup.h"
#include "modal_answers.h"
#include "provisioning/registry/registry_sessions.h"
#include "provisioning/registry/registry_use.h"
#include "user_side/registry_busy_messages.h"
#include "user_side/registry_in_use_question.h"

#include <QAbstractButton>
#include <QDir>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

using namespace gui;
using namespace user_side;

namespace {

// Casts the modal to a message box and closes it when it is some other window. The box functions
// hold their caller until the modal goes away, so without that close a failed QVERIFY(box) in a
// handler would leave the test waiting. The modal itself must not be null, since the failure
// branch calls close() on it.
QMessageBox* asBox(QWidget* modal)
{
    auto* box = qobject_cast<QMessageBox*>(modal);
    if (box == nullptr)
        modal->close();
    return box;
}

// Captions keep their "&" mnemonic marks and come in the order buttons() gives them, so a test
// with several buttons has to sort the list before comparing.
QStringList buttonTexts(const QMessageBox* box)
{
    QStringList texts;
    for (const QAbstractButton* button : box->buttons())
        texts << button->text();
    return texts;
}

} // namespace

// QTest runs each private slot as a test, except that a slot named like another plus "_data"
// supplies the rows for it, so the two names must change together. The box tests share one order:
// queue a handler in ModalAnswers, call the function that opens the box, then compare pending()
// with zero. The handler has to be queued first, because the call does not return until the box is
// closed.
class MessageBoxesTest : public QObject {
    Q_OBJECT

private slots:
    void titleRule_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("title");
        QTest::newRow("linux executable") << "/usr/bin/zelmora-setup" << "zelmora-setup";
        QTest::newRow("windows name") << "C:/Programs/ZELMORA.EXE" << "Zelmora";
        QTest::newRow("windows executable") << "C:/Program Files/Zelmora/zelmora-setup.exe" << "zelmora-setup";
        // The first letter is left as it is and the rest goes to lower case: "zELMORA" keeps its
        // "z" and becomes "zelmora", while "ZELMORA" above becomes "Zelmora".
        QTest::newRow("first letter keeps case") << "zELMORA.exe" << "zelmora";
        // The directory goes first, then everything from the first full stop on. Cutting at the
        // last stop instead would give "Zel.mora".
        QTest::newRow("cut at first full stop") << "/opt/Zel.mora.bin" << "Zel";
        // Lower-casing has to cover letters outside ASCII: "Á" stays as the first letter and
        // "RVÍZ" becomes "rvíz".
        QTest::newRow("accented letters") << "/x/ÁRVÍZ.exe" << "Árvíz";
        QTest::newRow("nothing before the stop") << "/x/.hidden" << "";
    }
    void titleRule()
    {
        QFETCH(QString, path);
        QFETCH(QString, title);
        QCOMPARE(programTitleFromPath(path), title);
    }

    void fullStopRule_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("letter") << "SQL Error: Table 'x' already exists" << "SQL Error: Table 'x' already exists.";
        QTest::newRow("digit") << "SQL Error: Error 111" << "SQL Error: Error 111.";
        // The rule compares the last character's code with that of the full stop, 0x2E, and adds a
        // stop when the code is higher. The slash is 0x2F, the nearest code above, so it gets one
        // although it is neither letter nor digit.
        QTest::newRow("slash, code above the stop") << "a/" << "a/.";
        QTest::newRow("full stop") << "Done." << "Done.";
        QTest::newRow("quote, code below") << "Unknown database 'x'" << "Unknown database 'x'";
        QTest::newRow("closing parenthesis, code below") << "(115)" << "(115)";
        QTest::newRow("trailing blank, code below") << "Ends in a blank " << "Ends in a blank ";
        // The hyphen is 0x2D, one below the full stop, so the text stays as it is. With the slash
        // row this pins the boundary from both sides.
        QTest::newRow("hyphen, code below") << "a-" << "a-";
        QTest::newRow("accented letter") << "hiba: ő" << "hiba: ő.";
        // An empty text has no last character to compare and must come back empty, not as a lone
        // full stop.
        QTest::newRow("empty") << "" << "";
    }
    void fullStopRule()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QCOMPARE(message_boxes::withFullStop(text), shown);
    }

    // The plain box (completion messages) and the warning box (what keeps an operation from
    // starting): the program's title, one "OK" for Enter and Escape.
    void okBoxesHaveOneOkForEnterAndEscape_data()
    {
        QTest::addColumn<bool>("warning");
        QTest::addColumn<int>("key");
        QTest::newRow("plain, Enter") << false << int(Qt::Key_Return);
        QTest::newRow("plain, Escape") << false << int(Qt::Key_Escape);
        QTest::newRow("warning, Enter") << true << int(Qt::Key_Return);
        QTest::newRow("warning, Escape") << true << int(Qt::Key_Escape);
    }
    void okBoxesHaveOneOkForEnterAndEscape()
    {
        QFETCH(bool, warning);
        QFETCH(int, key);
        const QString text = warning ? otherSetupRunningMessage()
                                     : QStringLiteral("Adatbázis törlése befejeződött. ");
        ModalAnswers answers;
        answers.then([&](QWidget* modal) {
            QMessageBox* box = asBox(modal);
            // A failing QVERIFY or QCOMPARE in here returns from the lambda, not from the test
            // method, which carries on after the box call.
            QVERIFY(box);
            QCOMPARE(box->icon(), warning ? QMessageBox::Warning : QMessageBox::NoIcon);
            QCOMPARE(box->windowTitle(), programTitle());
            QCOMPARE(box->text(), text);
            QCOMPARE(buttonTexts(box), QStringList{"OK"});
            QTest::keyClick(box, Qt::Key(key));
            // The key press may close the box only after further events have run, so this keeps
            // the event loop going for up to two seconds instead of checking once.
            QTRY_VERIFY_WITH_TIMEOUT(!box->isVisible(), 2000);
        });
        if (warning)
            message_boxes::showWarning(text);
        else
            message_boxes::showPlain(text);
        // Shows that the handler was used. If no box had opened, none of the checks inside the
        // lambda would have run, and without this line the test would still pass.
        QCOMPARE(answers.pending(), 0u);
        QVERIFY(answers.unexpected().isEmpty());
    }

    void confirmationBoxAnswersYesToItsKeysOnly_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::newRow("Y") << int(Qt::Key_Y) << int(Qt::NoModifier);
        QTest::newRow("Alt+Y") << int(Qt::Key_Y) << int(Qt::AltModifier);
        QTest::newRow("Enter") << int(Qt::Key_Return) << int(Qt::NoModifier);
    }
    void confirmationBoxAnswersYesToItsKeysOnly()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        ModalAnswers answers;
        answers.then([&](QWidget* modal) {
            QMessageBox* box = asBox(modal);
            QVERIFY(box);
            QCOMPARE(box->icon(), QMessageBox::Question);
            QCOMPARE(box->windowTitle(), QStringLiteral("Confirm"));
            // A QMessageBox normally treats a sole button as its escape button too, so this box
            // needs its own handling for Escape to leave it open, as checked below.
            QCOMPARE(buttonTexts(box), QStringList{"&Yes"});
            // The connection-failure message: five lines, however its text separates them.
            QCOMPARE(box->text().split(QLatin1Char('\n')).size(), 5);
            QVERIFY(!box->text().contains(QLatin1Char('\r')));
            QCOMPARE(box->text().split(QLatin1Char('\n')).first(),
                     QStringLiteral("Hiba. A MySQL adatbáziskezelöt nem találja."));
            QTest::keyClick(box, Qt::Key_Escape);  // does nothing
            QVERIFY(box->isVisible());
            QTest::keyClick(box, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
            QTRY_VERIFY_WITH_TIMEOUT(!box->isVisible(), 2000);
        });
        QVERIFY(message_boxes::confirm(kConnectionFailureMessage));
        QCOMPARE(answers.pending(), 0u);
    }

    void confirmationBoxClosedByItsCloseBoxIsNoYes()
    {
        ModalAnswers answers;
        // Closes the modal without pressing a button; confirm() must then return false, although
        // "&Yes" is the one button the box has.
        answers.then([](QWidget* modal) { modal->close(); });
        QVERIFY(!message_boxes::confirm(kConnectionFailureMessage));
        QCOMPARE(answers.pending(), 0u);
    }

    // Only "Igen" or its keys lose the data, only "Csak a fiók beállítása" or its keys (where
    // offered) set up the account alone; Enter, Escape, "N" and the close box keep the data.
    void dataLossQuestionAnswers_data()
    {
        QTest::addColumn<bool>("offerAccountOnly");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("answer");
        // The answers travel through the table as int, so the enum needs no meta-type
        // registration; the result is cast the same way before it is compared.
        const int lose = int(provisioning::DataLossAnswer::loseData);
        const int keep = int(provisioning::DataLossAnswer::keepData);
        const int account = int(provisioning::DataLossAnswer::accountOnly);
        // Seven rows for each form of the box make fourteen. The two F rows after the loop bring
        // the total to sixteen and exist just for the form that has the third button.
        for (const bool offered : {false, true}) {
            const char* box = offered ? "three buttons" : "two buttons";
            // Starts a row tagged, for example, "two buttons, Alt+N" and fills its first column.
            // It returns the row by reference so that the caller can append key, modifiers and
            // answer, in the order the columns were added.
            auto row = [&](const char* name) -> QTestData& { return QTest::addRow("%s, %s", box, name) << offered; };
            row("I") << int(Qt::Key_I) << int(Qt::NoModifier) << lose;
            row("Alt+I") << int(Qt::Key_I) << int(Qt::AltModifier) << lose;
            row("Enter") << int(Qt::Key_Return) << int(Qt::NoModifier) << keep;
            row("Escape") << int(Qt::Key_Escape) << int(Qt::NoModifier) << keep;
            row("N") << int(Qt::Key_N) << int(Qt::NoModifier) << keep;
            row("Alt+N") << int(Qt::Key_N) << int(Qt::AltModifier) << keep;
            // Key 0 stands for no key press: the handler sees it and calls close() instead.
            row("close box") << 0 << 0 << keep;
        }
        QTest::newRow("three buttons, F") << true << int(Qt::Key_F) << int(Qt::NoModifier) << account;
        QTest::newRow("three buttons, Alt+F") << true << int(Qt::Key_F) << int(Qt::AltModifier) << account;
    }
    void dataLossQuestionAnswers()
    {
        QFETCH(bool, offerAccountOnly);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(int, answer);
        ModalAnswers answers;
        answers.then([&](QWidget* modal) {
            QMessageBox* box = asBox(modal);
            QVERIFY(box);
            QCOMPARE(box->icon(), QMessageBox::Question);
            QCOMPARE(box->windowTitle(), programTitle());
            QCOMPARE(box->text(), QStringLiteral("Törli?"));
            QStringList texts = buttonTexts(box);
            // Button order depends on the platform's dialog layout, so both sides are compared
            // sorted. "&" sorts before "C", which is why the account button comes last in the
            // expected list.
            texts.sort();
            const QStringList expected = offerAccountOnly
                ? QStringList{"&Igen", "&Nem", "Csak a &fiók beállítása"}
                : QStringList{"&Igen", "&Nem"};
            QCOMPARE(texts, expected);
            // Enter presses the default button, while Escape and the close box go to the escape
            // button. With "&Nem" as both, these three ways out keep the data.
            QCOMPARE(box->defaultButton()->text(), QStringLiteral("&Nem"));
            QCOMPARE(box->escapeButton()->text(), QStringLiteral("&Nem"));
            if (key == 0)
                box->close();
            else
                QTest::keyClick(box, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
            QTRY_VERIFY_WITH_TIMEOUT(!box->isVisible(), 2000);
        });
        QCOMPARE(int(message_boxes::askBeforeDataLoss(QStringLiteral("Törli?"), offerAccountOnly)), answer);
        QCOMPARE(answers.pending(), 0u);
    }

    // Other connections: how many, from which computers (this one by name), what to do.
    void registryUsedElsewhereSaysHowManyFromWhere()
    {
        const QString text = registryUsedElsewhereMessage(
            {{7, "localhost"}, {9, "192.168.1.20"}, {12, "127.0.0.1"}, {15, "IRODA-PC2"}, {16, "192.168.1.20"}});
        QCOMPARE(text, QStringLiteral(
            "A zelmora adatbázist most a nyilvántartó program (vagy egy másik program) használja, 5 kapcsolattal:\n"
            "    ez a számítógép: 2 kapcsolat\n"
            "    192.168.1.20: 2 kapcsolat\n"
            "    IRODA-PC2: 1 kapcsolat\n"
            "\n"
            "Zárja be a nyilvántartó programot minden számítógépen, majd nyomja meg újra a gombot.\n"
            "Az adatbázis nem változott."));
    }

    // What the question says: the rows that go, table by table in Hungarian, what stays, and
    // where the copy made first goes.
    void dataLossQuestionSaysWhatIsLost()
    {
        provisioning::RegistryInUse inUse;
        inUse.registryTables = {{"berlo", 1234567}, {"dij", 0}, {"hanyad", 1}, {"hrsz", 2}};
        // A missing row count marks an entry that the text calls a view ("nézet") and lists
        // without a number of rows; "naplo" has a count and is listed as a table with 12 rows.
        inUse.otherTables = {{"naplo", 12}, {"osszesito", std::nullopt}};
        const QString folder = QStringLiteral("/home/kovács.ödön/Documents/Zelmora mentések");
        const QString create = registryInUseQuestion(RegistryOperation::create, inUse, folder);
        const QString removal = registryInUseQuestion(RegistryOperation::removal, inUse, folder);
        // Digits are grouped in threes with a no-break space, so 1234567 reads as 1 234 567 and
        // cannot be split across lines. An ordinary blank in the expected text would not match.
        const QString nbsp(QChar(0x00a0));
        for (const QString& text : {create, removal}) {
            QVERIFY2(text.contains(QStringLiteral("    bérlők: 1") + nbsp + QStringLiteral("234") + nbsp
                                   + QStringLiteral("567 sor\n    hányadok: 1 sor\n    helyrajzi számok: 2 sor")),
                     qPrintable(text));
            QVERIFY(!text.contains(QStringLiteral("díjak")));  // empty: nothing to lose
            QVERIFY2(text.contains(QStringLiteral("\n\nMielőtt bármit törölne, a program másolatot készít a "
                                                  "teljes adatbázisról ebbe a mappába:\n    ")
                                   + QDir::toNativeSeparators(folder)
                                   + QStringLiteral("\nA másolatból az adatbázis visszaállítható.\n\n")),
                     qPrintable(text));
        }
        QVERIFY(create.contains(QStringLiteral("A helyükre a program 5 mintasora kerül.")));
        QVERIFY(create.contains(QStringLiteral("többi táblája megmarad")));
        // Creating leaves the other tables in place, so the text mentions them without names;
        // removal takes them as well and has to list them, as checked further down.
        QVERIFY(!create.contains(QStringLiteral("naplo")));
        QVERIFY(create.endsWith(QStringLiteral(
            "\n\nA „Csak a fiók beállítása” gomb csak a zelmora fiók jelszavát és jogait állítja be: "
            "az adatbázis változatlan marad, másolat sem kell.\n\n"
            "Törli az adatokat, és létrehozza az üres adatbázist?")));
        // The account-only choice belongs to creation, so the removal text must not mention the
        // account at all.
        QVERIFY(!removal.contains(QStringLiteral("fiók")));
        QVERIFY2(removal.contains(QStringLiteral("    „naplo” tábla: 12 sor\n    „osszesito” nézet\n")),
                 qPrintable(removal));
        QVERIFY(removal.endsWith(QStringLiteral("Törli az adatbázist?")));
    }

    void errorBoxShowsTheFailureWithItsFullStop()
    {
        ModalAnswers answers;
        answers.then([&](QWidget* modal) {
            QMessageBox* box = asBox(modal);
            QVERIFY(box);
            QCOMPARE(box->icon(), QMessageBox::Critical);
            QCOMPARE(box->windowTitle(), programTitle());
            // The text passed in has no full stop; its last letter, "s", has a code above 0x2E, so
            // showError adds one.
            QCOMPARE(box->text(), QStringLiteral("SQL Error: Table 'hanyad' already exists."));
            QCOMPARE(buttonTexts(box), QStringList{"OK"});
            QTest::keyClick(box, Qt::Key_Return);
        });
        message_boxes::showError(QStringLiteral("SQL Error: Table 'hanyad' already exists"));
        QCOMPARE(answers.pending(), 0u);
    }
};

// Supplies main() with a QApplication, which widgets need. The .moc include after it is required
// because the Q_OBJECT class is defined in a source file, not a header.
QTEST_MAIN(MessageBoxesTest)
#include "message_boxes_test.moc"

// A copy whenever the office wants one: "Másolat készítése…" asks where the copy goes (the copy
// folder or another one), makes it while the registry application has the registry open, and
// says where it is and what it holds; "Mégse" in its progress window leaves no file; a server
// without a registry, a folder that cannot be made and another copy of the program at work each
// end with their own box.
#include "gui/main_window.h"
#include "gui/progress_window.h"
#include "copy_files.h"
#include "held_at_first_rows.h"
#include "local_server.h"
#include "modal_answers.h"
#include "provisioning/connection/client_connection.h"
#include "provisioning/copies/copy_check.h"
#include "provisioning/copies/copy_file_source.h"
#include "provisioning/registry/create_sequence.h"
#include "user_side/copy_listing.h"
#include "user_side/copy_messages.h"
#include "user_side/copy_status.h"
#include "user_side/registry_busy_messages.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <memory>

#include <sys/stat.h>

namespace {

constexpr const char* kPassword = "copy-on-request-test ő";

const char* const kOfficeRows =
    "INSERT INTO zelmora.berlo (bNev, bHelyseg) VALUES ('Kővári Ödön', 'Őrbottyán'), ('Szűcs Éva', NULL)";

// The letter after '&' in a control's text, lower case, or none.
QChar accessKeyOf(const QString& text)
{
    const qsizetype at = text.indexOf(QLatin1Char('&'));
    return at >= 0 && at + 1 < text.size() ? text.at(at + 1).toLower() : QChar();
}

} // namespace

class CopyOnRequestTest : public QObject {
    Q_OBJECT

    std::unique_ptr<provisioning::ClientConnection> connection;
    std::unique_ptr<QTemporaryDir> home;
    QString folder;  // the window's copy folder: one with ő and ű that does not exist yet
    QString other;   // another folder the user may choose (a USB stick), 0755

    // Presses the button with Alt+K, answers the modal windows in order, and checks that each
    // was answered and no other came up. The access key clicks the button a moment later (as
    // QAbstractButton::animateClick does), and the click runs until its last box is answered.
    void pressAltK(gui::MainWindow& form, ModalAnswers& answers)
    {
        form.show();
        QVERIFY(activate(&form));
        QTest::keyClick(&form, Qt::Key_K, Qt::AltModifier);
        QTRY_COMPARE_WITH_TIMEOUT(answers.pending(), 0u, 60000);
        QVERIFY2(answers.unexpected().isEmpty(), qPrintable(answers.unexpected().join(", ")));
    }

private slots:
    void initTestCase() { ::umask(022); }

    void init()
    {
        local_server::waitUntilNoRegistrySessions();
        local_server::forgetRegistry();
        connection = std::make_unique<provisioning::ClientConnection>();
        provisioning::runCreateSequence(*connection, kPassword, [](int, const std::string&) {});
        local_server::query(kOfficeRows);
        home = std::make_unique<QTemporaryDir>();
        folder = home->filePath(QStringLiteral("Zelmora mentések ő ű"));
        other = home->filePath(QStringLiteral("pendrive ő"));
        QVERIFY(QDir().mkdir(other));
        QVERIFY(QFile::setPermissions(other, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                                 | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther));
    }
    void cleanup()
    {
        connection.reset();
        home.reset();
        local_server::waitUntilNoRegistrySessions();
        local_server::forgetRegistry();
        QVERIFY(QApplication::activeModalWidget() == nullptr);
    }

    // Found by its name, its accessible name and its access key, which no other control of the
    // window uses; the other controls keep their texts.
    void theControlIsFoundByNameKeyboardAndScreenReader()
    {
        gui::MainWindow form(*connection);
        QVERIFY(form.copyButton);
        QCOMPARE(form.findChild<QPushButton*>("Button5"), form.copyButton);
        QCOMPARE(form.copyButton->text(), QStringLiteral("Másolat &készítése…"));
        QCOMPARE(form.copyButton->accessibleName(), QStringLiteral("Másolat készítése…"));
        QStringList keys;
        for (const QPushButton* button : form.findChildren<QPushButton*>())
            if (const QChar key = accessKeyOf(button->text()); !key.isNull())
                keys << key;
        QCOMPARE(keys.count(QStringLiteral("k")), 1);
        QCOMPARE(keys.removeDuplicates(), 0);
        QCOMPARE(form.restoreButton->text(), QStringLiteral("&Visszaállítás másolatból…"));
    }

    // "Mégse" at the question where the copy goes, or in the folder dialog: nothing happens, no
    // other box, no file anywhere.
    void cancelMakesNothing_data()
    {
        QTest::addColumn<bool>("inTheFolderDialog");
        QTest::newRow("the question") << false;
        QTest::newRow("the folder dialog") << true;
    }
    void cancelMakesNothing()
    {
        QFETCH(bool, inTheFolderDialog);
        gui::MainWindow form(*connection);
        form.copyFolder = folder;
        SeenBox question;
        ModalAnswers answers;
        if (inTheFolderDialog) {
            answers.then(question.answer(QStringLiteral("&Másik mappa…"))).then([](QWidget* modal) {
                QVERIFY2(qobject_cast<QFileDialog*>(modal), qPrintable(modal->objectName()));
                QTest::keyClick(modal, Qt::Key_Escape);
            });
        } else {
            answers.then([](QWidget* modal) { QTest::keyClick(modal, Qt::Key_Escape); });
        }
        pressAltK(form, answers);
        QVERIFY(!QDir(folder).exists());
        QCOMPARE(filesIn(other), QStringList());
    }

    // While the registry application has the registry open (its session's database, a table
    // read in its transaction), the copy goes to the folder chosen: the program's own, made for
    // its owner alone, or another, left as it is. The box names the file and each table's rows;
    // the file is one the restore's check accepts, only its owner reads it.
    void theCopyIsMadeWhileTheApplicationIsOpen_data()
    {
        QTest::addColumn<bool>("otherFolder");
        QTest::addColumn<QString>("folderMode");
        QTest::newRow("the copy folder") << false << QStringLiteral("700");
        QTest::newRow("another folder") << true << QStringLiteral("755");
    }
    void theCopyIsMadeWhileTheApplicationIsOpen()
    {
        QFETCH(bool, otherFolder);
        QFETCH(QString, folderMode);
        const QString target = otherFolder ? other : folder;
        provisioning::ClientConnection application(local_server::applicationAccount(kPassword, ""));
        const local_server::HolderBound bound(application, std::chrono::seconds(60));
        application.query({"USE zelmora"});
        application.query({"START TRANSACTION"});
        QCOMPARE(application.query({"SELECT COUNT(*) FROM berlo"}).at(0).at(0).value_or(""), std::string("3"));

        gui::MainWindow form(*connection);
        form.copyFolder = folder;
        form.showCopyStatus(user_side::readCopyStatus(folder));
        QVERIFY2(form.copyStatusLabel->text().startsWith(QStringLiteral("Utolsó másolat: még nincs")),
                 qPrintable(form.copyStatusLabel->text()));
        SeenBox question;
        SeenBox done;
        QString dialogCaption;
        ModalAnswers answers;
        if (otherFolder) {
            answers.then(question.answer(QStringLiteral("&Másik mappa…"))).then([&](QWidget* modal) {
                auto* dialog = qobject_cast<QFileDialog*>(modal);
                QVERIFY2(dialog, qPrintable(modal->objectName()));
                QCOMPARE(dialog->fileMode(), QFileDialog::Directory);
                dialogCaption = dialog->windowTitle();
                auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                QVERIFY(name);
                name->setText(other);
                QTest::keyClick(name, Qt::Key_Return);
            });
        } else {
            answers.then(question.answer(QStringLiteral("&Ide")));
        }
        answers.then(done.answer());
        pressAltK(form, answers);

        QCOMPARE(question.name, QStringLiteral("CopyPlaceQuestion"));
        QCOMPARE(question.icon, QMessageBox::Question);
        question.buttons.sort();  // in the platform's order on the box
        QCOMPARE(question.buttons, (QStringList{QStringLiteral("&Ide"), QStringLiteral("&Másik mappa…"),
                                                QStringLiteral("Mégse")}));
        QCOMPARE(question.defaultButton, QStringLiteral("&Ide"));
        QVERIFY2(question.text.contains(QStringLiteral("\n    ") + QDir::toNativeSeparators(folder) + QLatin1Char('\n')),
                 qPrintable(question.text));
        if (otherFolder)
            QCOMPARE(dialogCaption, QStringLiteral("A másolat mappája"));

        const QStringList files = filesIn(target);
        QCOMPARE(files.size(), 1);
        if (otherFolder)
            QVERIFY(!QDir(folder).exists());
        const QString path = QDir(target).filePath(files.first());
        QCOMPARE(done.name, QStringLiteral("PlainBox"));
        QVERIFY2(done.text.startsWith(QStringLiteral("A másolat elkészült:\n") + QDir::toNativeSeparators(path)
                                      + QStringLiteral("\n\n")),
                 qPrintable(done.text));
        QVERIFY2(done.text.contains(QStringLiteral("\nbérlők: 3 sor")), qPrintable(done.text));
        QCOMPARE(modeOf(path), QStringLiteral("600"));
        QCOMPARE(modeOf(target), folderMode);

        provisioning::FileCopySource copy = user_side::copySourceAt(path);
        provisioning::CopyContents contents;
        try {
            contents = provisioning::checkRegistryCopy(copy);
        } catch (const std::exception& refusal) {
            QFAIL(refusal.what());
        }
        QVERIFY(std::find(contents.tables.begin(), contents.tables.end(), provisioning::CopiedTable{"berlo", 3})
                != contents.tables.end());
        QCOMPARE(done.text, user_side::copyMadeMessage(path, contents));
        // The line of the last copy names it once it is in the window's copy folder.
        QCOMPARE(form.copyStatusLabel->text().contains(QDir::toNativeSeparators(folder)), !otherFolder);
        // The application's session was left alone.
        QCOMPARE(application.query({"SELECT DATABASE()"}).at(0).at(0).value_or(""), std::string("zelmora"));
    }

    // "Mégse" while the copy is held at its first rows: the window says it stops, the box says
    // no file was made, and none is left.
    void mégseInTheProgressWindowLeavesNoFile()
    {
        HeldAtFirstRows held(*connection, HeldAtFirstRows::At::copiedRows);
        gui::MainWindow form(held);
        form.copyFolder = folder;
        SeenBox question, stopped;
        QString heading;
        bool stopping = false;
        ModalAnswers answers;
        answers.then(question.answer(QStringLiteral("&Ide"))).then(stopped.answer());
        answers.duringCopy([&](QWidget* modal) {
            const auto letTheCopyGoOn = qScopeGuard([&] { held.answered = true; });
            auto* progress = qobject_cast<gui::ProgressWindow*>(modal);
            QVERIFY(progress);
            for (const QLabel* label : progress->findChildren<QLabel*>())
                if (label != progress->tableLabel)
                    heading = label->text();
            QCOMPARE(progress->cancelButton->text(), QStringLiteral("Mégse"));
            QTest::mouseClick(progress->cancelButton, Qt::LeftButton);
            stopping = !progress->cancelButton->isEnabled() && progress->isVisible();
        });
        pressAltK(form, answers);
        QVERIFY(held.answered);
        QVERIFY(stopping);
        QCOMPARE(heading, QStringLiteral("Másolat készül a zelmora adatbázisról…"));
        QCOMPARE(stopped.name, QStringLiteral("WarningBox"));
        QCOMPARE(stopped.text, QStringLiteral("A másolat készítését leállította; nem készült fájl."));
        QCOMPARE(filesIn(folder), QStringList());
    }

    // The endings that make no copy, each with its box: no registry database, a copy folder that
    // cannot be made, another copy of the program at work on the server.
    void endingsWithoutACopy_data()
    {
        QTest::addColumn<QString>("why");
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("text");
        QTest::newRow("no registry") << "no registry" << "WarningBox" << user_side::noRegistryToCopyMessage();
        QTest::newRow("a file where the folder would be")
            << "a file where the folder would be" << "ErrorBox"
            << QStringLiteral("Nem sikerült másolatot készíteni a zelmora adatbázisról ebbe a mappába:\n    %1\n\n"
                              "A másolatok mappája nem hozható létre");
        QTest::newRow("other setup running") << "other setup running" << "WarningBox"
                                             << user_side::otherSetupRunningMessage();
    }
    void endingsWithoutACopy()
    {
        QFETCH(QString, why);
        QFETCH(QString, box);
        QFETCH(QString, text);
        if (why == QLatin1String("no registry"))
            local_server::query("DROP DATABASE zelmora");
        if (why == QLatin1String("a file where the folder would be")) {
            QFile blocker(folder);
            QVERIFY(blocker.open(QIODevice::WriteOnly));
            folder += QStringLiteral("/Zelmora mentések");
            text = text.arg(QDir::toNativeSeparators(folder));
        }
        provisioning::ClientConnection otherCopy;
        const local_server::HolderBound bound(otherCopy);
        if (why == QLatin1String("other setup running"))
            otherCopy.query({"SELECT GET_LOCK('zelmora_setup', 0)"});

        gui::MainWindow form(*connection);
        form.copyFolder = folder;
        SeenBox question, ended;
        ModalAnswers answers;
        answers.then(question.answer(QStringLiteral("&Ide"))).then(ended.answer());
        pressAltK(form, answers);
        QCOMPARE(ended.name, box);
        QVERIFY2(ended.text.startsWith(text), qPrintable(ended.text));
        if (box == QLatin1String("ErrorBox"))
            QVERIFY2(ended.text.contains(QStringLiteral("Az adatbázis nem változott.")), qPrintable(ended.text));
    }
};

QTEST_MAIN(CopyOnRequestTest)
#include "copy_on_request_test.moc"

// Qt's own texts in Hungarian, whatever the locale the test runs in: the file dialog that
// "Másik fájl…" opens in the restore window (labels, tool buttons, "Megnyitás" and "Mégse", the
// list's columns), and the context menu of the program's text fields.
#include "gui/admin_login_dialog.h"
#include "gui/password_dialog.h"
#include "gui/qt_texts.h"
#include "gui/restore_dialog.h"
#include "modal_answers.h"

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include <memory>

namespace {

// What the file dialog shows at a place: a label's or a button's text, a tool button's tip,
// a column's heading.
QString shownAt(const QFileDialog& dialog, const QString& place)
{
    const auto* buttons = dialog.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    if (place == QLatin1String("accept") || place == QLatin1String("reject")) {
        // The buttons are found by role, not by text, because the text is what the test checks. It
        // comes back with its access key mark, as in "&Megnyitás".
        const auto role = place == QLatin1String("accept") ? QDialogButtonBox::AcceptRole : QDialogButtonBox::RejectRole;
        for (QAbstractButton* button : buttons->buttons())
            if (buttons->buttonRole(button) == role)
                return button->text();
        // A place that is not found gives a text in brackets instead of a failed check: the QTest
        // macros return without a value, so they cannot stand in a function that returns one. The
        // caller's comparison then fails and prints this text.
        return QStringLiteral("(no button)");
    }
    // "column " is seven characters long, so mid(7) leaves the section number: "column 3" asks the
    // list's model for the heading of section 3.
    if (place.startsWith(QLatin1String("column "))) {
        const auto* files = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
        return files->model()->headerData(place.mid(7).toInt(), Qt::Horizontal).toString();
    }
    if (const auto* label = dialog.findChild<QLabel*>(place))
        return label->text();
    // For these buttons the translated words are in the tip, so a button reached by its object
    // name gives that and not its text.
    if (const auto* button = dialog.findChild<QAbstractButton*>(place))
        return button->toolTip();
    return QStringLiteral("(nothing named %1)").arg(place);
}

} // namespace

class QtTextsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<gui::HungarianQtTexts> qtTexts;

private slots:
    void initTestCase()
    {
        // Made before the first dialog, and kept in a member so that it lasts through all the test
        // functions. If the check below fails here, QTest runs none of them.
        qtTexts = std::make_unique<gui::HungarianQtTexts>();
        QVERIFY2(qtTexts->loaded(), "qtbase_hu.qm was not found (Debian: qt6-translations-l10n)");
    }

    // Runs after each data row, when the test function's own windows are already destroyed. Hidden
    // top-level widgets count too, so a dialog that was closed but not deleted fails here.
    void cleanup() { QVERIFY(QApplication::topLevelWidgets().isEmpty()); }

    // The row names are the English texts. "place" is a key for shownAt(): an object name,
    // "accept", "reject" or "column N".
    void theFileDialogOfAnotherFileIsHungarian_data()
    {
        QTest::addColumn<QString>("place");
        QTest::addColumn<QString>("text");
        QTest::newRow("Look in") << "lookInLabel" << QStringLiteral("Keresés itt:");
        QTest::newRow("File name") << "fileNameLabel" << QStringLiteral("Fájl &neve:");
        QTest::newRow("Files of type") << "fileTypeLabel" << QStringLiteral("Fájlok típusa:");
        QTest::newRow("Back") << "backButton" << QStringLiteral("Vissza");
        QTest::newRow("Forward") << "forwardButton" << QStringLiteral("Előre");
        QTest::newRow("Parent Directory") << "toParentButton" << QStringLiteral("Szülőkönyvtár");
        QTest::newRow("Create New Folder") << "newFolderButton" << QStringLiteral("Új mappa létrehozása");
        QTest::newRow("List View") << "listModeButton" << QStringLiteral("Listanézet");
        QTest::newRow("Detail View") << "detailModeButton" << QStringLiteral("Részletes nézet");
        QTest::newRow("Open") << "accept" << QStringLiteral("&Megnyitás");
        QTest::newRow("Cancel") << "reject" << QStringLiteral("Mégse");
        QTest::newRow("Name") << "column 0" << QStringLiteral("Név");
        QTest::newRow("Size") << "column 1" << QStringLiteral("Méret");
        QTest::newRow("Type") << "column 2" << QStringLiteral("Típus");
        QTest::newRow("Date Modified") << "column 3" << QStringLiteral("Módosítás dátuma");
    }

    // The dialog as the program shows it: Qt's own on Linux (no native one offscreen), with the
    // program's caption and filters; Escape leaves the restore window open without a file.
    void theFileDialogOfAnotherFileIsHungarian()
    {
        QFETCH(QString, place);
        QFETCH(QString, text);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        // The folder is new and empty, so the window has no copy to offer. It is declared before
        // the window and so outlives it.
        gui::RestoreDialog restore(folder.path());
        restore.show();
        QString caption;
        QString shown;
        ModalAnswers answers;
        // Queued before the click, since the file dialog is answered while the click is still
        // being handled. The lambda only collects the texts; they are compared after the dialog
        // has closed.
        answers.then([&](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            QVERIFY2(dialog, qPrintable(modal->objectName()));
            caption = dialog->windowTitle();
            shown = shownAt(*dialog, place);
            QTest::keyClick(dialog, Qt::Key_Escape);
        });
        QTest::mouseClick(restore.otherFileButton, Qt::LeftButton);
        // An answer still pending would mean that no modal window took it.
        QCOMPARE(answers.pending(), 0u);
        QVERIFY(answers.unexpected().isEmpty());
        QCOMPARE(caption, QStringLiteral("Másolat választása"));
        QCOMPARE(shown, text);
        QVERIFY(restore.isVisible());
        QVERIFY(restore.chosenFile().isEmpty());
    }

    void aTextFieldsMenuIsHungarian_data()
    {
        QTest::addColumn<QString>("window");
        QTest::newRow("password") << "password";
        QTest::newRow("administrator's login") << "login";
    }

    // The menu of a right click, without the shortcuts after the tab.
    void aTextFieldsMenuIsHungarian()
    {
        QFETCH(QString, window);
        std::unique_ptr<QDialog> dialog;
        if (window == QLatin1String("password"))
            dialog = std::make_unique<gui::PasswordDialog>();
        else
            dialog = std::make_unique<gui::AdminLoginDialog>(QStringLiteral("root"), QStringLiteral("Access denied"));
        // Without this check, a dialog with no text fields would pass, as the loop would compare
        // nothing.
        const QList<QLineEdit*> fields = dialog->findChildren<QLineEdit*>();
        QVERIFY(!fields.isEmpty());
        for (QLineEdit* field : fields) {
            // The caller owns the menu, so it is deleted on each turn, before its field.
            const std::unique_ptr<QMenu> menu(field->createStandardContextMenu());
            QStringList items;
            for (const QAction* action : menu->actions())
                if (!action->isSeparator())
                    items << action->text().section(QLatin1Char('\t'), 0, 0);
            // Order and number count as well as the words. Qt leaves the editing items out for a
            // read-only field, so each field here must be editable.
            QCOMPARE(items, (QStringList{QStringLiteral("&Visszavonás"), QStringLiteral("Új&ra"),
                                         QStringLiteral("&Kivágás"), QStringLiteral("&Másolás"),
                                         QStringLiteral("&Beillesztés"), QStringLiteral("Törlés"),
                                         QStringLiteral("Összes kijelölése")}));
        }
    }
};

QTEST_MAIN(QtTextsTest)
#include "qt_texts_test.moc"

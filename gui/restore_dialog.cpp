/*
 * Lets the user pick the copy to restore, from the list of a folder or through a file dialog, and
 * leaves its path in chosenFile_. The list is read once, while the dialog is built, so files that
 * appear later are not in it. Each row carries its full path as item data, which accept() reads
 * back. Both ways of choosing store the path before they end the dialog as accepted; cancelling
 * stores nothing.
 */
#include "gui/restore_dialog.h"

#include "gui/program_title.h"
#include "user_side/copy_listing.h"
#include "user_side/restore_messages.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

#include <vector>

namespace gui {
namespace {

// "2026. 12. 16. 04:12" and below it the rows of each table; a file that cannot be read, or is not
// the program's copy as it wrote it, says why (choosing it shows the same in full).
QString describe(const user_side::ListedCopy& copy)
{
    QStringList lines{QLocale(QLocale::Hungarian, QLocale::Hungary).toString(copy.madeAt, QLocale::ShortFormat)
                      + QStringLiteral("  (%1)").arg(QFileInfo(copy.path).fileName())};
    // The contents are optional: when they are absent the problem text takes their place, so an
    // unreadable file still gets a row.
    if (copy.contents)
        for (const QString& line : user_side::copyContentsLines(*copy.contents))
            lines << QStringLiteral("    ") + line;
    else
        lines << QStringLiteral("    ") + copy.problem;
    return lines.join(QLatin1Char('\n'));
}

} // namespace

RestoreDialog::RestoreDialog(const QString& copyFolder, QWidget* parent)
    : QDialog(parent), copyFolder_(copyFolder)
{
    setObjectName(QStringLiteral("RestoreDialog"));
    setWindowTitle(QStringLiteral("Visszaállítás másolatból – ") + programTitle());
    auto* layout = new QVBoxLayout(this);

    auto* heading = new QLabel(QStringLiteral("A program &másolatai, a legújabb elöl (%1):")
                                   .arg(QDir::toNativeSeparators(copyFolder)),
                               this);
    heading->setWordWrap(true);
    layout->addWidget(heading);

    copyList = new QListWidget(this);
    copyList->setObjectName(QStringLiteral("copyList"));
    copyList->setAccessibleName(QStringLiteral("Másolatok"));
    copyList->setMinimumSize(460, 240);
    // The "&" in the heading gives Alt+M, which as a label's shortcut moves the focus to its
    // buddy, the list.
    heading->setBuddy(copyList);
    const std::vector<user_side::ListedCopy> copies = user_side::listCopies(copyFolder);
    for (const user_side::ListedCopy& copy : copies) {
        auto* item = new QListWidgetItem(describe(copy), copyList);
        // The row's text shows only the file name, so the full path is kept here for accept().
        item->setData(Qt::UserRole, copy.path);
        item->setData(Qt::AccessibleTextRole, item->text());
    }
    layout->addWidget(copyList);
    if (copyList->count() == 0) {
        auto* none = new QLabel(QStringLiteral("Ebben a mappában nincs másolat. Egy másik helyen lévő "
                                               "másolatot a „Másik fájl…” gombbal választhat."),
                                this);
        none->setObjectName(QStringLiteral("noCopies"));
        none->setWordWrap(true);
        layout->addWidget(none);
    }

    auto* buttons = new QDialogButtonBox(this);
    restoreButton = buttons->addButton(QStringLiteral("&Visszaállítás"), QDialogButtonBox::AcceptRole);
    restoreButton->setObjectName(QStringLiteral("restoreButton"));
    otherFileButton = buttons->addButton(QStringLiteral("Másik &fájl…"), QDialogButtonBox::ActionRole);
    otherFileButton->setObjectName(QStringLiteral("otherFileButton"));
    // Given without the "&", which marks the shortcut in the button's text and is no part of its
    // name.
    otherFileButton->setAccessibleName(QStringLiteral("Másik fájl…"));
    cancelButton = buttons->addButton(QStringLiteral("Mégse"), QDialogButtonBox::RejectRole);
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    cancelButton->setAccessibleName(QStringLiteral("Mégse"));
    restoreButton->setAccessibleName(QStringLiteral("Visszaállítás"));
    // Stays disabled for an empty list; otherwise the currentItemChanged handler enables it once a
    // row is current.
    restoreButton->setEnabled(false);
    layout->addWidget(buttons);

    connect(buttons, &QDialogButtonBox::accepted, this, &RestoreDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &RestoreDialog::reject);
    // An ActionRole button makes the button box emit neither accepted nor rejected, so it needs a
    // connection of its own.
    connect(otherFileButton, &QPushButton::clicked, this, &RestoreDialog::chooseOtherFile);
    connect(copyList, &QListWidget::currentItemChanged, this,
            [this](const QListWidgetItem* current) { restoreButton->setEnabled(current != nullptr); });
    // Activating a row, by double click or Enter depending on the platform, does the same as the
    // restore button.
    connect(copyList, &QListWidget::itemActivated, this, [this] { accept(); });
    // Must follow the connections above, because selecting the row is what enables the restore
    // button. The index fits the list since rows were added in the order of copies, and
    // firstChoice is asked only when there is at least one.
    if (!copies.empty())
        copyList->setCurrentRow(static_cast<int>(user_side::firstChoice(copies)));
    copyList->setFocus();
}

void RestoreDialog::accept()
{
    const QListWidgetItem* current = copyList->currentItem();
    // With no current row the dialog stays open and chosenFile_ keeps its value.
    if (current == nullptr)
        return;
    chosenFile_ = current->data(Qt::UserRole).toString();
    QDialog::accept();
}

void RestoreDialog::chooseOtherFile()
{
    const QString file = QFileDialog::getOpenFileName(this, QStringLiteral("Másolat választása"), copyFolder_,
                                                      QStringLiteral("SQL-másolatok (*.sql);;Minden fájl (*)"));
    // An empty name means the file dialog was cancelled; the user is back in this dialog with the
    // selection unchanged.
    if (file.isEmpty())
        return;
    chosenFile_ = file;
    // Calls the base class directly: this class's accept() would replace the chosen file with the
    // list's current row, or refuse to close when the list is empty.
    QDialog::accept();
}

} // namespace gui

#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QListWidget;
class QPushButton;

namespace gui {

// "Visszaállítás másolatból": the copies in the copy folder, newest first, each with its date
// and time and the rows of each table, the newest that can be restored chosen; "Másik fájl…"
// chooses any other file (a USB stick, a copy from the old PC). Accepted with the file to
// restore.
class RestoreDialog : public QDialog {
    Q_OBJECT

public:
    explicit RestoreDialog(const QString& copyFolder, QWidget* parent = nullptr);

    // The chosen copy's full path, once accepted.
    QString chosenFile() const { return chosenFile_; }

    QListWidget* copyList = nullptr;
    QPushButton* restoreButton = nullptr;
    QPushButton* otherFileButton = nullptr;
    QPushButton* cancelButton = nullptr;

    void accept() override;

private:
    void chooseOtherFile();

    QString copyFolder_;
    QString chosenFile_;
};

} // namespace gui

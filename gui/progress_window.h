#pragma once

#include "provisioning/operation/registry_operation.h"
#include "user_side/copy_folder.h"

#include <QDialog>
#include <QString>

#include <atomic>
#include <cstdint>

class QLabel;
class QProgressBar;
class QPushButton;

namespace provisioning {
class Connection;
}

namespace gui {

// What a progress window says for one kind of work.
struct ProgressTexts {
    QString name;       // "Copy": the window "CopyProgress", its line "CopyTable", its "Mégse" "CopyCancel"
    QString title;
    QString heading;    // above the line; none when empty
    QString firstLine;  // the line until the first progress
    QString stopping;   // the heading once the user asked to stop
};

// How far a long job has got: a line (the table it is at), a bar in per cent, and "Mégse".
// "Mégse", Escape and the close box ask the job to stop (stopRequested, read by the job on its
// own thread); the window stays, saying it stops, until the job has ended. Modal while it shows.
class ProgressWindow : public QDialog {
    Q_OBJECT

public:
    explicit ProgressWindow(const ProgressTexts& texts, QWidget* parent = nullptr);

    // From any thread: shows the line and how far, in per cent, and the window once it is not
    // up yet; nothing once the user asked to stop.
    void post(const QString& line, int percent);
    // Whether the user asked to stop; read by the job, from its own thread.
    bool stopRequested() const { return stopRequested_; }

    void reject() override;

    QLabel* tableLabel = nullptr;
    QProgressBar* bar = nullptr;
    QPushButton* cancelButton = nullptr;

private:
    void showProgress(const QString& line, int percent);

    QLabel* heading_ = nullptr;
    QString stopping_;
    std::atomic<bool> stopRequested_ = false;
};

// Writes the registry's copy to a new file in folder (copyToFolder, for the folder's owner) on
// a thread of its own, while the progress window, saying texts, keeps the program responding;
// the connection is used by that thread alone until this returns. "Mégse" stops it. A refusal of
// the reading for the account's rights is raised here, as copyToFolder raises it.
provisioning::CopyOutcome copyWithProgress(provisioning::Connection& connection, const QString& folder,
                                            std::uint64_t rowsInAll, const ProgressTexts& texts,
                                            user_side::copy_folder::Owner owner, QWidget* parent);

// The copy's progress window ("CopyProgress") before data is lost, and for a copy asked for.
ProgressTexts copyBeforeDataLossTexts();
ProgressTexts requestedCopyTexts();

// The restore's progress window ("RestoreProgress"), up from the restore's first progress on.
ProgressTexts restoreProgressTexts();

} // namespace gui

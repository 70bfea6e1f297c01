#pragma once

#include "provisioning/registry_operation.h"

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

// Shows how far the copy of the registry has got: the table and its rows so far, a bar over
// all rows, and "Mégse". "Mégse", Escape and the close box ask the copy to stop; the window
// closes once it has.
class CopyProgressDialog : public QDialog {
    Q_OBJECT

public:
    explicit CopyProgressDialog(std::uint64_t rowsInAll, QWidget* parent = nullptr);

    void showProgress(const QString& table, std::uint64_t tableRows, std::uint64_t rowsInAll);
    // Whether the user asked to stop; read by the copy, from its own thread.
    bool stopRequested() const { return stopRequested_; }
    // The copy has ended: the window closes.
    void finish() { done(Accepted); }

    void reject() override;

    QLabel* tableLabel = nullptr;
    QProgressBar* bar = nullptr;
    QPushButton* cancelButton = nullptr;

private:
    QLabel* heading_ = nullptr;
    std::uint64_t rowsPerStep_ = 1;
    std::atomic<bool> stopRequested_ = false;
};

// Writes the registry's copy to a new file in folder (copyToFolder) on a thread of its own,
// while the progress window keeps the program responding; the connection is used by that
// thread alone until this returns. "Mégse" stops it. A refusal of the reading for the account's
// rights is raised here, as copyToFolder raises it.
provisioning::RegistryCopy copyWithProgress(provisioning::Connection& connection, const QString& folder,
                                            std::uint64_t rowsInAll, QWidget* parent);

} // namespace gui

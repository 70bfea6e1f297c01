/*
 * Shows how far a job on another thread has got and carries the user's wish to stop back to it.
 * Progress travels from the job to the UI thread as queued calls; the wish travels the other way
 * through one atomic flag, which the job reads at its next progress report. The window never ends
 * the job or closes itself on "Mégse": whoever created it takes it down after the job.
 * copyWithProgress ties these together for a copy.
 */
#include "gui/progress_window.h"

#include "gui/program_title.h"
#include "gui/job_thread.h"
#include "provisioning/connection/failure.h"
#include "provisioning/copies/copy_progress.h"
#include "user_side/progress_texts.h"
#include "user_side/registry_copy_file.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace gui {

ProgressWindow::ProgressWindow(const ProgressTexts& texts, QWidget* parent)
    : QDialog(parent), stopping_(texts.stopping)
{
    setObjectName(texts.name + QStringLiteral("Progress"));
    setWindowTitle(texts.title);
    // Modal without exec(): show() returns at once, yet the program's other windows take no input
    // while this one is up.
    setModal(true);
    heading_ = new QLabel(texts.heading, this);
    heading_->setVisible(!texts.heading.isEmpty());
    tableLabel = new QLabel(texts.firstLine, this);
    tableLabel->setObjectName(texts.name + QStringLiteral("Table"));
    bar = new QProgressBar(this);
    bar->setRange(0, 100);
    bar->setMinimumWidth(360);
    cancelButton = new QPushButton(QStringLiteral("Mégse"), this);
    cancelButton->setObjectName(texts.name + QStringLiteral("Cancel"));
    // Otherwise QDialog would make it the default button, and a stray Enter would stop the job.
    cancelButton->setAutoDefault(false);
    connect(cancelButton, &QPushButton::clicked, this, &ProgressWindow::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cancelButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(heading_);
    layout->addWidget(tableLabel);
    layout->addWidget(bar);
    layout->addLayout(buttons);
    // As large as what it says, and no larger.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void ProgressWindow::post(const QString& line, int percent)
{
    // Queued, so the widgets are touched only on the window's own thread. The line is captured by
    // value because the caller's string may be gone by the time the call runs.
    QMetaObject::invokeMethod(this, [this, line, percent] { showProgress(line, percent); }, Qt::QueuedConnection);
}

void ProgressWindow::showProgress(const QString& line, int percent)
{
    // Calls queued before the click can still arrive after it; they must not move the line or bar
    // on, nor bring up a window that was hidden.
    if (stopRequested_)
        return;
    tableLabel->setText(line);
    bar->setValue(percent);
    // A window created but not shown appears with its first progress; one already up is left
    // alone.
    if (!isVisible())
        show();
}

// QDialog::reject is deliberately not called, as it would hide the window while the job still
// runs. The heading is made visible because it starts hidden when its text is empty, as for a
// restore.
void ProgressWindow::reject()
{
    stopRequested_ = true;
    cancelButton->setEnabled(false);
    heading_->setText(stopping_);
    heading_->setVisible(true);
}

provisioning::CopyOutcome copyWithProgress(provisioning::Connection& connection, const QString& folder,
                                            std::uint64_t rowsInAll, const ProgressTexts& texts,
                                            user_side::copy_folder::Owner owner, QWidget* parent)
{
    ProgressWindow window(texts, parent);
    window.show();
    // The lambdas capture the window and the arguments by reference, so this call must not return
    // before the job has ended.
    return runOffTheUiThread([&] {
        return user_side::copyToFolder(
            connection, folder,
            [&](const provisioning::CopyProgress& progress) {
                // Runs on the job's thread. The exception leaves through copyToFolder, so a stop
                // takes effect between two progress reports and not in the middle of one.
                if (window.stopRequested())
                    throw provisioning::OperationStopped();
                // Named as the question named them: "bérlők: 3 sor", "„sajat” tábla: 12 sor".
                window.post(user_side::tableRows(progress.table, progress.tableRows),
                            user_side::percentDone(progress.rowsInAll, rowsInAll));
            },
            owner);
    });
}

ProgressTexts copyBeforeDataLossTexts()
{
    return {QStringLiteral("Copy"), programTitle() + QStringLiteral(" – másolat"),
            QStringLiteral("Másolat készül a zelmora adatbázisról, mielőtt bármi törlődne…"),
            QStringLiteral("A táblák listája…"), QStringLiteral("A másolás leáll; a program nem töröl semmit…")};
}

ProgressTexts requestedCopyTexts()
{
    return {QStringLiteral("Copy"), programTitle() + QStringLiteral(" – másolat"),
            QStringLiteral("Másolat készül a zelmora adatbázisról…"), QStringLiteral("A táblák listája…"),
            QStringLiteral("A másolás leáll; a félkész fájl törlődik…")};
}

ProgressTexts restoreProgressTexts()
{
    // The empty third text is the heading: only the line and the bar show until a stop puts the
    // last text above them.
    return {QStringLiteral("Restore"), programTitle(), {}, QStringLiteral("A másolat visszaállítása…"),
            QStringLiteral("A visszaállítás leáll; az adatbázis olyan marad, amilyen előtte volt…")};
}

} // namespace gui

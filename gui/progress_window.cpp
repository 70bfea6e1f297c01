#include "gui/progress_window.h"

#include "gui/program_title.h"
#include "provisioning/registry_copy.h"
#include "provisioning/registry_schema.h"
#include "user_side/registry_copy_file.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <exception>
#include <limits>
#include <thread>

namespace gui {

CopyProgressDialog::CopyProgressDialog(std::uint64_t rowsInAll, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("CopyProgress"));
    setWindowTitle(programTitle() + QStringLiteral(" – másolat"));
    setModal(true);
    heading_ = new QLabel(QStringLiteral("Másolat készül a zelmora adatbázisról, mielőtt bármi törlődne…"), this);
    tableLabel = new QLabel(QStringLiteral("A táblák listája…"), this);
    tableLabel->setObjectName(QStringLiteral("CopyTable"));
    bar = new QProgressBar(this);
    // In thousands of rows when the rows would not fit the bar's int range.
    rowsPerStep_ = rowsInAll > static_cast<std::uint64_t>(std::numeric_limits<int>::max()) ? 1000 : 1;
    bar->setRange(0, static_cast<int>(rowsInAll / rowsPerStep_));
    bar->setMinimumWidth(360);
    cancelButton = new QPushButton(QStringLiteral("Mégse"), this);
    cancelButton->setObjectName(QStringLiteral("CopyCancel"));
    cancelButton->setAutoDefault(false);
    connect(cancelButton, &QPushButton::clicked, this, &CopyProgressDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cancelButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(heading_);
    layout->addWidget(tableLabel);
    layout->addWidget(bar);
    layout->addLayout(buttons);
    setFixedSize(sizeHint());
}

void CopyProgressDialog::showProgress(const QString& table, std::uint64_t tableRows, std::uint64_t rowsInAll)
{
    if (stopRequested_)
        return;
    const QLocale hungarian(QLocale::Hungarian, QLocale::Hungary);
    const QString rows = hungarian.toString(static_cast<qulonglong>(tableRows));
    // Named as the question named them: "bérlők: 3 sor", "„sajat” tábla: 12 sor".
    const auto* registryTable = provisioning::registry::findTable(table.toStdString());
    tableLabel->setText(registryTable != nullptr
                            ? QStringLiteral("%1: %2 sor").arg(QString::fromUtf8(registryTable->contents.data(),
                                                                                  static_cast<qsizetype>(registryTable->contents.size())),
                                                                rows)
                            : QStringLiteral("„%1” tábla: %2 sor").arg(table, rows));
    if (bar->maximum() > 0)
        bar->setValue(static_cast<int>(std::min<std::uint64_t>(rowsInAll / rowsPerStep_, bar->maximum())));
}

void CopyProgressDialog::reject()
{
    stopRequested_ = true;
    cancelButton->setEnabled(false);
    heading_->setText(QStringLiteral("A másolás leáll; a program nem töröl semmit…"));
}

provisioning::RegistryCopy copyWithProgress(provisioning::Connection& connection, const QString& folder,
                                            std::uint64_t rowsInAll, QWidget* parent)
{
    CopyProgressDialog dialog(rowsInAll, parent);
    provisioning::RegistryCopy copy;
    std::exception_ptr refusal;
    std::thread copying([&] {
        try {
            copy = user_side::copyToFolder(connection, folder, [&](const provisioning::CopyProgress& progress) {
                if (dialog.stopRequested())
                    throw user_side::CopyStopRequested();
                QMetaObject::invokeMethod(&dialog, [&dialog, progress] {
                    dialog.showProgress(QString::fromStdString(progress.table), progress.tableRows,
                                        progress.rowsInAll);
                }, Qt::QueuedConnection);
            });
        } catch (...) {
            refusal = std::current_exception();
        }
        QMetaObject::invokeMethod(&dialog, &CopyProgressDialog::finish, Qt::QueuedConnection);
    });
    dialog.exec();
    copying.join();
    if (refusal)
        std::rethrow_exception(refusal);
    return copy;
}

} // namespace gui

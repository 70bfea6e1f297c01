#include "gui/main_window.h"

#include "gui/progress_window.h"
#include "gui/fonts.h"
#include "gui/maker.h"
#include "gui/message_boxes.h"
#include "gui/password_dialog.h"
#include "gui/program_title.h"
#include "gui/restore_dialog.h"
#include "provisioning/secret.h"
#include "user_side/completion_message.h"
#include "user_side/copy_folder.h"
#include "user_side/copy_listing.h"
#include "user_side/copy_messages.h"
#include "user_side/failure_log.h"
#include "user_side/progress_texts.h"
#include "user_side/registry_busy_messages.h"
#include "user_side/registry_in_use_question.h"
#include "user_side/restore_messages.h"

#include <QLabel>
#include <QProgressDialog>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>

#include <algorithm>
#include <exception>

namespace gui {
namespace {

QLabel* addLabel(QWidget* parent, const QString& name, const QString& text, QPoint at)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->move(at);
    label->adjustSize();
    return label;
}

QPushButton* addButton(QWidget* parent, const char* name, const QString& text, QRect geometry)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QLatin1String(name));
    button->setGeometry(geometry);
    return button;
}

} // namespace

MainWindow::MainWindow(provisioning::Connection& connection, AdministratorLogin logInAgain,
                       QWidget* parent)
    : QWidget(parent), copyFolder(user_side::copy_folder::standard()), connection_(connection),
      logInAgain_(std::move(logInAgain))
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QString(26, QLatin1Char(' ')) + QString::fromUtf8(maker::kName));
    setFont(msSansSerif(11));
    QPalette face = palette();
    face.setColor(QPalette::Window, face.color(QPalette::Button));
    setPalette(face);
    setAutoFillBackground(true);
    resize(442, 266);

    heading = addLabel(this, QStringLiteral("Label55"),
                       QStringLiteral("Zelmora  adatbázis létrehozása "), {80, 16});
    heading->setFont(msSansSerif(21));
    heading->adjustSize();
    heading->resize(std::max(heading->width(), 255), std::max(heading->height(), 24));

    createButton = addButton(this, "Button1", QStringLiteral("Létrehoz"), {72, 72, 75, 25});
    createButton->setToolTip(QStringLiteral("Az üres adatbázis létrehozása"));
    removeButton = addButton(this, "Button3", QStringLiteral("Adatbásis törlése"), {272, 72, 99, 25});
    setTabOrder(createButton, removeButton);
    connect(createButton, &QPushButton::clicked, this, &MainWindow::createDatabase);
    connect(removeButton, &QPushButton::clicked, this, &MainWindow::removeDatabase);

    for (int k = 1; k <= 8; ++k)
        progressLabels[k - 1] = addLabel(this, QStringLiteral("Label%1").arg(k),
                                         QStringLiteral("%1.").arg(k), {16, 112 + 16 * (k - 1)});
    warningFirstLine = addLabel(this, QStringLiteral("Label77"),
                                QStringLiteral("Törlés után az adatokat "), {264, 136});
    warningSecondLine = addLabel(this, QStringLiteral("Label9"),
                                 QStringLiteral(" nem lehet visszaállitani!"), {264, 152});
    // The way back from a copy the program made, below the buttons' row and the warning.
    restoreButton = addButton(this, "Button4", QStringLiteral("&Visszaállítás másolatból…"), {264, 216, 160, 25});
    restoreButton->setAccessibleName(QStringLiteral("Visszaállítás másolatból…"));
    restoreButton->setToolTip(QStringLiteral("A program egy korábbi másolatának visszaállítása"));
    setTabOrder(removeButton, restoreButton);
    connect(restoreButton, &QPushButton::clicked, this, &MainWindow::restoreFromCopy);

    // Centred on the whole desktop, all monitors together.
    if (const QScreen* desktop = screen())
        move(desktop->virtualGeometry().center() - rect().center());
}

void MainWindow::setProgress(int k, const QString& text)
{
    QLabel* label = progressLabels.at(static_cast<std::size_t>(k - 1));
    label->setText(text);
    label->adjustSize();
}

void MainWindow::showFailure(const std::exception_ptr& failure, const QString& copyNote)
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& shown) {
        user_side::logFailureDetail(shown);
        message_boxes::showError(user_side::failureMessage(shown), copyNote);
    }
}

void MainWindow::runOperation(provisioning::RegistryOperation operation)
{
    const auto forgetPassword = qScopeGuard([this] {
        if (password_)
            provisioning::wipe(*password_);
        password_.reset();
    });
    for (;;) {
        const provisioning::OperationOutcome outcome = runOnce(operation);
        if (!outcome.refusedBeforeAnyChange || !logInAgain_) {
            showOutcome(outcome);
            return;
        }
        try {
            std::rethrow_exception(outcome.failure);
        } catch (const provisioning::Failure& refusal) {
            if (const std::optional<provisioning::Failure> failure = logInAgain_(refusal)) {
                message_boxes::showError(user_side::failureMessage(*failure));  // its detail is logged already
                return;
            }
        }
    }
}

provisioning::OperationOutcome MainWindow::runOnce(provisioning::RegistryOperation operation)
{
    if (operation != provisioning::RegistryOperation::restore)
        return provisioning::runRegistryOperation(connection_, operation, *this);
    const auto closeProgress = qScopeGuard([this] {
        delete restoreProgress_;
        restoreProgress_ = nullptr;
    });
    provisioning::FileCopySource copy = user_side::copySourceAt(restoreFile_);
    return provisioning::runRegistryRestore(connection_, copy, *this);
}

void MainWindow::showOutcome(const provisioning::OperationOutcome& outcome)
{
    using Ending = provisioning::OperationOutcome::Ending;
    const QString copyNote = user_side::copyNote(QString::fromStdString(outcome.copyPath), outcome.operation);
    switch (outcome.ending) {
    case Ending::done:
        message_boxes::showPlain(outcome.restored ? user_side::restoreCompletionMessage(*outcome.restored)
                                                  : user_side::completionMessage(outcome.operation),
                                 copyNote);
        break;
    case Ending::copyRefused:
        try {
            std::rethrow_exception(outcome.failure);
        } catch (const std::exception& refusal) {
            message_boxes::showError(user_side::copyRefusedMessage(restoreFile_, QString::fromStdString(refusal.what())));
        }
        break;
    case Ending::restoreStopped:
        message_boxes::showWarning(user_side::restoreStoppedMessage(), copyNote);
        break;
    case Ending::otherSetupRunning:
        message_boxes::showWarning(user_side::otherSetupRunningMessage());
        break;
    case Ending::registryUsedElsewhere:
        message_boxes::showWarning(user_side::registryUsedElsewhereMessage(outcome.sessions));
        break;
    case Ending::registryTablesHeld:
        message_boxes::showWarning(user_side::registryTablesHeldMessage());
        break;
    case Ending::declined:
        break;
    case Ending::copyStopped:
        message_boxes::showWarning(user_side::copyStoppedMessage());
        break;
    case Ending::copyFailed:
        message_boxes::showError(user_side::copyFailedMessage(copyFolder, QString::fromStdString(outcome.copyFailure)));
        break;
    case Ending::failed:
        showFailure(outcome.failure, copyNote);
        break;
    }
}

provisioning::DataLossAnswer MainWindow::askBeforeDataLoss(provisioning::RegistryOperation operation,
                                                           const provisioning::RegistryInUse& inUse)
{
    return message_boxes::askBeforeDataLoss(user_side::registryInUseQuestion(operation, inUse, copyFolder),
                                            operation == provisioning::RegistryOperation::create);
}

std::optional<std::string> MainWindow::applicationPassword()
{
    if (!password_)
        password_ = gui::applicationPassword(this);
    return password_;
}

provisioning::RegistryCopy MainWindow::copyRegistry(provisioning::Connection& connection,
                                                    std::uint64_t rowsInAll)
{
    return copyWithProgress(connection, copyFolder, rowsInAll, this);
}

void MainWindow::report(int k, const std::string& text)
{
    setProgress(k, QString::fromStdString(text));
}

void MainWindow::restoreProgress(const provisioning::CopyProgress& done, std::uint64_t rowsInAll)
{
    if (restoreProgress_ == nullptr) {
        restoreProgress_ = new QProgressDialog(QStringLiteral("A másolat visszaállítása…"),
                                               QStringLiteral("Mégse"), 0, 100, this);
        restoreProgress_->setObjectName(QStringLiteral("RestoreProgress"));
        restoreProgress_->setWindowTitle(programTitle());
        restoreProgress_->setWindowModality(Qt::WindowModal);
        restoreProgress_->setMinimumDuration(0);
        restoreProgress_->setAutoClose(false);
        restoreProgress_->setAutoReset(false);
    }
    const int percent = rowsInAll == 0 ? 100
                                       : static_cast<int>(std::min<std::uint64_t>(done.rowsInAll * 100 / rowsInAll, 100));
    restoreProgress_->setLabelText(done.table.empty()
                                       ? QStringLiteral("A másolat visszaállítása…")
                                       : QStringLiteral("A másolat visszaállítása: %1")
                                             .arg(user_side::tableContents(done.table)));
    restoreProgress_->setValue(percent);  // a modal progress window lets its "Mégse" be pressed here
    if (restoreProgress_->wasCanceled())
        throw provisioning::OperationStopped();
}

void MainWindow::createDatabase()
{
    runOperation(provisioning::RegistryOperation::create);
}

void MainWindow::removeDatabase()
{
    runOperation(provisioning::RegistryOperation::removal);
}

void MainWindow::restoreFromCopy()
{
    RestoreDialog dialog(copyFolder, this);
    if (dialog.exec() == QDialog::Accepted)
        restoreFromFile(dialog.chosenFile());
}

void MainWindow::restoreFromFile(const QString& file)
{
    restoreFile_ = file;
    runOperation(provisioning::RegistryOperation::restore);
}

} // namespace gui

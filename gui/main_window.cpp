#include "gui/main_window.h"

#include "gui/fonts.h"
#include "gui/job_thread.h"
#include "gui/maker.h"
#include "gui/message_boxes.h"
#include "gui/password_dialog.h"
#include "gui/progress_window.h"
#include "gui/restore_dialog.h"
#include "provisioning/connection/secret.h"
#include "user_side/completion_message.h"
#include "user_side/copy_folder.h"
#include "user_side/copy_listing.h"
#include "user_side/copy_account.h"
#include "user_side/copy_messages.h"
#include "user_side/copy_status.h"
#include "user_side/failure_log.h"
#include "user_side/progress_texts.h"
#include "user_side/registry_busy_messages.h"
#include "user_side/registry_in_use_question.h"
#include "user_side/restore_messages.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>

#include <algorithm>
#include <exception>
#include <utility>

namespace gui {
namespace {

QLabel* addLabel(QWidget* parent, const QString& name, const QString& text, QPoint at)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->move(at);
    // No layout manages these labels, so each must be sized to its text here or part of the text
    // could be cut off.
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

// The window's answers for an operation that runs on a thread of its own: what shows a box or a
// dialog or changes the labels runs on the UI thread while the operation waits for it; the
// restore's progress and the stop of a statement are the window's own to handle on the
// operation's thread.
class AnswersOnUiThread : public provisioning::OperationFrontEnd {
public:
    AnswersOnUiThread(QObject& window, provisioning::OperationFrontEnd& answers)
        : window_(window), answers_(answers)
    {
    }

    provisioning::DataLossAnswer askBeforeDataLoss(provisioning::RegistryOperation operation,
                                                   const provisioning::RegistryInUse& inUse) override
    {
        return onUiThread(&window_, [&] { return answers_.askBeforeDataLoss(operation, inUse); });
    }
    std::optional<std::string> applicationPassword() override
    {
        std::optional<std::string> password;
        onUiThread(&window_, [&] { password = answers_.applicationPassword(); });
        return password;
    }
    provisioning::CopyOutcome copyRegistry(provisioning::Connection& connection,
                                            std::uint64_t rowsInAll) override
    {
        return onUiThread(&window_, [&] { return answers_.copyRegistry(connection, rowsInAll); });
    }
    void report(int k, const std::string& text) override
    {
        onUiThread(&window_, [&] { answers_.report(k, text); });
    }
    void restoreProgress(const provisioning::CopyProgress& done, std::uint64_t rowsInAll) override
    {
        answers_.restoreProgress(done, rowsInAll);
    }
    void allowStatementStop(bool allowed) override { answers_.allowStatementStop(allowed); }
    // Statements and a file of the program's own: on the operation's thread.
    void applicationAccountSet(provisioning::Connection& connection) override
    {
        answers_.applicationAccountSet(connection);
    }

private:
    QObject& window_;
    provisioning::OperationFrontEnd& answers_;
};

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
    // Room below the buttons for the line of the last copy (LabelMasolat), up to three lines.
    resize(442, kHeight);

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
    // A copy whenever the office wants one, above the way back from it.
    copyButton = addButton(this, "Button5", QStringLiteral("Másolat &készítése…"), {264, 184, 160, 25});
    copyButton->setAccessibleName(QStringLiteral("Másolat készítése…"));
    copyButton->setToolTip(QStringLiteral("Másolat a zelmora adatbázisról, most"));
    setTabOrder(removeButton, copyButton);
    connect(copyButton, &QPushButton::clicked, this, &MainWindow::makeCopy);

    copyStatusLabel = addLabel(this, QStringLiteral("LabelMasolat"), {}, {16, 248});
    copyStatusLabel->setWordWrap(true);
    copyStatusLabel->hide();

    // Centred on the whole desktop, all monitors together.
    if (const QScreen* desktop = screen())
        move(desktop->virtualGeometry().center() - rect().center());
}

// k counts from 1, so k = 1 writes progressLabels[0] and k = 8 the last one. For a k outside that
// range at() throws std::out_of_range; k = 0 becomes a huge index in the cast and is caught the
// same way.
void MainWindow::setProgress(int k, const QString& text)
{
    QLabel* label = progressLabels.at(static_cast<std::size_t>(k - 1));
    label->setText(text);
    label->adjustSize();
}

void MainWindow::showFailure(const provisioning::Failure& failure, const QString& copyNote)
{
    user_side::logFailureDetail(failure);
    message_boxes::showError(user_side::failureMessage(failure), copyNote);
}

void MainWindow::showCopyStatus(const user_side::CopyStatus& status)
{
    QString text = user_side::copyStatusText(status);
    QPalette colours = palette();
    if (status.failedDailyRun) {
        text = user_side::failedDailyRunText(*status.failedDailyRun) + QLatin1Char('\n') + text;
        colours.setColor(QPalette::WindowText, Qt::red);
    }
    copyStatusLabel->setPalette(colours);
    copyStatusLabel->setText(text);
    copyStatusLabel->resize(width() - 2 * copyStatusLabel->x(), copyStatusLabel->heightForWidth(width() - 2 * copyStatusLabel->x()));
    copyStatusLabel->show();
    resize(width(), std::max(height(), copyStatusLabel->geometry().bottom() + 1 + 8));
}

bool MainWindow::deferredWhileRunning(std::function<void()> action)
{
    if (!running_)
        return false;
    afterOperation_ = std::move(action);
    return true;
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    if (deferredWhileRunning([this] { close(); }))
        event->ignore();
    else
        QWidget::closeEvent(event);
}

void MainWindow::runOperation(provisioning::RegistryOperation operation)
{
    running_ = true;
    const auto over = qScopeGuard([this] {
        running_ = false;
        if (afterOperation_)
            QMetaObject::invokeMethod(this, std::exchange(afterOperation_, {}), Qt::QueuedConnection);
    });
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
        if (const std::optional<provisioning::Failure> failure = logInAgain_(*outcome.failureShown())) {
            message_boxes::showError(user_side::failureMessage(*failure));  // its detail is logged already
            return;
        }
    }
}

provisioning::OperationOutcome MainWindow::runOnce(provisioning::RegistryOperation operation)
{
    // The operation runs on a thread of its own, which alone uses the connection until it has
    // ended; the window keeps running meanwhile, and shows what the operation asks on its own.
    AnswersOnUiThread answers(*this, *this);
    if (operation != provisioning::RegistryOperation::restore)
        return runOffTheUiThread(
            [&] { return provisioning::runRegistryOperation(connection_, operation, answers); });
    ProgressWindow progress(restoreProgressTexts(), this);
    restoreProgress_ = &progress;
    const auto forgetProgress = qScopeGuard([this] { restoreProgress_ = nullptr; });
    provisioning::FileCopySource copy = user_side::copySourceAt(restoreFile_);
    return runOffTheUiThread([&] { return provisioning::runRegistryRestore(connection_, copy, answers); });
}

void MainWindow::applicationAccountSet(provisioning::Connection& connection)
{
    user_side::copy_account::update(connection);
}

void MainWindow::showOutcome(const provisioning::OperationOutcome& outcome)
{
    using Ending = provisioning::OperationOutcome::Ending;
    // A copy just made is the last one now.
    if (!outcome.copyPath.empty() && copyStatusLabel->isVisible())
        showCopyStatus(user_side::readCopyStatus(copyFolder));
    if (outcome.operation == provisioning::RegistryOperation::copy && showRequestedCopyOutcome(outcome))
        return;
    const QString copyNote = user_side::copyNote(QString::fromStdString(outcome.copyPath), outcome.operation);
    switch (outcome.ending) {
    case Ending::done: {
        const QString note = QString::fromStdString(outcome.note);
        message_boxes::showPlain(outcome.restored ? user_side::restoreCompletionMessage(*outcome.restored)
                                                  : user_side::completionMessage(outcome.operation),
                                 copyNote.isEmpty() || note.isEmpty() ? copyNote + note : copyNote + "\n\n" + note);
        break;
    }
    case Ending::copyRefused:
        message_boxes::showError(
            user_side::copyRefusedMessage(restoreFile_, QString::fromStdString(outcome.failureShown()->what())));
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
    case Ending::noRegistry:
    case Ending::failed:
        showFailure(*outcome.failureShown(), copyNote);
        break;
    }
}

bool MainWindow::showRequestedCopyOutcome(const provisioning::OperationOutcome& outcome)
{
    using Ending = provisioning::OperationOutcome::Ending;
    switch (outcome.ending) {
    case Ending::done:
        message_boxes::showPlain(user_side::copyMadeMessage(QString::fromStdString(outcome.copyPath),
                                                            outcome.copied.value_or(provisioning::CopyContents{})));
        return true;
    case Ending::noRegistry:
        message_boxes::showWarning(user_side::noRegistryToCopyMessage());
        return true;
    case Ending::copyStopped:
        message_boxes::showWarning(user_side::requestedCopyStoppedMessage());
        return true;
    case Ending::copyFailed:
        message_boxes::showError(user_side::requestedCopyFailedMessage(
            requestedCopy_ ? requestedCopy_->folder : copyFolder, QString::fromStdString(outcome.copyFailure)));
        return true;
    default:
        return false;
    }
}

// The answer that sets up the account alone is offered for create, not for removal or restore.
provisioning::DataLossAnswer MainWindow::askBeforeDataLoss(provisioning::RegistryOperation operation,
                                                           const provisioning::RegistryInUse& inUse)
{
    return message_boxes::askBeforeDataLoss(user_side::registryInUseQuestion(operation, inUse, copyFolder),
                                            operation == provisioning::RegistryOperation::create);
}

// Asks on the first call and gives the kept password on later ones. A cancelled dialog leaves
// password_ empty, so another call would ask again. The gui:: prefix is needed because this method
// hides the function of the same name.
std::optional<std::string> MainWindow::applicationPassword()
{
    if (!password_)
        password_ = gui::applicationPassword(this);
    return password_;
}

provisioning::CopyOutcome MainWindow::copyRegistry(provisioning::Connection& connection,
                                                    std::uint64_t rowsInAll)
{
    if (requestedCopy_)
        return copyWithProgress(connection, requestedCopy_->folder, rowsInAll, requestedCopyTexts(),
                                requestedCopy_->owner, this);
    return copyWithProgress(connection, copyFolder, rowsInAll, copyBeforeDataLossTexts(),
                            user_side::copy_folder::Owner::program, this);
}

void MainWindow::report(int k, const std::string& text)
{
    setProgress(k, QString::fromStdString(text));
}

void MainWindow::restoreProgress(const provisioning::CopyProgress& done, std::uint64_t rowsInAll)
{
    if (restoreProgress_->stopRequested())
        throw provisioning::OperationStopped();
    restoreProgress_->post(done.table.empty() ? QStringLiteral("A másolat visszaállítása…")
                                              : QStringLiteral("A másolat visszaállítása: %1")
                                                    .arg(user_side::tableContents(done.table)),
                           user_side::percentDone(done.rowsInAll, rowsInAll));
}

void MainWindow::createDatabase()
{
    if (!deferredWhileRunning([this] { createDatabase(); }))
        runOperation(provisioning::RegistryOperation::create);
}

void MainWindow::removeDatabase()
{
    if (!deferredWhileRunning([this] { removeDatabase(); }))
        runOperation(provisioning::RegistryOperation::removal);
}

void MainWindow::restoreFromCopy()
{
    if (deferredWhileRunning([this] { restoreFromCopy(); }))
        return;
    RestoreDialog dialog(copyFolder, this);
    if (dialog.exec() == QDialog::Accepted)
        restoreFromFile(dialog.chosenFile());
}

void MainWindow::restoreFromFile(const QString& file)
{
    if (deferredWhileRunning([this, file] { restoreFromFile(file); }))
        return;
    restoreFile_ = file;
    runOperation(provisioning::RegistryOperation::restore);
}

void MainWindow::makeCopy()
{
    if (deferredWhileRunning([this] { makeCopy(); }))
        return;
    RequestedCopy copy{copyFolder, user_side::copy_folder::Owner::program};
    switch (message_boxes::askWhereToCopy(user_side::copyPlaceQuestion(copyFolder))) {
    case message_boxes::CopyPlace::copyFolder:
        break;
    case message_boxes::CopyPlace::otherFolder:
        // A USB stick or a network share: the user's own folder, left as it is.
        copy = {QFileDialog::getExistingDirectory(this, QStringLiteral("A másolat mappája"), QDir::homePath()),
                user_side::copy_folder::Owner::user};
        if (copy.folder.isEmpty())
            return;
        break;
    case message_boxes::CopyPlace::none:
        return;
    }
    requestedCopy_ = std::move(copy);
    const auto over = qScopeGuard([this] { requestedCopy_.reset(); });
    runOperation(provisioning::RegistryOperation::copy);
}

} // namespace gui

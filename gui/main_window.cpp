#include "gui/main_window.h"

#include "gui/copy_progress_dialog.h"
#include "gui/fonts.h"
#include "gui/maker.h"
#include "gui/message_boxes.h"
#include "gui/password_dialog.h"
#include "provisioning/secret.h"
#include "user_side/completion_message.h"
#include "user_side/copy_folder.h"
#include "user_side/copy_messages.h"
#include "user_side/failure_log.h"
#include "user_side/registry_busy_messages.h"
#include "user_side/registry_in_use_question.h"

#include <QLabel>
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

void MainWindow::showFailure(const std::exception_ptr& failure, const QString& copyPath)
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& shown) {
        user_side::logFailureDetail(shown);
        message_boxes::showError(user_side::failureMessage(shown), user_side::copyNote(copyPath));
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
        const provisioning::OperationOutcome outcome =
            provisioning::runRegistryOperation(connection_, operation, *this);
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

void MainWindow::showOutcome(const provisioning::OperationOutcome& outcome)
{
    using Ending = provisioning::OperationOutcome::Ending;
    const QString copyPath = QString::fromStdString(outcome.copyPath);
    switch (outcome.ending) {
    case Ending::done:
        message_boxes::showPlain(user_side::completionMessage(outcome.operation), user_side::copyNote(copyPath));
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
        showFailure(outcome.failure, copyPath);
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

void MainWindow::createDatabase()
{
    runOperation(provisioning::RegistryOperation::create);
}

void MainWindow::removeDatabase()
{
    runOperation(provisioning::RegistryOperation::removal);
}

} // namespace gui

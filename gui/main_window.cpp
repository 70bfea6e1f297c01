#include "gui/main_window.h"

#include "gui/copy_folder.h"
#include "gui/copy_messages.h"
#include "gui/copy_progress_dialog.h"
#include "gui/failure_log.h"
#include "gui/fonts.h"
#include "gui/maker.h"
#include "gui/message_boxes.h"
#include "gui/password_dialog.h"
#include "gui/registry_busy_messages.h"
#include "provisioning/client_connection.h"
#include "provisioning/counting_connection.h"
#include "provisioning/create_sequence.h"
#include "provisioning/database_removal.h"
#include "provisioning/registry_sessions.h"
#include "provisioning/registry_use.h"
#include "provisioning/secret.h"

#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>

#include <algorithm>
#include <numeric>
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

// The rows a copy of the registry writes, for its progress bar.
std::uint64_t rowsOf(const provisioning::RegistryInUse& inUse)
{
    const auto sum = [](std::uint64_t rows, const provisioning::TableRows& table) {
        return rows + table.rows.value_or(0);
    };
    return std::accumulate(inUse.otherTables.begin(), inUse.otherTables.end(),
                           std::accumulate(inUse.registryTables.begin(), inUse.registryTables.end(),
                                           std::uint64_t{0}, sum),
                           sum);
}

} // namespace

MainWindow::MainWindow(provisioning::Connection& connection, AdministratorLogin logInAgain,
                       QWidget* parent)
    : QWidget(parent), copyFolder(copy_folder::standard()), connection_(connection),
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

void MainWindow::showFailure(const std::exception& failure, const QString& copyPath)
{
    logFailureDetail(failure);
    message_boxes::showError(failureMessage(failure), copyNote(copyPath));
}

void MainWindow::changeRegistry(RegistryOperation operation, const Preparation& prepare,
                                const Change& change)
{
    std::optional<provisioning::Failure> refusal = tryToChangeRegistry(operation, prepare, change);
    while (refusal) {
        if (const std::optional<provisioning::Failure> failure = logInAgain_(*refusal)) {
            message_boxes::showError(failureMessage(*failure));  // its detail is logged already
            return;
        }
        refusal = tryToChangeRegistry(operation, prepare, change);
    }
}

std::optional<provisioning::Failure> MainWindow::tryToChangeRegistry(RegistryOperation operation,
                                                                     const Preparation& prepare,
                                                                     const Change& change)
{
    provisioning::CountingConnection counted(connection_);
    QString copyPath;
    try {
        changeUnlessStopped(counted, operation, prepare, change, copyPath);
    } catch (const provisioning::Failure& failure) {
        if (logInAgain_ && counted.accepted() == 0 && provisioning::isRightsRefusal(failure))
            return failure;
        showFailure(failure, copyPath);
    } catch (const std::exception& failure) {
        showFailure(failure, copyPath);
    }
    return std::nullopt;
}

void MainWindow::changeUnlessStopped(provisioning::Connection& connection, RegistryOperation operation,
                                     const Preparation& prepare, const Change& change,
                                     QString& copyPath)
{
    const provisioning::OperationLock lock(connection);
    if (!lock.held()) {
        message_boxes::showWarning(otherSetupRunningMessage());
        return;
    }
    const std::vector<provisioning::RegistrySession> sessions = provisioning::findRegistrySessions(connection);
    if (!sessions.empty()) {
        message_boxes::showWarning(registryUsedElsewhereMessage(sessions));
        return;
    }
    const provisioning::RegistryTables tables = operation == RegistryOperation::create
        ? provisioning::RegistryTables::registry
        : provisioning::RegistryTables::wholeDatabase;
    if (!provisioning::registryTablesFree(connection, tables)) {
        message_boxes::showWarning(registryTablesHeldMessage());
        return;
    }
    const std::optional<provisioning::RegistryInUse> inUse = provisioning::findRegistryInUse(connection);
    if ((inUse && !message_boxes::askBeforeDataLoss(registryInUseQuestion(operation, *inUse, copyFolder)))
        || !prepare())
        return;
    if (inUse && !copyBeforeDataLoss(*inUse, copyPath))
        return;
    // Once more: the user may have taken a while over the question or the password.
    if (!provisioning::registryTablesFree(connection, tables)) {
        message_boxes::showWarning(registryTablesHeldMessage());
        return;
    }
    change(connection, copyPath);
}

bool MainWindow::copyBeforeDataLoss(const provisioning::RegistryInUse& inUse, QString& copyPath)
{
    // On the connection itself: the copy reads only, and what it sets for its reading (the
    // tables' read locks, the time zone) is undone before it returns.
    const CopyOutcome copy = copyWithProgress(connection_, copyFolder, rowsOf(inUse), this);
    switch (copy.result) {
    case CopyOutcome::Result::made:
        copyPath = copy.path;
        return true;
    case CopyOutcome::Result::stopped:
        message_boxes::showWarning(copyStoppedMessage());
        return false;
    case CopyOutcome::Result::failed:
        if (copy.refusal)
            throw *copy.refusal;  // an administrator's login may mend it
        message_boxes::showError(copyFailedMessage(copyFolder, copy.failure));
        return false;
    }
    return false;
}

void MainWindow::createDatabase()
{
    // Asked once, also when the operation runs again after an administrator's login.
    std::optional<std::string> password;
    const auto wipePassword = qScopeGuard([&password] {
        if (password)
            provisioning::wipe(*password);
    });
    changeRegistry(
        RegistryOperation::create,
        [&] {
            if (!password)
                password = applicationPassword(this);
            return password.has_value();
        },
        [&](provisioning::Connection& connection, const QString& copyPath) {
            provisioning::runCreateSequence(connection, *password,
                                            [this](int k, const std::string& text) {
                                                setProgress(k, QString::fromStdString(text));
                                            });
            message_boxes::showPlain(QStringLiteral("Adatbázis létrehozás befejeződött. "), copyNote(copyPath));
        });
}

void MainWindow::removeDatabase()
{
    changeRegistry(
        RegistryOperation::removal, [] { return true; },
        [this](provisioning::Connection& connection, const QString& copyPath) {
            provisioning::runDatabaseRemoval(connection);
            for (int k = 1; k <= 8; ++k)
                setProgress(k, QString());
            message_boxes::showPlain(QStringLiteral("Adatbázis törlése befejeződött. "), copyNote(copyPath));
        });
}

} // namespace gui

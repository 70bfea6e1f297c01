#include "gui/main_window.h"

#include "gui/failure_log.h"
#include "gui/fonts.h"
#include "gui/maker.h"
#include "gui/message_boxes.h"
#include "gui/password_dialog.h"
#include "gui/registry_busy_messages.h"
#include "provisioning/create_sequence.h"
#include "provisioning/database_removal.h"
#include "provisioning/registry_sessions.h"
#include "provisioning/registry_use.h"
#include "provisioning/secret.h"

#include <QLabel>
#include <QPushButton>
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

MainWindow::MainWindow(provisioning::Connection& connection, QWidget* parent)
    : QWidget(parent), connection_(connection)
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

bool MainWindow::runShowingFailure(const std::function<void()>& operation)
{
    try {
        operation();
        return true;
    } catch (const std::exception& failure) {
        logFailureDetail(failure);
        message_boxes::showError(failureMessage(failure));
        return false;
    }
}

void MainWindow::changeRegistry(RegistryOperation operation, const std::function<void()>& change)
{
    std::optional<provisioning::OperationLock> lock;
    std::vector<provisioning::RegistrySession> sessions;
    std::optional<provisioning::RegistryInUse> inUse;
    const bool looked = runShowingFailure([&] {
        lock.emplace(connection_);
        if (!lock->held())
            return;
        sessions = provisioning::findRegistrySessions(connection_);
        if (sessions.empty())
            inUse = provisioning::findRegistryInUse(connection_);
    });
    if (!looked)
        return;
    if (!lock->held())
        message_boxes::showWarning(otherSetupRunningMessage());
    else if (!sessions.empty())
        message_boxes::showWarning(registryUsedElsewhereMessage(sessions));
    else if (!inUse || message_boxes::askBeforeDataLoss(registryInUseQuestion(operation, *inUse)))
        change();
}

void MainWindow::createDatabase()
{
    changeRegistry(RegistryOperation::create, [this] {
        std::optional<std::string> password = applicationPassword(this);
        if (!password)
            return;
        const bool created = runShowingFailure([&] {
            provisioning::runCreateSequence(connection_, *password,
                                            [this](int k, const std::string& text) {
                                                setProgress(k, QString::fromStdString(text));
                                            });
        });
        provisioning::wipe(*password);
        if (created)
            message_boxes::showPlain(QStringLiteral("Adatbázis létrehozás befejeződött. "));
    });
}

void MainWindow::removeDatabase()
{
    changeRegistry(RegistryOperation::removal, [this] {
        if (!runShowingFailure([&] { provisioning::runDatabaseRemoval(connection_); }))
            return;
        for (int k = 1; k <= 8; ++k)
            setProgress(k, QString());
        message_boxes::showPlain(QStringLiteral("Adatbázis törlése befejeződött. "));
    });
}

} // namespace gui

/*
 * Builds a modal form that shows the server's refusal and takes an administrator's name and
 * password. The dialog never contacts the server: the caller runs exec(), then reads userName()
 * and takePassword(), and opens a new dialog if that login is refused too.
 */
#include "gui/admin_login_dialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace gui {
namespace {

QLabel* wrappedLabel(QWidget* parent, const char* name, const QString& text)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    // Keeps the server's message literal; by default QLabel would render text that looks like HTML
    // as markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    // A wrapping label has no natural width of its own, so without a minimum the text could fold
    // into a narrow, tall column.
    label->setMinimumWidth(380);
    return label;
}

} // namespace

AdminLoginDialog::AdminLoginDialog(const QString& userName, const QString& message, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint
                          | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("AdminLoginDialog"));
    setWindowTitle(QStringLiteral("Bejelentkezés a MySQL szerverre"));
    setModal(true);

    auto* explanation = wrappedLabel(
        this, "explanation",
        QStringLiteral("A MySQL szerver nem engedte be a programot. Adja meg a szerver egyik "
                       "rendszergazdájának nevét és jelszavát (például a root felhasználó "
                       "jelszavát, amelyet a szerver telepítésekor választottak)."));
    serverMessage = wrappedLabel(this, "serverMessage", message);

    userField = new QLineEdit(userName, this);
    userField->setObjectName(QStringLiteral("userName"));
    passwordField = new QLineEdit(this);
    passwordField->setObjectName(QStringLiteral("password"));
    passwordField->setEchoMode(QLineEdit::Password);

    auto* buttons = new QDialogButtonBox(this);
    okButton = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    okButton->setDefault(true);
    cancelButton = buttons->addButton(QStringLiteral("Mégse"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* fields = new QFormLayout;
    fields->addRow(QStringLiteral("Felhasználónév:"), userField);
    fields->addRow(QStringLiteral("Jelszó:"), passwordField);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(explanation);
    layout->addWidget(serverMessage);
    layout->addLayout(fields);
    layout->addWidget(buttons);
    // The layout holds the window at its size hint, so it grows with a longer server message but
    // cannot be resized by hand.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    setTabOrder(userField, passwordField);
    setTabOrder(passwordField, okButton);
    setTabOrder(okButton, cancelButton);
    // The name is already filled in, so the password is usually all that is left to type.
    passwordField->setFocus();
}

QString AdminLoginDialog::userName() const
{
    return userField->text();
}

std::string AdminLoginDialog::takePassword()
{
    // Read before the field is cleared, so the widget no longer holds the password afterwards; a
    // second call returns an empty string.
    std::string password = passwordField->text().toStdString();
    passwordField->clear();
    return password;
}

} // namespace gui

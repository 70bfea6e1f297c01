/*
 * Gets the application account's password from the environment if it is given there, otherwise
 * from a modal dialog. The OK button leads to accept, which leaves the dialog open and writes the
 * reason into the problem label until the two fields pass its tests.
 */
#include "gui/password_dialog.h"

#include "gui/program_title.h"
#include "user_side/environment_login.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace gui {

PasswordDialog::PasswordDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint
                          | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("PasswordDialog"));
    setWindowTitle(programTitle());
    setModal(true);

    first_ = new QLineEdit(this);
    first_->setObjectName(QStringLiteral("password"));
    second_ = new QLineEdit(this);
    second_->setObjectName(QStringLiteral("passwordAgain"));
    for (QLineEdit* field : {first_, second_})
        field->setEchoMode(QLineEdit::Password);

    problem_ = new QLabel(this);
    problem_->setObjectName(QStringLiteral("problem"));

    auto* buttons = new QDialogButtonBox(this);
    // As the default button it is also pressed by Enter, so that way goes through the tests in
    // accept too.
    buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole)->setDefault(true);
    buttons->addButton(QStringLiteral("Mégse"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &PasswordDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &PasswordDialog::reject);

    auto* fields = new QFormLayout;
    fields->addRow(QStringLiteral("Az alkalmazásfiók (zelmora) jelszava:"), first_);
    fields->addRow(QStringLiteral("A jelszó még egyszer:"), second_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addWidget(problem_);
    layout->addWidget(buttons);
    // Ties the dialog's size to its contents: it grows when the problem label gets a text, and the
    // user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

// Reads the first field as it stands, so the result is a tested password only once the dialog was
// accepted.
std::string PasswordDialog::password() const
{
    return first_->text().toStdString();
}

void PasswordDialog::accept()
{
    // Tested before the comparison, because two empty fields are equal and would pass it.
    if (first_->text().isEmpty()) {
        problem_->setText(QStringLiteral("A jelszó nem lehet üres."));
        return;
    }
    if (first_->text() != second_->text()) {
        problem_->setText(QStringLiteral("A két jelszó nem egyezik."));
        return;
    }
    QDialog::accept();
}

std::optional<std::string> applicationPassword(QWidget* parent)
{
    if (std::optional<std::string> fromEnvironment = user_side::applicationPasswordFromEnvironment())
        return fromEnvironment;
    PasswordDialog dialog(parent);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.password();
}

} // namespace gui

#pragma once

#include <QDialog>

#include <optional>
#include <string>

class QLabel;
class QLineEdit;

namespace gui {

// Asks for the application account's password twice, masked. Accepts only a non-empty
// password typed the same way both times.
class PasswordDialog : public QDialog {
    Q_OBJECT

public:
    explicit PasswordDialog(QWidget* parent = nullptr);

    // The accepted password as UTF-8.
    std::string password() const;

    void accept() override;

private:
    QLineEdit* first_ = nullptr;
    QLineEdit* second_ = nullptr;
    QLabel* problem_ = nullptr;
};

// The application account's password for one create sequence: ZELMORA_APP_PASSWORD when it is
// set and not empty, otherwise asked for with the dialog. Empty when the user cancels.
std::optional<std::string> applicationPassword(QWidget* parent);

} // namespace gui

#pragma once

#include <QDialog>

#include <string>

class QLabel;
class QLineEdit;
class QPushButton;

namespace gui {

// Asks for the name and password of one of the server's administrators when the server refuses
// the program's built-in login, showing the server's own message. The password field has the
// focus; OK is the default button, "Mégse" (and Escape) cancels.
class AdminLoginDialog : public QDialog {
    Q_OBJECT

public:
    AdminLoginDialog(const QString& userName, const QString& serverMessage,
                     QWidget* parent = nullptr);

    QString userName() const;
    // The typed password as UTF-8; the field is emptied.
    std::string takePassword();

    QLineEdit* userField = nullptr;
    QLineEdit* passwordField = nullptr;
    QLabel* serverMessage = nullptr;
    QPushButton* okButton = nullptr;
    QPushButton* cancelButton = nullptr;
};

} // namespace gui

#pragma once

#include "provisioning/client_connection.h"

#include <QWidget>

#include <array>

class QLabel;
class QPushButton;

// The main window: "Létrehoz" runs the create sequence, "Adatbásis törlése" the removal; the
// eight progress labels show how far the create sequence got. Owns the program's connection.
class TForm1 : public QWidget {
    Q_OBJECT

public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    // True when the user answered Yes to the connection-failure message: the program ends
    // without showing this window.
    bool programEnded() const { return programEnded_; }

    QLabel* Label55 = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* Button3 = nullptr;
    std::array<QLabel*, 8> progressLabels{};  // Label1 .. Label8
    QLabel* Label77 = nullptr;
    QLabel* Label9 = nullptr;

    void Button1Click();
    void Button3Click();

private:
    void FormCreate();
    void setProgress(int k, const QString& text);

    // The connection to the server; it also sends every statement (the query role).
    provisioning::ClientConnection ZC0;
    bool programEnded_ = false;
};

// The connection-failure message; its five lines are separated by a single CR.
extern const QString kConnectionFailureMessage;

#pragma once

#include "gui/registry_in_use_question.h"

#include <QWidget>

#include <array>
#include <functional>

class QLabel;
class QPushButton;

namespace provisioning {
class Connection;
}

namespace gui {

// The main window "Form1": "Létrehoz" runs the create sequence, "Adatbásis törlése" the removal;
// the eight progress labels show how far the create sequence got. Works on the connection that
// start-up gives it, which must outlive the window.
class MainWindow : public QWidget {
    Q_OBJECT

public:
    explicit MainWindow(provisioning::Connection& connection, QWidget* parent = nullptr);

    QLabel* heading = nullptr;             // Label55
    QPushButton* createButton = nullptr;   // Button1
    QPushButton* removeButton = nullptr;   // Button3
    std::array<QLabel*, 8> progressLabels{};  // Label1 .. Label8
    QLabel* warningFirstLine = nullptr;    // Label77
    QLabel* warningSecondLine = nullptr;   // Label9

    // The two buttons' handlers: check that nothing stands in the way, ask first when the
    // registry is in use, run the operation, then show its completion message or its failure.
    void createDatabase();
    void removeDatabase();

private:
    void setProgress(int k, const QString& text);
    // Runs the operation; shows its failure in the error box and returns false when it fails.
    bool runShowingFailure(const std::function<void()>& operation);
    // Runs change while this copy of the program alone works on the server, once read-only
    // look-ups found no other connection using the registry and the registry not in use (or the
    // user said "Igen"); otherwise shows why not and sends nothing that changes the server.
    void changeRegistry(RegistryOperation operation, const std::function<void()>& change);

    provisioning::Connection& connection_;
};

} // namespace gui

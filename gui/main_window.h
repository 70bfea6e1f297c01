#pragma once

#include "gui/registry_in_use_question.h"
#include "provisioning/failure.h"

#include <QWidget>

#include <array>
#include <exception>
#include <functional>
#include <optional>

class QLabel;
class QPushButton;

namespace provisioning {
class Connection;
struct RegistryInUse;
}

namespace gui {

// Asks for an administrator's login after the server refused an operation for the account's
// rights before anything changed: none once the connection is logged in as one, otherwise the
// failure to show in the error box.
using AdministratorLogin =
    std::function<std::optional<provisioning::Failure>(const provisioning::Failure& refusal)>;

// The main window "Form1": "Létrehoz" runs the create sequence, "Adatbásis törlése" the removal;
// the eight progress labels show how far the create sequence got. Works on the connection that
// start-up gives it, which must outlive the window; without logInAgain a refusal for the
// account's rights shows in the error box like any other failure.
class MainWindow : public QWidget {
    Q_OBJECT

public:
    explicit MainWindow(provisioning::Connection& connection, AdministratorLogin logInAgain = {},
                        QWidget* parent = nullptr);

    QLabel* heading = nullptr;             // Label55
    QPushButton* createButton = nullptr;   // Button1
    QPushButton* removeButton = nullptr;   // Button3
    std::array<QLabel*, 8> progressLabels{};  // Label1 .. Label8
    QLabel* warningFirstLine = nullptr;    // Label77
    QLabel* warningSecondLine = nullptr;   // Label9
    // Where the copy made before data is lost goes (copy_folder::standard()).
    QString copyFolder;

    // The two buttons' handlers: check that nothing stands in the way, ask first when the
    // registry is in use, run the operation, then show its completion message or its failure.
    // Refused for the account's rights before anything changed, they ask for an administrator
    // and, logged in, run again from the start.
    void createDatabase();
    void removeDatabase();

private:
    // What a button sends, on the connection given; raises the connection's Failure.
    // copyPath names the copy made before it, or is empty when nothing needed one.
    using Change = std::function<void(provisioning::Connection& connection, const QString& copyPath)>;
    // What a button asks the user for before it sends anything; false when the user cancelled.
    using Preparation = std::function<bool()>;

    void setProgress(int k, const QString& text);
    void showFailure(const std::exception& failure, const QString& copyPath = {});
    // Runs the operation, again after an administrator's login where the account lacked the
    // rights before anything changed (as long as the user logs in).
    void changeRegistry(RegistryOperation operation, const Preparation& prepare, const Change& change);
    // One run from the start. Shows how it ended, but for a refusal for the account's rights
    // before anything changed, which it returns when another login may mend it.
    std::optional<provisioning::Failure> tryToChangeRegistry(RegistryOperation operation,
                                                             const Preparation& prepare,
                                                             const Change& change);
    // Runs prepare and change while this copy of the program alone works on the server, once
    // read-only look-ups found no other connection using the registry or holding one of the
    // tables the operation changes, and the registry not in use (or the user said "Igen");
    // otherwise shows why not and sends nothing that changes the server.
    // copyPath is set once the copy made before data is lost is written.
    void changeUnlessStopped(provisioning::Connection& connection, RegistryOperation operation,
                             const Preparation& prepare, const Change& change, QString& copyPath);
    // Writes the copy of a registry in use, with its progress window; false, after a box that
    // says why, when it was not made. A refusal for the account's rights is raised instead.
    bool copyBeforeDataLoss(const provisioning::RegistryInUse& inUse, QString& copyPath);

    provisioning::Connection& connection_;
    AdministratorLogin logInAgain_;
};

} // namespace gui

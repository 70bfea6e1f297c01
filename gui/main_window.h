#pragma once

#include "provisioning/connection/failure.h"
#include "provisioning/operation/registry_operation.h"
#include "user_side/copy_folder.h"

#include <QWidget>

#include <array>
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>

class QLabel;
class QPushButton;

namespace user_side {
struct CopyStatus;
}

namespace gui {

class ProgressWindow;

// Asks for an administrator's login after the server refused an operation for the account's
// rights before anything changed: none once the connection is logged in as one, otherwise the
// failure to show in the error box.
using AdministratorLogin =
    std::function<std::optional<provisioning::Failure>(const provisioning::Failure& refusal)>;

// The main window "Form1": "Létrehoz" runs the create sequence, "Adatbásis törlése" the removal;
// the eight progress labels show how far the create sequence got. Works on the connection that
// start-up gives it, which must outlive the window; without logInAgain a refusal for the
// account's rights shows in the error box like any other failure. The order of checks before a
// change is provisioning::runRegistryOperation's; the window answers its questions. Each
// operation runs on a thread of its own, which alone uses the connection meanwhile, while the
// window keeps running its events; its questions, dialogs and labels are answered on the UI thread.
class MainWindow : public QWidget, private provisioning::OperationFrontEnd {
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
    QPushButton* restoreButton = nullptr;  // Button4, "Visszaállítás másolatból…"
    QPushButton* copyButton = nullptr;     // Button5, "Másolat készítése…"
    // Where the copy made before data is lost goes (copy_folder::standard()).
    QString copyFolder;
    // At the bottom, once start-up gave it: the last copy, the daily copy on or off, and in red
    // a daily copy that failed. Hidden until then.
    QLabel* copyStatusLabel = nullptr;     // LabelMasolat
    // The window's height, with the room for that label; it grows only for more lines.
    static constexpr int kHeight = 300;

    // Shows status in copyStatusLabel; the window grows downwards to hold it.
    void showCopyStatus(const user_side::CopyStatus& status);

    // The two buttons' handlers: run the operation, then show its completion message, why it
    // did not start, or its failure. Refused for the account's rights before anything changed,
    // they ask for an administrator and, logged in, run again from the start.
    void createDatabase();
    void removeDatabase();
    // Restores a copy chosen in the restore window, with the same checks and question as the
    // buttons, a progress window with "Mégse", and a box that says what came back.
    void restoreFromCopy();
    // The same for the copy in file, chosen already.
    void restoreFromFile(const QString& file);
    // A copy whenever the user wants one: asks whether it goes to the copy folder or to another
    // folder the user chooses, makes it with a progress window with "Mégse", whoever else uses
    // the registry, and says where it is and what it holds.
    void makeCopy();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // The window runs its events while an operation runs: a button pressed, or the window
    // closed, meanwhile takes its turn once the operation has ended (as when the window waited
    // for it), in place of any other so pressed. Whether action was kept for then.
    bool deferredWhileRunning(std::function<void()> action);
    void runOperation(provisioning::RegistryOperation operation);
    void showOutcome(const provisioning::OperationOutcome& outcome);
    // How a copy asked for ended, where that has a box of its own; false for the endings every
    // operation shows alike.
    bool showRequestedCopyOutcome(const provisioning::OperationOutcome& outcome);
    void setProgress(int k, const QString& text);
    void showFailure(const provisioning::Failure& failure, const QString& copyNote = {});

    // The user's part in an operation.
    provisioning::DataLossAnswer askBeforeDataLoss(provisioning::RegistryOperation operation,
                                                   const provisioning::RegistryInUse& inUse) override;
    // Asked once a button press, also when the operation runs again after a login.
    std::optional<std::string> applicationPassword() override;
    provisioning::CopyOutcome copyRegistry(provisioning::Connection& connection,
                                            std::uint64_t rowsInAll) override;
    void report(int k, const std::string& text) override;
    // Called on the restore's own thread: posts to the progress window, and raises
    // OperationStopped once its "Mégse" was pressed.
    void restoreProgress(const provisioning::CopyProgress& done, std::uint64_t rowsInAll) override;
    // On Windows, the daily copy's account after the application account (copy_account::update).
    void applicationAccountSet(provisioning::Connection& connection) override;
    provisioning::OperationOutcome runOnce(provisioning::RegistryOperation operation);

    provisioning::Connection& connection_;
    AdministratorLogin logInAgain_;
    std::optional<std::string> password_;
    QString restoreFile_;                       // the copy a restore reads
    ProgressWindow* restoreProgress_ = nullptr;  // while a restore runs
    // Where a copy asked for goes, and whose folder that is; while it runs.
    struct RequestedCopy {
        QString folder;
        user_side::copy_folder::Owner owner = user_side::copy_folder::Owner::program;
    };
    std::optional<RequestedCopy> requestedCopy_;
    bool running_ = false;                      // while an operation runs
    std::function<void()> afterOperation_;      // what was asked for meanwhile
};

} // namespace gui

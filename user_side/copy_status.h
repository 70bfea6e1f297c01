#pragma once

#include "user_side/daily_copy.h"

#include <QDateTime>
#include <QString>

#include <optional>

// What the main window says at its bottom about the copies: the last one made and where, whether
// the daily copy is on, and a daily run that failed.
namespace user_side {

struct LastCopy {
    QDateTime madeAt;
    QString folder;
};

struct CopyStatus {
    std::optional<LastCopy> lastCopy;      // the newest copy, daily or in the copy folder
    bool dailyOn = true;
    std::optional<daily_copy::Status> failedDailyRun;  // the last daily run, when it failed
};

// Reads it: the daily copy's settings and status (daily_copy::settingsFile(), statusFile())
// and the copies in copyFolder (listCopies). Settings that cannot be read count as a daily
// copy that is on, as the daily run reads them.
CopyStatus readCopyStatus(const QString& copyFolder);

// "Utolsó másolat: 2027-01-02 12:30 (FOLDER)" (or "még nincs"), then "Napi másolat:
// bekapcsolva" or "kikapcsolva".
QString copyStatusText(const CopyStatus& status);

// The failed daily run's line: when, and why.
QString failedDailyRunText(const daily_copy::Status& run);

} // namespace user_side

/*
 * Gathers the state of the copies and turns it into text. readCopyStatus joins two sources, the
 * copies found in the folder and the status file the daily run leaves, and the later copy wins.
 * The text functions work only on what was gathered and read no files.
 */
#include "user_side/copy_status.h"

#include "user_side/copy_listing.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <exception>

namespace user_side {
namespace {

const QString kMinute = QStringLiteral("yyyy-MM-dd HH:mm");

std::optional<LastCopy> newestInFolder(const QString& copyFolder)
{
    const std::vector<ListedCopy> copies = listCopies(copyFolder);
    const auto restorable = std::find_if(copies.begin(), copies.end(),
                                         [](const ListedCopy& copy) { return copy.contents.has_value(); });
    // The list is newest first, so the first readable entry is the newest one; newer unreadable
    // files are passed over. firstChoice would not do here, since its 0 does not tell "none
    // readable" from "the first".
    if (restorable == copies.end())
        return std::nullopt;
    return LastCopy{restorable->madeAt, QFileInfo(restorable->path).absolutePath()};
}

} // namespace

CopyStatus readCopyStatus(const QString& copyFolder)
{
    CopyStatus status;
    try {
        status.dailyOn = daily_copy::readSettings(daily_copy::settingsFile()).enabled;
    } catch (const std::exception&) {
        status.dailyOn = true;
    }
    status.lastCopy = newestInFolder(copyFolder);
    if (const std::optional<daily_copy::Status> run = daily_copy::readStatus(daily_copy::statusFile())) {
        // The daily copies may go to another folder, which the listing does not see. The run's
        // last copy is looked at whatever its latest result, as it outlives failed runs. At equal
        // times the copy found in the folder stays.
        if (run->lastMadeAt.isValid() && !run->lastMadeFile.isEmpty()
            && (!status.lastCopy || run->lastMadeAt > status.lastCopy->madeAt))
            status.lastCopy = LastCopy{run->lastMadeAt, QFileInfo(run->lastMadeFile).absolutePath()};
        // Set apart from lastCopy: after a failed run the window can show both an older good copy
        // and the failure.
        if (run->result == daily_copy::Result::failed)
            status.failedDailyRun = run;
    }
    return status;
}

QString copyStatusText(const CopyStatus& status)
{
    const QString last = status.lastCopy
        ? QStringLiteral("Utolsó másolat: %1 (%2)")
              .arg(status.lastCopy->madeAt.toString(kMinute), QDir::toNativeSeparators(status.lastCopy->folder))
        : QStringLiteral("Utolsó másolat: még nincs");
    return last + QStringLiteral("\nNapi másolat: ")
        + (status.dailyOn ? QStringLiteral("bekapcsolva") : QStringLiteral("kikapcsolva"));
}

QString failedDailyRunText(const daily_copy::Status& run)
{
    return QStringLiteral("A legutóbbi napi másolat nem készült el (%1):\n%2")
        .arg(run.at.toString(kMinute), run.failure.trimmed());
}

} // namespace user_side

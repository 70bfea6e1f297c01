#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>

// The daily copy that runs by itself (a systemd timer or cron on Debian, a scheduled task on
// Windows): its settings, the status each run leaves, and the pruning of the older daily
// copies. Where the two files live differs between the platforms (daily_copy_places_*.cpp).
namespace user_side::daily_copy {

// The daily copies' name stem: "zelmora-napi-2027-01-02-1230.sql", "…-1230-2.sql".
inline constexpr const char* kNameStem = "zelmora-napi";

// The settings file "napi-masolat.ini" (group [napi]) and the status file
// "napi-masolat-allapot.ini": both in the folder ZELMORA_DAILY_COPY_HOME names when it is set;
// otherwise on Linux /etc/zelmora-setup/ and /var/lib/zelmora-setup/, on Windows both in
// %ProgramData%\Zelmora\.
QString settingsFile();
QString statusFile();

// Where daily copies go when the settings name no folder: on Linux "napi" in the copy folder
// (/var/backups/zelmora-setup/napi for root), on Windows %ProgramData%\Zelmora\Napi másolatok.
QString defaultFolder();

// The settings: bekapcsolva (true/false, default true), mappa (the daily folder; empty or
// missing: defaultFolder()), megtart (how many daily copies are kept, default 14, at least 1).
struct Settings {
    bool enabled = true;
    QString folder;            // as configured; empty: the default one
    int keep = 14;

    QString folderInUse() const { return folder.isEmpty() ? defaultFolder() : folder; }
};

// A settings file that cannot be read; the text says which and why, in Hungarian.
class SettingsProblem : public std::runtime_error {
public:
    explicit SettingsProblem(const QString& text) : std::runtime_error(text.toStdString()) {}
};

// The settings in file; the defaults for a missing file or key, a megtart that is not a number
// gives the default and one below 1 counts as 1. Raises SettingsProblem for a file that is
// there and cannot be read or is not an INI file.
Settings readSettings(const QString& file);
// Writes them (an installer's or a test's), the folder in UTF-8. Raises SettingsProblem.
void writeSettings(const QString& file, const Settings& settings);

// How a daily run ended.
enum class Result { ok, failed, nothing };

// What the last daily run left, and the last one that made a copy (kept across failed runs).
struct Status {
    QDateTime at;
    Result result = Result::nothing;
    QString file;              // the copy made (ok)
    QString failure;           // why not (failed), in Hungarian
    QDateTime lastMadeAt;      // the last run that made a copy, and its file
    QString lastMadeFile;
};

// The status in file; none when there is none (no daily run yet) or it cannot be read.
std::optional<Status> readStatus(const QString& file);
// Records a run: its time, result, file and failure, and carries the last copy made from the
// status before when this run made none. Makes the file's folder when missing. Raises
// SettingsProblem when the file cannot be written.
void recordRun(const QString& file, const QDateTime& at, Result result, const QString& copyFile = {},
               const QString& failure = {});

// What the pruning did: the daily copies removed, and those it could not remove.
struct Pruned {
    QStringList removed;
    QStringList notRemoved;
};

// Keeps the newest `keep` daily copies in folder and removes the older ones. A file counts as a
// daily copy only by its name ("zelmora-napi-YYYY-MM-DD-HHMM[-N].sql") and its content (the
// program's copy, as provisioning::readCopySummary reads it); never a link, a folder, or any
// other file (the copies made before a loss, those made by hand). newest, the copy just made
// and checked, is always kept and counts among them.
Pruned prune(const QString& folder, int keep, const QString& newest);

} // namespace user_side::daily_copy

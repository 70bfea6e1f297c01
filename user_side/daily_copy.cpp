/*
 * Keeps the daily copy's settings and status in two INI files and prunes old daily copies.
 * Settings and status go through QSettings, which reports trouble by its status rather than by
 * throwing, so checkStatus turns that into SettingsProblem; readStatus instead answers with none.
 * Pruning takes only files that pass the name, link and content checks, puts them newest first and
 * removes those past the number to keep.
 */
#include "user_side/daily_copy.h"

#include "user_side/copy_listing.h"
#include "user_side/daily_copy_places.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>

#include <algorithm>
#include <array>
#include <exception>
#include <vector>

namespace user_side::daily_copy {
namespace {

// The part before the slash is the INI group, here [napi]. These keys are the file format: with
// one renamed, a value in an existing file is no longer found and the default applies.
const QString kEnabledKey = QStringLiteral("napi/bekapcsolva");
const QString kFolderKey = QStringLiteral("napi/mappa");
const QString kKeepKey = QStringLiteral("napi/megtart");

// Two groups on purpose: recordRun rewrites utolso-futas on every run, but utolso-masolat only
// when a copy was made.
const QString kRunAtKey = QStringLiteral("utolso-futas/ido");
const QString kResultKey = QStringLiteral("utolso-futas/eredmeny");
const QString kFileKey = QStringLiteral("utolso-futas/fajl");
const QString kFailureKey = QStringLiteral("utolso-futas/hiba");
const QString kMadeAtKey = QStringLiteral("utolso-masolat/ido");
const QString kMadeFileKey = QStringLiteral("utolso-masolat/fajl");

constexpr int kDefaultKeep = 14;

QString inHome(const QString& folder, const char* name)
{
    // The variable replaces the platform's folder for both files, so they then lie side by side.
    const QString home = qEnvironmentVariable("ZELMORA_DAILY_COPY_HOME");
    return QDir(home.isEmpty() ? folder : home).filePath(QLatin1String(name));
}

QString resultName(Result result)
{
    switch (result) {
    case Result::ok:
        return QStringLiteral("ok");
    case Result::failed:
        return QStringLiteral("failed");
    case Result::nothing:
        break;
    }
    // These names are stored in the status file and read back by resultNamed, so changing one
    // makes older status files unreadable.
    return QStringLiteral("nothing");
}

std::optional<Result> resultNamed(const QString& name)
{
    // The search goes through resultName, so the spelling is kept in one place. A new Result must
    // be added to this array too, or readStatus gives none for a run that ended with it.
    static constexpr std::array results{Result::ok, Result::failed, Result::nothing};
    const auto found = std::find_if(results.begin(), results.end(),
                                    [&](Result result) { return name == resultName(result); });
    return found == results.end() ? std::nullopt : std::optional(*found);
}

void checkStatus(const QSettings& settings, const QString& file, const QString& what)
{
    // what is the Hungarian word for "readable" or "writable" that completes the sentence, as
    // reading and writing share this check.
    if (settings.status() == QSettings::AccessError)
        throw SettingsProblem(QStringLiteral("A napi másolat %1 nem %2: %3")
                                  .arg(QStringLiteral("fájlja"), what, QDir::toNativeSeparators(file)));
    if (settings.status() == QSettings::FormatError)
        throw SettingsProblem(QStringLiteral("A napi másolat fájlja nem INI formátumú: %1")
                                  .arg(QDir::toNativeSeparators(file)));
}

void sync(QSettings& settings, const QString& file)
{
    QDir().mkpath(QFileInfo(file).absolutePath());
    // setValue reports no error itself; sync() does the writing, so the status is checked only
    // after it.
    settings.sync();
    checkStatus(settings, file, QStringLiteral("írható"));
}

// A daily copy's name, and where it falls among them: its minute, then its number.
struct DailyName {
    // Fixed width with leading zeros, year first, so comparing the text compares the time.
    QString minute;
    int number = 1;
};

std::optional<DailyName> dailyName(const QString& fileName)
{
    // "zelmora-napi-2027-01-02-1230-2.sql" gives "2027-01-02-1230" and 2; without a suffix the
    // number is 1. Suffixes run from 1 to 999 with no leading zero, so "-02" or "-1000" is no
    // daily copy and is never pruned.
    static const QRegularExpression pattern(QStringLiteral("^%1-(\\d{4}-\\d\\d-\\d\\d-\\d{4})(?:-([1-9]\\d{0,2}))?\\.sql$")
                                                .arg(QLatin1String(kNameStem)));
    const QRegularExpressionMatch match = pattern.match(fileName);
    if (!match.hasMatch())
        return std::nullopt;
    return DailyName{match.captured(1), match.hasCaptured(2) ? match.captured(2).toInt() : 1};
}

// The program's own copy, as its header and closing line say.
bool holdsCopy(const QString& path)
{
    try {
        provisioning::FileCopySource source = copySourceAt(path);
        // The summary itself is not needed, only whether reading it throws. A file that fails is
        // left out of the pruning: it is not removed and takes no place among those kept.
        provisioning::readCopySummary(source);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

struct DailyCopy {
    // Absolute, as prune compares it with the absolute path of the copy just made.
    QString path;
    DailyName name;
};

// The daily copies in folder, newest first. Links are left out before anything reads them:
// a link never leads the pruning out of its folder.
std::vector<DailyCopy> dailyCopies(const QString& folder)
{
    std::vector<DailyCopy> copies;
    const QFileInfoList files = QDir(folder).entryInfoList({QStringLiteral("%1-*.sql").arg(QLatin1String(kNameStem))},
                                                           QDir::Files | QDir::Hidden | QDir::NoSymLinks);
    for (const QFileInfo& file : files) {
        const std::optional<DailyName> name = dailyName(file.fileName());
        // The content check comes last because it opens the file; the name and link checks before
        // it rule out the rest without reading them.
        if (!name || file.isSymLink() || file.isJunction() || !file.isFile() || !holdsCopy(file.absoluteFilePath()))
            continue;
        copies.push_back({file.absoluteFilePath(), *name});
    }
    // Within one minute the higher number is newer: "-1230-2" comes before "-1230". Numbers are
    // compared as integers, so 10 counts as newer than 9.
    std::sort(copies.begin(), copies.end(), [](const DailyCopy& a, const DailyCopy& b) {
        return a.name.minute != b.name.minute ? a.name.minute > b.name.minute : a.name.number > b.name.number;
    });
    return copies;
}

} // namespace

QString settingsFile()
{
    return inHome(places::settingsFolder(), "napi-masolat.ini");
}

QString statusFile()
{
    return inHome(places::statusFolder(), "napi-masolat-allapot.ini");
}

Settings readSettings(const QString& file)
{
    Settings read;
    if (!QFileInfo::exists(file))
        return read;
    const QSettings settings(file, QSettings::IniFormat);
    checkStatus(settings, file, QStringLiteral("olvasható"));
    read.enabled = settings.value(kEnabledKey, true).toBool();
    read.folder = settings.value(kFolderKey).toString().trimmed();
    bool number = false;
    // Read as text so that a bad value can be told from a number: "abc", an empty value or one too
    // large for an int gives 14, while "0" and "-3" become 1.
    const int keep = settings.value(kKeepKey).toString().trimmed().toInt(&number);
    read.keep = number ? std::max(keep, 1) : kDefaultKeep;
    return read;
}

void writeSettings(const QString& file, const Settings& written)
{
    QSettings settings(file, QSettings::IniFormat);
    settings.setValue(kEnabledKey, written.enabled);
    settings.setValue(kFolderKey, written.folder);
    // Written as given; the lower limit of 1 is applied when it is read.
    settings.setValue(kKeepKey, written.keep);
    sync(settings, file);
}

std::optional<Status> readStatus(const QString& file)
{
    if (!QFileInfo::exists(file))
        return std::nullopt;
    const QSettings settings(file, QSettings::IniFormat);
    if (settings.status() != QSettings::NoError)
        return std::nullopt;
    Status status;
    status.at = QDateTime::fromString(settings.value(kRunAtKey).toString(), Qt::ISODate);
    const std::optional<Result> result = resultNamed(settings.value(kResultKey).toString());
    // A status without a valid time or a known result is no status. The other fields may be empty,
    // and lastMadeAt is invalid until some run has made a copy.
    if (!status.at.isValid() || !result)
        return std::nullopt;
    status.result = *result;
    status.file = settings.value(kFileKey).toString();
    status.failure = settings.value(kFailureKey).toString();
    status.lastMadeAt = QDateTime::fromString(settings.value(kMadeAtKey).toString(), Qt::ISODate);
    status.lastMadeFile = settings.value(kMadeFileKey).toString();
    return status;
}

void recordRun(const QString& file, const QDateTime& at, Result result, const QString& copyFile,
               const QString& failure)
{
    // Opens the existing file, so keys not set below keep their values. That is how the last copy
    // made survives a failed run.
    QSettings settings(file, QSettings::IniFormat);
    const QString time = at.toString(Qt::ISODate);
    settings.setValue(kRunAtKey, time);
    settings.setValue(kResultKey, resultName(result));
    settings.setValue(kFileKey, copyFile);
    settings.setValue(kFailureKey, failure);
    // After a good run on 2 January and a failed one on 3 January, the run's time is the 3rd and
    // the last copy's still the 2nd.
    if (result == Result::ok) {
        settings.setValue(kMadeAtKey, time);
        settings.setValue(kMadeFileKey, copyFile);
    }
    sync(settings, file);
}

Pruned prune(const QString& folder, int keep, const QString& newest)
{
    const QString kept = newest.isEmpty() ? QString() : QFileInfo(newest).absoluteFilePath();
    std::vector<DailyCopy> copies = dailyCopies(folder);
    // The copy just made stays first, whatever the clock said when it was named.
    const auto justMade = std::find_if(copies.begin(), copies.end(), [&](const DailyCopy& copy) { return copy.path == kept; });
    // Moves that one copy to the front and keeps the order of the others: c, b, a with a just made
    // becomes a, c, b. Without this, a clock set back could get the new copy removed as the
    // oldest.
    if (justMade != copies.end())
        std::rotate(copies.begin(), justMade, justMade + 1);
    Pruned pruned;
    // With five copies and keep 3, indexes 3 and 4 go. The limit is applied before the cast, as a
    // negative keep would turn into a huge index; it also means the first copy always stays.
    for (std::size_t k = static_cast<std::size_t>(std::max(keep, 1)); k < copies.size(); ++k) {
        // A file that cannot be removed is noted and the loop goes on to the next.
        QFile old(copies[k].path);
        (old.remove() ? pruned.removed : pruned.notRemoved).append(copies[k].path);
    }
    return pruned;
}

} // namespace user_side::daily_copy

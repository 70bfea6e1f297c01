// The daily copy's settings and status files, and the pruning of the daily folder, on files of
// a test's own folder (no server).
#include "user_side/copy_status.h"
#include "user_side/daily_copy.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>

#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace daily_copy = user_side::daily_copy;

// A whole copy as the writer ends it, with its rows' summary, which readCopySummary accepts.
const std::string kCopy =
    "-- A zelmora adatbázis másolata (10.11.6-MariaDB-0+deb12u1).\n"
    "-- Készült: 2027-01-02 03:00:00\n\n"
    "SET NAMES utf8mb4;\n"
    "CREATE DATABASE IF NOT EXISTS `zelmora` /*!40100 DEFAULT CHARACTER SET latin2 COLLATE latin2_hungarian_ci */;\n"
    "USE `zelmora`;\n"
    "\nDROP TABLE IF EXISTS `berlo`;\n"
    "CREATE TABLE `berlo` (`IDb` int NOT NULL, PRIMARY KEY (`IDb`)) ENGINE=MyISAM DEFAULT CHARSET=latin2;\n"
    "INSERT INTO `berlo` (`IDb`) VALUES\n(1);\n"
    "-- A másolat teljes.\n"
    "-- Sorok: `berlo`=1\n";

// A failed ASSERT leaves only this function, not the test that called it, and needs its void
// return type. The file is opened without QIODevice::Text, so CR LF and UTF-8 bytes are written as
// given.
void writeFile(const QString& path, const std::string& text)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    ASSERT_EQ(file.write(text.data(), static_cast<qint64>(text.size())), static_cast<qint64>(text.size()));
}

// Hidden and system entries are listed too, so that nothing left in the folder or gone from it
// escapes the comparison. The order does not matter, hence a set.
QSet<QString> namesIn(const QString& folder)
{
    const QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    return {names.begin(), names.end()};
}

// What lies in the daily folder: each entry with what it is.
enum class Kind { copy, notACopy, linkToCopy, folder };
struct Entry {
    const char* name;
    Kind kind;
};

// The first four entries are daily copies by name and content, and only these may be pruned. Each
// of the others misses in some respect: its content, being a link or a folder, a three-digit time,
// a -0 suffix, a capital Z, or text before or after the name. Those with a wrong name hold a whole
// copy, so the name alone has to save them.
const std::vector<Entry> kFolder = {
    {"zelmora-napi-2027-01-02-0300-2.sql", Kind::copy},  // newest: the same minute, named second
    {"zelmora-napi-2027-01-02-0300.sql", Kind::copy},
    {"zelmora-napi-2027-01-01-0300.sql", Kind::copy},
    {"zelmora-napi-2026-12-31-0300.sql", Kind::copy},
    {"zelmora-napi-2027-01-03-0300.sql", Kind::notACopy},        // a daily name, someone else's text
    {"zelmora-napi-2026-12-01-0300.sql", Kind::linkToCopy},      // a link to a copy outside
    {"zelmora-napi-2026-11-01-0300.sql", Kind::folder},
    {"zelmora-2026-12-30-1200.sql", Kind::copy},                 // made before a loss
    {"kezzel-keszult.sql", Kind::copy},                          // made by hand
    {"zelmora-napi-2026-10-01-0300.sql.bak", Kind::copy},
    {"zelmora-napi-2026-10-01-030.sql", Kind::copy},
    {"zelmora-napi-2026-10-01-0300-0.sql", Kind::copy},
    {"Zelmora-napi-2026-10-01-0300.sql", Kind::copy},
    {"zelmora-napi-2026-10-01-0300.sql.part", Kind::copy},
    {"előtte-zelmora-napi-2026-10-01-0300.sql", Kind::copy},
};

// justMade is null when no copy was just made. removed is the full list of what must go: an entry
// missing from it has to stay.
struct PruneCase {
    const char* name;
    int keep;
    const char* justMade;
    std::vector<const char*> removed;
};

class PruneDailyCopies : public testing::TestWithParam<PruneCase> {};

// Fills a folder from kFolder, prunes it and compares the names left with those before less the
// expected ones, so a file removed wrongly fails the test as surely as one kept wrongly.
TEST_P(PruneDailyCopies, RemovesOnlyTheOlderDailyCopiesByNameAndContent)
{
    const PruneCase& c = GetParam();
    const QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString folder = root.filePath(QStringLiteral("napi"));
    const QString outside = root.filePath(QStringLiteral("kint.sql"));
    ASSERT_TRUE(QDir().mkdir(folder));
    // Lies beside the daily folder, not in it, so that the link has a target whose survival can be
    // checked at the end.
    writeFile(outside, kCopy);
    for (const Entry& entry : kFolder) {
        const QString path = QDir(folder).filePath(QString::fromUtf8(entry.name));
        switch (entry.kind) {
        case Kind::copy:
            writeFile(path, kCopy);
            break;
        case Kind::notACopy:
            writeFile(path, "SELECT 1;\n");
            break;
        case Kind::linkToCopy:
            ASSERT_TRUE(QFile::link(outside, path));
            break;
        case Kind::folder:
            ASSERT_TRUE(QDir().mkdir(path));
            // A daily copy inside a folder that itself bears a daily copy's name: prune must
            // neither remove the folder nor go into it.
            writeFile(QDir(path).filePath(QStringLiteral("zelmora-napi-2020-01-01-0000.sql")), kCopy);
            break;
        }
    }
    // Taken from the disk rather than from kFolder, so both sides of the comparison are names as
    // the file system gives them.
    const QSet<QString> before = namesIn(folder);

    // A null justMade becomes an empty path, which stands for no copy to protect.
    const daily_copy::Pruned pruned =
        daily_copy::prune(folder, c.keep, c.justMade ? QDir(folder).filePath(QString::fromUtf8(c.justMade)) : QString());

    QSet<QString> expected = before;
    QStringList removedPaths;
    for (const char* name : c.removed) {
        expected.remove(QString::fromUtf8(name));
        removedPaths.append(QDir(folder).absoluteFilePath(QString::fromUtf8(name)));
    }
    EXPECT_EQ(namesIn(folder), expected);
    // The order in which prune reports its removals is not part of the check, so both lists are
    // sorted. The paths reported must be absolute.
    QStringList reported = pruned.removed;
    reported.sort();
    removedPaths.sort();
    EXPECT_EQ(reported, removedPaths);
    EXPECT_TRUE(pruned.notRemoved.isEmpty());
    EXPECT_TRUE(QFileInfo::exists(outside));  // the link's target
    EXPECT_TRUE(QFileInfo::exists(QDir(folder).filePath(QStringLiteral("zelmora-napi-2026-11-01-0300.sql/zelmora-napi-2020-01-01-0000.sql"))));
}

// Of the four daily copies, KeepTwo leaves the two of the newest minute and removes the other two.
// The file with someone else's text is named newer still but takes up no place; if it counted, one
// more copy would go. In the last case the copy just made takes one of the two places and the
// newest by name the other, so the two between them go.
INSTANTIATE_TEST_SUITE_P(
    Table, PruneDailyCopies,
    testing::Values(
        PruneCase{"KeepTwo", 2, "zelmora-napi-2027-01-02-0300-2.sql",
                  {"zelmora-napi-2027-01-01-0300.sql", "zelmora-napi-2026-12-31-0300.sql"}},
        PruneCase{"KeepOne", 1, "zelmora-napi-2027-01-02-0300-2.sql",
                  {"zelmora-napi-2027-01-02-0300.sql", "zelmora-napi-2027-01-01-0300.sql",
                   "zelmora-napi-2026-12-31-0300.sql"}},
        PruneCase{"KeepBelowOneKeepsOne", 0, nullptr,
                  {"zelmora-napi-2027-01-02-0300.sql", "zelmora-napi-2027-01-01-0300.sql",
                   "zelmora-napi-2026-12-31-0300.sql"}},
        PruneCase{"KeepMoreThanThere", 14, "zelmora-napi-2027-01-02-0300-2.sql", {}},
        // The clock went back: the copy just made is named older than others, and stays.
        PruneCase{"JustMadeStaysWhateverItsName", 2, "zelmora-napi-2026-12-31-0300.sql",
                  {"zelmora-napi-2027-01-02-0300.sql", "zelmora-napi-2027-01-01-0300.sql"}}),
    [](const testing::TestParamInfo<PruneCase>& info) { return std::string(info.param.name); });

// A missing folder is neither an exception nor an entry in notRemoved: there was simply nothing to
// prune.
TEST(PruneDailyCopies, AFolderThatIsNotThereRemovesNothing)
{
    const QTemporaryDir root;
    const daily_copy::Pruned pruned = daily_copy::prune(root.filePath(QStringLiteral("nincs")), 1, {});
    EXPECT_TRUE(pruned.removed.isEmpty());
    EXPECT_TRUE(pruned.notRemoved.isEmpty());
}

// An absent file and an empty one are separate cases, hence the optional; the last three fields
// are what readSettings must make of it.
struct SettingsCase {
    const char* name;
    std::optional<std::string> file;  // none: no file
    bool enabled;
    const char* folder;
    int keep;
};

class DailyCopySettings : public testing::TestWithParam<SettingsCase> {};

TEST_P(DailyCopySettings, ReadAsWrittenByHand)
{
    const SettingsCase& c = GetParam();
    const QTemporaryDir home;
    const QString file = home.filePath(QStringLiteral("napi-masolat.ini"));
    if (c.file)
        writeFile(file, *c.file);
    const daily_copy::Settings read = daily_copy::readSettings(file);
    EXPECT_EQ(read.enabled, c.enabled);
    EXPECT_EQ(read.folder, QString::fromUtf8(c.folder));
    EXPECT_EQ(read.keep, c.keep);
}

// Whatever the file does not say comes out as on, no folder and 14 copies, and keys under another
// group count as not said. A number below 1 is raised to 1, so 0 and -5 both give 1, while "sok"
// is no number and gives the default 14.
INSTANTIATE_TEST_SUITE_P(
    Table, DailyCopySettings,
    testing::Values(
        SettingsCase{"NoFile", std::nullopt, true, "", 14},
        SettingsCase{"Empty", "", true, "", 14},
        SettingsCase{"OtherGroup", "[mas]\nbekapcsolva=false\nmegtart=3\n", true, "", 14},
        SettingsCase{"Off", "[napi]\nbekapcsolva=false\n", false, "", 14},
        SettingsCase{"OnWithFolderInUtf8", "[napi]\nbekapcsolva=true\nmappa=/srv/mentés/Győr/űrlapok\nmegtart=3\n",
                     true, "/srv/mentés/Győr/űrlapok", 3},
        SettingsCase{"QuotedFolderWithSpaces", "[napi]\nmappa=\"/srv/napi másolatok\"\n", true, "/srv/napi másolatok", 14},
        SettingsCase{"WindowsFolderWithForwardSlashes", "[napi]\nmappa=D:/Mentések/Napi\n", true, "D:/Mentések/Napi", 14},
        SettingsCase{"KeepZeroIsOne", "[napi]\nmegtart=0\n", true, "", 1},
        SettingsCase{"KeepNegativeIsOne", "[napi]\nmegtart=-5\n", true, "", 1},
        SettingsCase{"KeepNotANumberIsTheDefault", "[napi]\nmegtart=sok\n", true, "", 14},
        SettingsCase{"CrLfLines", "[napi]\r\nbekapcsolva=false\r\nmegtart=7\r\n", false, "", 7}),
    [](const testing::TestParamInfo<SettingsCase>& info) { return std::string(info.param.name); });

TEST(DailyCopySettings, WrittenAndReadBackWithTheFolderInUtf8)
{
    const QTemporaryDir home;
    const QString file = home.filePath(QStringLiteral("napi-masolat.ini"));
    // Backslashes, spaces and letters beyond ASCII in one path, each of which a settings file
    // could alter on the way out or back.
    const QString folder = QStringLiteral("C:\\Mentések\\Győr napi űrlapok");
    // All three values differ from the defaults, so a reader that fell back to those could not
    // pass.
    daily_copy::writeSettings(file, {false, folder, 5});
    const daily_copy::Settings read = daily_copy::readSettings(file);
    EXPECT_FALSE(read.enabled);
    EXPECT_EQ(read.folder, folder);
    EXPECT_EQ(read.keep, 5);
    // Looks at the raw bytes, as reading back would also succeed with escaped letters. The text
    // looked for leaves out the backslashes, so how these are written does not matter.
    QFile written(file);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_TRUE(written.readAll().contains(QStringLiteral("Győr napi űrlapok").toUtf8()));  // an editor shows it
}

TEST(DailyCopySettings, AFileThatCannotBeReadIsAProblem)
{
    // Permissions do not stop root, so the read would succeed and the test would fail for no
    // reason of the code's.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads every file";
    const QTemporaryDir home;
    const QString file = home.filePath(QStringLiteral("napi-masolat.ini"));
    // The file switches the daily copy off. Were an unreadable file taken for a missing one, the
    // defaults would quietly switch it on again, so an exception is expected instead.
    writeFile(file, "[napi]\nbekapcsolva=false\n");
    ASSERT_TRUE(QFile::setPermissions(file, QFileDevice::WriteOwner));
    EXPECT_THROW(daily_copy::readSettings(file), daily_copy::SettingsProblem);
}

TEST(DailyCopyPlaces, TheEnvironmentsFolderHoldsBothFiles)
{
    const QTemporaryDir home;
    // qgetenv gives a null array for an unset variable and an empty one for a variable set to
    // nothing; isNull below tells them apart, so the environment is put back just as it was for
    // later tests.
    const QByteArray before = qgetenv("ZELMORA_DAILY_COPY_HOME");
    qputenv("ZELMORA_DAILY_COPY_HOME", home.path().toUtf8());
    EXPECT_EQ(daily_copy::settingsFile(), QDir(home.path()).filePath(QStringLiteral("napi-masolat.ini")));
    EXPECT_EQ(daily_copy::statusFile(), QDir(home.path()).filePath(QStringLiteral("napi-masolat-allapot.ini")));
    // Without the variable the two files part ways: the settings under /etc, the status under
    // /var/lib.
    qunsetenv("ZELMORA_DAILY_COPY_HOME");
    EXPECT_EQ(daily_copy::settingsFile(), QStringLiteral("/etc/zelmora-setup/napi-masolat.ini"));
    EXPECT_EQ(daily_copy::statusFile(), QStringLiteral("/var/lib/zelmora-setup/napi-masolat-allapot.ini"));
    if (!before.isNull())
        qputenv("ZELMORA_DAILY_COPY_HOME", before);
}

// Records three runs in one file, a good one, a failed one and one with nothing to do, and checks
// what each leaves of the run before.
TEST(DailyCopyStatus, AFailedRunKeepsTheLastCopyMade)
{
    const QTemporaryDir home;
    const QString file = home.filePath(QStringLiteral("allapot/napi-masolat-allapot.ini"));  // folder made
    // Before the first run there is no file, nor even its folder; this reads as no status rather
    // than as an error.
    EXPECT_FALSE(daily_copy::readStatus(file));
    const QDateTime made(QDate(2027, 1, 2), QTime(3, 0));
    const QString copy = QStringLiteral("/srv/Győr/zelmora-napi-2027-01-02-0300.sql");
    daily_copy::recordRun(file, made, daily_copy::Result::ok, copy);
    const QDateTime failed(QDate(2027, 1, 3), QTime(3, 0));
    // The failed run names no file, so the one recorded by the good run must come through from the
    // status file itself.
    daily_copy::recordRun(file, failed, daily_copy::Result::failed, {}, QStringLiteral("A mappa nincs meg: /srv/Győr"));

    const std::optional<daily_copy::Status> status = daily_copy::readStatus(file);
    ASSERT_TRUE(status);
    // The first four fields describe the latest run, here the failed one; the lastMade fields
    // still describe the good run of the day before.
    EXPECT_EQ(status->at, failed);
    EXPECT_EQ(status->result, daily_copy::Result::failed);
    EXPECT_EQ(status->file, QString());
    EXPECT_EQ(status->failure, QStringLiteral("A mappa nincs meg: /srv/Győr"));
    EXPECT_EQ(status->lastMadeAt, made);
    EXPECT_EQ(status->lastMadeFile, copy);

    // A run with nothing to do replaces the result and also clears the failure's text, which would
    // otherwise seem to belong to it.
    daily_copy::recordRun(file, failed.addDays(1), daily_copy::Result::nothing);
    EXPECT_EQ(daily_copy::readStatus(file)->result, daily_copy::Result::nothing);
    EXPECT_EQ(daily_copy::readStatus(file)->failure, QString());
}

// The main window's last copy: the newer of the last daily copy and the copy folder's newest.
struct LastCopyCase {
    const char* name;
    std::optional<QDateTime> dailyMade;        // the status's last copy made
    bool dailyFailedSince;
    std::vector<const char*> inCopyFolder;     // copies there, by name (their header says 03:00 of the day)
    // The text expected, where %1 stands for the copy folder, whose path is known only when the
    // test runs.
    const char* text;
};

class LastCopyShown : public testing::TestWithParam<LastCopyCase> {};

// Lays out copies and a status file as the case says, then checks the text made from what
// readCopyStatus finds.
TEST_P(LastCopyShown, TheNewerOfTheDailyAndTheCopyFolders)
{
    const LastCopyCase& c = GetParam();
    const QTemporaryDir home;
    const QString copies = home.filePath(QStringLiteral("másolatok"));
    ASSERT_TRUE(QDir().mkdir(copies));
    // Puts the day from the file's name into the copy's header, so that each copy has a time of
    // its own. substr(8, 10) skips the 8 characters of "zelmora-": zelmora-2027-01-04-0300.sql
    // gives 2027-01-04. The header's time stays 03:00:00.
    for (const char* name : c.inCopyFolder)
        writeFile(QDir(copies).filePath(QString::fromUtf8(name)), std::string(kCopy).replace(kCopy.find("2027-01-02"), 10, std::string(name).substr(8, 10)));
    // readCopyStatus is given only the copy folder, so the settings and the status of the test's
    // own home have to reach it through the environment.
    const QByteArray before = qgetenv("ZELMORA_DAILY_COPY_HOME");
    qputenv("ZELMORA_DAILY_COPY_HOME", home.path().toUtf8());
    daily_copy::writeSettings(daily_copy::settingsFile(), {true, {}, 14});
    if (c.dailyMade)
        daily_copy::recordRun(daily_copy::statusFile(), *c.dailyMade, daily_copy::Result::ok,
                              QStringLiteral("/srv/napi/zelmora-napi-x.sql"));
    // Recorded after the good run and dated later than every copy in the table, so a failed run
    // mistaken for a copy made would show up as the newest.
    if (c.dailyFailedSince)
        daily_copy::recordRun(daily_copy::statusFile(), QDateTime(QDate(2027, 2, 1), QTime(3, 5)),
                              daily_copy::Result::failed, {}, QStringLiteral("baj"));
    const user_side::CopyStatus status = user_side::readCopyStatus(copies);
    // Put back before the checks, so that the next test finds the environment as it was, whatever
    // their outcome.
    if (before.isNull())
        qunsetenv("ZELMORA_DAILY_COPY_HOME");
    else
        qputenv("ZELMORA_DAILY_COPY_HOME", before);

    EXPECT_EQ(user_side::copyStatusText(status),
              QString::fromUtf8(c.text).replace(QStringLiteral("%1"), QDir::toNativeSeparators(QFileInfo(copies).absoluteFilePath())));
    // The text says nothing of a failed run; that is told only by this field.
    EXPECT_EQ(status.failedDailyRun.has_value(), c.dailyFailedSince);
}

// Time decides, not the place. In DailyNewer the daily copy of 12:30 on the 5th beats the folder's
// of 03:00 on the 4th, in spite of the failed run since. In CopyFolderNewer the folder's copy of
// the 3rd beats the daily one of the 2nd, and its older neighbour of the 1st is passed over. A
// daily copy is shown with the folder of its recorded path, here /srv/napi.
INSTANTIATE_TEST_SUITE_P(
    Table, LastCopyShown,
    testing::Values(
        LastCopyCase{"None", std::nullopt, false, {}, "Utolsó másolat: még nincs\nNapi másolat: bekapcsolva"},
        LastCopyCase{"DailyOnly", QDateTime(QDate(2027, 1, 2), QTime(12, 30)), false, {},
                     "Utolsó másolat: 2027-01-02 12:30 (/srv/napi)\nNapi másolat: bekapcsolva"},
        LastCopyCase{"DailyNewer", QDateTime(QDate(2027, 1, 5), QTime(12, 30)), true,
                     {"zelmora-2027-01-04-0300.sql"},
                     "Utolsó másolat: 2027-01-05 12:30 (/srv/napi)\nNapi másolat: bekapcsolva"},
        LastCopyCase{"CopyFolderNewer", QDateTime(QDate(2027, 1, 2), QTime(12, 30)), false,
                     {"zelmora-2027-01-01-0300.sql", "zelmora-2027-01-03-0300.sql"},
                     "Utolsó másolat: 2027-01-03 03:00 (%1)\nNapi másolat: bekapcsolva"}),
    [](const testing::TestParamInfo<LastCopyCase>& info) { return std::string(info.param.name); });

} // namespace

/*
 * Lists the copies in a folder by opening each matching file. The folder scan gives the names,
 * each file is read for its summary, and the list is then sorted by the best time known for it. A
 * file that cannot be read stays in the list with its problem, so the reader of the list can tell
 * it apart by its missing contents.
 */
#include "user_side/copy_listing.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <iterator>
#include <filesystem>
#include <exception>

namespace user_side {
namespace {

// The time a copy's name gives ("zelmora-2026-12-16-0412.sql", "…-0412-2.sql"), else its file's.
QDateTime timeOf(const QFileInfo& file)
{
    // Only the minute is captured: "zelmora-2026-12-16-0412-2.sql" gives 04:12, as the copy
    // without "-2" does. A daily copy's name ("zelmora-napi-…") passes the wildcard in listCopies
    // but not this pattern, so it starts with the file's time.
    static const QRegularExpression named(QStringLiteral("^zelmora-(\\d{4}-\\d\\d-\\d\\d-\\d{4})(-\\d+)?\\.sql$"));
    const QRegularExpressionMatch match = named.match(file.fileName());
    const QDateTime at = match.hasMatch() ? QDateTime::fromString(match.captured(1), QStringLiteral("yyyy-MM-dd-HHmm"))
                                          : QDateTime();
    // Digits can fit the pattern and still be no date, such as month 13.
    return at.isValid() ? at : file.lastModified();
}

ListedCopy listed(const QFileInfo& file)
{
    // Path and time are filled in before the file is opened, so a failed read still gives an entry
    // that can be sorted.
    ListedCopy copy{file.absoluteFilePath(), timeOf(file), std::nullopt, {}};
    try {
        provisioning::FileCopySource source = copySourceAt(copy.path);
        copy.contents = provisioning::readCopySummary(source);
        if (copy.contents->madeAt) {
            // "2026-12-16T04:12:30" becomes "2026-12-16 04:12:30" for the first format; without
            // seconds the second one takes it. Text that fits neither leaves the time found above.
            const QString text = QString::fromStdString(*copy.contents->madeAt).replace(QLatin1Char('T'), QLatin1Char(' '));
            for (const QString& format : {QStringLiteral("yyyy-MM-dd HH:mm:ss"), QStringLiteral("yyyy-MM-dd HH:mm")}) {
                const QDateTime at = QDateTime::fromString(text, format);
                if (at.isValid()) {
                    copy.madeAt = at;
                    break;
                }
            }
        }
    } catch (const std::exception& failure) {
        copy.problem = QString::fromStdString(failure.what());
    }
    return copy;
}

} // namespace

std::vector<ListedCopy> listCopies(const QString& folder)
{
    const QFileInfoList files = QDir(folder).entryInfoList({QStringLiteral("zelmora-*.sql")},
                                                           QDir::Files | QDir::Readable);
    std::vector<ListedCopy> copies;
    copies.reserve(static_cast<std::size_t>(files.size()));
    std::transform(files.begin(), files.end(), std::back_inserter(copies), listed);
    // Stable, so copies of the same time keep the order the folder gave them.
    std::stable_sort(copies.begin(), copies.end(),
                     [](const ListedCopy& a, const ListedCopy& b) { return a.madeAt > b.madeAt; });
    return copies;
}

std::size_t firstChoice(const std::vector<ListedCopy>& copies)
{
    const auto restorable = std::find_if(copies.begin(), copies.end(),
                                         [](const ListedCopy& copy) { return copy.contents.has_value(); });
    // 0 also stands for an empty list, so check for that before using it as an index.
    return restorable == copies.end() ? 0 : static_cast<std::size_t>(restorable - copies.begin());
}

provisioning::FileCopySource copySourceAt(const QString& path)
{
    return provisioning::FileCopySource(std::filesystem::path(path.toStdU16String()));
}

} // namespace user_side

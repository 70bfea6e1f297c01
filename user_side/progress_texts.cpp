#include "user_side/progress_texts.h"

#include "provisioning/registry/registry_schema.h"

#include <QLocale>

#include <algorithm>

namespace user_side {

QString rowCount(std::uint64_t rows)
{
    return QLocale(QLocale::Hungarian, QLocale::Hungary).toString(static_cast<qulonglong>(rows))
        + QStringLiteral(" sor");
}

QString tableContents(const std::string& tableName)
{
    const auto* table = provisioning::registry::findTable(tableName);
    return table != nullptr ? QString::fromUtf8(table->contents.data(),
                                                static_cast<qsizetype>(table->contents.size()))
                            : QStringLiteral("„%1” tábla").arg(QString::fromStdString(tableName));
}

QString tableRows(const std::string& tableName, std::uint64_t rows)
{
    return QStringLiteral("%1: %2").arg(tableContents(tableName), rowCount(rows));
}

int percentDone(std::uint64_t rowsDone, std::uint64_t rowsInAll)
{
    if (rowsInAll == 0)
        return 100;
    return static_cast<int>(std::min<std::uint64_t>(rowsDone * 100 / rowsInAll, 100));
}

} // namespace user_side

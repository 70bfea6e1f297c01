#include "user_side/registry_in_use_question.h"

#include "provisioning/registry/registry_schema.h"
#include "provisioning/registry/registry_use.h"
#include "user_side/progress_texts.h"

#include <QDir>
#include <QStringList>

namespace user_side {
namespace {

// "    bérlők: 3 sor" for each registry table that holds rows.
QStringList registryLines(const provisioning::RegistryInUse& inUse)
{
    QStringList lines;
    for (const auto& table : inUse.registryTables)
        if (table.rows.value_or(0) > 0)
            lines << QStringLiteral("    ") + tableRows(table.name, *table.rows);
    return lines;
}

// "    „sajat” tábla: 12 sor", or "    „nezet” nézet", for each other table.
QStringList otherLines(const provisioning::RegistryInUse& inUse)
{
    QStringList lines;
    for (const auto& table : inUse.otherTables) {
        const QString name = QStringLiteral("„%1”").arg(QString::fromStdString(table.name));
        // Here a missing count marks a view, which is listed without a number; a table with 0 rows
        // is still listed.
        lines << (table.rows ? QStringLiteral("    %1 tábla: %2").arg(name, rowCount(*table.rows))
                             : QStringLiteral("    %1 nézet").arg(name));
    }
    return lines;
}

// What makes the registry count as in use, and what the operation would lose of it.
QStringList lossLines(RegistryOperation operation, const provisioning::RegistryInUse& inUse)
{
    QStringList text;
    text << QStringLiteral("A zelmora adatbázisban olyan adatok is vannak, amelyeket nem ez a "
                           "program tett bele: valószínűleg a nyilvántartó program használja.")
         << QString();
    if (operation == RegistryOperation::create) {
        const QStringList lost = registryLines(inUse);
        // The number of tables is written into this text, while the sample row total comes from
        // the schema, so adding or removing a registry table means changing this line too.
        text << QStringLiteral("A „Létrehoz” a nyolc nyilvántartási tábla minden sorát törli:");
        // Without any lines the heading would stand above nothing, so a note in brackets says that
        // no table has rows now.
        text << (lost.isEmpty() ? QStringList{QStringLiteral("    (most egyik sem tartalmaz sort)")}
                                : lost);
        text << QStringLiteral("A helyükre a program %1 mintasora kerül.").arg(provisioning::registry::kSampleRowTotal);
        if (!inUse.otherTables.empty())
            text << QStringLiteral("Az adatbázis többi táblája megmarad.");
    } else if (operation == RegistryOperation::restore) {
        text << QStringLiteral("A visszaállítás a teljes adatbázist a másolat tartalmára cseréli; "
                               "ennyi veszne el belőle:")
             << registryLines(inUse) << otherLines(inUse);
    } else {
        text << QStringLiteral("Az „Adatbásis törlése” a teljes adatbázist törli, minden "
                               "táblájával együtt:")
             << registryLines(inUse) << otherLines(inUse);
    }
    return text;
}

// The question's last line, which its "Igen" answers.
QString finalQuestion(RegistryOperation operation)
{
    switch (operation) {
    case RegistryOperation::create:
        return QStringLiteral("Törli az adatokat, és létrehozza az üres adatbázist?");
    case RegistryOperation::restore:
        return QStringLiteral("Lecseréli az adatbázist a másolatra?");
    case RegistryOperation::removal:
    case RegistryOperation::accountOnly:
    case RegistryOperation::copy:
        break;
    }
    return QStringLiteral("Törli az adatbázist?");
}

} // namespace

QString registryInUseQuestion(RegistryOperation operation, const provisioning::RegistryInUse& inUse,
                              const QString& copyFolder)
{
    QStringList text = lossLines(operation, inUse);
    text << QString()
         << QStringLiteral("Mielőtt bármit törölne, a program másolatot készít a teljes "
                           "adatbázisról ebbe a mappába:")
         << QStringLiteral("    %1").arg(QDir::toNativeSeparators(copyFolder))
         << QStringLiteral("A másolatból az adatbázis visszaállítható.")
         << QString();
    // Only create can be answered with account-only, so the other questions leave this out.
    if (operation == RegistryOperation::create)
        text << QStringLiteral("A „Csak a fiók beállítása” gomb csak a zelmora fiók jelszavát és "
                               "jogait állítja be: az adatbázis változatlan marad, másolat sem kell.")
             << QString();
    text << finalQuestion(operation);
    return text.join(QLatin1Char('\n'));
}

QString registryInUseRefusal(RegistryOperation operation, const provisioning::RegistryInUse& inUse,
                             const QString& copyFolder)
{
    // The same losses as in the question. The verb put in after "csak utána" follows the
    // operation: restore puts the copy back, the others delete.
    QStringList text = lossLines(operation, inUse);
    text << QString()
         << QStringLiteral("A program ezért nem változtatott semmit.")
         << QStringLiteral("A --yes kapcsolóval előbb másolatot készít a teljes adatbázisról ebbe "
                           "a mappába, és csak utána %1:")
                .arg(operation == RegistryOperation::restore ? QStringLiteral("állítja vissza a másolatot")
                                                             : QStringLiteral("töröl"))
         << QStringLiteral("    %1").arg(QDir::toNativeSeparators(copyFolder));
    if (operation == RegistryOperation::create)
        text << QStringLiteral("Az --account-only csak a zelmora fiók jelszavát és jogait állítja "
                               "be: az adatbázis változatlan marad, másolat sem kell.");
    return text.join(QLatin1Char('\n'));
}

} // namespace user_side

/*
 * Builds the Hungarian texts shown around making a copy: done, failed, stopped, nothing to copy,
 * and where to put it. The functions only format what they are given and keep no state. Copies
 * made before a deletion or restore and copies asked for have separate texts, because only the
 * first kind can speak of a deletion that did not happen.
 */
#include "user_side/copy_messages.h"

#include "user_side/progress_texts.h"

#include <QDir>
#include <QStringList>

namespace user_side {

QString copyNote(const QString& copyPath, provisioning::RegistryOperation operation)
{
    if (copyPath.isEmpty())
        return {};
    // Every operation other than restore gets the wording about a deletion, so a new kind of
    // operation needs its own branch here.
    return (operation == provisioning::RegistryOperation::restore
                ? QStringLiteral("A visszaállítás előtt a program másolatot készített az adatbázisról:\n%1")
                : QStringLiteral("A törlés előtt a program másolatot készített az adatbázisról:\n%1"))
        .arg(QDir::toNativeSeparators(copyPath));
}

QString copyFailedMessage(const QString& folder, const QString& failure, Retry retry)
{
    // All three values go into one arg() call, which fills the places in a single pass. With
    // chained calls, a folder named "a%2" would have its "%2" replaced by the failure text.
    return QStringLiteral("Nem sikerült másolatot készíteni a zelmora adatbázisról ebbe a mappába:\n"
                          "    %1\n"
                          "\n"
                          "%2\n"
                          "\n"
                          "A program ezért nem törölt semmit: az adatbázis nem változott.\n"
                          "Szabadítson fel helyet a lemezen, vagy tegye írhatóvá a mappát, majd %3.")
        .arg(QDir::toNativeSeparators(folder), failure, retryText(retry));
}

QString copyMadeMessage(const QString& copyPath, const provisioning::CopyContents& contents)
{
    // The empty string makes a blank line between the path and the tables: two tables give five
    // lines. With no tables the text ends in a line break after the path.
    QStringList lines{QStringLiteral("A másolat elkészült:"), QDir::toNativeSeparators(copyPath), QString()};
    for (const provisioning::CopiedTable& table : contents.tables)
        lines << tableRows(table.name, table.rows);
    return lines.join(QLatin1Char('\n'));
}

QString requestedCopyFailedMessage(const QString& folder, const QString& failure, Retry retry)
{
    // Unlike copyFailedMessage, this says nothing about a deletion being held back, as none was
    // under way.
    return QStringLiteral("Nem sikerült másolatot készíteni a zelmora adatbázisról ebbe a mappába:\n"
                          "    %1\n"
                          "\n"
                          "%2\n"
                          "\n"
                          "Az adatbázis nem változott. Szabadítson fel helyet a lemezen, vagy tegye "
                          "írhatóvá a mappát, majd %3.")
        .arg(QDir::toNativeSeparators(folder), failure, retryText(retry));
}

QString noRegistryToCopyMessage()
{
    return QStringLiteral("A szerveren nincs zelmora adatbázis, így nincs miről másolatot készíteni.");
}

QString copyStoppedMessage()
{
    // For the copy made before a deletion; a stopped copy that was asked for uses
    // requestedCopyStoppedMessage.
    return QStringLiteral("A másolat készítését leállította, ezért a program nem törölt semmit: "
                          "az adatbázis nem változott.");
}

QString copyPlaceQuestion(const QString& copyFolder)
{
    // The text names a button by its label, so the two have to change together.
    return QStringLiteral("Hová kerüljön a zelmora adatbázis másolata?\n"
                          "\n"
                          "A program másolatainak mappája:\n"
                          "    %1\n"
                          "\n"
                          "Más helyre (például pendrive-ra vagy hálózati mappába) a „Másik mappa…” gombbal "
                          "teheti.")
        .arg(QDir::toNativeSeparators(copyFolder));
}

QString requestedCopyStoppedMessage()
{
    return QStringLiteral("A másolat készítését leállította; nem készült fájl.");
}

} // namespace user_side

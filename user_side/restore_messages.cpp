#include "user_side/restore_messages.h"

#include "provisioning/copies/copy_source.h"
#include "user_side/completion_message.h"
#include "user_side/progress_texts.h"

#include <QDir>

namespace user_side {
namespace {

QString objectCount(std::size_t count, const char* what)
{
    return QStringLiteral("%1 %2").arg(count).arg(QString::fromUtf8(what));
}

} // namespace

QStringList copyContentsLines(const provisioning::CopyContents& contents)
{
    QStringList lines;
    for (const provisioning::CopiedTable& table : contents.tables)
        lines << tableRows(table.name, table.rows);
    QStringList objects;
    if (!contents.views.empty())
        objects << objectCount(contents.views.size(), "nézet");
    if (!contents.triggers.empty())
        objects << objectCount(contents.triggers.size(), "trigger");
    if (!contents.routines.empty())
        objects << objectCount(contents.routines.size(), "tárolt eljárás vagy függvény");
    if (!contents.events.empty())
        objects << objectCount(contents.events.size(), "ütemezett esemény");
    if (!objects.isEmpty())
        lines << objects.join(QStringLiteral(", "));
    return lines;
}

QString restoreCompletionMessage(const provisioning::CopyContents& contents)
{
    QStringList text{completionMessage(provisioning::RegistryOperation::restore), QString(),
                     QStringLiteral("Visszakerült:")};
    for (const QString& line : copyContentsLines(contents))
        text << QStringLiteral("    ") + line;
    text << QString()
         << QStringLiteral("A zelmora fiók jelszava és jogai is be vannak állítva.");
    return text.join(QLatin1Char('\n'));
}

QString copyRefusedMessage(const QString& path, const QString& reason)
{
    // One arg call fills both places, so a percent sign in the path is not taken for a
    // placeholder.
    return QStringLiteral("A program nem állítja vissza ezt a fájlt:\n    %1\n%2\nAz adatbázis nem változott.")
        .arg(QDir::toNativeSeparators(path), reason);
}

QString restoreStoppedMessage()
{
    // Fits only a stop that left the database unchanged; nothing here checks that.
    return QStringLiteral("A visszaállítás leállt, mielőtt befejeződött volna. Az adatbázis "
                          "olyan maradt, amilyen a visszaállítás előtt volt.");
}

} // namespace user_side

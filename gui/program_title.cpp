/*
 * Takes the caption from the executable's own file name, so renaming the program changes its
 * title.
 */
#include "gui/program_title.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace gui {

QString programTitleFromPath(const QString& executablePath)
{
    QString name = QFileInfo(executablePath).fileName();
    name.truncate(name.indexOf(QLatin1Char('.')) < 0 ? name.size() : name.indexOf(QLatin1Char('.')));
    // A file name that begins with a full stop gives an empty title.
    if (name.isEmpty())
        return name;
    return name.left(1) + name.mid(1).toLower();
}

QString programTitle()
{
    return programTitleFromPath(QCoreApplication::applicationFilePath());
}

} // namespace gui

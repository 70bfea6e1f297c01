#include "user_side/daily_copy.h"
#include "user_side/daily_copy_places.h"

#include <QDir>

#include <shlobj.h>

namespace user_side::daily_copy {
namespace {

// %ProgramData%\Zelmora: the ProgramData Known Folder (SHGetKnownFolderPath), as the
// scheduled task, which runs under another account than the office's, sees it too.
QString programDataFolder()
{
    PWSTR path = nullptr;
    QString folder;
    if (SUCCEEDED(::SHGetKnownFolderPath(FOLDERID_ProgramData, KF_FLAG_DEFAULT, nullptr, &path)))
        folder = QDir::fromNativeSeparators(QString::fromWCharArray(path));
    ::CoTaskMemFree(path);
    if (folder.isEmpty())
        folder = QDir::fromNativeSeparators(qEnvironmentVariable("ProgramData", QStringLiteral("C:/ProgramData")));
    return QDir(folder).filePath(QStringLiteral("Zelmora"));
}

} // namespace

namespace places {

QString settingsFolder()
{
    return programDataFolder();
}

QString statusFolder()
{
    return programDataFolder();
}

} // namespace places

QString defaultFolder()
{
    return QDir(programDataFolder()).filePath(QStringLiteral("Napi másolatok"));
}

} // namespace user_side::daily_copy

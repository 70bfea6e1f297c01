/*
 * Gives the copy account a new password and stores the same password in the option file. update()
 * asks optionFile() for the path, which builds on folder(); an empty path ends the update before a
 * password is made. One Secrets object feeds both the file and the account, so the two match.
 * Failed Windows calls become Failure with their error code, and update() wraps a Failure from its
 * steps in the note for the front ends.
 */
#include "user_side/copy_account.h"

#include "provisioning/connection/failure.h"
#include "provisioning/connection/secret.h"
#include "provisioning/registry/copy_account.h"

#include <QDir>
#include <QFileInfo>
#include <QUuid>

#include <windows.h>
#include <sddl.h>
#include <shlobj.h>

#include <memory>
#include <string>

namespace user_side::copy_account {
namespace {

using provisioning::Failure;

// Full access for SYSTEM and the Administrators group, and for no one else: protected, so
// nothing is inherited from the folder.
constexpr const wchar_t* kOnlySystemAndAdministrators = L"D:P(A;;FA;;;SY)(A;;FA;;;BA)";

std::wstring native(const QString& path)
{
    return QDir::toNativeSeparators(path).toStdWString();
}

// The default argument is evaluated anew at each call, so it takes the calling thread's last error
// at that point.
Failure windowsFailure(const QString& what, DWORD error = GetLastError())
{
    return Failure(QStringLiteral("%1 (Windows-hibakód: %2)").arg(what).arg(error).toStdString());
}

// The daily copy's folder: the one ZELMORA_DAILY_COPY_HOME names, else Zelmora in the
// ProgramData Known Folder.
QString folder()
{
    const QString home = qEnvironmentVariable("ZELMORA_DAILY_COPY_HOME");
    if (!home.isEmpty())
        return QDir::cleanPath(QDir::fromNativeSeparators(home));
    PWSTR path = nullptr;
    const HRESULT result = SHGetKnownFolderPath(FOLDERID_ProgramData, 0, nullptr, &path);
    const QString programData = SUCCEEDED(result) ? QString::fromWCharArray(path) : QString();
    // The shell's buffer must be released whether or not the call succeeded; a null pointer is
    // allowed. The QString above already holds its own copy.
    CoTaskMemFree(path);
    if (programData.isEmpty())
        return {};
    return QDir(QDir::fromNativeSeparators(programData)).filePath(QStringLiteral("Zelmora"));
}

struct HandleClose {
    void operator()(HANDLE handle) const { CloseHandle(handle); }
};

struct LocalMemoryFree {
    void operator()(void* memory) const { LocalFree(memory); }
};

// A new file at path with text in it, whose security descriptor lets only SYSTEM and the
// Administrators in from its creation on, before a byte is written.
void writeProtected(const QString& path, const std::string& text)
{
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(kOnlySystemAndAdministrators, SDDL_REVISION_1,
                                                              &descriptor, nullptr))
        throw windowsFailure(QStringLiteral("A fájl jogosultságai nem állíthatók be"));
    // The conversion allocates the descriptor with LocalAlloc, so LocalFree has to release it, and
    // only after CreateFileW has used it.
    const std::unique_ptr<void, LocalMemoryFree> freed(descriptor);
    SECURITY_ATTRIBUTES attributes{sizeof(SECURITY_ATTRIBUTES), descriptor, FALSE};
    // CREATE_NEW fails when the name is taken. Opening an existing file would keep that file's own
    // permissions and ignore the attributes given here.
    HANDLE created = CreateFileW(native(path).c_str(), GENERIC_WRITE, 0, &attributes, CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    // Checked before the unique_ptr takes over, because INVALID_HANDLE_VALUE is not null and the
    // deleter would run on it.
    if (created == INVALID_HANDLE_VALUE)
        throw windowsFailure(QStringLiteral("A fájl nem hozható létre: %1").arg(QDir::toNativeSeparators(path)));
    const std::unique_ptr<void, HandleClose> file(created);
    DWORD written = 0;
    // Flushed here so that the contents are on the disk before update() renames the file into
    // place.
    if (!WriteFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr)
        || written != text.size() || !FlushFileBuffers(file.get()))
        throw windowsFailure(QStringLiteral("A fájl nem írható: %1").arg(QDir::toNativeSeparators(path)));
}

// The password and the file's text, wiped however the update ends.
struct Secrets {
    std::string password = provisioning::newCopyAccountPassword();
    std::string text = provisioning::copyAccountOptionFileText(password);
    ~Secrets()
    {
        provisioning::wipe(password);
        provisioning::wipe(text);
    }
};

} // namespace

QString optionFile()
{
    const QString daily = folder();
    return daily.isEmpty() ? QString() : QDir(daily).filePath(QStringLiteral("zelmora-masolat.cnf"));
}

void update(provisioning::Connection& connection)
{
    const QString file = optionFile();
    if (file.isEmpty())
        return;
    // The random suffix, 32 hex digits, keeps the name from meeting an existing file under
    // CREATE_NEW. Being in the same folder, the file can be renamed without a copy.
    const QString fresh = file + QStringLiteral(".uj-") + QUuid::createUuid().toString(QUuid::Id128);
    const Secrets secrets;
    try {
        if (!QDir().mkpath(QFileInfo(file).path()))
            throw Failure(QStringLiteral("A mappa nem hozható létre: %1")
                              .arg(QDir::toNativeSeparators(QFileInfo(file).path()))
                              .toStdString());
        // The handle is closed on return, which the rename needs, since the file was opened
        // without sharing.
        writeProtected(fresh, secrets.text);
        try {
            provisioning::runCopyAccountSetup(connection, secrets.password);
            if (!MoveFileExW(native(fresh).c_str(), native(file).c_str(),
                             MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
                throw windowsFailure(QStringLiteral("A fájl nem nevezhető át: %1").arg(QDir::toNativeSeparators(file)));
        } catch (...) {
            // The new file holds a password, so it is removed when the account setup or the rename
            // throws. The bare throw keeps the exception's type, by which the outer handler
            // recognises a Failure.
            DeleteFileW(native(fresh).c_str());
            throw;
        }
    } catch (const Failure& failure) {
        throw Failure(copyAccountNote(QString::fromStdString(failure.what())).toStdString());
    }
}

} // namespace user_side::copy_account

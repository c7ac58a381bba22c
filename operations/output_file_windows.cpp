// On Windows a name can lead to a device (NUL, COM1) or a pipe
// (\\.\pipe\...) as well as to a file. A file kept to its owner gets an access
// list of its own naming the user alone, not the one its folder hands down.
#include "output_file_platform.h"
#include "windows_device_path.h"
#include "windows_error_text.h"

#include <QFileInfo>

#include <io.h>
#include <iterator>
#include <vector>
#include <windows.h>
#include <aclapi.h>

namespace {

// The security identifier of the user this process runs as, in `storage`.
PSID currentUser(std::vector<char>& storage)
{
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token))
        return nullptr;
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    storage.resize(size);
    const bool got = size && ::GetTokenInformation(token, TokenUser, storage.data(), size, &size);
    ::CloseHandle(token);
    return got ? reinterpret_cast<TOKEN_USER*>(storage.data())->User.Sid : nullptr;
}

} // namespace

bool existsAsOtherThanRegularFile(const QString& path)
{
    if (path.startsWith(QLatin1String("\\\\.\\")) || windowsDevicePath(path) != path)
        return true;
    const QFileInfo info(path);
    return info.exists() && !info.isFile();
}

bool restrictToOwner(QFileDevice& file, QString* reason)
{
    std::vector<char> storage;
    const PSID user = currentUser(storage);
    if (!user) {
        *reason = windowsErrorText(::GetLastError());
        return false;
    }
    EXPLICIT_ACCESSW access {};
    access.grfAccessPermissions = GENERIC_ALL;
    access.grfAccessMode = SET_ACCESS;
    access.grfInheritance = NO_INHERITANCE;
    access.Trustee.TrusteeForm = TRUSTEE_IS_SID;
    access.Trustee.TrusteeType = TRUSTEE_IS_USER;
    access.Trustee.ptstrName = static_cast<LPWSTR>(user);
    PACL list = nullptr;
    DWORD error = ::SetEntriesInAclW(1, &access, nullptr, &list);
    if (error == ERROR_SUCCESS) {
        // The file was opened for writing its data only, without the right
        // to change its access list; the list is set through its name.
        const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(file.handle()));
        wchar_t name[MAX_PATH * 2];
        const DWORD length = ::GetFinalPathNameByHandleW(handle, name, DWORD(std::size(name)), 0);
        if (length == 0 || length >= std::size(name)) {
            error = ::GetLastError();
        } else {
            error = ::SetNamedSecurityInfoW(name, SE_FILE_OBJECT,
                DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr, nullptr, list, nullptr);
        }
        ::LocalFree(list);
    }
    if (error == ERROR_SUCCESS)
        return true;
    *reason = windowsErrorText(error);
    return false;
}

InPlaceOpening openExistingInPlace(const QString& path, ReaderWait, QFile& file, QString* reason)
{
    file.setFileName(windowsDevicePath(path));
    // ExistingOnly: what is not there is never created in its place.
    if (file.open(QIODevice::WriteOnly | QIODevice::Unbuffered | QIODevice::ExistingOnly))
        return InPlaceOpening::Opened;
    *reason = file.errorString();
    return InPlaceOpening::Failed;
}

bool openRegularInPlace(const QString& path, FileAccess access, QFile& file, bool* isLink, QString* reason)
{
    *isLink = QFileInfo(path).isSymLink();
    if (*isLink)
        return false;
    file.setFileName(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
        *reason = file.errorString();
        return false;
    }
    if (access == FileAccess::OwnerOnly && !restrictToOwner(file, reason)) {
        file.close();
        return false;
    }
    return true;
}

// Who owns and who holds a USB printer node on Linux: its group and the
// processes that have it open. The doctor command names them too.
#pragma once

#include <QString>

#include <sys/types.h>

#include <vector>

namespace PrinterAccess {

// The sentence for a device node the user may not open, owned by group; it
// names both ways in: the udev rule installed with the program, and the group.
QString usbPermissionDenied(const QString& path, gid_t groupId);

// "name (pid N)" for each process, from /proc; "pid N" alone when the name is hidden.
QString processNames(const std::vector<int>& processIds);

// The group's name, or its number when it has none.
QString groupName(gid_t groupId);

} // namespace PrinterAccess

// What kind of file a software update is (SoftwareFileKind, classifySoftwareFile)
// is public API now, declared in the library's header; this name stays for the
// library's own files and tests that include it.
#pragma once

#include <veracomms/veracomms.h>

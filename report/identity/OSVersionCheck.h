#pragma once
// The Windows version as the machine identity needs it, determined once per process. GetVersionEx
// alone lies to programs without a compatibility manifest, so the kernel's own answers count too.
#include <windows.h>

#include "report/identity/StaticSingleton.h"

class COSVersionCheck : public static_singleton_base<COSVersionCheck> {
public:
    const OSVERSIONINFOEXW& GetOsVersion() const { return version_; }

private:
    friend class static_singleton_base<COSVersionCheck>;
    COSVersionCheck();

    OSVERSIONINFOEXW version_{};
};

// major × 10 + minor of the version, 0 when unknown.
DWORD OsVersionNumber();

/*
 * Packs the creation FILETIME's two halves into one 64-bit count, or 0 when GetProcessTimes fails.
 */
#include "base/ProcessTime.h"

namespace base {

ULONGLONG ProcessCreationTime(HANDLE process) {
    FILETIME created = {}, exited = {}, kernel = {}, user = {};
    if (!::GetProcessTimes(process, &created, &exited, &kernel, &user)) return 0;
    return (static_cast<ULONGLONG>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
}

}  // namespace base

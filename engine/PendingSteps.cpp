#include "engine/PendingSteps.h"

void KillHookDllHosts() {}
void KillProcessesInInstallPath(const std::wstring&) {}
BOOL RemoveProductService() { return TRUE; }
DWORD ReportChannel(const wchar_t*, const std::wstring&, const std::wstring&) { return 0; }

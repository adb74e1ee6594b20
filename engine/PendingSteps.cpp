#include "engine/PendingSteps.h"

// Empty on purpose: each step keeps its place in the sequence until its operation family is built.

void RunDeskHelper(const std::wstring&) {}
void KillHookDllHosts() {}
void CallProgramsOnUninst(ISetupConfig*, const std::wstring&) {}
void RundllUnregisterOnUninst(ISetupConfig*, const std::wstring&) {}
void CallRunListPlugins(const std::wstring&, const std::wstring&) {}
void CallFilePeHooks(const std::wstring&) {}
void KillProcessesInInstallPath(const std::wstring&) {}
void CallDllExport(const std::wstring&, const char*, const wchar_t*, bool) {}
void RemoveDesktopShortcuts() {}
void RemoveStartMenuShortcuts() {}
void RemoveProductKeys(ISetupConfig*) {}
void RemoveAutorun() {}
void DeleteUninstallRegistry() {}
BOOL RemoveProductService() { return TRUE; }

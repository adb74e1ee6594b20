/*
 * Empty bodies for steps of the uninstall sequence: each void step returns at once without using
 * its arguments, and the two steps that answer give fixed values.
 */
#include "engine/PendingSteps.h"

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
// Nothing removes the service yet, so nothing may claim it is gone.
BOOL RemoveProductService() { return FALSE; }
// Always answers 0, whatever name and texts it is given, and reports nothing.
DWORD ReportChannel(const wchar_t*, const std::wstring&, const std::wstring&) { return 0; }

#pragma once
// Steps of the uninstall sequence whose operations are not built yet: each keeps its place in the
// sequence and does nothing until its operation family lands (processes, program calls,
// shortcuts, registry and autorun, the installed-programs entry, the service).
#include <windows.h>

#include <string>

class ISetupConfig;

void RunDeskHelper(const std::wstring& installDir);
void KillHookDllHosts();
void CallProgramsOnUninst(ISetupConfig* config, const std::wstring& installDir);
void RundllUnregisterOnUninst(ISetupConfig* config, const std::wstring& installDir);
void CallRunListPlugins(const std::wstring& installDir, const std::wstring& channelId);
void CallFilePeHooks(const std::wstring& installDir);
void KillProcessesInInstallPath(const std::wstring& installDir);
void CallDllExport(const std::wstring& path, const char* exportName, const wchar_t* argument, bool checkSignature);
void RemoveDesktopShortcuts();
void RemoveStartMenuShortcuts();
void RemoveProductKeys(ISetupConfig* config);
void RemoveAutorun();
void DeleteUninstallRegistry();
BOOL RemoveProductService();

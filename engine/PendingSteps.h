#pragma once
// Steps of the uninstall sequence whose operations are not built yet: each keeps its place in the
// sequence and does nothing until its operation family lands (processes, program calls,
// shortcuts, registry and autorun, the installed-programs entry, the service, the channel report).
#include <windows.h>

#include <string>

class ISetupConfig;

void RunDeskHelper(const std::wstring& installDir);
void CallProgramsOnUninst(ISetupConfig* config, const std::wstring& installDir);
void RundllUnregisterOnUninst(ISetupConfig* config, const std::wstring& installDir);
void CallRunListPlugins(const std::wstring& installDir, const std::wstring& channelId);
void CallFilePeHooks(const std::wstring& installDir);
void CallDllExport(const std::wstring& path, const char* exportName, const wchar_t* argument, bool checkSignature);
void RemoveDesktopShortcuts();
void RemoveStartMenuShortcuts();
void RemoveProductKeys(ISetupConfig* config);
void RemoveAutorun();
void DeleteUninstallRegistry();
DWORD ReportChannel(const wchar_t* type, const std::wstring& channelId, const std::wstring& productVersion);

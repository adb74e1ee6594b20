/*
 * Removes and rebuilds the product's desktop and Start-menu shortcuts. KeepInstallation calls
 * RepairShortcuts, which deletes links and menu folders under both product names and then calls
 * CreateShortcuts. CreateShortcuts makes three links through CreateShortcut: one on the common
 * desktop, and a program link and an uninstaller link in a Start-menu folder made by
 * MakeCheckedFolder. CreateShortcut builds the link in memory with SaveToMemory and writes the
 * bytes through WriteCheckedFile, so the name is never opened in a way that follows a link.
 */
#include "engine/Shortcuts.h"

#include <shlobj.h>

#include "base/ComPtr.h"
#include "base/Path.h"
#include "base/ProductConstants.h"
#include "base/SmartLogger.h"
#include "engine/AutorunTask.h"
#include "engine/FileRemoval.h"
#include "engine/PathSafety.h"
#include "engine/Registration.h"
#include "engine/SafeWrite.h"

namespace {

// Empty when the shell lookup fails. Callers treat empty as "no such folder" and skip the step.
std::wstring SpecialFolder(int csidl) {
    wchar_t path[MAX_PATH] = {};
    if (FAILED(::SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path))) return std::wstring();
    return path;
}

// An empty folder stays empty rather than becoming a bare name. Without this, a failed lookup
// would hand "Name.lnk" to a delete or a create.
std::wstring In(int csidl, const std::wstring& name) {
    std::wstring folder = SpecialFolder(csidl);
    return folder.empty() ? folder : base::JoinPath(folder, name);
}

std::wstring LinkName(const wchar_t* displayName) { return std::wstring(displayName) + L".lnk"; }

// Nothing is deleted for an empty path, which is what In gives when the folder lookup fails.
void DeleteLink(const std::wstring& path) {
    if (!path.empty()) DeleteFileOrSchedule(path.c_str());
}

// The shell link's file content, as IPersistFile::Save would write it.
bool SaveToMemory(IShellLinkW* link, std::string& bytes) {
    base::ComPtr<IPersistStream> persist;
    base::ComPtr<IStream> stream;
    if (FAILED(link->QueryInterface(IID_IPersistStream, reinterpret_cast<void**>(persist.Put()))) ||
        FAILED(::CreateStreamOnHGlobal(nullptr, TRUE, stream.Put())) || FAILED(persist->Save(stream.Get(), TRUE)))
        return false;
    STATSTG stat = {};
    LARGE_INTEGER start = {};
    // The stream is capped at 1 << 20 = 1048576 bytes. Save leaves the position at the end, so the
    // stream is rewound before it is read.
    if (FAILED(stream->Stat(&stat, STATFLAG_NONAME)) || stat.cbSize.QuadPart > (1u << 20) ||
        FAILED(stream->Seek(start, STREAM_SEEK_SET, nullptr)))
        return false;
    bytes.resize(static_cast<size_t>(stat.cbSize.QuadPart));
    ULONG read = 0;
    if (!bytes.empty() && FAILED(stream->Read(&bytes[0], static_cast<ULONG>(bytes.size()), &read))) return false;
    // The buffer is trimmed to what was actually read. An empty result counts as failure, so an
    // empty link file is never written.
    bytes.resize(read);
    return !bytes.empty();
}

// Only a path that exists is handed to the tree removal.
void DeleteTree(const std::wstring& path) {
    if (!path.empty() && base::PathExists(path)) DeleteDirectoryTree(path.c_str());
}

}  // namespace

void RemoveDesktopShortcuts() {
    DeleteLink(In(CSIDL_COMMON_DESKTOPDIRECTORY, LinkName(kProductDisplayName)));
    DeleteLink(In(CSIDL_DESKTOPDIRECTORY, LinkName(kProductDisplayName)));
}

void RemoveStartMenuShortcuts() { DeleteTree(In(CSIDL_COMMON_PROGRAMS, kProductDisplayName)); }

// Removes desktop links under both the short and the display name, from both the common and the
// per-user desktop. Removes the common menu folders under both names and the per-user one under
// the short name. The uninstall entry is written only after all three new links were saved.
bool RepairShortcuts(const std::wstring& installDir) {
    if (installDir.empty() || !base::PathExists(installDir)) return false;
    for (int desktop : {CSIDL_COMMON_DESKTOPDIRECTORY, CSIDL_DESKTOPDIRECTORY}) {
        DeleteLink(In(desktop, LinkName(kProductShortName)));
        DeleteLink(In(desktop, LinkName(kProductDisplayName)));
    }
    DeleteTree(In(CSIDL_COMMON_PROGRAMS, kProductShortName));
    DeleteTree(In(CSIDL_COMMON_PROGRAMS, kProductDisplayName));
    DeleteTree(In(CSIDL_PROGRAMS, kProductShortName));
    if (!CreateShortcuts(installDir)) return false;
    WriteUninstallEntry(installDir);
    return true;
}

// Autorun is tried even when the shortcuts failed. The result is 1 only when both steps succeed:
// shortcuts repaired with autorun returning 2 still gives 0.
int KeepInstallation(const std::wstring& installDir) {
    if (installDir.empty()) {
        WriteLog(L"keep mode: no readable installation directory is registered: nothing repaired");
        return 0;
    }
    if (SkipsRefusedInstallDir(installDir, L"keep mode")) return 0;
    bool shortcuts = RepairShortcuts(installDir);
    int autorun = EnableAutorun(installDir);
    WriteLog(L"keep mode in %s: shortcuts %s, autorun ret = %d", installDir.c_str(),
             shortcuts ? L"repaired" : L"not repaired", autorun);
    return shortcuts && autorun == 1 ? 1 : 0;
}

// Stops at the first failure; links already saved stay in place. The program link gets icon index
// 1 and the uninstaller link gets icon index 0.
bool CreateShortcuts(const std::wstring& installDir) {
    std::wstring program = base::JoinPath(installDir, kMainProgramFile);
    std::wstring uninstaller = base::JoinPath(installDir, kUninstallerFile);
    std::wstring desktop = In(CSIDL_COMMON_DESKTOPDIRECTORY, LinkName(kProductDisplayName));
    if (desktop.empty() || !CreateShortcut(program.c_str(), nullptr, desktop.c_str(), program.c_str(), 1, false))
        return false;
    std::wstring programs = SpecialFolder(CSIDL_COMMON_PROGRAMS);
    if (programs.empty()) return false;
    // The folder is made here or must be a plain one: a link would take the shortcuts elsewhere.
    std::wstring menu = MakeCheckedFolder(CheckedFolder(programs), kProductDisplayName);
    if (menu.empty()) return false;
    std::wstring menuLink = base::JoinPath(menu, LinkName(kProductDisplayName));
    if (!CreateShortcut(program.c_str(), nullptr, menuLink.c_str(), program.c_str(), 1, false)) return false;
    wchar_t uninstallName[MAX_PATH];
    // _snwprintf leaves the buffer unterminated when it truncates, so the last slot is set to a
    // terminator by hand.
    _snwprintf(uninstallName, MAX_PATH - 1, L"卸载%s.lnk", kProductDisplayName);
    uninstallName[MAX_PATH - 1] = L'\0';
    std::wstring uninstallLink = base::JoinPath(menu, uninstallName);
    // Only this last link passes notify as true, so the shell broadcast happens once, after all
    // three links are saved.
    return CreateShortcut(uninstaller.c_str(), nullptr, uninstallLink.c_str(), uninstaller.c_str(), 0, true);
}

bool CreateShortcut(const wchar_t* target, const wchar_t* arguments, const wchar_t* linkPath, const wchar_t* iconPath,
                    int iconIndex, bool notify) {
    // A link is never made to a target that does not exist.
    if (!target || !linkPath || !base::PathExists(target)) return false;
    base::ComPtr<IShellLinkW> link;
    if (FAILED(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_ALL, IID_IShellLinkW,
                                  reinterpret_cast<void**>(link.Put()))))
        return false;
    link->SetPath(target);
    if (arguments && *arguments) link->SetArguments(arguments);
    link->SetShowCmd(SW_SHOW);
    link->SetWorkingDirectory(base::ParentPath(target).c_str());
    if (iconIndex >= 0 && iconPath) {
        wchar_t shortPath[MAX_PATH] = {};
        // GetShortPathNameW returns 0 on failure, or the size it needs when MAX_PATH is too small
        // (for example 300). In either case the long icon path is used instead.
        DWORD length = ::GetShortPathNameW(iconPath, shortPath, MAX_PATH);
        link->SetIconLocation(length > 0 && length < MAX_PATH ? shortPath : iconPath, iconIndex);
    }
    // IPersistFile::Save writes by name and follows a link at that name: the shortcut is saved into
    // memory and written through a checked handle instead.
    std::string bytes;
    // The link path is split into its folder and file name, so WriteCheckedFile can check the
    // folder before writing the file in it.
    if (!SaveToMemory(link.Get(), bytes) ||
        !WriteCheckedFile(base::ParentPath(linkPath), base::PathFileName(linkPath), bytes))
        return false;
    if (notify) {
        ::PostMessageW(HWND_BROADCAST, WM_SETTINGCHANGE, 0x2A, 0);
        ::SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_FLUSH, nullptr, nullptr);
    }
    return true;
}

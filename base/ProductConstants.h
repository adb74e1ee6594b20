#pragma once
// Names shared with the product and its installer; they must not change. Every name of the
// product's files, keys, events and services lives here and nowhere else.

// The product.
constexpr wchar_t kProductDisplayName[] = L"Vorlix动态壁纸";
// The short display name, also the name of the shortcuts of earlier editions.
constexpr wchar_t kProductShortName[] = L"Vorlix壁纸";
// The product code: the uninstall entry's and the per-user data folders' name, and the product
// the statistics and the channel report speak of.
constexpr wchar_t kProductCode[] = L"vuzezira";
constexpr wchar_t kCompanyName[] = L"Kestrune";
// Shared with the installer, so an installer and an uninstaller also exclude each other.
constexpr wchar_t kSingleInstanceMutex[] = L"VorlixWallPaperInstaller";
constexpr wchar_t kMainWindowClass[] = L"VorlixWallPaperSetupMainWnd";
// Opened by the reinstall offer when the uninstaller finds itself damaged.
constexpr wchar_t kProductWebSite[] = L"https://www.vorlix.com/";
// Set to ask the running product to exit.
constexpr wchar_t kProductExitEventName[] = L"vuzezira_0961EB1E-4441-4BEB-BC69-7F2F0124241B";
constexpr wchar_t kProductServiceName[] = L"vorlixsvc";

// Files of the installation directory (names below it).
constexpr wchar_t kMainProgramFile[] = L"vuzezira.exe";
constexpr wchar_t kWebHelperFile[] = L"web_helper.exe";
constexpr wchar_t kUninstallerFile[] = L"Uninstall.exe";
// What earlier installers named the uninstaller.
constexpr wchar_t kOldUninstallerFile[] = L"Riradize.exe";
constexpr wchar_t kProductMarkerFile[] = L"product";
constexpr wchar_t kAutorunConfigFile[] = L"config.set";
constexpr wchar_t kUtilsFolder[] = L"Utils";
// In the Utils folder (and beside the temporary copy, which loads them from its own folder).
constexpr wchar_t kNetworkLibraryFile[] = L"Netlark.dll";
constexpr wchar_t kArchiveEngineFile[] = L"7z.dll";
constexpr wchar_t kFileSystemEngineFile[] = L"Fernwall.dll";
constexpr wchar_t kHookLibraryFile[] = L"VorlixHp.dll";
constexpr wchar_t kProductIconFile[] = L"vorlixwallpaper.ico";
constexpr wchar_t kRundllHostFile[] = L"rundll.exe";
constexpr wchar_t kRundllHost64File[] = L"rundll64.exe";
// Spelled as the product calls them.
constexpr wchar_t kDeskHelperProgram[] = L"utils\\hputils.exe";
constexpr wchar_t kWallpaperHelperLibrary[] = L"wallpaperhelper\\Hexmoor12.dll";
// The earlier edition's installation folder below Program Files, and its vendor folder above it.
constexpr wchar_t kLegacyVendorFolder[] = L"Kelvarra";
constexpr wchar_t kLegacyEditionFolder[] = L"Kelvarrabizhi";

// The setup project inside the embedded configuration archive.
constexpr wchar_t kSetupProjectFile[] = L"ziver.olvaneprj";
// In the user's temporary directory.
constexpr wchar_t kLogFileName[] = L"ziver_uninst.log";

// Registry keys. HKLM keys are read in the 32-bit view.
constexpr wchar_t kProductAppPathsKey[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\vuzezira.exe";
constexpr wchar_t kFileListKey[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\vuzezira.exe\\file_list";
constexpr wchar_t kFilePeKey[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\vuzezira.exe\\file_pe";
constexpr wchar_t kRunListKey[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\vuzezira.exe\\run_list";
constexpr wchar_t kUninstallEntryKey[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\vuzezira";
// The product's own key under HKCU (the channel id "pid") and under HKLM (the profile's "PID").
constexpr wchar_t kProductUserKey[] = L"Software\\VorlixWallPaper";
constexpr wchar_t kProductMachineKey[] = L"SOFTWARE\\VorlixWallPaper";
constexpr wchar_t kOldProductUserKey[] = L"Software\\VuzeziRA";
constexpr wchar_t kProductClassKey[] = L"VorlixWallpaper";  // under HKCR
constexpr wchar_t kUninstallDateKey[] = L"Software\\VorlixWallPaperEver";

// Autorun: the Run value and the logon task.
constexpr wchar_t kAutorunName[] = L"VuzeziRA";
constexpr wchar_t kOldAutorunName[] = L"vuzezira";

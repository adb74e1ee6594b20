#pragma once
// Names shared with the product and its installer; they must not change.

constexpr wchar_t kProductDisplayName[] = L"Vorlix动态壁纸";
constexpr wchar_t kProductShortName[] = L"Vorlix壁纸";
constexpr wchar_t kMainProgramFile[] = L"vuzezira.exe";
constexpr wchar_t kCompanyName[] = L"Kestrune";
// Shared with the installer, so an installer and an uninstaller also exclude each other.
constexpr wchar_t kSingleInstanceMutex[] = L"VorlixWallPaperInstaller";
constexpr wchar_t kMainWindowClass[] = L"VorlixWallPaperSetupMainWnd";
// Opened by the reinstall offer when the uninstaller finds itself damaged.
constexpr wchar_t kProductWebSite[] = L"https://www.vorlix.com/";

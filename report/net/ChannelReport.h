#pragma once
// The channel report sent once near the end of the uninstall: the product channel, the machine
// identifiers and the versions, encrypted, in one form POST.
#include <windows.h>

#include <string>

#include "base/WaitLimit.h"

constexpr wchar_t kChannelReportKey[] = L"e7a40d15-6f82-4c93-8b1e-3d5f0a7c9e24";
constexpr wchar_t kChannelReportPath[] = L"/pc/vuzezira/dogsun";
// Waited through base::WaitLimit.
constexpr DWORD kChannelReportTimeoutMs = 30000;

// 1 when the server's decrypted reply holds mid2 after its first character, 0 when it does not;
// when the POST fails or times out, 1 for the preset channels ("home", "lenovo", "softmgr", "tt",
// any case), else 0.
DWORD ReportChannel(const wchar_t* type, const std::wstring& channelId, const std::wstring& productVersion);

// The compact JSON text the report carries.
std::string ChannelReportJson(const wchar_t* type, const std::wstring& channelId, const std::wstring& mid,
                              const std::wstring& mid2, const std::wstring& productVersion, const std::wstring& modver);
// The verdict on a reply body (Base64 of the encrypted answer).
DWORD ChannelReplyVerdict(const std::string& replyBody, const std::wstring& mid2);
bool IsPresetChannel(const std::wstring& channelId);

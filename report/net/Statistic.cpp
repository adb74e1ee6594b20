/*
 * Sends usage events as HTTP GETs. EventUrl fills the event path template with the type, the
 * action and cached identity values. SendUrl passes the result through the OEM host redirection
 * read from the registry. DownloadUrl then either transfers it on the calling thread or hands a
 * StatisticTask to a new thread. BeginSend and EndSend count threads in flight and keep the
 * manual-reset idle_ event signalled only at zero, which is what WaitForPendingSends waits on. The
 * rest builds the uninstall event's extra fields: the days since installation and the escaped
 * install date.
 */
#include "report/net/Statistic.h"
#include "base/Text.h"

#include <iphlpapi.h>
#include <wininet.h>

#include <cstdio>
#include <memory>
#include <new>
#include <vector>

#include "base/Module.h"
#include "base/ProductConstants.h"
#include "base/Owners.h"
#include "base/Path.h"
#include "base/RegistryKey.h"
#include "config/RunConfig.h"
#include "report/identity/MachineId.h"
#include "report/identity/MachineId2.h"
#include "report/net/ServerConfig.h"
#include "report/identity/TextCipher.h"
#include "report/net/WinHttpClient.h"

namespace {

// Key passed to DecryptStringW for both the names and the values of the OEM registry entries.
constexpr wchar_t kOemKey[] = L"2B6E9D41-0FA8-4C57-8E32-A96D15C0B7E3";
// EventUrl fills each {name}; the type must be set first, or SendEvent refuses to send.
constexpr wchar_t kEventPath[] =
    L"/dot?ptype=vorlixwp&pid={pid}&type={type}&action={action}&appver={ver}&mid={mid}&mid2={mid2}";
// Size of the task's URL buffer. wcsncpy cuts longer URLs to 2047 characters, and the zeroed last
// element stays as the terminator.
constexpr size_t kUrlChars = 2048;

// One asynchronous event, owned by the thread that sends it.
struct StatisticTask {
    CStatistic* owner;
    wchar_t url[kUrlChars];
    int deleteWhenDone;
    StatisticCallback callback;
};

void ReplaceAll(std::wstring& text, const std::wstring& from, const std::wstring& to) {
    // The search resumes after the inserted text, so a replacement that contains from is not
    // scanned again. Example: "a{x}b" with {x} replaced by "{x}{x}" ends as "a{x}{x}b".
    for (size_t at = text.find(from); at != std::wstring::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// A function of a system library that the program does not import (neither is a KnownDLL): loaded
// from the system directory on first use and kept for the life of the process.
template <typename Fn>
Fn SystemFunction(const wchar_t* library, const char* name) {
    // The module handle is never freed, so the returned pointer stays valid; callers cache it in a
    // function-local static so the load happens only once.
    HMODULE module = ::LoadLibraryExW(library, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    return module ? reinterpret_cast<Fn>(reinterpret_cast<void*>(::GetProcAddress(module, name))) : nullptr;
}

// An empty value is accepted; otherwise the byte count must be even and the data must end in a
// wide null. Example: with 6 bytes, the third wchar_t is checked.
bool IsStringValue(DWORD type, const BYTE* data, DWORD size) {
    if (type != REG_SZ && type != REG_EXPAND_SZ) return false;
    if (size == 0) return true;
    if (size % 2 != 0) return false;
    return reinterpret_cast<const wchar_t*>(data)[size / 2 - 1] == L'\0';
}

std::wstring Truncated(const std::wstring& text, size_t limit) {
    return text.size() > limit ? text.substr(0, limit) : text;
}

}  // namespace

// Only the product's own code, compared case-insensitively, gets a registry path. Any other code
// leaves redirection disabled, and Redirect returns URLs unchanged.
COemConfig::COemConfig(const std::wstring& productCode, HKEY root) : productCode_(productCode) {
    if (::CompareStringOrdinal(productCode_.c_str(), -1, kProductCode, -1, TRUE) == CSTR_EQUAL)
        registryPath_ = kProductAppPathsKey;
    if (!registryPath_.empty()) Load(root);
}

void COemConfig::Load(HKEY root) {
    // The product's keys live in HKLM's 32-bit view on 64-bit Windows, where the 32-bit program reads.
    REGSAM view = root == HKEY_LOCAL_MACHINE ? KEY_WOW64_32KEY : 0;
    base::CRegistryKey key;
    if (key.Open(root, registryPath_.c_str(), KEY_READ | view) != ERROR_SUCCESS) return;
    std::wstring flag;
    // A missing oem_f value leaves enabled_ false.
    if (key.QueryString(L"oem_f", flag, 260 * sizeof(wchar_t)) != ERROR_SUCCESS) return;
    enabled_ = ::CompareStringOrdinal(flag.c_str(), -1, L"1", -1, TRUE) == CSTR_EQUAL;
    if (!enabled_) return;

    std::wstring name;
    std::vector<BYTE> data;
    DWORD type = 0;
    // Enumeration ends at the first index whose read fails.
    for (DWORD index = 0; key.EnumValue(index, name, 4096, type, data, 8192) == ERROR_SUCCESS; ++index) {
        DWORD size = static_cast<DWORD>(data.size());
        if (!IsStringValue(type, data.data(), size)) continue;
        // size is even here, so dividing by sizeof(wchar_t) keeps whole characters, the terminator
        // included.
        std::wstring value(reinterpret_cast<const wchar_t*>(data.data()), size / sizeof(wchar_t));
        if (!value.empty()) value.pop_back();  // its terminator
        std::wstring plainName = DecryptStringW(name, kOemKey);
        std::wstring plainValue = DecryptStringW(value, kOemKey);
        // Names and values are stored decrypted. An entry that decrypts to empty is skipped, and a
        // repeated name keeps the last value.
        if (!plainName.empty() && !plainValue.empty()) redirections_[plainName] = plainValue;
    }
}

std::wstring COemConfig::Redirect(const std::wstring& key, const std::wstring& url) const {
    if (!enabled_) return url;
    auto mapped = redirections_.find(key);
    if (mapped == redirections_.end()) return url;
    size_t scheme = url.find(L"://");
    std::wstring host;
    // scheme >= 1 requires a non-empty scheme; a URL without "://" gets an empty host and is
    // returned unchanged.
    if (scheme != std::wstring::npos && scheme >= 1) {
        size_t begin = scheme + 3;
        size_t end = url.find(L'/', begin);
        host = url.substr(begin, end == std::wstring::npos ? std::wstring::npos : end - begin);
    }
    size_t colon = host.find(L':');
    // Strips the port so that it survives the replacement.
    if (colon != std::wstring::npos && colon >= 1) host.resize(colon);
    if (host.empty()) return url;
    std::wstring result = url;
    ReplaceAll(result, host, mapped->second);
    return result;
}

CStatistic::CStatistic(HKEY oemRoot)
    : oem_(kProductCode, oemRoot), idle_(::CreateEventW(nullptr, TRUE, TRUE, nullptr)) {}

BOOL CStatistic::SendUrl(const wchar_t* url, BOOL sync, const StatisticCallback& callback) {
    if (!url) return FALSE;
    std::wstring redirected = oem_.Redirect(L"statis", url);
    // The sync flag is inverted into DownloadUrl's async argument.
    return DownloadUrl(redirected.c_str(), sync ? FALSE : TRUE, 0, callback);
}

BOOL CStatistic::GetFileVersion(const wchar_t* path, wchar_t* out, DWORD length) {
    if (!path || !out) return FALSE;
    DWORD handle = 0;
    DWORD size = ::GetFileVersionInfoSizeW(path, &handle);
    // Version blocks over 16383 bytes are refused, because the buffer is fixed at 16384 bytes.
    if (size == 0 || size > 16383) return FALSE;
    std::vector<BYTE> block(16384);
    if (!::GetFileVersionInfoW(path, 0, 16384, block.data())) return FALSE;
    VS_FIXEDFILEINFO* info = nullptr;
    UINT infoSize = 0;
    if (!::VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&info), &infoSize) || !info ||
        infoSize < sizeof(VS_FIXEDFILEINFO))
        return FALSE;
    // Checked only after the version has been read, so a length of 0 still costs the file read but
    // writes nothing.
    if (length == 0) return FALSE;
    ZeroMemory(out, length * sizeof(wchar_t));
    _snwprintf(out, length - 1, L"%d.%d.%d.%d", HIWORD(info->dwFileVersionMS), LOWORD(info->dwFileVersionMS),
               HIWORD(info->dwFileVersionLS), LOWORD(info->dwFileVersionLS));
    return TRUE;
}

BOOL CStatistic::IsNetworkAvailable() {
    using ConnectedStateFn = BOOL(WINAPI*)(DWORD*, DWORD);
    static const auto connectedState = SystemFunction<ConnectedStateFn>(L"wininet.dll", "InternetGetConnectedState");
    DWORD flags = 0;
    // A modem, LAN or proxy flag counts as online; otherwise a gateway on any adapter is accepted
    // as a fallback.
    if (connectedState && connectedState(&flags, 0) &&
        (flags & (INTERNET_CONNECTION_MODEM | INTERNET_CONNECTION_LAN | INTERNET_CONNECTION_PROXY)))
        return TRUE;
    return HasGatewayAdapter();
}

BOOL CStatistic::HasGatewayAdapter() {
    using AdaptersInfoFn = ULONG(WINAPI*)(IP_ADAPTER_INFO*, ULONG*);
    static const auto adaptersInfo = SystemFunction<AdaptersInfoFn>(L"iphlpapi.dll", "GetAdaptersInfo");
    if (!adaptersInfo) return FALSE;
    // The first call uses a small buffer; on ERROR_BUFFER_OVERFLOW, size holds the needed length
    // for a single retry.
    ULONG size = 648;
    std::vector<BYTE> buffer(size);
    ULONG result = adaptersInfo(reinterpret_cast<IP_ADAPTER_INFO*>(buffer.data()), &size);
    if (result == ERROR_BUFFER_OVERFLOW) {
        buffer.assign(size, 0);
        result = adaptersInfo(reinterpret_cast<IP_ADAPTER_INFO*>(buffer.data()), &size);
    }
    if (result != ERROR_SUCCESS) return FALSE;
    for (auto* adapter = reinterpret_cast<IP_ADAPTER_INFO*>(buffer.data()); adapter; adapter = adapter->Next)
        if (adapter->GatewayList.IpAddress.String[0] != '\0') return TRUE;
    return FALSE;
}

// The DWORD argument is ignored. With async FALSE, the transfer runs on this thread without the
// network check that RunTask makes.
BOOL CStatistic::DownloadUrl(const wchar_t* url, BOOL async, DWORD, const StatisticCallback& callback) {
    if (!url) return FALSE;
    if (!async) return Transfer(url, callback);
    std::unique_ptr<StatisticTask> task(new (std::nothrow) StatisticTask{});
    if (!task) return FALSE;
    task->owner = this;
    wcsncpy(task->url, url, kUrlChars - 1);
    task->deleteWhenDone = 1;
    task->callback = callback;
    // Counted before the thread exists, so WaitForPendingSends cannot see zero while the thread is
    // starting; the count is undone if creation fails.
    BeginSend();
    // Closing the handle at the end of the scope does not stop the thread.
    base::UniqueHandle thread(::CreateThread(nullptr, 0, &CStatistic::RunTask, task.get(), 0, nullptr));
    if (!thread) {
        EndSend();
        return FALSE;
    }
    task.release();  // the thread owns it now
    return TRUE;
}

DWORD WINAPI CStatistic::RunTask(void* parameter) {
    std::unique_ptr<StatisticTask> task(static_cast<StatisticTask*>(parameter));
    // The network check runs on the worker thread; without a network the task ends without calling
    // the callback.
    if (task->owner && task->url[0] && task->owner->IsNetworkAvailable())
        task->owner->Transfer(task->url, task->callback);
    CStatistic* owner = task->owner;
    task.reset();  // the callback's captures go before the owner may be told that nothing is left
    owner->EndSend();
    return 0;
}

void CStatistic::BeginSend() {
    _BaseModule::CAutoLocker lock(&pendingLock_);
    // Only the first pending send resets idle_, and in EndSend only the last one sets it, so the
    // event follows pending_ crossing zero.
    if (pending_++ == 0 && idle_) ::ResetEvent(idle_.Get());
}

void CStatistic::EndSend() {
    _BaseModule::CAutoLocker lock(&pendingLock_);
    if (--pending_ == 0 && idle_) ::SetEvent(idle_.Get());
}

BOOL CStatistic::WaitForPendingSends(DWORD timeoutMs) {
    {
        _BaseModule::CAutoLocker lock(&pendingLock_);
        if (pending_ == 0) return TRUE;
        // Without an event there is nothing to wait on, so pending sends report FALSE.
        if (!idle_) return FALSE;
    }
    // The wait runs outside the lock so that EndSend can take the lock and signal.
    return ::WaitForSingleObject(idle_.Get(), timeoutMs) == WAIT_OBJECT_0;
}

// WinHTTP carries the events: a GET with the system's proxy settings whose body is thrown away.
// (URLDownloadToCacheFileW needs a writable URL cache, which a fresh profile may not have: under
// Wine it fails without sending anything.)
BOOL CStatistic::Transfer(const wchar_t* url, const StatisticCallback& callback) {
    if (!url || !*url) return FALSE;
    HttpReply reply;
    // Only a 2xx status counts as success, and the body is discarded.
    BOOL ok = WinHttpExchange(url, nullptr, reply) && reply.status >= 200 && reply.status < 300;
    // The callback runs on the sending thread, whether that is the worker or the caller.
    if (callback) callback(ok != FALSE);
    return ok;
}

void CStatistic::GetMid(wchar_t* out, DWORD length) {
    if (!out || length == 0) return;
    out[0] = L'\0';
    // out stays empty unless GetMachineIdW writes to it.
    GetMachineIdW(out, length);
}

BOOL CStatistic::GetMid2(wchar_t* out, DWORD length) {
    if (!out || length == 0) return FALSE;
    out[0] = L'\0';
    return SUCCEEDED(GetMachineId2(out, length)) ? TRUE : FALSE;
}

// Each field is looked up only while it is empty, so a failed lookup is retried on the next event.
void CStatistic::FillIdentity() {
    wchar_t buffer[260];
    if (mid_.empty()) {
        GetMid(buffer, 260);
        mid_ = buffer;
    }
    if (mid2_.empty() && GetMid2(buffer, 260)) mid2_ = buffer;
    // ver_ may already hold the installed program's version from SetVersionFromFile; otherwise the
    // main program beside this module is used.
    if (ver_.empty() && GetFileVersion(base::JoinPath(base::ModuleDirectory(), kMainProgramFile).c_str(), buffer, 260))
        ver_ = buffer;
    if (pid_.empty()) pid_ = ReadChannelId();
    if (modver_.empty() && GetFileVersion(base::ModulePath().c_str(), buffer, 260)) modver_ = buffer;
}

std::wstring CStatistic::EventUrl(const wchar_t* action, const wchar_t* extra) {
    FillIdentity();
    std::wstring url = ServerUrl(kStatisticsHost, kEventPath);
    // Values are inserted as they are, without URL escaping.
    ReplaceAll(url, L"{type}", type_);
    ReplaceAll(url, L"{action}", action);
    ReplaceAll(url, L"{ver}", ver_);
    ReplaceAll(url, L"{modver}", modver_);
    ReplaceAll(url, L"{mid}", mid_);
    ReplaceAll(url, L"{mid2}", mid2_);
    ReplaceAll(url, L"{pid}", pid_);
    // extra is appended as given, for example the "&ex1=…&ex2=…" text built by Uninstall2Extra.
    if (extra) url += extra;
    return url;
}

BOOL CStatistic::SendEvent(const wchar_t* action, const wchar_t* extra, BOOL sync, const StatisticCallback& callback) {
    // An empty type set through SetType makes every event refuse to send.
    if (!action || !*action || type_.empty()) return FALSE;
    std::wstring url = EventUrl(action, extra);
    return SendUrl(url.c_str(), sync, callback);
}

void CStatistic::SetType(const wchar_t* type) { type_ = type ? type : L""; }

void CStatistic::SetVersionFromFile(const wchar_t* path) {
    wchar_t buffer[260];
    // A failed read clears ver_, so FillIdentity then falls back to the file beside this module.
    ver_ = GetFileVersion(path, buffer, 260) ? buffer : L"";
}

void InitStatistic() {
    CStatistic* statistic = CStatistic::Instance();
    statistic->SetType(L"ziver");
    std::wstring installDir;
    if (ReadInstallDir(installDir)) {
        // Adds the separator so the main program's name forms a path inside the folder.
        if (!installDir.empty() && installDir.back() != L'\\') installDir += L'\\';
        statistic->SetVersionFromFile((installDir + kMainProgramFile).c_str());
    }
}

// Percent-encodes the UTF-8 bytes and keeps letters, digits and !'()*-./:_~% as they are, so an
// existing '%' is not escaped. Example: a space becomes %20 and a colon stays.
std::wstring EscapeInstallDate(const std::wstring& installDate) {
    static const char kHex[] = "0123456789abcdef";
    std::string escaped;
    for (unsigned char c : base::WideToUtf8(installDate)) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            (c != 0 && strchr("!'()*-./:_~%", c))) {
            escaped += static_cast<char>(c);
        } else {
            escaped += '%';
            escaped += kHex[c >> 4];
            escaped += kHex[c & 15];
        }
    }
    // Cut to 2600 wide characters after escaping, which can split a %xx triplet.
    return Truncated(base::Utf8ToWide(escaped), 2600);
}

namespace {

// Midnight of a calendar day as a count of days; false for a date the calendar does not have.
bool DayNumber(int year, int month, int day, LONGLONG& days) {
    SYSTEMTIME time = {};
    time.wYear = static_cast<WORD>(year);
    time.wMonth = static_cast<WORD>(month);
    time.wDay = static_cast<WORD>(day);
    FILETIME file;
    // The year range that SYSTEMTIME and FILETIME accept; SystemTimeToFileTime also rejects a
    // month or day that is out of range.
    if (year < 1601 || year > 30827 || !::SystemTimeToFileTime(&time, &file)) return false;
    ULARGE_INTEGER ticks;
    ticks.LowPart = file.dwLowDateTime;
    ticks.HighPart = file.dwHighDateTime;
    // FILETIME counts 100 ns ticks, so dividing by 10^7 ticks per second and 86400 seconds per day
    // gives whole days since 1601.
    days = static_cast<LONGLONG>(ticks.QuadPart / 10000000ULL / 86400ULL);
    return true;
}

}  // namespace

// ex1 is 0 when the install text does not match "YYYY-MM-DD hh:mm:ss" or either date is invalid,
// and it is negative when today is before the install day. The time of day is ignored: an install
// at 23:59 on the previous day gives 1.
std::wstring Uninstall2Extra(const std::wstring& installDate, const SYSTEMTIME& today) {
    int year, month, day, hour, minute, second;
    LONGLONG installDay = 0, todayDay = 0;
    long long days = 0;
    if (swscanf(installDate.c_str(), L"%04d-%02d-%02d %02d:%02d:%02d", &year, &month, &day, &hour, &minute, &second) ==
            6 &&
        DayNumber(year, month, day, installDay) && DayNumber(today.wYear, today.wMonth, today.wDay, todayDay))
        days = todayDay - installDay;
    wchar_t ex1[32];
    _snwprintf(ex1, 32, L"%lld", days);
    ex1[31] = L'\0';
    // ex2 is the raw install text escaped, even when it did not parse.
    return std::wstring(L"&ex1=") + ex1 + L"&ex2=" + EscapeInstallDate(installDate);
}

#pragma once
// The statistics reporter: one HTTP GET per event, built from a fixed template, sent on a thread
// of its own and never retried. The statistics host can be redirected by the product's OEM
// setting in the registry.
#include <windows.h>

#include <functional>
#include <map>
#include <string>

#include "base/Locker.h"
#include "base/Owners.h"
#include "base/Singleton.h"

using StatisticCallback = std::function<void(bool)>;

// The OEM host map: values of the product's App Paths key, name and data encrypted, enabled by its
// "oem_f" value.
class COemConfig {
public:
    // root is HKEY_LOCAL_MACHINE (32-bit view) in the program; tests pass a key of their own.
    explicit COemConfig(const std::wstring& productCode, HKEY root = HKEY_LOCAL_MACHINE);
    // The URL with its host replaced by the value mapped under key (the port stays); unchanged
    // when the map is disabled, the key is not mapped or the URL has no host.
    std::wstring Redirect(const std::wstring& key, const std::wstring& url) const;
    BOOL IsEnabled() const { return enabled_; }

private:
    void Load(HKEY root);

    std::wstring productCode_;
    std::map<std::wstring, std::wstring> redirections_;
    std::wstring registryPath_;
    BOOL enabled_ = FALSE;
};

class IStatistic {
public:
    virtual BOOL SendUrl(const wchar_t* url, BOOL sync, const StatisticCallback& callback) = 0;
    virtual BOOL GetFileVersion(const wchar_t* path, wchar_t* out, DWORD length) = 0;
    virtual BOOL IsNetworkAvailable() = 0;
    virtual BOOL HasGatewayAdapter() = 0;
    virtual BOOL DownloadUrl(const wchar_t* url, BOOL async, DWORD reserved, const StatisticCallback& callback) = 0;
    virtual void GetMid(wchar_t* out, DWORD length) = 0;
    virtual BOOL GetMid2(wchar_t* out, DWORD length) = 0;

protected:
    ~IStatistic() = default;
};

class CStatistic : public IStatistic, public CSingletonT<CStatistic> {
public:
    explicit CStatistic(HKEY oemRoot = HKEY_LOCAL_MACHINE);
    virtual ~CStatistic() = default;
    CStatistic(const CStatistic&) = delete;
    CStatistic& operator=(const CStatistic&) = delete;

    BOOL SendUrl(const wchar_t* url, BOOL sync, const StatisticCallback& callback) override;
    BOOL GetFileVersion(const wchar_t* path, wchar_t* out, DWORD length) override;
    BOOL IsNetworkAvailable() override;
    BOOL HasGatewayAdapter() override;
    BOOL DownloadUrl(const wchar_t* url, BOOL async, DWORD reserved, const StatisticCallback& callback) override;
    void GetMid(wchar_t* out, DWORD length) override;
    BOOL GetMid2(wchar_t* out, DWORD length) override;

    // extra is null or appended as it is (it begins with "&"). Nonzero when the event was handed to
    // its thread, or, with sync, when it was sent.
    BOOL SendEvent(const wchar_t* action, const wchar_t* extra, BOOL sync, const StatisticCallback& callback);
    void SetType(const wchar_t* type);
    void SetVersionFromFile(const wchar_t* path);

    // The URL an event would be sent to before the OEM redirection (identity fields filled first).
    std::wstring EventUrl(const wchar_t* action, const wchar_t* extra);

    // Waits at most timeoutMs for the events still being sent on their own threads, so that a
    // process about to end does not cut them off. TRUE when none is left.
    BOOL WaitForPendingSends(DWORD timeoutMs);

private:
    static DWORD WINAPI RunTask(void* task);
    void BeginSend();
    void EndSend();
    BOOL Transfer(const wchar_t* url, const StatisticCallback& callback);
    void FillIdentity();

    std::wstring ver_;
    std::wstring mid_;
    std::wstring type_;
    std::wstring pid_;
    std::wstring modver_;
    std::wstring mid2_;
    COemConfig oem_;
    // Threads still sending; idle_ (manual reset) is set while the count is zero. The lock keeps
    // the count and the event in step.
    _BaseModule::CCriticalSection pendingLock_;
    LONG pending_ = 0;
    base::UniqueHandle idle_;
};

// The start-up set-up: type "ziver" and the installed product's version.
void InitStatistic();

// The extra of "uninstall_2": "&ex1=<whole days from the install day to today>&ex2=<escaped
// install date>". installDate is "InstallDate" of the product's App Paths key (empty when absent).
std::wstring Uninstall2Extra(const std::wstring& installDate, const SYSTEMTIME& today);
// The install date escaped for a URL: UTF-8 bytes outside A-Z a-z 0-9 and !'()*-./:_~% as "%xx"
// (lower-case digits); at most 2600 characters.
std::wstring EscapeInstallDate(const std::wstring& installDate);

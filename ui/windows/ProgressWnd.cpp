#include "ui/windows/ProgressWnd.h"

#include <cwchar>

#include "app/runmode/CommandParser.h"
#include "base/RegistryKey.h"
#include "base/SmartLogger.h"
#include "base/WindowMessages.h"
#include "engine/Registration.h"
#include "report/net/FeedbackConfig.h"
#include "report/net/Statistic.h"

namespace {

// "InstallDate" of the product's App Paths key as the installer stored it; empty when it cannot be
// read or does not fit 260 characters.
std::wstring ReadInstallDate() {
    base::CRegistryKey key;
    if (key.Open(HKEY_LOCAL_MACHINE, kProductAppPathsKey, KEY_QUERY_VALUE | KEY_WOW64_32KEY) != ERROR_SUCCESS)
        return std::wstring();
    wchar_t value[260] = {};
    DWORD size = sizeof value;
    if (::RegGetValueW(key.Get(), nullptr, L"InstallDate", RRF_RT_REG_SZ, nullptr, value, &size) != ERROR_SUCCESS)
        return std::wstring();
    return value;
}

}  // namespace

void WriteUninstallDate(const SYSTEMTIME& now) {
    wchar_t text[64];
    std::swprintf(text, 64, L"%04d-%02d-%02d %02d:%02d:%02d", now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute,
                  now.wSecond);
    // The user owns this key and could have made it a link to a key the elevated program must not
    // write.
    base::CRegistryKey key;
    LONG status = key.CreateNoLink(HKEY_CURRENT_USER, kUninstallDateKey, KEY_SET_VALUE);
    if (status == base::CRegistryKey::kLinkRefused)
        WriteLog(L"registry key %s is a link: not written", kUninstallDateKey);
    if (status != ERROR_SUCCESS) return;
    key.SetString(L"unistdate", text);
}

void CProgressWnd::OnLayerCreate() {
    RECT ref = {};
    if (refWnd_) ::GetWindowRect(refWnd_, &ref);
    ::SetWindowPos(hwnd_, nullptr, ref.left, ref.top, 542, 302, SWP_NOREDRAW | SWP_NOZORDER);
}

void CProgressWnd::ShowWnd() {
    if (!CCommandParser::Instance()->IsSilent() && !hwnd_) {
        if (Create(kProgressWindowClass)) ::ShowWindow(hwnd_, SW_HIDE);
    }
    // Made before the engine starts, not at its end: a window closed during the uninstall must
    // still wait for the engine instead of ending the process under it.
    CreateFinishedEvent();
    task_->StartUninstall(this);
}

void CProgressWnd::HideWnd() {
    if (hwnd_) ::ShowWindow(hwnd_, SW_HIDE);
}

void CProgressWnd::DestroyWnd() {
    if (hwnd_) DestroyWindow();
}

void CProgressWnd::CreateFinishedEvent() {
    if (!finishedEvent_) finishedEvent_.Reset(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
}

void CProgressWnd::OnUninstallStart() {
    WriteLog(L"OnUninstallStart callback...");
    installDate_ = ReadInstallDate();
}

void CProgressWnd::OnProgress(int percent) {
    ::SendMessageW(mainWnd_, WM_UNINST_PROGRESS, static_cast<WPARAM>(percent), 0);
    WriteLog(L"Progress: %d", percent);
}

void CProgressWnd::OnUninstallEnd() {
    CreateFinishedEvent();
    SYSTEMTIME now = {};
    localTime_(&now);
    WriteUninstallDate(now);
    std::wstring extra = Uninstall2Extra(installDate_, now);
    CStatistic::Instance()->SendEvent(L"uninstall_2", extra.c_str(), FALSE, nullptr);

    if (CCommandParser::Instance()->IsSilent()) {
        HideWnd();
        ::PostMessageW(mainWnd_, WM_UNINST_RESULT, 4, 0);
        return;
    }
    if (!CUninstallConfig::Instance()->GetQuestionnaireUrl().empty())
        CStatistic::Instance()->SendEvent(L"question_show", nullptr, FALSE, nullptr);
    Invalidate(nullptr, FALSE);
    finished_ = 1;
    ::SendMessageW(mainWnd_, WM_UNINST_FINISHED, 0, 0);
    WriteLog(L"uninstall end callback");
}

void CProgressWnd::OnRealInstallEnd() {
    if (finishedEvent_) ::SetEvent(finishedEvent_.Get());
    WriteLog(L"CInstallingModel::OnRealInstallEnd");
}

void CProgressWnd::WaitForEngine(DWORD timeoutMs) {
    if (!finishedEvent_) return;
    HANDLE event = finishedEvent_.Get();
    const DWORD start = ::GetTickCount();
    for (;;) {
        const DWORD elapsed = ::GetTickCount() - start;
        if (elapsed >= timeoutMs) return;
        DWORD wait = ::MsgWaitForMultipleObjects(1, &event, FALSE, timeoutMs - elapsed, QS_SENDMESSAGE);
        if (wait != WAIT_OBJECT_0 + 1) return;  // signalled, timed out or failed
        // Peeking serves the messages sent to this thread and takes nothing from the queue.
        MSG msg;
        ::PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
}

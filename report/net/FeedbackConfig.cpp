/*
 * Builds the configuration request addresses and turns the server's JSON replies into the
 * uninstall reason list and the questionnaire address. UninstallFeedbackConfig::Init writes the
 * default list under the client lock and then calls Request, which creates a manual-reset event
 * before starting the task. On the library thread, OnReply parses into reasons_ and fromServer_,
 * and OnFinished signals the event, so GetFeedback on the UI thread stops waiting and copies the
 * list. CUninstallConfig takes the same path for the questionnaire URL, which GetQuestionnaireUrl
 * reads back. Close and CancelRequest drop the task so that a late reply is ignored.
 */
#include "report/net/FeedbackConfig.h"

#include <cwchar>

#include "base/Module.h"
#include "base/ProductConstants.h"
#include "base/SmartLogger.h"
#include "config/RunConfig.h"
#include "report/net/JsonAccess.h"
#include "report/net/ServerConfig.h"

namespace {

// Upper bound on GetFeedback's wait; after it, whatever list is held at that moment is returned as
// it is.
constexpr DWORD kFeedbackWaitMs = 2000;

// errno: a number; missing or another type counts as 1.
bool IsSuccessReply(const cJSON* root) { return GetJsonInt(root, "errno", 1) == 0; }

}  // namespace

std::wstring ConfigRequestUrl(const std::wstring& format) {
    if (format.empty()) return std::wstring();
    std::wstring installDir, appver, modver;
    if (ReadInstallDir(installDir)) {
        // Adds the separator so the main program's file name joins the folder as a path.
        if (installDir.back() != L'\\') installDir += L'\\';
        GetFileVersionText((installDir + kMainProgramFile).c_str(), appver);
    }
    GetFileVersionText(base::ModulePath().c_str(), modver);
    std::wstring pid = ReadChannelId();
    // Each value in place of the next "%s", as the format string names them.
    std::wstring url;
    const std::wstring* values[] = {&appver, &modver, &pid};
    size_t next = 0, from = 0;
    // The scan is literal and knows no escape sequence: "%%s" yields "%" followed by a value,
    // because the match starts at the second character.
    for (size_t at = format.find(L"%s"); at != std::wstring::npos; at = format.find(L"%s", from)) {
        url += format.substr(from, at - from);
        if (next < 3) url += *values[next++];
        from = at + 2;
    }
    url += format.substr(from);
    // In the test build the scheme and host are swapped for the test server; otherwise the address
    // is returned as built.
    return RouteToTestServer(url);
}

// reasons is cleared only after a successful reply with non-empty data, so the defaults survive a
// failed or empty reply. Example: data "3,7,,x" gives 3, 7, 0, 0, because wcstol yields 0 for an
// empty or non-numeric piece; a trailing comma adds a final 0.
void ParseFeedback(const char* body, std::vector<int>& reasons, int& fromServer) {
    JsonPtr root = ParseJson(body);
    if (!root || !IsSuccessReply(root.get())) return;
    std::wstring data = GetJsonStringW(root.get(), "data", L"");
    if (data.empty()) return;
    reasons.clear();
    size_t start = 0;
    for (;;) {
        size_t comma = data.find(L',', start);
        std::wstring piece = data.substr(start, comma == std::wstring::npos ? std::wstring::npos : comma - start);
        reasons.push_back(static_cast<int>(wcstol(piece.c_str(), nullptr, 10)));
        if (comma == std::wstring::npos) break;
        start = comma + 1;
    }
    // Set only after the list has been replaced, so a 1 from GetFeedback always means the list
    // came from the server.
    fromServer = 1;
}

// url changes only when every level is present and status parses to a non-zero number. A status
// such as "abc", or a status sent as a JSON number rather than a string (which falls back to "0"),
// counts as off.
void ParseQuestionnaire(const char* body, std::wstring& url) {
    JsonPtr root = ParseJson(body);
    if (!root || !IsSuccessReply(root.get())) return;
    const cJSON* data = cJSON_GetObjectItem(root.get(), "data");
    if (!cJSON_IsObject(data)) return;
    const cJSON* questionnaire = cJSON_GetObjectItem(data, "uninstall_questionnaire");
    if (!cJSON_IsObject(questionnaire)) return;
    std::string status = GetJsonString(questionnaire, "status", "0");
    if (strtol(status.c_str(), nullptr, 10) == 0) return;
    // A present but non-string url clears any earlier address, because the fallback is empty.
    url = GetJsonStringW(questionnaire, "url", L"");
}

// The defaults are written before the request starts, so a reply can only overwrite them and never
// be overwritten by them.
void UninstallFeedbackConfig::Init() {
    {
        _BaseModule::CAutoLocker guard(&lock_);
        reasons_ = {1, 2, 3, 4};
    }
    Request();
}

// Once set, the override wins over the shipped format for every later request, even when the
// override is empty.
void CConfigRequestClient::SetRequestFormat(const std::wstring& format) {
    _BaseModule::CAutoLocker guard(&lock_);
    format_ = format;
    formatSet_ = true;
}

void CConfigRequestClient::StartConfigRequest(const wchar_t* shippedFormat) {
    std::wstring format;
    {
        _BaseModule::CAutoLocker guard(&lock_);
        // Copied under the lock and used after it is released; StartTask takes the client lock
        // itself and must release the previous task outside it.
        format = formatSet_ ? format_ : shippedFormat;
    }
    StartTask(kHttpMethodGet, ConfigRequestUrl(format));
}

void UninstallFeedbackConfig::Request() {
    // Without a library there is no request to wait for: no task, no event.
    if (!CNetLibrary::Instance()->Factory()) return;
    {
        _BaseModule::CAutoLocker guard(&lock_);
        // Created manual-reset and unsignalled, and only once. A repeated Request reuses the
        // event, which stays signalled after the first reply, so later waits return at once.
        if (!replyEvent_) replyEvent_.Reset(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    }
    // The shipped format is empty, so the address is empty unless SetRequestFormat supplied one.
    StartConfigRequest(kFeedbackUrlFormat);
}

int UninstallFeedbackConfig::GetFeedback(std::vector<int>& out) {
    HANDLE event;
    {
        _BaseModule::CAutoLocker guard(&lock_);
        // The handle is copied out so that the wait below runs without the lock, which OnReply and
        // OnFinished need on the library thread.
        event = replyEvent_.Get();
    }
    // The event lives until Close, which the entry point calls after the dialogs.
    if (event) ::WaitForSingleObject(event, kFeedbackWaitMs);
    int fromServer;
    {
        _BaseModule::CAutoLocker guard(&lock_);
        // Read after the wait, so a reply that arrived in time is seen. After a timeout, the list
        // set in Init is returned together with 0.
        out = reasons_;
        fromServer = fromServer_;
    }
    WriteLog(L"UninstallFeedbackConfig::GetFeedback");
    return fromServer;
}

// Runs with the client lock held from CHttpTaskClient::OnComplete; that lock is what guards
// reasons_ and fromServer_ against GetFeedback.
void UninstallFeedbackConfig::OnReply(const char* body) { ParseFeedback(body, reasons_, fromServer_); }

void UninstallFeedbackConfig::OnFinished() {
    // Called for every final state, failures included, so a failed request also ends GetFeedback's
    // wait early.
    if (replyEvent_) ::SetEvent(replyEvent_.Get());
}

void UninstallFeedbackConfig::Close() {
    // The task is dropped before the event is closed. A reply arriving afterwards no longer
    // matches task_ and never reaches the event.
    DropTask();
    _BaseModule::CAutoLocker guard(&lock_);
    replyEvent_.Reset();
}

// No event is used here: the address is read whenever it is asked for, and it stays empty until a
// matching reply arrives.
void CUninstallConfig::RequestQuestionnaire() { StartConfigRequest(kQuestionnaireUrlFormat); }

std::wstring CUninstallConfig::GetQuestionnaireUrl() {
    _BaseModule::CAutoLocker guard(&lock_);
    return questionnaireUrl_;
}

void CUninstallConfig::CancelRequest() { DropTask(); }

// Called under the client lock, the same lock GetQuestionnaireUrl takes.
void CUninstallConfig::OnReply(const char* body) { ParseQuestionnaire(body, questionnaireUrl_); }

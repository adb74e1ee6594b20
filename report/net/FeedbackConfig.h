#pragma once
// The server-side configuration of the uninstall dialogs: the reason list the main window asks
// for while it is created, and the questionnaire address that decides "question_show". Replies
// are parsed on the library's thread; what they write is guarded by the client lock, since the UI
// thread reads it.
#include <windows.h>

#include <string>
#include <vector>

#include "base/Singleton.h"
#include "report/net/NetLibrary.h"

// A configuration request: a GET of the address made from a format (the shipped one unless the
// tests set another) with the product's versions and channel.
class CConfigRequestClient : public CHttpTaskClient {
public:
    void SetRequestFormat(const std::wstring& format);

protected:
    void StartConfigRequest(const wchar_t* shippedFormat);

private:
    std::wstring format_;
    bool formatSet_ = false;
};

class UninstallFeedbackConfig : public CConfigRequestClient, public CSingletonT<UninstallFeedbackConfig> {
public:
    UninstallFeedbackConfig() = default;

    // The list 1, 2, 3, 4, then the request.
    void Init();
    void Request();
    // Waits for the reply at most 2000 ms; copies the list; 1 when a reply replaced it.
    int GetFeedback(std::vector<int>& out);
    void Close();

protected:
    void OnReply(const char* body) override;
    void OnFinished() override;

private:
    std::vector<int> reasons_;
    int fromServer_ = 0;
    base::UniqueHandle replyEvent_;
};

class CUninstallConfig : public CConfigRequestClient, public CSingletonT<CUninstallConfig> {
public:
    CUninstallConfig() = default;

    void RequestQuestionnaire();
    std::wstring GetQuestionnaireUrl();
    void CancelRequest();

protected:
    void OnReply(const char* body) override;

private:
    std::wstring questionnaireUrl_;
};

// A feedback reply: with "errno" 0 and a non-empty "data" text, the list becomes the decimal
// numbers between its commas and fromServer 1; anything else changes nothing.
void ParseFeedback(const char* body, std::vector<int>& reasons, int& fromServer);
// A questionnaire reply: with "errno" 0 and data.uninstall_questionnaire.status not 0, url becomes
// its "url" (empty when missing); anything else changes nothing.
void ParseQuestionnaire(const char* body, std::wstring& url);

// The configuration request address: format filled with appver, modver and pid, in this order
// ("%s" each); empty for an empty format.
std::wstring ConfigRequestUrl(const std::wstring& format);

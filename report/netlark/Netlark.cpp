// Netlark.dll: the network library's contract over WinHTTP. Each started task runs its request on a
// thread of its own and reports to its callback from there: state 1 when the request begins, then
// 2 with the reply body, or 3 when no usable reply came (empty or unusable URL, no connection, a
// time-out, a status outside 2xx). Nothing is compressed either way.
#include <windows.h>

#include <cstring>
#include <new>
#include <string>

#include "base/Locker.h"
#include "base/Owners.h"
#include "report/net/WinHttpClient.h"
#include "report/netlark/NetlarkApi.h"

namespace {

class CHttpTask final : public IHttpTask {
public:
    void SetCallback(IHttpTaskCallback* callback) override {
        _BaseModule::CAutoLocker guard(&lock_);
        callback_ = callback;
    }

    int Start(int method, const wchar_t* url) override {
        if (method != kHttpMethodGet && method != kHttpMethodPost) return 0;
        _BaseModule::CAutoLocker guard(&lock_);
        if (running_) return 0;
        url_ = url ? url : L"";
        method_ = method;
        // The request thread keeps the task and this library alive until it has reported.
        HMODULE self = nullptr;
        if (!::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                                  reinterpret_cast<LPCWSTR>(reinterpret_cast<void*>(&CHttpTask::Run)), &self))
            return 0;
        ::InterlockedIncrement(&references_);
        running_ = true;
        base::UniqueHandle thread(::CreateThread(nullptr, 0, &CHttpTask::Run, this, 0, nullptr));
        if (!thread) {
            running_ = false;
            ::InterlockedDecrement(&references_);
            ::FreeLibrary(self);
            return 0;
        }
        return 1;
    }

    // Detaches the caller first: once Release returns, no callback reaches it.
    void Release() override {
        {
            _BaseModule::CAutoLocker guard(&lock_);
            callback_ = nullptr;
        }
        if (::InterlockedDecrement(&references_) == 0) delete this;
    }

    int AddFieldW(const wchar_t* name, const wchar_t* value) override {
        if (!name || !*name) return 0;
        _BaseModule::CAutoLocker guard(&lock_);
        if (!form_.empty()) form_ += '&';
        form_ += FormUrlEncode(name) + '=' + FormUrlEncode(value ? value : L"");
        return 1;
    }

    // Only "no compression" is offered: the body goes out plain and no compressed reply is asked for.
    int SetOption(const char* name, int value) override {
        if (!name) return 0;
        if (strcmp(name, "gzip") != 0 && strcmp(name, "ungzip") != 0) return 0;
        return value == 0 ? 1 : 0;
    }

    // Slots of the contract that the uninstaller never calls: they answer failure.
    int Cancel() override { return 0; }
    int SetHeaderW(const wchar_t*, const wchar_t*) override { return 0; }
    int SetBody(const char*, unsigned) override { return 0; }
    int AddField(const char*, const char*) override { return 0; }
    int AddFileW(const wchar_t*, const wchar_t*) override { return 0; }
    int SetSavePathW(const wchar_t*) override { return 0; }
    int SetTimeout(unsigned) override { return 0; }
    int GetState() override { return 0; }

private:
    ~CHttpTask() = default;

    static DWORD WINAPI Run(void* parameter) {
        static_cast<CHttpTask*>(parameter)->Perform();
        HMODULE self = nullptr;
        ::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                             reinterpret_cast<LPCWSTR>(reinterpret_cast<void*>(&CHttpTask::Run)), &self);
        ::FreeLibraryAndExitThread(self, 0);
        return 0;
    }

    void Perform() {
        std::wstring url;
        std::string form;
        int method;
        {
            _BaseModule::CAutoLocker guard(&lock_);
            url = url_;
            form = form_;
            method = method_;
        }
        Report(kHttpStateRunning, nullptr);
        HttpReply reply;
        BOOL answered = !url.empty() && WinHttpExchange(url, method == kHttpMethodPost ? &form : nullptr, reply);
        {
            _BaseModule::CAutoLocker guard(&lock_);
            running_ = false;
        }
        if (answered && reply.status >= 200 && reply.status < 300)
            Report(kHttpStateDone, &reply);
        else
            Report(kHttpStateFailed, answered ? &reply : nullptr);
        if (::InterlockedDecrement(&references_) == 0) delete this;  // the request's own reference
    }

    // Under the lock, so a caller that detaches waits for a callback in progress to return.
    void Report(int32_t state, const HttpReply* reply) {
        HttpTaskResult result = {};
        result.size = sizeof result;
        result.state = state;
        if (reply) {
            result.httpStatus = reply->status;
            if (state == kHttpStateDone) {
                result.body = reply->body.c_str();
                result.bodyLength = static_cast<uint32_t>(reply->body.size());
            }
        }
        _BaseModule::CAutoLocker guard(&lock_);
        if (callback_) callback_->OnComplete(this, &result);
    }

    _BaseModule::CCriticalSection lock_;
    volatile LONG references_ = 1;  // the caller's, plus one while a request runs
    IHttpTaskCallback* callback_ = nullptr;
    std::wstring url_;
    std::string form_;
    int method_ = kHttpMethodGet;
    bool running_ = false;
};

class CHttpTaskFactory final : public IHttpTaskFactory {
public:
    IHttpTask* CreateTask() override { return new (std::nothrow) CHttpTask; }
};

// zlib's return code for a request it cannot serve.
constexpr int kZStreamError = -2;

}  // namespace

extern "C" {

__declspec(dllexport) IHttpTaskFactory* HttpInit() { return new (std::nothrow) CHttpTaskFactory; }

__declspec(dllexport) void HttpUninit(IHttpTaskFactory* factory) { delete static_cast<CHttpTaskFactory*>(factory); }

// The compression helpers are part of the library's exports but the uninstaller never compresses:
// they refuse every request.
__declspec(dllexport) int zlib_compress(unsigned char*, unsigned long*, const unsigned char*, unsigned long) {
    return kZStreamError;
}

__declspec(dllexport) unsigned long zlib_compressBound(unsigned long sourceLength) {
    return sourceLength + (sourceLength >> 12) + (sourceLength >> 14) + (sourceLength >> 25) + 13;
}

__declspec(dllexport) int zlib_uncompress(unsigned char*, unsigned long*, const unsigned char*, unsigned long) {
    return kZStreamError;
}
}

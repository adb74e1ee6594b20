#pragma once
// The program's side of the network library: the process-wide holder of Netlark.dll, the second
// (upload manager) loading, asynchronous tasks whose client is its own callback, and the
// synchronous form POST. Every failure leaves requests silently unsent.
#include <windows.h>

#include <memory>
#include <string>

#include "base/Locker.h"
#include "base/Owners.h"
#include "base/Singleton.h"
#include "report/netlark/NetlarkApi.h"

// The deleter of a shared task pointer: hands the task back to the library.
struct HttpTaskDeletor {
    void operator()(IHttpTask* task) const {
        if (task) task->Release();
    }
};
using HttpTaskPtr = std::shared_ptr<IHttpTask>;

// A library module with its exports and its factory. Loaded only from an existing, signed file
// that is no link, by full path; a library without HttpInit or without a factory is not kept.
class CNetLibrary : public CSingletonT<CNetLibrary> {
public:
    CNetLibrary() = default;
    ~CNetLibrary();
    CNetLibrary(const CNetLibrary&) = delete;
    CNetLibrary& operator=(const CNetLibrary&) = delete;

    // Once per holder; TRUE when the factory is there.
    BOOL Load(const std::wstring& path);
    IHttpTaskFactory* Factory() const { return factory_; }

private:
    friend class CUpLoadMgr;
    base::UniqueModule module_;
    HttpInitFn httpInit_ = nullptr;
    HttpUninitFn httpUninit_ = nullptr;
    ZlibUncompressFn zlibUncompress_ = nullptr;
    ZlibCompressFn zlibCompress_ = nullptr;
    ZlibCompressBoundFn zlibCompressBound_ = nullptr;
    IHttpTaskFactory* volatile factory_ = nullptr;
    bool tried_ = false;
    _BaseModule::CCriticalSection lock_;
};

// Fills the process's holder with "Netlark.dll" from the running executable's folder.
BOOL LoadNetLibrary();

// The upload manager: a second loading of the library, made while the main window is created
// (".\Utils\Netlark.dll" under the executable's folder) and shut down at exit. Nothing sends
// through it.
class CUpLoadMgr {
public:
    static CUpLoadMgr& Get();
    ~CUpLoadMgr();

    // 1 at once when initialised; otherwise loads the library at the path (relative paths start at
    // the executable's folder) and answers whether HttpInit, HttpUninit and a factory are there.
    int Init(const std::wstring& path);

private:
    CUpLoadMgr() = default;
    int initialised_ = 0;
    CNetLibrary library_;
    std::unique_ptr<_BaseModule::CCriticalSection> lock_{new _BaseModule::CCriticalSection};
};

// A client of an asynchronous request (way 1): it holds at most one task and is that task's
// callback. Replies are filtered here; the client sees only its current task's end.
class CHttpTaskClient : public IHttpTaskCallback {
public:
    void OnComplete(IHttpTask* task, const HttpTaskResult* result) override;

protected:
    CHttpTaskClient() = default;
    ~CHttpTaskClient();

    // Creates a task on the process's library (nothing without one), drops the task held before,
    // and starts the request; the start's result does not matter.
    void StartTask(int method, const std::wstring& url);
    // Drops the current task: a later reply is ignored.
    void DropTask();
    bool HasTask();

    // Called with the client lock held, on the library's thread.
    virtual void OnReply(const char* body) = 0;
    virtual void OnFinished() {}

    _BaseModule::CCriticalSection lock_;

private:
    HttpTaskPtr task_;
};

// The synchronous POST's callback: remembers the first end of its task and wakes the waiting caller.
// The end is written on the library's thread and read on the caller's, so both go under a lock, and
// a second final callback cannot change an answer the caller may be reading.
class CHttpTaskAdapterPost : public IHttpTaskCallback {
public:
    CHttpTaskAdapterPost();
    ~CHttpTaskAdapterPost();
    CHttpTaskAdapterPost(const CHttpTaskAdapterPost&) = delete;
    CHttpTaskAdapterPost& operator=(const CHttpTaskAdapterPost&) = delete;

    void Attach(IHttpTask* task);
    IHttpTask* Task() const { return task_.get(); }
    HANDLE Event() const { return event_.Get(); }
    bool Succeeded();
    std::string Body();  // a copy: the reply body when the task ended with state 2
    void OnComplete(IHttpTask* task, const HttpTaskResult* result) override;

private:
    HttpTaskPtr task_;
    _BaseModule::CCriticalSection lock_;
    bool ended_ = false;
    bool success_ = false;
    base::UniqueHandle event_;
    std::string body_;
};

// A form POST of one field that waits for the reply at most timeoutMs (0 sends nothing), or until
// cancelEvent is signalled. TRUE with the reply body only for a reply with state 2 in time.
BOOL HttpPostSync(const std::wstring& url, const std::wstring& fieldName, const std::wstring& fieldValue,
                  std::string& reply, DWORD timeoutMs, HANDLE cancelEvent = nullptr);

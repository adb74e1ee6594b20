/*
 * Loads the network library only after checking that the file is a plain, signed file in a plain
 * folder, then keeps its exports and task factory for the process. CHttpTaskClient creates tasks
 * from that factory and keeps only the newest one. When the library calls OnComplete, the client
 * passes the current task's reply to its subclass under the client lock. HttpPostSync pairs a task
 * with a CHttpTaskAdapterPost, which records the first final result and signals an event the
 * caller waits on. CUpLoadMgr holds its own CNetLibrary, loaded through Init, separate from the
 * process-wide instance.
 */
#include "report/net/NetLibrary.h"

#include "base/Module.h"
#include "base/Path.h"
#include "base/ProductConstants.h"
#include "base/Signature.h"

namespace {

template <typename Fn>
Fn Export(HMODULE module, const char* name) {
    // A missing export yields a null pointer.
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(::GetProcAddress(module, name)));
}

// A plain file, not a link, and its folder no link either: what is checked is what gets loaded.
bool IsPlainFileInPlainFolder(const std::wstring& path) {
    DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return false;
    // Directories and reparse points such as symbolic links and junctions are refused. The parent
    // folder is checked too, so a linked folder cannot redirect the load.
    if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) return false;
    std::wstring parent = base::ParentPath(path);
    // A path without a parent folder is refused.
    if (parent.empty()) return false;
    DWORD folder = ::GetFileAttributesW(parent.c_str());
    return folder != INVALID_FILE_ATTRIBUTES && !(folder & FILE_ATTRIBUTE_REPARSE_POINT);
}

}  // namespace

CNetLibrary::~CNetLibrary() {
    // HttpUninit is called only when a factory was obtained; module_ is destroyed after this body,
    // so the module is still loaded during the call.
    if (httpUninit_ && factory_) httpUninit_(factory_);
}

BOOL CNetLibrary::Load(const std::wstring& path) {
    _BaseModule::CAutoLocker guard(&lock_);
    // Any later call, whatever its path, returns the first attempt's outcome; a failed load is
    // never retried.
    if (tried_) return factory_ ? TRUE : FALSE;
    tried_ = true;
    // tried_ is set before the checks, so an empty or refused path also uses up the single
    // attempt.
    if (path.empty() || !IsPlainFileInPlainFolder(path)) return FALSE;
    // Held from the signature check to the load: what is checked is what gets loaded.
    base::UniqueFile held = base::HoldForLoading(path);
    if (!held || !IsFileSigned(path.c_str())) return FALSE;
    // Its own dependencies come from the system directory only.
    base::UniqueModule module(
        ::LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32));
    if (!module) return FALSE;
    httpInit_ = Export<HttpInitFn>(module.Get(), "HttpInit");
    httpUninit_ = Export<HttpUninitFn>(module.Get(), "HttpUninit");
    zlibUncompress_ = Export<ZlibUncompressFn>(module.Get(), "zlib_uncompress");
    zlibCompress_ = Export<ZlibCompressFn>(module.Get(), "zlib_compress");
    zlibCompressBound_ = Export<ZlibCompressBoundFn>(module.Get(), "zlib_compressBound");
    IHttpTaskFactory* factory = httpInit_ ? httpInit_() : nullptr;
    // HttpInit and HttpUninit are cleared so that the destructor calls nothing, and module_ is
    // left empty.
    if (!factory) {
        httpInit_ = nullptr;
        httpUninit_ = nullptr;
        return FALSE;
    }
    // Module and factory are stored only on success, so a non-null Factory() means a fully loaded
    // library.
    module_ = std::move(module);
    factory_ = factory;
    return TRUE;
}

BOOL LoadNetLibrary() {
    // Loads into the process-wide instance; because Load runs only once, later calls return the
    // first result.
    return CNetLibrary::Instance()->Load(base::JoinPath(base::ModuleDirectory(), kNetworkLibraryFile));
}

CUpLoadMgr& CUpLoadMgr::Get() {
    // Constructed on the first call; C++ makes this initialisation thread-safe.
    static CUpLoadMgr manager;
    return manager;
}

CUpLoadMgr::~CUpLoadMgr() = default;  // the library member shuts its loading down and unloads it

int CUpLoadMgr::Init(const std::wstring& path) {
    _BaseModule::CAutoLocker guard(lock_.get());
    // Only a success is remembered. After a failure, a later Init calls Load again, and Load
    // returns the library's first outcome without retrying.
    if (initialised_) return 1;
    std::wstring full = path;
    // Example: ".\Utils\x.dll" becomes the module folder joined with "Utils\x.dll"; other relative
    // forms are passed on as given.
    if (full.size() >= 2 && full[0] == L'.' && full[1] == L'\\')
        full = base::JoinPath(base::ModuleDirectory(), full.substr(2));
    library_.Load(full);
    // Reads the library's members directly through friend access, so all three must be set.
    initialised_ = library_.httpInit_ && library_.httpUninit_ && library_.factory_ ? 1 : 0;
    return initialised_;
}

CHttpTaskClient::~CHttpTaskClient() { DropTask(); }

void CHttpTaskClient::StartTask(int method, const std::wstring& url) {
    IHttpTaskFactory* factory = CNetLibrary::Instance()->Factory();
    if (!factory) return;
    IHttpTask* raw = factory->CreateTask();
    if (!raw) return;
    raw->SetOption("ungzip", 0);
    raw->SetOption("gzip", 0);
    // From here the shared pointer owns the task; Release runs when the last copy goes.
    HttpTaskPtr task(raw, HttpTaskDeletor());
    HttpTaskPtr older;
    {
        _BaseModule::CAutoLocker guard(&lock_);
        // The previous task is swapped out under the lock, so its later reply fails the task_
        // comparison in OnComplete and is ignored.
        older = std::move(task_);
        task_ = task;
    }
    // Tasks are released and started outside the client lock: the library holds its task's lock
    // while it calls back, and the callback takes the client lock.
    older.reset();
    // The callback is set only after task_ holds the new task, so a reply cannot arrive before
    // OnComplete is able to match it.
    task->SetCallback(this);
    task->Start(method, url.c_str());
}

void CHttpTaskClient::DropTask() {
    // The task is moved out under the lock and released when dropped leaves scope, after the lock
    // is gone.
    HttpTaskPtr dropped;
    {
        _BaseModule::CAutoLocker guard(&lock_);
        dropped = std::move(task_);
    }
}

bool CHttpTaskClient::HasTask() {
    _BaseModule::CAutoLocker guard(&lock_);
    return task_ != nullptr;
}

void CHttpTaskClient::OnComplete(IHttpTask* task, const HttpTaskResult* result) {
    // Intermediate states are ignored before any lock is taken. Only the task that is still
    // current, checked under the lock, reaches the subclass.
    if (!result || result->state < kHttpStateDone) return;
    // Declared before the guard so that it is destroyed after the guard unlocks.
    HttpTaskPtr finished;
    _BaseModule::CAutoLocker guard(&lock_);
    if (!task || task != task_.get()) return;
    // OnReply runs only for kHttpStateDone; other final states go straight to OnFinished. A null
    // body is passed as an empty string.
    if (result->state == kHttpStateDone) OnReply(result->body ? result->body : "");
    OnFinished();
    finished = std::move(task_);  // released after the lock, on this thread
}

// The event is manual-reset and starts unsignalled; HttpPostSync's Event() check catches a failed
// creation.
CHttpTaskAdapterPost::CHttpTaskAdapterPost() : event_(::CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

CHttpTaskAdapterPost::~CHttpTaskAdapterPost() {
    // Detaching waits for a callback in progress; a reply after this is dropped.
    if (task_) task_->SetCallback(nullptr);
}

// Takes ownership of a task from CreateTask; the deleter releases it together with the adapter.
void CHttpTaskAdapterPost::Attach(IHttpTask* task) { task_.reset(task, HttpTaskDeletor()); }

bool CHttpTaskAdapterPost::Succeeded() {
    _BaseModule::CAutoLocker guard(&lock_);
    return success_;
}

std::string CHttpTaskAdapterPost::Body() {
    _BaseModule::CAutoLocker guard(&lock_);
    return body_;
}

void CHttpTaskAdapterPost::OnComplete(IHttpTask* task, const HttpTaskResult* result) {
    if (!result || result->state < kHttpStateDone) return;
    // Compared before the lock is taken; task_ is set in Attach before the task starts and is not
    // changed afterwards.
    if (!task || task != task_.get()) return;
    _BaseModule::CAutoLocker guard(&lock_);
    if (ended_) return;  // one answer per request
    ended_ = true;
    success_ = result->state == kHttpStateDone;
    // The body is kept only for kHttpStateDone; for any other state it is empty.
    body_ = success_ && result->body ? result->body : "";
    ::SetEvent(event_.Get());
}

BOOL HttpPostSync(const std::wstring& url, const std::wstring& fieldName, const std::wstring& fieldValue,
                  std::string& reply, DWORD timeoutMs, HANDLE cancelEvent) {
    auto adapter = std::make_shared<CHttpTaskAdapterPost>();
    IHttpTaskFactory* factory = CNetLibrary::Instance()->Factory();
    // A timeout of 0 or a missing event returns FALSE before any task exists.
    if (timeoutMs == 0 || !factory || !adapter->Event()) return FALSE;
    IHttpTask* task = factory->CreateTask();
    if (!task) return FALSE;
    task->SetOption("ungzip", 0);
    task->SetOption("gzip", 0);
    adapter->Attach(task);
    task->SetCallback(adapter.get());
    task->AddFieldW(fieldName.c_str(), fieldValue.c_str());
    // On a failed start, the adapter's destructor detaches the callback and its deleter releases
    // the task.
    if (!task->Start(kHttpMethodPost, url.c_str())) return FALSE;

    HANDLE waits[2] = {adapter->Event(), cancelEvent};
    // With cancelEvent, a cancel returns WAIT_OBJECT_0 + 1 and a timeout returns WAIT_TIMEOUT, and
    // both end in FALSE. Leaving the function then destroys the adapter, whose destructor detaches
    // it so that a late reply is dropped.
    DWORD which = ::WaitForMultipleObjects(cancelEvent ? 2 : 1, waits, FALSE, timeoutMs);
    // The first end is kept: what is read here cannot change any more.
    if (which != WAIT_OBJECT_0 || !adapter->Succeeded()) return FALSE;
    reply = adapter->Body();
    return TRUE;
}

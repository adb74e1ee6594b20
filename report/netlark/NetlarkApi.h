#pragma once
// The calling contract of the network library Netlark.dll, shared by the library and the program:
// its exports, the task factory, the task and the completion callback. The slot order of each
// interface is the library's binary contract; slots the program never calls keep their place.
#include <windows.h>

#include <cstddef>
#include <cstdint>

// Task states reported through the callback.
enum : int32_t {
    kHttpStateCreated = 0,
    kHttpStateRunning = 1,
    kHttpStateDone = 2,    // finished with a reply
    kHttpStateFailed = 3,  // finished without a usable reply (3 and above)
};

// Methods of IHttpTask::Start.
enum : int { kHttpMethodGet = 0, kHttpMethodPost = 2 };

// What the callback receives. Readers rely on the state at byte 4 and the body at byte 16 only.
struct HttpTaskResult {
    uint32_t size;  // sizeof(HttpTaskResult)
    int32_t state;
    uint32_t httpStatus;  // 0 when no reply came
    uint32_t bodyLength;  // bytes before the body's terminating NUL
    const char* body;     // NUL-terminated reply body (UTF-8 as sent), or null
};
static_assert(offsetof(HttpTaskResult, state) == 4, "state at byte 4 in both builds");
static_assert(offsetof(HttpTaskResult, body) == 16, "body pointer at byte 16 in both builds");

struct IHttpTask;

struct IHttpTaskCallback {
    virtual void OnComplete(IHttpTask* task, const HttpTaskResult* result) = 0;  // slot 0

protected:
    ~IHttpTaskCallback() = default;
};

struct IHttpTask {
    virtual void SetCallback(IHttpTaskCallback* callback) = 0;              // slot 0; null detaches
    virtual int Start(int method, const wchar_t* url) = 0;                  // slot 1; nonzero: started
    virtual int Cancel() = 0;                                               // slot 2
    virtual void Release() = 0;                                             // slot 3
    virtual int SetHeaderW(const wchar_t* name, const wchar_t* value) = 0;  // slot 4
    virtual int SetBody(const char* data, unsigned length) = 0;             // slot 5
    virtual int AddField(const char* name, const char* value) = 0;          // slot 6
    virtual int AddFieldW(const wchar_t* name, const wchar_t* value) = 0;   // slot 7
    virtual int AddFileW(const wchar_t* name, const wchar_t* path) = 0;     // slot 8
    virtual int SetSavePathW(const wchar_t* path) = 0;                      // slot 9
    virtual int SetTimeout(unsigned milliseconds) = 0;                      // slot 10
    virtual int GetState() = 0;                                             // slot 11
    virtual int SetOption(const char* name, int value) = 0;                 // slot 12

protected:
    ~IHttpTask() = default;
};

struct IHttpTaskFactory {
    virtual IHttpTask* CreateTask() = 0;  // slot 0; null on failure

protected:
    ~IHttpTaskFactory() = default;
};

// The exports, looked up by name.
extern "C" {
typedef IHttpTaskFactory* (*HttpInitFn)();
typedef void (*HttpUninitFn)(IHttpTaskFactory* factory);
typedef int (*ZlibCompressFn)(unsigned char* dest, unsigned long* destLength, const unsigned char* source,
                              unsigned long sourceLength);
typedef unsigned long (*ZlibCompressBoundFn)(unsigned long sourceLength);
typedef int (*ZlibUncompressFn)(unsigned char* dest, unsigned long* destLength, const unsigned char* source,
                                unsigned long sourceLength);
}

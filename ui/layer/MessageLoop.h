#pragma once
// The UI thread's message loop with idle handlers: when the queue is empty the handlers run, in
// order, until one answers FALSE; they become due again after any message except the frequent
// ones (mouse moves, paint, the system timer).
#include <windows.h>

#include <vector>

namespace layer {

class IIdleHandler {
public:
    virtual BOOL OnIdle() = 0;

protected:
    ~IIdleHandler() = default;
};

class CMessageLoop {
public:
    BOOL AddIdleHandler(IIdleHandler* handler);
    BOOL RemoveIdleHandler(IIdleHandler* handler);
    // Runs until WM_QUIT; answers its exit code.
    int Run();

private:
    static bool IsIdleMessage(const MSG& msg);
    void RunIdleHandlers();

    std::vector<IIdleHandler*> idleHandlers_;
};

}  // namespace layer

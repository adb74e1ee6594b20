/*
 * Runs the thread's message loop and calls the registered idle handlers when the queue runs empty.
 * Handlers run in the order they were added until one returns false. After a run, they wait for a
 * dispatched message that counts as idle-worthy (anything but mouse moves, paint and
 * kSystemTimer).
 */
#include "ui/layer/MessageLoop.h"

#include <algorithm>

namespace layer {

BOOL CMessageLoop::AddIdleHandler(IIdleHandler* handler) {
    // Duplicates are accepted, and each RemoveIdleHandler call drops only the first match.
    if (!handler) return FALSE;
    idleHandlers_.push_back(handler);
    return TRUE;
}

BOOL CMessageLoop::RemoveIdleHandler(IIdleHandler* handler) {
    auto it = std::find(idleHandlers_.begin(), idleHandlers_.end(), handler);
    if (it == idleHandlers_.end()) return FALSE;
    idleHandlers_.erase(it);
    return TRUE;
}

bool CMessageLoop::IsIdleMessage(const MSG& msg) {
    constexpr UINT kSystemTimer = 0x0118;
    return msg.message != WM_MOUSEMOVE && msg.message != WM_NCMOUSEMOVE && msg.message != WM_PAINT &&
           msg.message != kSystemTimer;
}

void CMessageLoop::RunIdleHandlers() {
    // A handler may remove itself while it runs: walk a copy.
    std::vector<IIdleHandler*> handlers = idleHandlers_;
    for (IIdleHandler* handler : handlers)
        if (!handler->OnIdle()) break;
}

int CMessageLoop::Run() {
    bool idleDue = true;
    MSG msg = {};
    for (;;) {
        // Handlers run at most once per idle-worthy message, and only while nothing is queued.
        while (idleDue && !::PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
            RunIdleHandlers();
            idleDue = false;
        }
        BOOL got = ::GetMessageW(&msg, nullptr, 0, 0);
        // A GetMessage error (-1) keeps the loop running rather than ending it.
        if (got == -1) continue;
        if (!got) break;
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
        if (IsIdleMessage(msg)) idleDue = true;
    }
    // After WM_QUIT, wParam holds the code given to PostQuitMessage.
    return static_cast<int>(msg.wParam);
}

}  // namespace layer

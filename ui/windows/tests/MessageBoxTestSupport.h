#pragma once
// Helpers of the message box tests and of the screenshot tool: finding the box the calling thread
// shows, driving it step by step from inside its modal loop, and reading its picture.
#include <windows.h>

#include <functional>
#include <vector>

#include "ui/layer/tests/LayerTestSupport.h"

namespace msgbox_test {

// The visible dialog ("#32770") of the calling thread, or null.
HWND FindBox();

// The box's surface as it is presented, composed now (top-down premultiplied BGRA).
layer_test::Pixels CaptureBox(HWND box);

// Drives the box that the calling thread is about to show: a thread timer runs one step per tick
// once the box exists. Timer ticks come only when the thread's queue holds nothing else, so each
// step sees everything the previous step posted already handled. A box still open giveUpMs after
// the last step is closed with WM_CLOSE and the driver reports a time-out.
class BoxDriver {
public:
    using Step = std::function<void(HWND box)>;
    explicit BoxDriver(std::vector<Step> steps, DWORD giveUpMs = 5000);
    ~BoxDriver();
    BoxDriver(const BoxDriver&) = delete;
    BoxDriver& operator=(const BoxDriver&) = delete;

    bool TimedOut() const { return timedOut_; }
    size_t StepsRun() const { return next_; }

private:
    static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD);
    void OnTick();

    std::vector<Step> steps_;
    size_t next_ = 0;
    DWORD giveUpMs_;
    DWORD lastStepAt_ = 0;
    bool timedOut_ = false;
    UINT_PTR timer_ = 0;
};

// Shows a box with text and type on this thread, runs steps on it, answers ShowMessageBox's result.
int RunBox(const wchar_t* text, UINT type, std::vector<BoxDriver::Step> steps, bool* timedOut = nullptr);

}  // namespace msgbox_test

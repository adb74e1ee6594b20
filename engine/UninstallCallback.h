#pragma once
// How the uninstall reports to the window that shows it.
// The slot order is fixed; placeholders keep their slots on purpose: append new operations, never
// reorder or delete one.
class IUninstallCallback {
public:
    virtual void OnUninstallStart() = 0;       // on the UI thread
    virtual void OnProgress(int percent) = 0;  // on the UI thread; never above 99
    virtual void OnUninstallEnd() = 0;         // on the UI thread, after the last removal step
    virtual void OnRealInstallEnd() = 0;       // last, on the worker thread, under the callback lock

protected:
    ~IUninstallCallback() = default;
};

#pragma once
// The modal-dialog plumbing the program's own dialogs stand on: DialogBoxParamW with one dialog
// procedure that routes every message to the C++ object's map (ProcessDialogMessage). What the map
// leaves unhandled gets the dialog manager's default processing.
#include <windows.h>

class CModalDialog {
public:
    CModalDialog() = default;
    virtual ~CModalDialog() = default;
    CModalDialog(const CModalDialog&) = delete;
    CModalDialog& operator=(const CModalDialog&) = delete;

    // Runs the dialog of the template templateId in module until EndDialog; answers its result, or
    // -1 when the dialog cannot be created.
    INT_PTR DoModal(HINSTANCE module, UINT templateId, HWND owner);

    // The map: answers TRUE with result set when the message was handled. For WM_INITDIALOG the
    // result is what the dialog manager expects back (TRUE: set the default focus).
    virtual BOOL ProcessDialogMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) = 0;

    HWND Handle() const { return hwnd_; }

protected:
    BOOL EndDialog(INT_PTR result) { return ::EndDialog(hwnd_, result); }

    HWND hwnd_ = nullptr;

private:
    static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
};

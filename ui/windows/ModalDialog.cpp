/*
 * Binds a dialog box to its C++ object: DoModal passes the object as the creation parameter, and
 * DialogProc stores it in DWLP_USER at WM_INITDIALOG, routes each message to ProcessDialogMessage
 * and unlinks the object at WM_NCDESTROY.
 */
#include "ui/windows/ModalDialog.h"

INT_PTR CModalDialog::DoModal(HINSTANCE module, UINT templateId, HWND owner) {
    return ::DialogBoxParamW(module, MAKEINTRESOURCEW(templateId), owner, &CModalDialog::DialogProc,
                             reinterpret_cast<LPARAM>(this));
}

INT_PTR CALLBACK CModalDialog::DialogProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<CModalDialog*>(::GetWindowLongPtrW(hwnd, DWLP_USER));
    if (!self && msg == WM_INITDIALOG) {
        self = reinterpret_cast<CModalDialog*>(lParam);
        self->hwnd_ = hwnd;
        ::SetWindowLongPtrW(hwnd, DWLP_USER, reinterpret_cast<LONG_PTR>(self));
    }
    // Messages before WM_INITDIALOG (WM_SETFONT) have no object yet.
    if (!self) return FALSE;

    LRESULT result = 0;
    const BOOL handled = self->ProcessDialogMessage(msg, wParam, lParam, result);
    // Unlinked only after the handler has run, so the handler's own WM_NCDESTROY still sees hwnd_,
    // and any later message finds no object.
    if (msg == WM_NCDESTROY) {
        ::SetWindowLongPtrW(hwnd, DWLP_USER, 0);
        self->hwnd_ = nullptr;
    }
    if (!handled) return FALSE;
    // WM_INITDIALOG's answer is the return value itself.
    if (msg == WM_INITDIALOG) return static_cast<INT_PTR>(result);
    // Every other handled message answers through DWLP_MSGRESULT.
    ::SetWindowLongPtrW(hwnd, DWLP_MSGRESULT, result);
    return TRUE;
}

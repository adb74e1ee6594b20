#pragma once
// What screen readers see of a window with a control tree. WM_GETOBJECT for the client area answers
// an IAccessible whose children are the controls shown now (child id: the control's id); the
// client area itself and the window frame stay the system's standard objects. A reader may keep the
// object after the window is gone: the object reaches the tree only through a link the window cuts
// when it is destroyed, and looks every control up again by id on each call.
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "ui/layer/LayerControlRootView.h"

namespace layer {

struct AccessibleLink;

class CAccessibleHost {
public:
    CAccessibleHost();
    ~CAccessibleHost();
    CAccessibleHost(const CAccessibleHost&) = delete;
    CAccessibleHost& operator=(const CAccessibleHost&) = delete;

    // Answers WM_GETOBJECT for OBJID_CLIENT (TRUE, result set); other objects are left to the
    // default processing, which gives the standard ones.
    BOOL OnGetObject(HWND hwnd, CLayerControlRootView* rootView, WPARAM wParam, LPARAM lParam, LRESULT* result);
    // The window is going: every object handed out answers CO_E_OBJNOTCONNECTED from now on.
    void Disconnect();

private:
    std::shared_ptr<AccessibleLink> link_;
};

// The controls a reader lists: shown on the current page, in reading order (top to bottom, then
// left to right); groups are looked through, controls without a positive id are left out.
std::vector<ILayerControl*> AccessibleChildren(CLayerControlRootView* rootView);

// The name the user's keyboard layout gives the key (in the user's language), read from its scan
// code; `fallback` when the system names none. `source` stands for GetKeyNameTextW.
using KeyNameSource = int(WINAPI*)(LONG keyData, LPWSTR name, int size);
std::wstring KeyName(UINT virtualKey, const wchar_t* fallback, KeyNameSource source = ::GetKeyNameTextW);

// Tells readers about a change of the control (CHILDID_SELF: the client area) of the host window.
void NotifyAccessibleEvent(HWND host, DWORD event, ILayerControl* control);

}  // namespace layer

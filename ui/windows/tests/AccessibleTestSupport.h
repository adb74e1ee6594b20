#pragma once
// Reading a window as a screen reader does, through oleacc: the client area's object and its
// children's id, role, name, state, value and place.
#include <windows.h>
#include <oleacc.h>

#include <string>
#include <vector>

#include "base/ComPtr.h"

namespace access_test {

struct Child {
    LONG id = 0;
    LONG role = 0;
    std::wstring name;
    LONG state = 0;
    std::wstring value;
    RECT location = {0, 0, 0, 0};  // screen coordinates
};

// The client area's object of the window, as AccessibleObjectFromWindow gives it (null on failure).
base::ComPtr<IAccessible> ClientObject(HWND hwnd);
// The children AccessibleChildren lists, each read through the object.
std::vector<Child> ReadChildren(IAccessible* object);
// The child with the role and name, or null.
const Child* FindChild(const std::vector<Child>& children, LONG role, const std::wstring& name);
// A child id as the VARIANT the calls take.
VARIANT ChildId(LONG id);

}  // namespace access_test

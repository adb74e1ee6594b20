/*
 * Helpers for tests that read a window through Active Accessibility. ClientObject fetches the
 * client area's object, ReadChildren asks it for each simple child's role, state, name, value and
 * screen rectangle, and FindChild picks one of those by role and name. ChildId builds the VT_I4
 * VARIANT that the IAccessible calls take to address a child.
 */
#include "ui/windows/tests/AccessibleTestSupport.h"

#include "base/Owners.h"

namespace access_test {

namespace {

// By value: the library's IID can resolve to an import thunk in a static build.
constexpr GUID kIidAccessible = {0x618736e0, 0x3c3d, 0x11cf, {0x81, 0x0c, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};

// Takes ownership of the returned BSTR so that it is freed even on failure; a failed call or a
// null string gives empty text.
std::wstring Text(HRESULT hr, BSTR text) {
    base::UniqueBstr owned(text);
    return SUCCEEDED(hr) && owned ? std::wstring(owned.Get()) : std::wstring();
}

}  // namespace

VARIANT ChildId(LONG id) {
    VARIANT child;
    ::VariantInit(&child);
    child.vt = VT_I4;
    child.lVal = id;
    return child;
}

base::ComPtr<IAccessible> ClientObject(HWND hwnd) {
    base::ComPtr<IAccessible> object;
    if (FAILED(::AccessibleObjectFromWindow(hwnd, static_cast<DWORD>(OBJID_CLIENT), kIidAccessible,
                                            reinterpret_cast<void**>(object.Put()))))
        object.Reset();
    return object;
}

std::vector<Child> ReadChildren(IAccessible* object) {
    std::vector<Child> children;
    LONG count = 0;
    // A null object, a failing count or no children gives an empty list rather than an error.
    if (!object || FAILED(object->get_accChildCount(&count)) || count <= 0) return children;
    std::vector<VARIANT> ids(static_cast<size_t>(count));
    LONG obtained = 0;
    if (FAILED(::AccessibleChildren(object, 0, count, ids.data(), &obtained))) return children;
    for (LONG i = 0; i < obtained; ++i) {
        VARIANT& id = ids[static_cast<size_t>(i)];
        if (id.vt != VT_I4) {
            ::VariantClear(&id);  // a child object: this window has none
            continue;
        }
        Child child;
        child.id = id.lVal;
        VARIANT answer;
        ::VariantInit(&answer);
        if (SUCCEEDED(object->get_accRole(id, &answer)) && answer.vt == VT_I4) child.role = answer.lVal;
        ::VariantClear(&answer);
        if (SUCCEEDED(object->get_accState(id, &answer)) && answer.vt == VT_I4) child.state = answer.lVal;
        ::VariantClear(&answer);
        BSTR text = nullptr;
        HRESULT hr = object->get_accName(id, &text);
        child.name = Text(hr, text);
        // Text already freed the name string, so the pointer is reset; a get_accValue that fails
        // without writing then hands Text null instead of that freed pointer.
        text = nullptr;
        hr = object->get_accValue(id, &text);
        child.value = Text(hr, text);
        LONG left = 0, top = 0, width = 0, height = 0;
        // On failure, location keeps its all-zero default.
        if (SUCCEEDED(object->accLocation(&left, &top, &width, &height, id)))
            child.location = {left, top, left + width, top + height};
        children.push_back(child);
    }
    return children;
}

const Child* FindChild(const std::vector<Child>& children, LONG role, const std::wstring& name) {
    for (const Child& child : children)
        if (child.role == role && child.name == name) return &child;
    return nullptr;
}

}  // namespace access_test

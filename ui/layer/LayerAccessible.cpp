/*
 * Exposes the layer controls of a window to screen readers through Active Accessibility. A
 * WM_GETOBJECT request for the client area reaches CAccessibleHost::OnGetObject. It points a
 * shared AccessibleLink at the window and its root view, then hands out a fresh CClientAccessible
 * through oleacc's LresultFromObject. Every object reads the live tree through that link on each
 * call, so once Disconnect clears the link, every object handed out earlier answers
 * CO_E_OBJNOTCONNECTED without reaching the tree. Controls appear as simple child elements
 * addressed by their positive ids and ordered by AccessibleChildren, while questions about the
 * client area itself go to the system's standard object, made through an oleacc that is loaded on
 * first use.
 */
#include "ui/layer/LayerAccessible.h"

#include <oleacc.h>

#include <algorithm>
#include <cwchar>
#include <string>

#include "base/ComPtr.h"
#include "base/Owners.h"
#include "ui/layer/LayerButtonCtrl.h"
#include "ui/layer/LayerCheckboxCtrl.h"
#include "ui/layer/LayerProgress.h"

namespace layer {

// Shared by the host and every object it handed out; a null rootView is what every object reads as
// disconnected.
struct AccessibleLink {
    HWND hwnd = nullptr;
    CLayerControlRootView* rootView = nullptr;
};

namespace {

// By value: in a static build the library's IIDs can resolve to import thunks.
constexpr GUID kIidAccessible = {0x618736e0, 0x3c3d, 0x11cf, {0x81, 0x0c, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};
constexpr GUID kIidDispatch = {0x00020400, 0x0000, 0x0000, {0xc0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
constexpr GUID kIidEnumVariant = {0x00020404, 0x0000, 0x0000, {0xc0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
constexpr GUID kIidUnknown = {0x00000000, 0x0000, 0x0000, {0xc0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// oleacc is no KnownDLL: it is loaded from the system directory on first use and kept.
class OleAcc {
public:
    // A function-local static, so oleacc is loaded once, on the first call, with initialisation
    // the language makes thread-safe.
    static OleAcc& Instance() {
        static OleAcc instance;
        return instance;
    }
    // Answers 0 when oleacc or its export is missing, which OnGetObject turns into FALSE.
    LRESULT LresultFromObject(REFIID iid, WPARAM wParam, IUnknown* object) const {
        return lresultFromObject_ ? lresultFromObject_(iid, wParam, object) : 0;
    }
    // Clears *out first, so a failed call, including E_NOTIMPL for a missing export, never leaves
    // a stale pointer.
    HRESULT CreateStdAccessibleObject(HWND hwnd, LONG objectId, REFIID iid, void** out) const {
        *out = nullptr;
        return createStd_ ? createStd_(hwnd, objectId, iid, out) : E_NOTIMPL;
    }

private:
    using LresultFromObjectFn = LRESULT(WINAPI*)(REFIID, WPARAM, LPUNKNOWN);
    using CreateStdFn = HRESULT(WINAPI*)(HWND, LONG, REFIID, void**);

    // If the load fails, both function pointers stay null and each wrapper above answers its
    // fallback.
    OleAcc() : module_(::LoadLibraryExW(L"oleacc.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32)) {
        if (!module_) return;
        lresultFromObject_ = reinterpret_cast<LresultFromObjectFn>(
            reinterpret_cast<void*>(::GetProcAddress(module_.Get(), "LresultFromObject")));
        createStd_ = reinterpret_cast<CreateStdFn>(
            reinterpret_cast<void*>(::GetProcAddress(module_.Get(), "CreateStdAccessibleObject")));
    }

    // Never unloaded before the process ends, since the single instance is static.
    base::UniqueModule module_;
    LresultFromObjectFn lresultFromObject_ = nullptr;
    CreateStdFn createStd_ = nullptr;
};

// An empty pointer when oleacc cannot make the standard object; Standard then answers E_FAIL.
base::ComPtr<IAccessible> StandardClient(HWND hwnd) {
    base::ComPtr<IAccessible> standard;
    OleAcc::Instance().CreateStdAccessibleObject(hwnd, OBJID_CLIENT, kIidAccessible,
                                                 reinterpret_cast<void**>(standard.Put()));
    return standard;
}

// Empty text gives S_FALSE with *out left as the caller set it (every caller nulls it first),
// meaning the property exists but has no value.
HRESULT AnswerText(const std::wstring& text, BSTR* out) {
    if (text.empty()) return S_FALSE;
    *out = ::SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    return *out ? S_OK : E_OUTOFMEMORY;
}

// Any type not listed here, including ones added later, is announced as a graphic.
LONG RoleOf(ILayerControl* control) {
    switch (control->GetType()) {
        case kLayerButton:
            return ROLE_SYSTEM_PUSHBUTTON;
        case kLayerCheckbox:
            return ROLE_SYSTEM_CHECKBUTTON;
        case kLayerProgress:
            return ROLE_SYSTEM_PROGRESSBAR;
        case kLayerLabel:
            return ROLE_SYSTEM_STATICTEXT;
        default:
            return ROLE_SYSTEM_GRAPHIC;
    }
}

// A linear search, run on the shown or focus-order list at each query.
bool Contains(const std::vector<ILayerControl*>& list, ILayerControl* control) {
    return std::find(list.begin(), list.end(), control) != list.end();
}

// The client area's object. It implements IEnumVARIANT over its children as the system's objects
// do, so that AccessibleChildren hands out the stable child ids rather than positions.
class CClientAccessible final : public IAccessible, public IEnumVARIANT {
public:
    // The link is shared, not copied, so a later Disconnect reaches this object too.
    explicit CClientAccessible(std::shared_ptr<AccessibleLink> link) : link_(std::move(link)) {}

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        // IUnknown and IDispatch both map to the IAccessible base, so queries for IUnknown always
        // return the same pointer, as COM identity needs.
        if (!out) return E_POINTER;
        if (iid == kIidUnknown || iid == kIidDispatch || iid == kIidAccessible)
            *out = static_cast<IAccessible*>(this);
        else if (iid == kIidEnumVariant)
            *out = static_cast<IEnumVARIANT*>(this);
        else {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    // Objects start at one reference (refs_), owned by whoever created them.
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --refs_;
        // The destructor is private, so Release is the only way an object is deleted.
        if (left == 0) delete this;
        return left;
    }

    // IDispatch: readers use the vtable, no type information is offered.
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
        if (!count) return E_POINTER;
        *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
        return E_NOTIMPL;
    }

    // IAccessible
    HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** out) override {
        // The client area's parent is whatever the standard object reports for it.
        if (!out) return E_POINTER;
        *out = nullptr;
        if (!Live()) return CO_E_OBJNOTCONNECTED;
        return Standard([&](IAccessible* standard) { return standard->get_accParent(out); });
    }
    HRESULT STDMETHODCALLTYPE get_accChildCount(LONG* out) override {
        if (!out) return E_POINTER;
        *out = 0;
        if (!Live()) return CO_E_OBJNOTCONNECTED;
        *out = static_cast<LONG>(AccessibleChildren(link_->rootView).size());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (!Live()) return CO_E_OBJNOTCONNECTED;
        // The children are simple elements of this object.
        return Find(child) ? S_FALSE : E_INVALIDARG;
    }
    HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (!Live()) return CO_E_OBJNOTCONNECTED;
        if (IsSelf(child)) return Standard([&](IAccessible* standard) { return standard->get_accName(child, out); });
        ILayerControl* control = Find(child);
        if (!control) return E_INVALIDARG;
        // Every found control is cast to CLayerControlBase, so the tree's controls must derive
        // from it.
        return AnswerText(static_cast<CLayerControlBase*>(control)->GetAccessibleName(), out);
    }
    HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR* out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (!Live()) return CO_E_OBJNOTCONNECTED;
        if (IsSelf(child)) return Standard([&](IAccessible* standard) { return standard->get_accValue(child, out); });
        ILayerControl* control = Find(child);
        if (!control) return E_INVALIDARG;
        // Only progress bars have a value; any other control answers DISP_E_MEMBERNOTFOUND.
        if (control->GetType() != kLayerProgress) return DISP_E_MEMBERNOTFOUND;
        wchar_t text[16];
        // A percent of 42 reads "42%"; 16 characters hold any int with its sign, the percent sign
        // and the terminator.
        std::swprintf(text, 16, L"%d%%", static_cast<CLayerProgress*>(control)->GetPercent());
        return AnswerText(text, out);
    }
    HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT child, BSTR* out) override {
        // None of the children has a description.
        return NothingFor(child, out, &IAccessible::get_accDescription);
    }
    HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* out) override {
        if (!out) return E_POINTER;
        ::VariantInit(out);
        if (!Live()) return CO_E_OBJNOTCONNECTED;
        if (IsSelf(child)) return Standard([&](IAccessible* standard) { return standard->get_accRole(child, out); });
        ILayerControl* control = Find(child);
        if (!control) return E_INVALIDARG;
        out->vt = VT_I4;
        out->lVal = RoleOf(control);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* out) override {
        if (!out) return E_POINTER;
        ::VariantInit(out);
        if (!Live()) return CO_E_OBJNOTCONNECTED;
        if (IsSelf(child)) return Standard([&](IAccessible* standard) { return standard->get_accState(child, out); });
        ILayerControl* control = Find(child);
        if (!control) return E_INVALIDARG;
        CLayerControlRootView* root = link_->rootView;
        LONG state = 0;
        // Find also reaches hidden controls, so a control in the tree but not among the shown
        // children is reported invisible rather than refused.
        if (!Contains(AccessibleChildren(root), control)) state |= STATE_SYSTEM_INVISIBLE;
        if (!control->IsEnabled()) state |= STATE_SYSTEM_UNAVAILABLE;
        if (Contains(root->FocusOrder(), control)) state |= STATE_SYSTEM_FOCUSABLE;
        // Focused needs both the root view's focus and the window's keyboard focus; a focused
        // control in an inactive window is only focusable.
        if (control == root->GetFocusedControl() && ::GetFocus() == link_->hwnd) state |= STATE_SYSTEM_FOCUSED;
        if (control->GetType() == kLayerCheckbox && static_cast<CLayerCheckboxCtrl*>(control)->GetCheck())
            state |= STATE_SYSTEM_CHECKED;
        if (control->GetType() == kLayerLabel || control->GetType() == kLayerProgress) state |= STATE_SYSTEM_READONLY;
        out->vt = VT_I4;
        out->lVal = state;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT child, BSTR* out) override {
        return NothingFor(child, out, &IAccessible::get_accHelp);
    }
    HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* file, VARIANT child, LONG* topic) override {
        if (!file || !topic) return E_POINTER;
        *file = nullptr;
        *topic = 0;
        if (!Live()) return CO_E_OBJNOTCONNECTED;
        if (IsSelf(child))
            return Standard([&](IAccessible* standard) { return standard->get_accHelpTopic(file, child, topic); });
        // Children have no help topic; an unknown id is still an invalid argument.
        return Find(child) ? DISP_E_MEMBERNOTFOUND : E_INVALIDARG;
    }
    HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT child, BSTR* out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (!Live()) return CO_E_OBJNOTCONNECTED;
        if (IsSelf(child))
            return Standard([&](IAccessible* standard) { return standard->get_accKeyboardShortcut(child, out); });
        ILayerControl* control = Find(child);
        if (!control) return E_INVALIDARG;
        CLayerButtonCtrl* button = AsButton(control);
        // Default and cancel buttons report the localized key name, falling back to the given
        // English name.
        if (button && button->GetKeyRole() == KeyRole::kDefault) return AnswerText(KeyName(VK_RETURN, L"Enter"), out);
        if (button && button->GetKeyRole() == KeyRole::kCancel) return AnswerText(KeyName(VK_ESCAPE, L"Esc"), out);
        return S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* out) override {
        if (!out) return E_POINTER;
        ::VariantInit(out);
        if (!Live()) return CO_E_OBJNOTCONNECTED;
        // S_FALSE when the window lacks keyboard focus; with focus but no focused control, the
        // client area itself is reported.
        if (::GetFocus() != link_->hwnd) return S_FALSE;
        ILayerControl* focused = link_->rootView->GetFocusedControl();
        out->vt = VT_I4;
        out->lVal = focused ? focused->GetID() : CHILDID_SELF;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* out) override {
        if (!out) return E_POINTER;
        ::VariantInit(out);
        // No selection is kept; S_FALSE says there is none.
        return Live() ? S_FALSE : CO_E_OBJNOTCONNECTED;
    }
    HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR* out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (!Live()) return CO_E_OBJNOTCONNECTED;
        if (IsSelf(child))
            return Standard([&](IAccessible* standard) { return standard->get_accDefaultAction(child, out); });
        ILayerControl* control = Find(child);
        if (!control) return E_INVALIDARG;
        if (control->GetType() == kLayerCheckbox)
            return AnswerText(static_cast<CLayerCheckboxCtrl*>(control)->GetCheck() ? L"取消选中" : L"选中", out);
        if (control->GetType() == kLayerButton) return AnswerText(L"按下", out);
        return DISP_E_MEMBERNOTFOUND;
    }
    HRESULT STDMETHODCALLTYPE accSelect(LONG flags, VARIANT child) override {
        if (!Live()) return CO_E_OBJNOTCONNECTED;
        if (IsSelf(child)) return Standard([&](IAccessible* standard) { return standard->accSelect(flags, child); });
        ILayerControl* control = Find(child);
        if (!control) return E_INVALIDARG;
        // Only taking focus is supported, and only for controls in the focus order.
        if (flags != SELFLAG_TAKEFOCUS || !Contains(link_->rootView->FocusOrder(), control)) return E_INVALIDARG;
        ::SetFocus(link_->hwnd);
        // The window takes keyboard focus first because get_accState and get_accFocus report a
        // control as focused only while GetFocus is this window.
        link_->rootView->SetFocusedControl(control);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE accLocation(LONG* left, LONG* top, LONG* width, LONG* height, VARIANT child) override {
        if (!left || !top || !width || !height) return E_POINTER;
        *left = *top = *width = *height = 0;
        if (!Live()) return CO_E_OBJNOTCONNECTED;
        if (IsSelf(child))
            return Standard(
                [&](IAccessible* standard) { return standard->accLocation(left, top, width, height, child); });
        ILayerControl* control = Find(child);
        if (!control) return E_INVALIDARG;
        RECT rect;
        control->GetWindowRect(&rect);
        // Readers get screen pixels: the logical rectangle at the window's DPI, then on the screen.
        rect = ToDevice(rect, link_->rootView->GetDpi());
        ::MapWindowPoints(link_->hwnd, nullptr, reinterpret_cast<POINT*>(&rect), 2);
        *left = rect.left;
        *top = rect.top;
        *width = rect.right - rect.left;
        *height = rect.bottom - rect.top;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE accNavigate(LONG direction, VARIANT start, VARIANT* out) override {
        if (!out) return E_POINTER;
        ::VariantInit(out);
        if (!Live()) return CO_E_OBJNOTCONNECTED;
        const std::vector<ILayerControl*> children = AccessibleChildren(link_->rootView);
        if (IsSelf(start)) {
            // From the client area, only first and last child are answered here; any other
            // direction goes to the standard object.
            if (direction != NAVDIR_FIRSTCHILD && direction != NAVDIR_LASTCHILD)
                return Standard([&](IAccessible* standard) { return standard->accNavigate(direction, start, out); });
            if (children.empty()) return S_FALSE;
            out->vt = VT_I4;
            out->lVal = (direction == NAVDIR_FIRSTCHILD ? children.front() : children.back())->GetID();
            return S_OK;
        }
        ILayerControl* control = Find(start);
        if (!control) return E_INVALIDARG;
        auto at = std::find(children.begin(), children.end(), control);
        // A hidden control has no neighbours, so navigation from it finds nothing.
        if (at == children.end()) return S_FALSE;
        if (direction == NAVDIR_NEXT && at + 1 != children.end()) {
            out->vt = VT_I4;
            out->lVal = (*(at + 1))->GetID();
            return S_OK;
        }
        if (direction == NAVDIR_PREVIOUS && at != children.begin()) {
            out->vt = VT_I4;
            out->lVal = (*(at - 1))->GetID();
            return S_OK;
        }
        // Directions other than next and previous, such as up or left, find nothing from a child.
        return S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE accHitTest(LONG x, LONG y, VARIANT* out) override {
        if (!out) return E_POINTER;
        ::VariantInit(out);
        if (!Live()) return CO_E_OBJNOTCONNECTED;
        POINT point = {x, y};
        ::ScreenToClient(link_->hwnd, &point);
        RECT client;
        ::GetClientRect(link_->hwnd, &client);
        // Points outside the client rectangle are outside this object; points inside default to
        // the client area itself.
        if (!::PtInRect(&client, point)) return S_FALSE;
        point = ToLogical(point, link_->rootView->GetDpi());  // the tree's units
        const std::vector<ILayerControl*> children = AccessibleChildren(link_->rootView);
        out->vt = VT_I4;
        out->lVal = CHILDID_SELF;
        // The topmost shown control under the point: the last one painted.
        std::vector<ILayerControl*> painted;
        link_->rootView->CollectShown(&painted);
        for (auto it = painted.rbegin(); it != painted.rend(); ++it) {
            RECT rect;
            (*it)->GetWindowRect(&rect);
            // Shown controls with non-positive ids are skipped, since readers could not address
            // them.
            if (Contains(children, *it) && ::PtInRect(&rect, point)) {
                out->lVal = (*it)->GetID();
                break;
            }
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT child) override {
        if (!Live()) return CO_E_OBJNOTCONNECTED;
        if (IsSelf(child)) return Standard([&](IAccessible* standard) { return standard->accDoDefaultAction(child); });
        ILayerControl* control = Find(child);
        if (!control) return E_INVALIDARG;
        CLayerButtonCtrl* button = AsButton(control);
        if (!button) return DISP_E_MEMBERNOTFOUND;
        // Disabled or hidden buttons refuse the action with E_FAIL instead of firing.
        if (!button->IsEnabled() || !Contains(AccessibleChildren(link_->rootView), control)) return E_FAIL;
        // The keyboard's press: the click's own path (a check box toggles, then the click is posted).
        button->Activate();
        return S_OK;
    }
    // Names and values are read-only.
    HRESULT STDMETHODCALLTYPE put_accName(VARIANT, BSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_accValue(VARIANT, BSTR) override { return E_NOTIMPL; }

    // IEnumVARIANT: the children's ids from the cursor on.
    HRESULT STDMETHODCALLTYPE Next(ULONG count, VARIANT* out, ULONG* fetched) override {
        if (fetched) *fetched = 0;
        if (!out) return E_POINTER;
        if (!Live()) return CO_E_OBJNOTCONNECTED;
        const std::vector<ILayerControl*> children = AccessibleChildren(link_->rootView);
        ULONG done = 0;
        // With three children, cursor at 1 and count 5, two entries are written, *fetched is 2,
        // and S_FALSE is returned.
        for (; done < count && cursor_ < children.size(); ++done, ++cursor_) {
            ::VariantInit(&out[done]);
            out[done].vt = VT_I4;
            out[done].lVal = children[cursor_]->GetID();
        }
        if (fetched) *fetched = done;
        return done == count ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE Skip(ULONG count) override {
        if (!Live()) return CO_E_OBJNOTCONNECTED;
        const size_t size = AccessibleChildren(link_->rootView).size();
        // Clamped at the end: with four children and the cursor at 3, Skip(2) leaves it at 4 and
        // returns S_FALSE; Skip(0) always returns S_OK.
        cursor_ = std::min(size, cursor_ + static_cast<size_t>(count));
        return cursor_ < size || count == 0 ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE Reset() override {
        cursor_ = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Clone(IEnumVARIANT** out) override {
        if (!out) return E_POINTER;
        // The copy shares the link and the cursor position but not the standard object, which it
        // makes again on demand; its one reference goes to the caller.
        auto* copy = new CClientAccessible(link_);
        copy->cursor_ = cursor_;
        *out = copy;
        return S_OK;
    }

private:
    ~CClientAccessible() = default;

    bool Live() const { return link_->rootView != nullptr; }
    static bool IsSelf(const VARIANT& child) { return child.vt == VT_I4 && child.lVal == CHILDID_SELF; }
    // A control of the tree by child id (shown or not), or null; never a control held from before.
    ILayerControl* Find(const VARIANT& child) const {
        // CHILDID_SELF is 0 and negative ids are never controls' ids, so both are refused here.
        if (child.vt != VT_I4 || child.lVal <= 0) return nullptr;
        return link_->rootView->FindDescendant(child.lVal);
    }
    // The client area itself is the system's standard object (E_FAIL when oleacc gives none).
    template <typename Call>
    HRESULT Standard(Call call) {
        // Made lazily on the first question about the client area itself, then kept for the
        // object's life.
        if (!standard_) standard_ = StandardClient(link_->hwnd);
        return standard_ ? call(standard_.Get()) : E_FAIL;
    }
    template <typename Getter>
    HRESULT NothingFor(VARIANT child, BSTR* out, Getter getter) {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (!Live()) return CO_E_OBJNOTCONNECTED;
        if (IsSelf(child)) return Standard([&](IAccessible* standard) { return (standard->*getter)(child, out); });
        return Find(child) ? S_FALSE : E_INVALIDARG;
    }

    ULONG refs_ = 1;
    std::shared_ptr<AccessibleLink> link_;
    base::ComPtr<IAccessible> standard_;
    // Index into the current AccessibleChildren list, for IEnumVARIANT.
    size_t cursor_ = 0;
};

}  // namespace

// One link for the host's whole life, so every object handed out sees the same disconnect.
CAccessibleHost::CAccessibleHost() : link_(std::make_shared<AccessibleLink>()) {}

// Readers may hold objects past the host, and disconnecting makes them stop reaching the tree once
// it is gone.
CAccessibleHost::~CAccessibleHost() { Disconnect(); }

BOOL CAccessibleHost::OnGetObject(HWND hwnd, CLayerControlRootView* rootView, WPARAM wParam, LPARAM lParam,
                                  LRESULT* result) {
    // Other object ids return FALSE, so the window's default handling answers them.
    if (static_cast<LONG>(lParam) != OBJID_CLIENT || !rootView) return FALSE;
    link_->hwnd = hwnd;
    link_->rootView = rootView;
    // A new object per request, starting with one reference.
    auto* object = new CClientAccessible(link_);
    // LresultFromObject keeps its own reference for the caller.
    *result = OleAcc::Instance().LresultFromObject(kIidAccessible, wParam, static_cast<IAccessible*>(object));
    // Drops the creator's reference; if LresultFromObject kept none, the object is deleted here.
    object->Release();
    // Only a positive result is success; 0 and negative error values both report FALSE.
    return *result > 0 ? TRUE : FALSE;
}

void CAccessibleHost::Disconnect() {
    link_->hwnd = nullptr;
    link_->rootView = nullptr;
}

std::wstring KeyName(UINT virtualKey, const wchar_t* fallback, KeyNameSource source) {
    const UINT scanCode = ::MapVirtualKeyW(virtualKey, MAPVK_VK_TO_VSC);
    wchar_t name[64] = {};
    // The scan code goes into bits 16 to 23 of the lParam form passed to source; a key with no
    // scan code uses the fallback without calling it.
    const int length = scanCode ? source(static_cast<LONG>(scanCode << 16), name, 64) : 0;
    // Capped at 63 characters, the buffer less its terminator.
    return length > 0 ? std::wstring(name, static_cast<size_t>(std::min(length, 63))) : std::wstring(fallback);
}

std::vector<ILayerControl*> AccessibleChildren(CLayerControlRootView* rootView) {
    std::vector<ILayerControl*> shown;
    // Starts from the root view's shown controls in paint order, then drops those with
    // non-positive ids.
    rootView->CollectShown(&shown);
    shown.erase(
        std::remove_if(shown.begin(), shown.end(), [](ILayerControl* control) { return control->GetID() <= 0; }),
        shown.end());
    // Rows top to bottom, then left to right: controls at (top 10, left 50) and (top 10, left 5)
    // put the second first, and one at top 8 precedes both; the stable sort keeps paint order
    // among equal corners.
    std::stable_sort(shown.begin(), shown.end(), [](ILayerControl* a, ILayerControl* b) {
        RECT ra, rb;
        a->GetWindowRect(&ra);
        b->GetWindowRect(&rb);
        return ra.top != rb.top ? ra.top < rb.top : ra.left < rb.left;
    });
    return shown;
}

void NotifyAccessibleEvent(HWND host, DWORD event, ILayerControl* control) {
    // No event is raised for controls readers cannot address; a null control raises the event for
    // the client area itself.
    if (!host || (control && control->GetID() <= 0)) return;
    ::NotifyWinEvent(event, host, OBJID_CLIENT, control ? control->GetID() : CHILDID_SELF);
}

}  // namespace layer

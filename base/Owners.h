#pragma once
// Move-only owners of Win32 resources (registry keys: base/RegistryKey.h). Each owner closes what
// it holds exactly once; none can be copied or built implicitly from a raw value.
#include <windows.h>

#include <utility>

namespace base {

template <typename Traits>
class UniqueResource {
public:
    using Value = typename Traits::Value;

    UniqueResource() = default;
    explicit UniqueResource(Value value) : value_(value) {}
    ~UniqueResource() { Reset(); }

    UniqueResource(const UniqueResource&) = delete;
    UniqueResource& operator=(const UniqueResource&) = delete;
    UniqueResource(UniqueResource&& other) noexcept : value_(other.Detach()) {}
    UniqueResource& operator=(UniqueResource&& other) noexcept {
        if (this != &other) Reset(other.Detach());
        return *this;
    }

    Value Get() const { return value_; }
    bool IsValid() const { return value_ != Traits::Invalid(); }
    explicit operator bool() const { return IsValid(); }

    Value Detach() { return std::exchange(value_, Traits::Invalid()); }
    void Reset(Value value = Traits::Invalid()) {
        Value old = std::exchange(value_, value);
        if (old != Traits::Invalid()) Traits::Close(old);
    }

private:
    Value value_ = Traits::Invalid();
};

struct HandleTraits {  // events, mutexes, threads, processes: NULL means none
    using Value = HANDLE;
    static Value Invalid() { return nullptr; }
    static void Close(Value v) { ::CloseHandle(v); }
};
struct FileHandleTraits {  // CreateFile and snapshots: INVALID_HANDLE_VALUE means none
    using Value = HANDLE;
    static Value Invalid() { return INVALID_HANDLE_VALUE; }
    static void Close(Value v) { ::CloseHandle(v); }
};
struct ModuleTraits {
    using Value = HMODULE;
    static Value Invalid() { return nullptr; }
    static void Close(Value v) { ::FreeLibrary(v); }
};
struct LocalMemTraits {
    using Value = HLOCAL;
    static Value Invalid() { return nullptr; }
    static void Close(Value v) { ::LocalFree(v); }
};
struct FindTraits {
    using Value = HANDLE;
    static Value Invalid() { return INVALID_HANDLE_VALUE; }
    static void Close(Value v) { ::FindClose(v); }
};
struct WindowTraits {
    using Value = HWND;
    static Value Invalid() { return nullptr; }
    static void Close(Value v) { ::DestroyWindow(v); }
};

struct ServiceHandleTraits {  // the service control manager and its services
    using Value = SC_HANDLE;
    static Value Invalid() { return nullptr; }
    static void Close(Value v) { ::CloseServiceHandle(v); }
};

using UniqueHandle = UniqueResource<HandleTraits>;
using UniqueFile = UniqueResource<FileHandleTraits>;
using UniqueModule = UniqueResource<ModuleTraits>;
using UniqueLocalMem = UniqueResource<LocalMemTraits>;
using UniqueFind = UniqueResource<FindTraits>;
using UniqueWindow = UniqueResource<WindowTraits>;
using UniqueService = UniqueResource<ServiceHandleTraits>;

// COM on the calling thread until Uninitialize or the end of the owner's scope; CoUninitialize
// runs once, and only when CoInitialize succeeded.
class ScopedCoInitialize {
public:
    ScopedCoInitialize() : hr_(::CoInitialize(nullptr)) {}
    ~ScopedCoInitialize() { Uninitialize(); }
    ScopedCoInitialize(const ScopedCoInitialize&) = delete;
    ScopedCoInitialize& operator=(const ScopedCoInitialize&) = delete;

    void Uninitialize() {
        if (SUCCEEDED(hr_)) ::CoUninitialize();
        hr_ = E_FAIL;
    }

private:
    HRESULT hr_;
};

}  // namespace base

namespace base {

struct BstrTraits {
    using Value = BSTR;
    static Value Invalid() { return nullptr; }
    static void Close(Value v) { ::SysFreeString(v); }
};
using UniqueBstr = UniqueResource<BstrTraits>;

}  // namespace base

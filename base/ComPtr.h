#pragma once
// Move-only owner of one COM interface reference. Sharing a reference is explicit (Share), so an
// accidental copy cannot happen; the owner releases its reference exactly once.
#include <unknwn.h>

#include <utility>

namespace base {

template <typename T>
class ComPtr {
public:
    ComPtr() = default;
    explicit ComPtr(T* owned) : ptr_(owned) {}  // takes over a reference the caller holds
    ~ComPtr() { Reset(); }

    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;
    ComPtr(ComPtr&& other) noexcept : ptr_(other.Detach()) {}
    ComPtr& operator=(ComPtr&& other) noexcept {
        if (this != &other) Reset(other.Detach());
        return *this;
    }

    // A second owner of the same object: adds a reference.
    static ComPtr Share(T* shared) {
        if (shared) shared->AddRef();
        return ComPtr(shared);
    }

    T* Get() const { return ptr_; }
    T* operator->() const { return ptr_; }
    explicit operator bool() const { return ptr_ != nullptr; }

    // For out-parameters: releases what is held first.
    T** Put() {
        Reset();
        return &ptr_;
    }

    template <typename U>
    HRESULT As(ComPtr<U>& out) const {
        if (!ptr_) return E_POINTER;
        return ptr_->QueryInterface(__uuidof(U), reinterpret_cast<void**>(out.Put()));
    }

    T* Detach() { return std::exchange(ptr_, nullptr); }
    void Reset(T* owned = nullptr) {
        T* old = std::exchange(ptr_, owned);
        if (old) old->Release();
    }

private:
    T* ptr_ = nullptr;
};

}  // namespace base

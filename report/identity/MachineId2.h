#pragma once
// The second machine identifier, "mid2": a SHA-1 body of the adapter, disk and processor texts (or
// a random value when the machine answers neither), its flags and a check byte; cached under HKLM
// (32-bit view) and recomputed by elevated processes.
#include <windows.h>
#include <unknwn.h>

#include <string>

#include "base/Locker.h"
#include "report/identity/MachineIdFormats.h"
#include "report/identity/StaticSingleton.h"

constexpr wchar_t kMid2CacheKey[] = L"SOFTWARE\\Ombrevale";

// E_INVALIDARG for a missing buffer or fewer than 50 characters; otherwise the identifier's object
// answers.
HRESULT GetMachineId2(wchar_t* buffer, DWORD count);

// The cache of the second identifier under a key of HKLM's 32-bit view.
CachedMid2 ReadCachedMid2(const wchar_t* keyPath);
void StoreMid2(const wchar_t* keyPath, const std::string& text, const std::string& cached);

// Whether mid2 treats this process as elevated: administrator rights, assumed before Windows Vista
// or when the token cannot say (base/TempFolders.h asks the token alone).
bool CountsAsElevatedForMid2();

// What deciding the second identifier needs from the machine. The default answers are this
// machine's; tests replace the hardware and elevation with recorded ones.
class CMid2Environment {
public:
    explicit CMid2Environment(const wchar_t* cacheKey) : cacheKey_(cacheKey) {}
    virtual ~CMid2Environment() = default;

    virtual bool IsElevated();
    // Adds the components of mask that are still missing.
    virtual void Gather(Mid2Components& components, BYTE mask);
    virtual void Wait(DWORD milliseconds);
    virtual bool NewGuid(GUID& guid);
    CachedMid2 ReadCache() { return ReadCachedMid2(cacheKey_); }
    void Store(const std::string& text, const std::string& cached) { StoreMid2(cacheKey_, text, cached); }

private:
    const wchar_t* cacheKey_;
};

// Decides the identifier: a valid cache serves a process that is not elevated; an elevated one
// recomputes, keeps a random value stable while the hardware stays unreadable, and stores a change.
std::string ComputeMid2(CMid2Environment& environment);

extern const IID IID_INewMID;
extern const IID IID_IExtend;

struct INewMID : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetNewMid(wchar_t* buffer, DWORD count) = 0;
};

// Extension slots the identifier object carries for its family of products; none is used here.
struct IExtend : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Extend1(DWORD_PTR, DWORD_PTR) = 0;
    virtual HRESULT STDMETHODCALLTYPE Extend2(DWORD_PTR, DWORD_PTR) = 0;
    virtual HRESULT STDMETHODCALLTYPE Extend3(DWORD_PTR, DWORD_PTR) = 0;
    virtual HRESULT STDMETHODCALLTYPE Extend4(DWORD_PTR, DWORD_PTR) = 0;
    virtual HRESULT STDMETHODCALLTYPE Extend5(DWORD_PTR, DWORD_PTR) = 0;
    virtual HRESULT STDMETHODCALLTYPE Extend6(DWORD_PTR, DWORD_PTR) = 0;
    virtual HRESULT STDMETHODCALLTYPE Extend7(DWORD_PTR, DWORD_PTR) = 0;
    virtual HRESULT STDMETHODCALLTYPE Extend8(DWORD_PTR, DWORD_PTR, DWORD_PTR) = 0;
};

class CEmptyExtendImpl : public IExtend {
public:
    HRESULT STDMETHODCALLTYPE Extend1(DWORD_PTR, DWORD_PTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Extend2(DWORD_PTR, DWORD_PTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Extend3(DWORD_PTR, DWORD_PTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Extend4(DWORD_PTR, DWORD_PTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Extend5(DWORD_PTR, DWORD_PTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Extend6(DWORD_PTR, DWORD_PTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Extend7(DWORD_PTR a, DWORD_PTR b) override { return Extend8(a, b, 0); }
    HRESULT STDMETHODCALLTYPE Extend8(DWORD_PTR, DWORD_PTR, DWORD_PTR) override { return E_NOTIMPL; }
    virtual ~CEmptyExtendImpl() = default;
};

// The process's one identifier object: computes the text once and hands out copies. Not reference
// counted; it lives until the process ends.
class COlvaneMID2 : public CEmptyExtendImpl, public INewMID, public static_singleton_base<COlvaneMID2> {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE GetNewMid(wchar_t* buffer, DWORD count) override;

private:
    friend class static_singleton_base<COlvaneMID2>;
    COlvaneMID2() = default;

    _BaseModule::CCriticalSection lock_;
    bool computed_ = false;
    wchar_t text_[50] = {};
};

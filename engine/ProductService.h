#pragma once
// The product's own Windows service: stopped and removed from the service control manager.
#include <windows.h>

#include <string>

#include "base/ProductConstants.h"

class CProductService {
public:
    explicit CProductService(const wchar_t* name) : name_(name ? name : L"") {}
    bool Stop();    // true when the stop request was accepted
    bool Delete();  // true when the service was marked for deletion

private:
    std::wstring name_;
};

// 0 on success, E_FAIL when the service cannot be opened or the call fails, E_POINTER when the
// service control manager cannot be opened. Neither waits for the service to stop.
HRESULT StopServiceByName(const wchar_t* name);
HRESULT DeleteServiceByName(const wchar_t* name);

// The uninstall step: stop, then delete "vorlixsvc"; FALSE when the deletion failed.
BOOL RemoveProductService();

#include "engine/ProductService.h"

#include "base/Owners.h"

namespace {

// The protection driver's unlock exchange. That driver and its protocol are not part of this
// project, so there is nothing to send; Stop goes on as if the exchange had failed.
void UnlockProtectionDriver() {}

template <typename Operation>
HRESULT WithService(const wchar_t* name, Operation operation) {
    base::UniqueService manager(::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
    if (!manager) return E_POINTER;
    base::UniqueService service(::OpenServiceW(manager.Get(), name, SERVICE_ALL_ACCESS));
    if (!service) return E_FAIL;
    return operation(service.Get()) ? S_OK : E_FAIL;
}

}  // namespace

bool CProductService::Stop() {
    UnlockProtectionDriver();
    return StopServiceByName(name_.c_str()) >= 0;
}

bool CProductService::Delete() { return DeleteServiceByName(name_.c_str()) >= 0; }

HRESULT StopServiceByName(const wchar_t* name) {
    return WithService(name, [](SC_HANDLE service) {
        SERVICE_STATUS status = {};
        return ::ControlService(service, SERVICE_CONTROL_STOP, &status) != FALSE;
    });
}

HRESULT DeleteServiceByName(const wchar_t* name) {
    return WithService(name, [](SC_HANDLE service) { return ::DeleteService(service) != FALSE; });
}

BOOL RemoveProductService() {
    CProductService service(kProductServiceName);
    service.Stop();
    return service.Delete();
}

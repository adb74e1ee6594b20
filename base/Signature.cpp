#include "base/Signature.h"

#include <softpub.h>
#include <wincrypt.h>
#include <wintrust.h>

#include <string>

#include "base/Path.h"
#include "base/WindowsVersion.h"

namespace {

// Windows before Vista had no dependable verification for this; such systems accept any file.
bool IsBeforeVista() {
    const OSVERSIONINFOEXW& version = base::ShimmedWindowsVersion();
    return version.dwMajorVersion != 0 && version.dwMajorVersion < 6;
}

// One verification of a file: the verdict and, while the object lives, the verification state
// (released with the "close" action).
class TrustVerification {
public:
    explicit TrustVerification(const wchar_t* path) {
        file_.cbStruct = sizeof(file_);
        file_.pcwszFilePath = path;
        data_.cbStruct = sizeof(data_);
        data_.dwUIChoice = WTD_UI_NONE;
        data_.fdwRevocationChecks = WTD_REVOKE_NONE;
        data_.dwUnionChoice = WTD_CHOICE_FILE;
        data_.pFile = &file_;
        data_.dwStateAction = WTD_STATEACTION_VERIFY;
        data_.dwProvFlags = WTD_REVOCATION_CHECK_CHAIN_EXCLUDE_ROOT | WTD_CACHE_ONLY_URL_RETRIEVAL;
        status_ = ::WinVerifyTrust(nullptr, &action_, &data_);
    }
    ~TrustVerification() {
        data_.dwStateAction = WTD_STATEACTION_CLOSE;
        ::WinVerifyTrust(nullptr, &action_, &data_);
    }
    TrustVerification(const TrustVerification&) = delete;
    TrustVerification& operator=(const TrustVerification&) = delete;

    LONG Status() const { return status_; }

    // The first signer's certificate's simple display name; false when there is no signer, no
    // certificate, or the name cannot be read (an empty name still counts as read).
    bool ReadSignerName(std::wstring& name) const {
        CRYPT_PROVIDER_DATA* provider = ::WTHelperProvDataFromStateData(data_.hWVTStateData);
        if (!provider || provider->csSigners < 1 || !provider->pasSigners) return false;
        const CRYPT_PROVIDER_SGNR& signer = provider->pasSigners[0];
        if (signer.csCertChain < 1 || !signer.pasCertChain || !signer.pasCertChain[0].pCert) return false;
        wchar_t buffer[512] = {};
        DWORD length =
            ::CertGetNameStringW(signer.pasCertChain[0].pCert, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, buffer, 512);
        if (length < 1 || length > 511) return false;
        name = buffer;
        return true;
    }

private:
    GUID action_ = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    WINTRUST_FILE_INFO file_ = {};
    WINTRUST_DATA data_ = {};
    LONG status_;
};

}  // namespace

bool IsAcceptableTrustStatus(LONG status, bool acceptUntrustedRoot) {
    return status == ERROR_SUCCESS || status == CERT_E_EXPIRED ||
           (acceptUntrustedRoot && status == CERT_E_UNTRUSTEDROOT);
}

bool IsFileSigned(const wchar_t* path) {
    if (!path || !base::PathExists(path)) return false;
    if (IsBeforeVista()) return true;
    TrustVerification verification(path);
    if (!IsAcceptableTrustStatus(verification.Status(), /*acceptUntrustedRoot=*/true)) return false;
    std::wstring signer;
    return verification.ReadSignerName(signer);
}

bool IsFileSignedBy(const wchar_t* path, const wchar_t* expectedSigner) {
    if (!expectedSigner) return true;
    if (!path || !base::PathExists(path)) return false;
    if (IsBeforeVista()) return true;
    TrustVerification verification(path);
    if (!IsAcceptableTrustStatus(verification.Status(), /*acceptUntrustedRoot=*/false)) return false;
    std::wstring signer;
    return verification.ReadSignerName(signer) && _wcsicmp(signer.c_str(), expectedSigner) == 0;
}

#pragma once
// The project's test CA in the machine's root store for a test's scope.
#include <windows.h>
#include <wincrypt.h>

#include <string>

#include "base/testsupport/TestSupport.h"

// Puts the project's test CA into the machine's root store for the scope (or takes it out).
class TrustedTestRoot {
public:
    explicit TrustedTestRoot(bool trusted) {
        store_ = ::CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_LOCAL_MACHINE, L"ROOT");
        std::string der = testing_support::ReadFileBytes(std::wstring(TEST_CA_DER));
        cert_ = ::CertCreateCertificateContext(X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(der.data()),
                                               static_cast<DWORD>(der.size()));
        Remove();
        if (trusted && store_ && cert_)
            ok_ = ::CertAddCertificateContextToStore(store_, cert_, CERT_STORE_ADD_REPLACE_EXISTING, nullptr);
        else
            ok_ = store_ && cert_;
    }
    ~TrustedTestRoot() {
        Remove();
        if (cert_) ::CertFreeCertificateContext(cert_);
        if (store_) ::CertCloseStore(store_, 0);
    }
    bool Ok() const { return ok_; }

private:
    void Remove() {
        if (!store_ || !cert_) return;
        if (PCCERT_CONTEXT found =
                ::CertFindCertificateInStore(store_, X509_ASN_ENCODING, 0, CERT_FIND_EXISTING, cert_, nullptr))
            ::CertDeleteCertificateFromStore(found);  // frees found
    }
    HCERTSTORE store_ = nullptr;
    PCCERT_CONTEXT cert_ = nullptr;
    bool ok_ = false;
};

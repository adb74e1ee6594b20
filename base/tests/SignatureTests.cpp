#include "base/Signature.h"

#include <gtest/gtest.h>
#include <wincrypt.h>

#include <string>

#include "base/testsupport/TestSupport.h"
#include "base/testsupport/TrustedTestRoot.h"

using testing_support::ReadFileBytes;

namespace {

const std::wstring kFixtures = SIGN_FIXTURE_DIR;  // unsigned.exe, signed.exe, expired.exe, other-root.exe
const std::wstring kTestCa = TEST_CA_DER;

TEST(Signature, AcceptableVerdicts) {
    const struct {
        LONG status;
        bool anySigner, namedSigner;  // IsFileSigned, IsFileSignedBy
    } cases[] = {
        {ERROR_SUCCESS, true, true},         {CERT_E_EXPIRED, true, true},
        {CERT_E_UNTRUSTEDROOT, true, false}, {TRUST_E_NOSIGNATURE, false, false},
        {TRUST_E_BAD_DIGEST, false, false},  {CERT_E_CHAINING, false, false},
        {CERT_E_REVOKED, false, false},      {TRUST_E_SUBJECT_NOT_TRUSTED, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsAcceptableTrustStatus(c.status, true), c.anySigner) << std::hex << c.status;
        EXPECT_EQ(IsAcceptableTrustStatus(c.status, false), c.namedSigner) << std::hex << c.status;
    }
}

// Real files through the real verification, with the test root trusted. Wine's verification
// checks neither the root's trust nor the validity period (docs/wine-notes.md), so the cases that
// hinge on those are the verdict table above; these are the ones both systems answer alike.
TEST(Signature, SignedFixtureFiles) {
    TrustedTestRoot root(true);
    ASSERT_TRUE(root.Ok());
    const struct {
        const wchar_t* file;
        const wchar_t* signer;
        bool anySigner, namedSigner;
    } cases[] = {
        {L"unsigned.exe", L"Kestrune Test Signing", false, false},
        {L"signed.exe", L"Kestrune Test Signing", true, true},
        {L"signed.exe", L"kestrune test SIGNING", true, true},  // the name's case is ignored
        {L"signed.exe", L"Kestrune Test Signin", true, false},
        {L"signed.exe", L"Other Test Signing", true, false},
        {L"expired.exe", L"Kestrune Expired Signing", true, true},
        {L"expired.exe", L"Kestrune Test Signing", true, false},
        {L"other-root.exe", L"Kestrune Test Signing", true, false},
        {L"missing.exe", L"Kestrune Test Signing", false, false},
    };
    for (const auto& c : cases) {
        std::wstring path = kFixtures + c.file;
        SCOPED_TRACE(base::WideToUtf8(path + L" / " + c.signer));
        EXPECT_EQ(IsFileSigned(path.c_str()), c.anySigner);
        EXPECT_EQ(IsFileSignedBy(path.c_str(), c.signer), c.namedSigner);
    }
}

TEST(Signature, NullArguments) {
    std::wstring unsignedFile = kFixtures + L"unsigned.exe";
    EXPECT_TRUE(IsFileSignedBy(unsignedFile.c_str(), nullptr));  // no check asked for
    EXPECT_FALSE(IsFileSigned(nullptr));
    EXPECT_FALSE(IsFileSignedBy(nullptr, L"Kestrune Test Signing"));
    EXPECT_FALSE(IsFileSigned(kFixtures.c_str()));  // a directory
}

}  // namespace

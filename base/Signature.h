#pragma once
// Authenticode checks that gate library loads, program starts and the deletion of unlisted files.
#include <windows.h>

// True when the file exists and carries an acceptable signature by anyone (an expired certificate
// or an untrusted root is accepted; a file signed only through a system catalogue is not).
bool IsFileSigned(const wchar_t* path);
// True when the signature is valid (an expired certificate is accepted, an untrusted root is not)
// and the signer's name equals expectedSigner without regard to case. A null expectedSigner asks
// for no check and answers true.
bool IsFileSignedBy(const wchar_t* path, const wchar_t* expectedSigner);

// Whether a verification verdict is acceptable: success, or an expired certificate; with
// acceptUntrustedRoot also an untrusted root.
bool IsAcceptableTrustStatus(LONG status, bool acceptUntrustedRoot);

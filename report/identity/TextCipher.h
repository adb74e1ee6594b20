#pragma once
// The text cipher shared with the installer, the product and the servers: Blowfish in ECB mode over
// zero-padded bytes, carried as Base64. Every byte of the key counts (GUID keys are 36 bytes).
#include <windows.h>

#include <string>

// FALSE and an empty result for an empty plain text or key.
BOOL EncryptString(const std::string& plain, const std::string& key, std::string& base64);
// The plain bytes up to the first zero byte (padding included); FALSE and an empty result for an
// empty or malformed text or an empty key.
BOOL DecryptString(const std::string& base64, const std::string& key, std::string& plain);

// UTF-16 over the same cipher, both texts and the key as UTF-8; empty on failure.
std::wstring EncryptStringW(const std::wstring& plain, const std::wstring& key);
std::wstring DecryptStringW(const std::wstring& base64, const std::wstring& key);

// The low-level Blowfish calls are deprecated in OpenSSL 3.0 but are exactly the ECB block
// primitive the cipher needs.
#define OPENSSL_API_COMPAT 0x10100000L
#define OPENSSL_SUPPRESS_DEPRECATED
#include "report/identity/TextCipher.h"

#include <openssl/blowfish.h>
#include <openssl/crypto.h>

#include <memory>

#include "base/Text.h"
#include "report/identity/Base64.h"

namespace {

// The key schedule, set up for one call and wiped when released.
class CBlowfish {
public:
    explicit CBlowfish(const std::string& key) : state_(new BF_KEY) {
        BF_set_key(state_.get(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(key.data()));
    }
    ~CBlowfish() { OPENSSL_cleanse(state_.get(), sizeof(BF_KEY)); }
    CBlowfish(const CBlowfish&) = delete;
    CBlowfish& operator=(const CBlowfish&) = delete;

    // ECB: every 8-byte block on its own; the length must be a multiple of 8.
    void Run(std::string& data, int direction) const {
        auto* bytes = reinterpret_cast<unsigned char*>(data.data());
        for (size_t i = 0; i + BF_BLOCK <= data.size(); i += BF_BLOCK)
            BF_ecb_encrypt(bytes + i, bytes + i, state_.get(), direction);
    }

private:
    std::unique_ptr<BF_KEY> state_;
};

std::string PaddedToBlocks(std::string data) {
    data.resize((data.size() + BF_BLOCK - 1) / BF_BLOCK * BF_BLOCK, '\0');
    return data;
}

}  // namespace

BOOL EncryptString(const std::string& plain, const std::string& key, std::string& base64) {
    base64.clear();
    if (plain.empty() || key.empty()) return FALSE;
    std::string data = PaddedToBlocks(plain);
    CBlowfish(key).Run(data, BF_ENCRYPT);
    base64 = Base64Encode(data);
    return TRUE;
}

BOOL DecryptString(const std::string& base64, const std::string& key, std::string& plain) {
    plain.clear();
    if (base64.empty() || key.empty()) return FALSE;
    std::string data;
    if (!Base64Decode(base64, data)) return FALSE;
    data = PaddedToBlocks(std::move(data));
    CBlowfish(key).Run(data, BF_DECRYPT);
    plain.assign(data.c_str());  // up to the first zero byte
    return TRUE;
}

std::wstring EncryptStringW(const std::wstring& plain, const std::wstring& key) {
    std::string base64;
    if (!EncryptString(base::WideToUtf8(plain), base::WideToUtf8(key), base64)) return std::wstring();
    return base::Utf8ToWide(base64);
}

std::wstring DecryptStringW(const std::wstring& base64, const std::wstring& key) {
    std::string plain;
    if (!DecryptString(base::WideToUtf8(base64), base::WideToUtf8(key), plain)) return std::wstring();
    return base::Utf8ToWide(plain);
}

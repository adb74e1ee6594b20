// The low-level SHA-1 calls are deprecated in OpenSSL 3.0 in favour of EVP, which (like the one-shot
// SHA1()) goes through the provider machinery for one short digest.
#define OPENSSL_API_COMPAT 0x10100000L
#define OPENSSL_SUPPRESS_DEPRECATED
#include "report/identity/IdentityHashes.h"

#include <openssl/sha.h>

#include <algorithm>
#include <cstring>

namespace {

// Both MidHash and Sha1Hex take their lower-case digits from this table.
constexpr char kHexDigits[] = "0123456789abcdef";

// High digit first: byte 0xA5 becomes "a5", and the text is always twice size long.
std::string ToHex(const uint8_t* bytes, size_t size) {
    std::string text;
    text.reserve(size * 2);
    for (size_t i = 0; i < size; ++i) {
        text += kHexDigits[bytes[i] >> 4];
        text += kHexDigits[bytes[i] & 15];
    }
    return text;
}

// RFC 1321, except that Final leaves the context as it is, which the identifier hash relies on.
class Md5 {
public:
    void Update(const uint8_t* input, size_t length) {
        // index is the number of bytes waiting in buffer_: count_ in bits, divided by 8, modulo
        // 64.
        size_t index = count_ >> 3 & 0x3F;
        count_ += static_cast<uint64_t>(length) << 3;
        size_t partLength = 64 - index;
        size_t i = 0;
        // With 10 bytes buffered and 60 more, 54 complete the block, the loop transforms nothing
        // more, and the last 6 bytes are buffered at index 0.
        if (length >= partLength) {
            std::memcpy(buffer_ + index, input, partLength);
            Transform(buffer_);
            // Whole 64-byte blocks are transformed straight from input without passing through
            // buffer_.
            for (i = partLength; i + 63 < length; i += 64) Transform(input + i);
            index = 0;
        }
        std::memcpy(buffer_ + index, input + i, length - i);
    }

    // Pads through Update (so the count grows by the padding) and transforms the length block
    // directly (so it does not).
    void Final(uint8_t digest[16]) {
        // The length is taken before padding, so the length block holds the message size rather
        // than the padded size.
        uint64_t bits = count_;
        size_t index = count_ >> 3 & 0x3F;
        // Padding brings the byte count to 56 modulo 64: index 10 pads 46 bytes, and index 60 pads
        // 60, which spills into a new block.
        size_t padLength = index < 56 ? 56 - index : 120 - index;
        // Only the first byte is 0x80; the rest are zero.
        static const uint8_t kPadding[64] = {0x80};
        Update(kPadding, padLength);
        // The length goes into bytes 56 to 63 lowest byte first.
        for (int i = 0; i < 8; ++i) buffer_[56 + i] = static_cast<uint8_t>(bits >> (8 * i));
        Transform(buffer_);
        // Each state word is written lowest byte first.
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) digest[4 * i + j] = static_cast<uint8_t>(state_[i] >> (8 * j));
    }

private:
    // Shifts here run from 4 to 23, so neither shift is ever by 32.
    static uint32_t Rotl(uint32_t x, int n) { return x << n | x >> (32 - n); }

    void Transform(const uint8_t block[64]) {
        static const uint32_t kSine[64] = {
            0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
            0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
            0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
            0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
            0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
            0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
            0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
            0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
        static const int kShift[16] = {7, 12, 17, 22, 5, 9, 14, 20, 4, 11, 16, 23, 6, 10, 15, 21};
        uint32_t x[16];
        // Four bytes make one word lowest first: 01 02 03 04 becomes 0x04030201.
        for (int i = 0; i < 16; ++i)
            x[i] = uint32_t{block[4 * i]} | uint32_t{block[4 * i + 1]} << 8 | uint32_t{block[4 * i + 2]} << 16 |
                   uint32_t{block[4 * i + 3]} << 24;
        uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];
        for (int i = 0; i < 64; ++i) {
            uint32_t f;
            int g;
            // Four rounds of 16 steps, each with its own mixing function and message word order;
            // step 17 reads word (5*17+1)%16, which is 6.
            switch (i / 16) {
                case 0:
                    f = (b & c) | (~b & d);
                    g = i;
                    break;
                case 1:
                    f = (b & d) | (c & ~d);
                    g = (5 * i + 1) % 16;
                    break;
                case 2:
                    f = b ^ c ^ d;
                    g = (3 * i + 5) % 16;
                    break;
                default:
                    f = c ^ (b | ~d);
                    g = 7 * i % 16;
                    break;
            }
            // The shift comes from row i/16 of kShift and column i%4, and the words then rotate
            // one place.
            uint32_t rotated = b + Rotl(a + f + kSine[i] + x[g], kShift[i / 16 * 4 + i % 4]);
            a = d;
            d = c;
            c = b;
            b = rotated;
        }
        state_[0] += a;
        state_[1] += b;
        state_[2] += c;
        state_[3] += d;
    }

    uint32_t state_[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
    uint64_t count_ = 0;  // in bits
    uint8_t buffer_[64] = {};
};

}  // namespace

std::string MidHash(const std::string& text) {
    // The text was formatted into a 260-byte buffer before hashing.
    size_t length = std::min<size_t>(std::strlen(text.c_str()), 259);
    Md5 md5;
    md5.Update(reinterpret_cast<const uint8_t*>(text.data()), length);
    uint8_t digest[16];
    md5.Final(digest);
    // Only this second digest is returned; the first Final serves only to advance the context.
    md5.Final(digest);
    return ToHex(digest, sizeof digest);
}

uint8_t Crc8Maxim(const void* data, size_t size) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    uint8_t crc = 0;
    for (size_t i = 0; i < size; ++i) {
        crc ^= bytes[i];
        // Each byte is XORed in, then each of eight right shifts XORs in 0x8C when the bit shifted
        // out was 1; empty input gives 0.
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? static_cast<uint8_t>(crc >> 1 ^ 0x8C) : crc >> 1;
    }
    return crc;
}

std::string Sha1Hex(const std::string& bytes) {
    uint8_t digest[SHA_DIGEST_LENGTH];
    SHA_CTX context;
    SHA1_Init(&context);
    // Unlike MidHash, every byte is hashed, embedded zeros included.
    SHA1_Update(&context, bytes.data(), bytes.size());
    SHA1_Final(digest, &context);
    return ToHex(digest, sizeof digest);
}

/*
 * Encodes bytes as Base64 with the standard alphabet and "=" padding, and decodes such text
 * strictly. Encoding packs each three bytes into a 24-bit value and emits four 6-bit indices into
 * kAlphabet. Decoding reverses this with SextetOf, reads trailing "=" as zero bits, and trims the
 * bytes those zeros produced.
 */
#include "report/identity/Base64.h"

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Gives the index of c in kAlphabet, or -1 for any other character. That includes "=", so an "="
// anywhere but the last two places makes the decode fail.
int SextetOf(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

}  // namespace

std::string Base64Encode(const std::string& bytes) {
    std::string text;
    text.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        unsigned v = static_cast<unsigned char>(bytes[i]) << 16 | static_cast<unsigned char>(bytes[i + 1]) << 8 |
                     static_cast<unsigned char>(bytes[i + 2]);
        text += kAlphabet[v >> 18 & 63];
        text += kAlphabet[v >> 12 & 63];
        text += kAlphabet[v >> 6 & 63];
        text += kAlphabet[v & 63];
    }
    // One or two leftover bytes become a final four-character group. For example, the single byte
    // 'M' (0x4D) gives v = 0x4D0000, indices 19 and 16, and so "TQ==".
    size_t rest = bytes.size() - i;
    if (rest > 0) {
        unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
        if (rest == 2) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        text += kAlphabet[v >> 18 & 63];
        text += kAlphabet[v >> 12 & 63];
        text += rest == 2 ? kAlphabet[v >> 6 & 63] : '=';
        text += '=';
    }
    return text;
}

BOOL Base64Decode(const std::string& text, std::string& bytes) {
    bytes.clear();
    size_t length = text.size();
    if (length < 4 || length % 4 != 0) return FALSE;
    size_t padding = 0;
    // Only the last two characters can count as padding. For "TQ==" the padding is 2.
    if (text[length - 1] == '=') padding = text[length - 2] == '=' ? 2 : 1;

    std::string out;
    out.reserve(length / 4 * 3);
    for (size_t i = 0; i < length; i += 4) {
        unsigned v = 0;
        for (size_t j = 0; j < 4; ++j) {
            size_t at = i + j;
            // Padding places add zero bits, so the last group still yields three bytes. The resize
            // below drops the extra ones: "TQ==" decodes to "M" plus two zeros, and those two
            // zeros are then removed.
            int sextet = at >= length - padding ? 0 : SextetOf(text[at]);
            if (sextet < 0) return FALSE;
            v = v << 6 | static_cast<unsigned>(sextet);
        }
        out += static_cast<char>(v >> 16 & 0xFF);
        out += static_cast<char>(v >> 8 & 0xFF);
        out += static_cast<char>(v & 0xFF);
    }
    out.resize(out.size() - padding);
    bytes.swap(out);
    return TRUE;
}

#pragma once
// The digests behind the machine identifiers. Their exact forms are shared with the product and
// its servers, so each must stay bit for bit as it is.
#include <cstdint>
#include <string>

// The 32 lower-case hexadecimal digits of the identifier hash: MD5 finalised twice on one context
// (the second finalisation continues from the state the first left), over the first 259 bytes.
std::string MidHash(const std::string& text);

// CRC-8/MAXIM (Dallas 1-Wire): reflected polynomial 0x8C, initial value 0, no final XOR.
uint8_t Crc8Maxim(const void* data, size_t size);

// SHA-1 as 40 lower-case hexadecimal digits.
std::string Sha1Hex(const std::string& bytes);

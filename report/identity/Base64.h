#pragma once
// Base64 with the standard alphabet and "=" padding, no line breaks. Decoding is strict: text made
// elsewhere with white space or another alphabet is refused rather than guessed at.
#include <windows.h>

#include <string>

std::string Base64Encode(const std::string& bytes);
// FALSE (and an empty result) unless the length is a positive multiple of 4, at most two "=" end
// it, and every other character is in the alphabet.
BOOL Base64Decode(const std::string& text, std::string& bytes);

#pragma once
// Reading members of a parsed JSON object with the caller's default: a missing member and a member
// of another type are treated alike; member names match without regard to ASCII letter case.
#include <memory>
#include <string>

#include <cjson/cJSON.h>

// A parsed tree, freed with cJSON_Delete.
struct JsonDeleter {
    void operator()(cJSON* item) const { cJSON_Delete(item); }
};
using JsonPtr = std::unique_ptr<cJSON, JsonDeleter>;

// Null when the text does not parse.
JsonPtr ParseJson(const char* text);

// The member's value when it is a number (a fraction truncated toward zero, values past the int
// range held at its ends), else fallback.
int GetJsonInt(const cJSON* object, const char* name, int fallback);
// The member's text when it is a string, else fallback.
std::string GetJsonString(const cJSON* object, const char* name, const std::string& fallback);
// The same, converted from UTF-8.
std::wstring GetJsonStringW(const cJSON* object, const char* name, const std::wstring& fallback);

/*
 * Thin readers over cJSON that turn a null tree, a null name, a missing member or a member of
 * another type into the caller's fallback.
 */
#include "report/net/JsonAccess.h"
#include "base/Text.h"

#include "report/identity/TextCipher.h"

// A null text gives a null pointer without calling the parser.
JsonPtr ParseJson(const char* text) { return JsonPtr(text ? cJSON_Parse(text) : nullptr); }

int GetJsonInt(const cJSON* object, const char* name, int fallback) {
    const cJSON* item = object && name ? cJSON_GetObjectItem(object, name) : nullptr;
    return cJSON_IsNumber(item) ? item->valueint : fallback;
}

std::string GetJsonString(const cJSON* object, const char* name, const std::string& fallback) {
    const cJSON* item = object && name ? cJSON_GetObjectItem(object, name) : nullptr;
    // A string item that has no text also yields the fallback.
    return cJSON_IsString(item) && item->valuestring ? std::string(item->valuestring) : fallback;
}

std::wstring GetJsonStringW(const cJSON* object, const char* name, const std::wstring& fallback) {
    const cJSON* item = object && name ? cJSON_GetObjectItem(object, name) : nullptr;
    return cJSON_IsString(item) && item->valuestring ? base::Utf8ToWide(item->valuestring) : fallback;
}

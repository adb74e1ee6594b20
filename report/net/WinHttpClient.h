#pragma once
// One HTTP request over WinHTTP, made synchronously on the calling thread with the user's proxy
// settings as browsers apply them (automatic set-up, then the manual proxy, then direct). WinHTTP is loaded from the
// system directory on first use (it is not a KnownDLL, so the programs do not import it). Shared by Netlark.dll and the
// statistics events.
#include <windows.h>

#include <string>

struct HttpReply {
    DWORD status = 0;  // HTTP status; 0 when no reply came
    std::string body;
};

// GET when formBody is null, else a POST of that form-encoded body; a redirect is never followed
// (its 3xx reply is the answer). TRUE when a reply with any status arrived (its body read whole, at most 16 MiB); FALSE
// for a URL WinHTTP cannot take, a failed connection, a time-out or a broken transfer.
BOOL WinHttpExchange(const std::wstring& url, const std::string* formBody, HttpReply& reply);

// application/x-www-form-urlencoded text of one value: letters, digits and "-._~" as they are,
// every other byte of its UTF-8 form as %XX.
std::string FormUrlEncode(const std::wstring& value);

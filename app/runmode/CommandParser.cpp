/*
 * Splits a command line with CommandLineToArgvW and fills the switch map, keyed by the trimmed,
 * upper-cased text before the first '='. The query methods upper-case their key the same way, so
 * lookups match regardless of case.
 */
#include "app/runmode/CommandParser.h"

#include <shellapi.h>

#include "base/Owners.h"
#include "base/Text.h"

using base::TrimSpace;
using base::UpperCase;

BOOL CCommandParser::Parse(const wchar_t* text) {
    text_ = text ? text : L"";
    parsed_ = 1;
    switches_.clear();

    int count = 0;
    // The map is already cleared, so a failed split leaves it empty while Parse still answers
    // TRUE; the array is freed by argsOwner.
    LPWSTR* args = ::CommandLineToArgvW(text_.c_str(), &count);
    if (!args) return TRUE;
    base::UniqueLocalMem argsOwner(reinterpret_cast<HLOCAL>(args));

    for (int i = 0; i < count; ++i) {
        std::wstring arg = args[i];
        std::wstring key, value;
        size_t equals = arg.find(L'=');
        if (equals == std::wstring::npos) {
            key = TrimSpace(arg);
        } else {
            key = TrimSpace(arg.substr(0, equals));
            value = TrimSpace(arg.substr(equals + 1));
            // The splitter can leave quotes around a value; one pair (or a lone quote) goes.
            if (!value.empty() && value.front() == L'"') value.erase(0, 1);
            if (!value.empty() && value.back() == L'"') value.pop_back();
        }
        // A repeated key overwrites the earlier one: "/KEY=a /KEY=b" keeps "b", and "a=b=c" gives
        // key A the value "b=c".
        switches_[UpperCase(key.c_str())] = std::move(value);
    }
    return TRUE;
}

BOOL CCommandParser::HasSwitch(const wchar_t* key) const { return switches_.count(UpperCase(key)) != 0; }

BOOL CCommandParser::GetValue(const wchar_t* key, std::wstring& value) const {
    auto found = switches_.find(UpperCase(key));
    if (found == switches_.end()) return FALSE;
    value = found->second;
    return TRUE;
}

BOOL CCommandParser::IsSilent() const { return HasSwitch(L"/Z") || HasSwitch(L"/S"); }

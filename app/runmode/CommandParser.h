#pragma once
// The run mode from the command line: a map from upper-cased keys to values, built once at start-up.
// An argument is "KEY=VALUE" or a bare "KEY"; keys match without regard to case, values keep theirs.
#include <windows.h>

#include <map>
#include <string>

#include "base/Singleton.h"

class CCommandParser : public CSingletonT<CCommandParser> {
public:
    CCommandParser() = default;
    virtual ~CCommandParser() = default;
    CCommandParser(const CCommandParser&) = delete;
    CCommandParser& operator=(const CCommandParser&) = delete;

    // Replaces the whole map; a null text counts as empty. Always answers 1.
    BOOL Parse(const wchar_t* text);
    BOOL HasSwitch(const wchar_t* key) const;
    // Leaves value unchanged when the key is absent.
    BOOL GetValue(const wchar_t* key, std::wstring& value) const;
    // "/Z" or "/S".
    BOOL IsSilent() const;

    const std::map<std::wstring, std::wstring>& Switches() const { return switches_; }

private:
    std::wstring text_;
    int parsed_ = 0;
    std::map<std::wstring, std::wstring> switches_;
};

#include "base/testsupport/TestEnvironment.h"

#include <windows.h>

#include <cstdio>
#include <cwchar>

namespace testing_support {

namespace {

// The first call gives the size including the terminator, and zero means unset. A second result of
// zero, or one that no longer fits in the buffer, is also reported as unset.
bool ReadVariable(const wchar_t* name, std::wstring& value) {
    DWORD size = ::GetEnvironmentVariableW(name, nullptr, 0);
    if (size == 0) return false;
    std::wstring buffer(size, L'\0');
    DWORD length = ::GetEnvironmentVariableW(name, &buffer[0], size);
    if (length == 0 || length >= size) return false;
    value.assign(buffer.c_str(), length);
    return true;
}

unsigned ChooseSeed(unsigned fixedSeed) {
    std::wstring text;
    // At most ten digits keep the value within unsigned long long. For example, "4294967296"
    // passes every digit check but exceeds 0xFFFFFFFF and falls back to the fixed seed, as do
    // signs, spaces and empty text.
    if (!ReadVariable(kTestSeedVariable, text) || text.empty() || text.size() > 10) return fixedSeed;
    unsigned long long value = 0;
    for (wchar_t c : text) {
        if (c < L'0' || c > L'9') return fixedSeed;
        value = value * 10 + static_cast<unsigned>(c - L'0');
    }
    return value > 0xFFFFFFFFull ? fixedSeed : static_cast<unsigned>(value);
}

std::string SeedNote(unsigned seed) {
    return "random cases from seed " + std::to_string(seed) +
           " (run again with UNINST_TEST_SEED=" + std::to_string(seed) + ")";
}

}  // namespace

ScopedEnvironmentVariable::ScopedEnvironmentVariable(const wchar_t* name, const wchar_t* value) : name_(name) {
    // The old value is read before the new one is set, so the destructor can restore it, or remove
    // the variable when there was none.
    hadOld_ = ReadVariable(name, old_);
    ::SetEnvironmentVariableW(name, value);
}

ScopedEnvironmentVariable::~ScopedEnvironmentVariable() {
    ::SetEnvironmentVariableW(name_.c_str(), hadOld_ ? old_.c_str() : nullptr);
}

TestSeed::TestSeed(unsigned fixedSeed) : value_(ChooseSeed(fixedSeed)), trace_(__FILE__, __LINE__, SeedNote(value_)) {
    std::printf("%s\n", SeedNote(value_).c_str());
    std::fflush(stdout);
}

}  // namespace testing_support

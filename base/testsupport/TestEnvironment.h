#pragma once
// The tests' own settings: environment variables changed for one scope, and the seed of a loop of
// random cases.
#include <gtest/gtest.h>

#include <string>

namespace testing_support {

// Sets (or, with null, removes) an environment variable of this process for the scope of the owner;
// the earlier value (or none) comes back. Programs started meanwhile inherit the change.
class ScopedEnvironmentVariable {
public:
    ScopedEnvironmentVariable(const wchar_t* name, const wchar_t* value);
    ~ScopedEnvironmentVariable();
    ScopedEnvironmentVariable(const ScopedEnvironmentVariable&) = delete;
    ScopedEnvironmentVariable& operator=(const ScopedEnvironmentVariable&) = delete;

private:
    std::wstring name_;
    bool hadOld_ = false;
    std::wstring old_;
};

// The variable that replaces every loop's fixed seed, to run other cases or repeat a reported one.
constexpr wchar_t kTestSeedVariable[] = L"UNINST_TEST_SEED";

// The seed of one loop of random cases: UNINST_TEST_SEED when it holds a decimal number, else the
// loop's fixed seed. It is printed at once, and every failure in the owner's scope names it.
class TestSeed {
public:
    explicit TestSeed(unsigned fixedSeed);
    TestSeed(const TestSeed&) = delete;
    TestSeed& operator=(const TestSeed&) = delete;
    unsigned Value() const { return value_; }

private:
    unsigned value_;
    testing::ScopedTrace trace_;
};

}  // namespace testing_support

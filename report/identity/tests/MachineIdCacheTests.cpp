// The identifier caches and the decisions around them, against keys of the test's own, with the
// hardware and the elevation replaced by recorded answers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "report/identity/IdentityHashes.h"
#include "report/identity/MachineId.h"
#include "report/identity/MachineId2.h"
#include "report/identity/tests/TestRegistryKey.h"

namespace {

// ---- mid ----

std::string RunComputeMid(const TestRegistryKey& key, const std::string& source, int* calls = nullptr) {
    // The buffer is zeroed so that a call that writes nothing reads back as an empty string.
    char buffer[260] = {};
    // The lambda supplies the hardware text; counting its calls shows whether ComputeMid read the
    // hardware or answered from the cache.
    ComputeMid(buffer, sizeof buffer, key.Path(), [&] {
        if (calls) ++*calls;
        return source;
    });
    return buffer;
}

TEST(MidCache, ComputedStoredAndThenServedFromTheCache) {
    TestRegistryKey key(L"mid");
    int calls = 0;
    // The identifier is MidHash of the hardware text, and the stored value appends MidHash of the
    // identifier as a check half.
    std::string mid = RunComputeMid(key, "GenuineIntel:bfebfbffWD-123001122334455", &calls);
    EXPECT_EQ(mid, MidHash("GenuineIntel:bfebfbffWD-123001122334455"));
    EXPECT_EQ(key.Text(L"mid"), mid + MidHash(mid));
    // There was no earlier value, so nothing is moved to mid_old.
    EXPECT_EQ(key.Text(L"mid_old"), "");
    // Stored with its terminator, as a well-formed REG_SZ.
    DWORD type = 0;
    std::string bytes;
    ASSERT_TRUE(key.Read(L"mid", type, bytes));
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    // The 64 characters plus the terminator make 65 wide characters.
    EXPECT_EQ(bytes.size(), 65u * sizeof(wchar_t));

    // Different hardware text no longer matters once a valid cache exists, and the count stays at
    // 1.
    EXPECT_EQ(RunComputeMid(key, "other hardware", &calls), mid);
    EXPECT_EQ(calls, 1);  // the second call never asked the hardware
}

// The check half is compared without regard to case: an upper-case check is accepted, and the
// cache is not rewritten.
TEST(MidCache, CheckHalfInAnotherCaseIsValid) {
    TestRegistryKey key(L"mid-case");
    std::string mid = MidHash("cached");
    std::string check = MidHash(mid);
    for (auto& c : check) c = static_cast<char>(std::toupper(c));
    ASSERT_TRUE(key.WriteText(L"mid", mid + check));
    int calls = 0;
    EXPECT_EQ(RunComputeMid(key, "hardware", &calls), mid);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(key.Text(L"mid"), mid + check);  // left as it was
}

TEST(MidCache, InvalidCacheIsReplacedAndKeptAsOld) {
    const std::string mid = MidHash("cached");
    // The three invalid values are a check half one digit short, a check half from the wrong text,
    // and text that is not an identifier at all.
    const std::string invalid[] = {mid + MidHash(mid).substr(1), mid + MidHash("x"), "garbage"};
    for (const auto& stale : invalid) {
        // A fresh key for each case keeps mid_old from one case out of the next.
        TestRegistryKey key(L"mid-stale");
        ASSERT_TRUE(key.WriteText(L"mid", stale));
        std::string fresh = RunComputeMid(key, "hardware");
        EXPECT_EQ(fresh, MidHash("hardware"));
        EXPECT_EQ(key.Text(L"mid"), fresh + MidHash(fresh));
        EXPECT_EQ(key.Text(L"mid_old"), stale);
    }
}

TEST(MidCache, NothingReadableGivesTheFailureHashUncached) {
    TestRegistryKey key(L"mid-failed");
    // Empty hardware text gives the identifier of a fixed failure text and creates no key, so a
    // later run reads the hardware again.
    EXPECT_EQ(RunComputeMid(key, ""), MidHash("Mid2Failed"));
    EXPECT_FALSE(key.Exists());
}

TEST(MidCache, ArgumentChecks) {
    TestRegistryKey key(L"mid-args");
    char small[31];
    std::memset(small, 'x', sizeof small);
    ComputeMid(small, sizeof small, key.Path(), [] { return std::string("hardware"); });
    // 31 bytes cannot hold 32 digits and a terminator; the size is checked before anything is
    // computed or stored, so the buffer and the registry stay untouched.
    EXPECT_EQ(small[0], 'x');  // 31 bytes do not hold the identifier
    EXPECT_FALSE(key.Exists());
    EXPECT_FALSE(GetMachineIdW(nullptr, 260));
    wchar_t one[1];
    // A null buffer and a zero size are both refused with FALSE.
    EXPECT_FALSE(GetMachineIdW(one, 0));
}

// ---- mid2 ----

// Hardware as a sequence of answers: each gathering takes the next one (the last repeats).
class RecordedMachine : public CMid2Environment {
public:
    // Recorded answers replace elevation, hardware gathering, waiting and GUID creation, so the
    // cache decisions can be driven step by step.
    RecordedMachine(const wchar_t* key, bool elevated, std::vector<Mid2Components> answers)
        : CMid2Environment(key), elevated_(elevated), answers_(std::move(answers)) {}

    bool IsElevated() override { return elevated_; }
    void Gather(Mid2Components& components, BYTE mask) override {
        // The index is clamped to the last answer: with answers {a, b} the gatherings see a, b, b
        // and so on.
        const Mid2Components& answer = answers_[std::min(gathered_, answers_.size() - 1)];
        ++gathered_;
        // A component is filled only if the mask asks for it, it is still missing and the answer
        // has text, so a second gathering adds only what the first lacked.
        auto take = [&](BYTE bit, std::string& slot, const std::string& text) {
            if (!(mask & bit) || (components.flags & bit) || text.empty()) return;
            slot = text;
            components.flags |= bit;
        };
        take(kMid2Adapter, components.adapter, answer.adapter);
        take(kMid2Disk, components.disk, answer.disk);
        take(kMid2Processor, components.processor, answer.processor);
    }
    // Waits are added up instead of slept, so the 500 ms retry is checked without delaying the
    // test.
    void Wait(DWORD milliseconds) override { waited_ += milliseconds; }
    bool NewGuid(GUID& guid) override {
        if (!guidsAvailable_) return false;
        // Each GUID differs in its first field, so successive random values differ.
        guid = GUID{0x12345678u + static_cast<unsigned long>(guids_++), 0x1234, 0x5678, {1, 2, 3, 4, 5, 6, 7, 8}};
        return true;
    }

    void NoGuids() { guidsAvailable_ = false; }
    size_t Gathered() const { return gathered_; }
    DWORD Waited() const { return waited_; }

private:
    bool elevated_;
    std::vector<Mid2Components> answers_;
    size_t gathered_ = 0;
    DWORD waited_ = 0;
    int guids_ = 0;
    bool guidsAvailable_ = true;
};

Mid2Components Hardware(const char* adapter, const char* disk, const char* processor) {
    // Flags start at 0: a recorded answer carries no gathered components until Gather sets their
    // bits.
    return Mid2Components{adapter, disk, processor, 0};
}

const Mid2Components kFullMachine = Hardware("001122334455", "WD-WCAV12345678WDC WD10EZEX", "GenuineIntel,906ea,i7");
const Mid2Components kOnlyProcessor = Hardware("", "", "GenuineIntel,906ea,i7");
// The full body is the SHA-1 of adapter, disk and processor joined in that order, giving 40 hex
// digits.
const std::string kFullBody = Sha1Hex("001122334455WD-WCAV12345678WDC WD10EZEXGenuineIntel,906ea,i7");

bool IsWellFormedMid2(const std::string& text) {
    return text.size() == kMid2Length && text.find_first_not_of("0123456789abcdef") == std::string::npos &&
           HasValidMid2Check(text);
}

TEST(Mid2Cache, LimitedRunStoresMarkedBodyThenElevatedRunReplacesIt) {
    TestRegistryKey key(L"m2-elevation");
    RecordedMachine limited(key.Path(), false, {kFullMachine});
    std::string first = ComputeMid2(limited);
    // A limited run builds the value as BuildMid2 does with every component present and the
    // elevation argument false.
    EXPECT_EQ(first, [] {
        std::string t;
        BuildMid2(Mid2Components{kFullMachine.adapter, kFullMachine.disk, kFullMachine.processor, kMid2AllComponents},
                  false, nullptr, t);
        return t;
    }());
    // A limited run replaces the first 8 digits with "e" and keeps the other 32 digits of the
    // hashed body.
    EXPECT_EQ(first.substr(0, 8), "eeeeeeee");
    EXPECT_EQ(first.substr(8, 32), kFullBody.substr(8));
    EXPECT_EQ(first.substr(40, 2), "2b");
    EXPECT_EQ(key.Text(L"m2"), first);
    // The adapter and the disk both answered on the first gathering, so no retry was needed.
    EXPECT_EQ(limited.Waited(), 0u);  // adapter and disk both answered: no second try

    // A limited run takes the valid cache without asking the hardware.
    RecordedMachine limitedAgain(key.Path(), false, {kFullMachine});
    EXPECT_EQ(ComputeMid2(limitedAgain), first);
    EXPECT_EQ(limitedAgain.Gathered(), 0u);

    // An elevated run stores the unmarked body and moves the limited value to m2_old.
    RecordedMachine elevated(key.Path(), true, {kFullMachine});
    std::string second = ComputeMid2(elevated);
    EXPECT_EQ(second.substr(0, 40), kFullBody);
    EXPECT_TRUE(IsWellFormedMid2(second));
    EXPECT_EQ(key.Text(L"m2"), second);
    EXPECT_EQ(key.Text(L"m2_old"), first);

    // An elevated run that computes the same value writes nothing.
    ASSERT_TRUE(key.WriteText(L"m2_old", "marker"));
    RecordedMachine elevatedAgain(key.Path(), true, {kFullMachine});
    EXPECT_EQ(ComputeMid2(elevatedAgain), second);
    EXPECT_EQ(key.Text(L"m2_old"), "marker");
}

TEST(Mid2Cache, MalformedCachedValuesAreIgnored) {
    std::string good;
    BuildMid2(Mid2Components{kFullMachine.adapter, kFullMachine.disk, kFullMachine.processor, kMid2AllComponents}, true,
              nullptr, good);
    std::string badCheck = good;
    // Flipping the last digit breaks only the check.
    badCheck[43] = badCheck[43] == '0' ? '1' : '0';
    // The stale values are one digit short, one digit too long, and a value with a wrong check.
    const std::string stale[] = {good.substr(0, 43), good + "0", badCheck};
    for (const auto& value : stale) {
        TestRegistryKey key(L"m2-malformed");
        ASSERT_TRUE(key.WriteText(L"m2", value));
        // A limited run would take a valid cache as it is; these it recomputes and replaces.
        RecordedMachine limited(key.Path(), false, {kFullMachine});
        std::string text = ComputeMid2(limited);
        EXPECT_EQ(text.substr(0, 8), "eeeeeeee") << value;
        EXPECT_EQ(key.Text(L"m2"), text);
        EXPECT_EQ(key.Text(L"m2_old"), value);
    }
    TestRegistryKey key(L"m2-type");
    DWORD number = 7;
    // A value of the wrong registry type is ignored in the same way.
    ASSERT_TRUE(key.Write(L"m2", REG_DWORD, &number, sizeof number));
    RecordedMachine limited(key.Path(), false, {kFullMachine});
    EXPECT_EQ(ComputeMid2(limited).substr(0, 8), "eeeeeeee");
}

TEST(Mid2Cache, RandomFallbackStaysStableUntilTheHardwareAnswers) {
    TestRegistryKey key(L"m2-random");
    RecordedMachine blind(key.Path(), true, {kOnlyProcessor});
    // With only the processor answering, the code retries once after 500 ms and then falls back to
    // a random body prefixed with "ffffffff".
    std::string random = ComputeMid2(blind);
    EXPECT_EQ(random.substr(0, 8), "ffffffff");
    EXPECT_EQ(random.substr(40, 2), "10");
    EXPECT_TRUE(IsWellFormedMid2(random));
    EXPECT_EQ(blind.Waited(), 500u);  // one second try
    EXPECT_EQ(blind.Gathered(), 2u);
    EXPECT_EQ(key.Text(L"m2"), random);

    // Still blind, elevated or not: the cached random value, nothing written.
    for (bool elevated : {true, false}) {
        RecordedMachine stillBlind(key.Path(), elevated, {kOnlyProcessor});
        // A cached random value is kept while the hardware still does not answer, and m2_old is
        // not written.
        EXPECT_EQ(ComputeMid2(stillBlind), random);
        EXPECT_EQ(key.Text(L"m2_old"), "");
    }

    // A limited run that now reads the hardware still takes the cache; an elevated one replaces it.
    RecordedMachine limitedSeeing(key.Path(), false, {kFullMachine});
    // A limited run keeps even a random cache; only an elevated run replaces it with the hashed
    // body.
    EXPECT_EQ(ComputeMid2(limitedSeeing), random);
    RecordedMachine seeing(key.Path(), true, {kFullMachine});
    std::string hashed = ComputeMid2(seeing);
    EXPECT_EQ(hashed.substr(0, 40), kFullBody);
    EXPECT_EQ(key.Text(L"m2"), hashed);
    EXPECT_EQ(key.Text(L"m2_old"), random);
}

TEST(Mid2Cache, NoGuidGivesZerosStoredWithGatheredFlags) {
    TestRegistryKey key(L"m2-zeros");
    RecordedMachine blind(key.Path(), true, {kOnlyProcessor});
    blind.NoGuids();
    std::string text = ComputeMid2(blind);
    // With no GUID the body is 40 zeros, yet the flags still record what was gathered and the
    // value is stored.
    EXPECT_EQ(text.substr(0, 42), std::string(40, '0') + "08");
    EXPECT_TRUE(IsWellFormedMid2(text));
    EXPECT_EQ(key.Text(L"m2"), text);
}

TEST(Mid2Cache, SecondTryPicksUpALateAdapter) {
    TestRegistryKey key(L"m2-late");
    Mid2Components late = Hardware("001122334455", "", "GenuineIntel,906ea,i7");
    RecordedMachine machine(key.Path(), true, {kOnlyProcessor, late});
    std::string text = ComputeMid2(machine);
    // The second gathering added the adapter, so the body hashes the adapter and the processor
    // without a disk.
    EXPECT_EQ(text.substr(0, 40), Sha1Hex("001122334455GenuineIntel,906ea,i7"));
    EXPECT_EQ(text.substr(40, 2), "29");
    EXPECT_EQ(machine.Waited(), 500u);
    EXPECT_EQ(key.Text(L"m2"), text);
}

TEST(Mid2Cache, ChangedValueIsBuiltAgainWhenTheSecondTryFindsMore) {
    TestRegistryKey key(L"m2-late-disk");
    RecordedMachine before(key.Path(), true, {Hardware("AABBCCDDEEFF", "", "GenuineIntel,906ea,i7")});
    std::string old = ComputeMid2(before);
    // Another adapter now, and the disk only on the second try: the stored value includes the disk.
    Mid2Components adapterOnly = Hardware("001122334455", "", "GenuineIntel,906ea,i7");
    RecordedMachine machine(key.Path(), true, {adapterOnly, kFullMachine});
    // The second try found the disk, so the value is built again from all three components before
    // it is stored.
    std::string text = ComputeMid2(machine);
    EXPECT_EQ(text.substr(0, 40), kFullBody);
    EXPECT_EQ(text.substr(40, 2), "2b");
    EXPECT_EQ(key.Text(L"m2"), text);
    EXPECT_EQ(key.Text(L"m2_old"), old);
}

TEST(Mid2Object, ArgumentsAndInterfaces) {
    wchar_t small[49];
    // A 49-character buffer is refused with E_INVALIDARG, as is a null one.
    EXPECT_EQ(GetMachineId2(small, 49), E_INVALIDARG);
    EXPECT_EQ(GetMachineId2(nullptr, 260), E_INVALIDARG);

    COlvaneMID2* object = COlvaneMID2::Instance();
    // Instance returns the same object on every call.
    EXPECT_EQ(object, COlvaneMID2::Instance());
    IUnknown* unknown = nullptr;
    ASSERT_EQ(object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
    // The IUnknown pointer is the INewMID base of the object.
    EXPECT_EQ(static_cast<void*>(unknown), static_cast<void*>(static_cast<INewMID*>(object)));
    IExtend* extend = nullptr;
    ASSERT_EQ(object->QueryInterface(IID_IExtend, reinterpret_cast<void**>(&extend)), S_OK);
    EXPECT_EQ(extend->Extend7(1, 2), E_NOTIMPL);
    void* other = reinterpret_cast<void*>(1);
    // For an interface the object does not support, the output is cleared to null; it is preset to
    // 1 so that the clearing can be seen.
    EXPECT_EQ(object->QueryInterface(IID_IDispatch, &other), E_NOINTERFACE);
    EXPECT_EQ(other, nullptr);
    // The counts are checked as AddRef returning 2 and Release returning 1.
    EXPECT_EQ(object->AddRef(), 2u);
    EXPECT_EQ(object->Release(), 1u);
}

}  // namespace

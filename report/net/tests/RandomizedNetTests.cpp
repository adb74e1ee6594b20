// Mangled server replies through both parsers and the JSON accessors, and random URLs through the
// OEM host redirection: no crash, and the rules that must hold for any input hold.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>

#include "base/Owners.h"
#include "base/RegistryKey.h"
#include "base/testsupport/TestEnvironment.h"
#include "report/identity/TextCipher.h"
#include "report/net/FeedbackConfig.h"
#include "report/net/JsonAccess.h"
#include "report/net/Statistic.h"

namespace {

constexpr unsigned kFixedSeed = 20261212;
constexpr int kRounds = 100000;

const char* const kSeeds[] = {
    R"({"errno":0,"data":"1,4"})",
    R"({"errno":0,"data":"2,"})",
    R"({"errno":0,"data":{"uninstall_questionnaire":{"status":"1","url":"https://q.example/a"}}})",
    R"({"errno":0.5,"data":{"uninstall_questionnaire":{"status":"0"}},"x":[1,2,{"y":null}]})",
    R"({"ERRNO":-0,"DATA":"\u671f,\ud83d\ude00,7"})",
    R"([{"errno":0}])",
};

const char kAlphabet[] = "{}[]\":,0123456789-+.eE\\u tfnrl\x01\xff\xe6\x9c\x9f";

std::string Mangle(std::mt19937& random, std::string text) {
    int edits = 1 + static_cast<int>(random() % 6);
    for (int i = 0; i < edits; ++i) {
        // at runs from 0 to the length, so an insert can land at the very end; the erase and
        // overwrite cases check at < size, and truncating at the length leaves the text as it was.
        size_t at = text.empty() ? 0 : random() % (text.size() + 1);
        char c = kAlphabet[random() % (sizeof kAlphabet - 1)];
        switch (random() % 5) {
            case 0:
                text.insert(at, 1, c);
                break;
            case 1:
                // std::string::erase clamps a count that runs past the end, so removing up to four
                // characters near the tail is fine.
                if (at < text.size()) text.erase(at, 1 + random() % 4);
                break;
            case 2:
                if (at < text.size()) text[at] = c;
                break;
            case 3:
                text.resize(at);
                break;
            default: {  // a copy of a piece of itself
                // substr clamps its length at the end, and on empty text it yields an empty piece,
                // so this case never throws.
                size_t from = text.empty() ? 0 : random() % text.size();
                text.insert(at, text.substr(from, random() % 12));
            }
        }
    }
    return text;
}

TEST(Randomized, MangledRepliesThroughBothParsersAndTheAccessors) {
    testing_support::TestSeed seed(kFixedSeed);
    std::mt19937 random(seed.Value());
    const std::vector<int> defaults = {1, 2, 3, 4};
    // Includes names absent from every seed and the empty name, so the accessors also see lookups
    // that find nothing.
    const char* names[] = {"errno", "data", "status", "url", "ERRNO", "x", ""};
    int changedLists = 0, parsed = 0;
    for (int round = 0; round < kRounds; ++round) {
        // Each round mangles a fresh copy of one of the six seeds, so most replies stay close to
        // JSON and reach deep into the parsers.
        std::string reply = Mangle(random, kSeeds[random() % std::size(kSeeds)]);
        std::vector<int> reasons = defaults;
        int fromServer = 0;
        // Starts from a known list so the test can tell whether the parser touched it.
        ParseFeedback(reply.c_str(), reasons, fromServer);
        // The rule: a nonzero flag means the list was replaced by a non-empty one; a zero flag
        // means the list was left exactly as given.
        if (fromServer) {
            ++changedLists;
            ASSERT_FALSE(reasons.empty()) << "reply " << reply;
        } else {
            ASSERT_EQ(reasons, defaults) << "reply " << reply;
        }
        std::wstring url = L"unchanged";
        ParseQuestionnaire(reply.c_str(), url);
        JsonPtr root = ParseJson(reply.c_str());
        // A reply that cJSON cannot parse must never produce a questionnaire URL.
        if (!root) {
            ASSERT_EQ(url, L"unchanged") << "reply " << reply;
            continue;
        }
        ++parsed;
        for (const char* name : names) {
            const cJSON* item = cJSON_GetObjectItem(root.get(), name);
            // -12345 works as a marker: any item that is not a number, including a missing one,
            // must give back the default. Numbers are not checked.
            int value = GetJsonInt(root.get(), name, -12345);
            if (!cJSON_IsNumber(item)) {
                ASSERT_EQ(value, -12345);
            }
            std::string text = GetJsonString(root.get(), name, "fallback");
            if (!cJSON_IsString(item)) {
                ASSERT_EQ(text, "fallback");
            }
            // Only checked for not crashing; there is no rule on its result.
            GetJsonStringW(root.get(), name, L"fallback");
        }
    }
    printf("%d of %d replies parsed, %d changed the list\n", parsed, kRounds, changedLists);
    // Guards against a run in which the mangling breaks every reply and the accessor checks never
    // run.
    EXPECT_GT(parsed, 0);
}

TEST(Randomized, UrlsThroughTheOemRedirection) {
    const wchar_t* path = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\vuzezira.exe";
    const std::wstring key = L"2B6E9D41-0FA8-4C57-8E32-A96D15C0B7E3";
    {
        base::CRegistryKey owner;
        // Writes the flag and one mapping. Both the value name and its data are encrypted with the
        // key, so the config has to decrypt them.
        ASSERT_EQ(owner.Create(HKEY_CURRENT_USER, path, KEY_ALL_ACCESS), ERROR_SUCCESS);
        auto set = [&](const std::wstring& name, const std::wstring& value) {
            owner.SetValue(name.c_str(), REG_SZ, value.c_str(),
                           static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
        };
        set(L"oem_f", L"1");
        set(EncryptStringW(L"statis", key), EncryptStringW(L"mapped.example", key));
    }
    // The config is built while the values exist. The key is deleted straight after, so every
    // later redirect relies on what the constructor read.
    COemConfig config(L"vuzezira", HKEY_CURRENT_USER);
    ::RegDeleteKeyW(HKEY_CURRENT_USER, path);
    ASSERT_TRUE(config.IsEnabled());

    testing_support::TestSeed seed(kFixedSeed);
    std::mt19937 random(seed.Value());
    const wchar_t pieces[] = L"http:/ab.c:8?&=%\u671f";
    int redirected = 0;
    for (int round = 0; round < kRounds; ++round) {
        std::wstring url;
        // Half the URLs start with a scheme, so a good share have a host that can be replaced.
        if (random() % 2) url = L"http://";
        size_t length = random() % 40;
        // The size minus one leaves out the terminating NUL.
        for (size_t i = 0; i < length; ++i) url += pieces[random() % (std::size(pieces) - 1)];
        // A name with no mapping must never change a URL.
        ASSERT_EQ(config.Redirect(L"other", url), url);
        std::wstring result = config.Redirect(L"statis", url);
        // With no "://", or with "://" at index 0, there is no host to replace.
        if (url.find(L"://") == std::wstring::npos || url.find(L"://") == 0) {
            ASSERT_EQ(result, url);
        }
        if (result != url) {
            ++redirected;
            // Any change has to come from the mapping, so the mapped host must appear in the
            // result.
            ASSERT_NE(result.find(L"mapped.example"), std::wstring::npos);
        }
    }
    printf("%d of %d URLs redirected\n", redirected, kRounds);
    EXPECT_GT(redirected, 0);
}

}  // namespace

#pragma once
// Where the program's requests go: the production servers in one place, and, in the test build
// only, the loopback server named by UNINST_TEST_SERVER.
#include <string>

// Host names of the product's servers.
constexpr wchar_t kStatisticsHost[] = L"tj.vorlixbizhi.com";
constexpr wchar_t kChannelReportHost[] = L"api.vorlixbizhi.com";
// The configuration requests' address formats (appver, modver, pid): empty in the shipped
// configuration, so both requests go out with an empty address and their defaults apply.
constexpr wchar_t kFeedbackUrlFormat[] = L"";
constexpr wchar_t kQuestionnaireUrlFormat[] = L"";

// "http://" + host + pathAndQuery, with the host replaced by the test server where one is set.
std::wstring ServerUrl(const wchar_t* host, const std::wstring& pathAndQuery);
// A complete URL with its scheme, host and port replaced by "http://" and the test server where
// one is set; otherwise (and for an empty URL or one without "://") unchanged.
std::wstring RouteToTestServer(const std::wstring& url);

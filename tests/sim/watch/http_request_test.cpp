// Tests the reading of the live view's requests: the request line, where a head ends, and a number of the query.
#include "sim/watch/http_request.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

struct RequestCase {
  const char* name;
  std::string head;
  int status;
  bool head_only;
  const char* path;
  const char* query;
};

void PrintTo(const RequestCase& row, std::ostream* out) { *out << row.name; }

class ReadsRequest : public ::testing::TestWithParam<RequestCase> {};

TEST_P(ReadsRequest, GivesItsPathOrTheStatusOfItsFault) {
  const RequestCase& c = GetParam();
  const sim::HttpRequest request = sim::parse_http_request(c.head);
  EXPECT_EQ(request.status, c.status);
  if (c.status != 200) return;
  EXPECT_EQ(request.head_only, c.head_only);
  EXPECT_EQ(request.path, c.path);
  EXPECT_EQ(request.query, c.query);
}

INSTANTIATE_TEST_SUITE_P(
    Heads, ReadsRequest,
    ::testing::Values(
        RequestCase{"Page", "GET / HTTP/1.1\r\nHost: x\r\n\r\n", 200, false, "/", ""},
        RequestCase{"FramesWithQuery", "GET /frames?since=12 HTTP/1.1\r\n\r\n", 200, false, "/frames", "since=12"},
        RequestCase{"HeadOnly", "HEAD /frames HTTP/1.0\r\n\r\n", 200, true, "/frames", ""},
        RequestCase{"BareLineFeeds", "GET / HTTP/1.1\n\n", 200, false, "/", ""},
        RequestCase{"Post", "POST / HTTP/1.1\r\nContent-Length: 3\r\n\r\n", 405, false, "", ""},
        RequestCase{"LowerCaseMethod", "get / HTTP/1.1\r\n\r\n", 400, false, "", ""},
        RequestCase{"NoVersion", "GET /\r\n\r\n", 400, false, "", ""},
        RequestCase{"NotHttp", "GET / FTP/1.0\r\n\r\n", 400, false, "", ""},
        RequestCase{"Http2", "GET / HTTP/2.0\r\n\r\n", 505, false, "", ""},
        RequestCase{"TargetNotAPath", "GET frames HTTP/1.1\r\n\r\n", 400, false, "", ""},
        RequestCase{"TwoBlanks", "GET  / HTTP/1.1\r\n\r\n", 400, false, "", ""},
        RequestCase{"ControlInTarget", std::string("GET /a\x01 HTTP/1.1\r\n\r\n"), 400, false, "", ""},
        RequestCase{"ByteAboveAsciiInTarget", "GET /\xc3\xa9 HTTP/1.1\r\n\r\n", 400, false, "", ""},
        RequestCase{"TargetTooLong", "GET /" + std::string(2000, 'a') + " HTTP/1.1\r\n\r\n", 414, false, "", ""},
        RequestCase{"Nothing", "\r\n\r\n", 400, false, "", ""}),
    [](const auto& row) { return std::string(row.param.name); });

struct HeadEndCase {
  const char* name;
  std::string received;
  std::size_t end;
};

void PrintTo(const HeadEndCase& row, std::ostream* out) { *out << row.name; }

class FindsHeadEnd : public ::testing::TestWithParam<HeadEndCase> {};

TEST_P(FindsHeadEnd, AfterTheFirstBlankLine) { EXPECT_EQ(sim::http_head_end(GetParam().received), GetParam().end); }

INSTANTIATE_TEST_SUITE_P(Texts, FindsHeadEnd,
                         ::testing::Values(
                             // "GET / HTTP/1.1\r\n" is 16 bytes, "\r\n" 2 more
                             HeadEndCase{"CrLf", "GET / HTTP/1.1\r\n\r\nbody", 18},
                             HeadEndCase{"Lf", "GET / HTTP/1.1\n\nrest", 16},
                             HeadEndCase{"CrLfBeforeLaterLf", "GET / HTTP/1.1\r\n\r\n\n\n", 18},
                             HeadEndCase{"NotYet", "GET / HTTP/1.1\r\nHost: x\r\n", std::string::npos},
                             HeadEndCase{"Empty", "", std::string::npos}),
                         [](const auto& row) { return std::string(row.param.name); });

struct NumberCase {
  const char* name;
  const char* query;
  std::optional<long long> value;
};

void PrintTo(const NumberCase& row, std::ostream* out) { *out << row.name; }

class ReadsQueryNumber : public ::testing::TestWithParam<NumberCase> {};

TEST_P(ReadsQueryNumber, OnlyWhenAllDigitsAndInRange) {
  EXPECT_EQ(sim::query_number(GetParam().query, "since"), GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(Queries, ReadsQueryNumber,
                         ::testing::Values(NumberCase{"Alone", "since=12", 12},
                                           NumberCase{"AfterAnother", "x=1&since=7", 7},
                                           NumberCase{"Zero", "since=0", 0},
                                           NumberCase{"Largest", "since=1000000000000000", 1'000'000'000'000'000},
                                           NumberCase{"TooLarge", "since=1000000000000001", std::nullopt},
                                           NumberCase{"Overflow", "since=99999999999999999999999", std::nullopt},
                                           NumberCase{"Negative", "since=-1", std::nullopt},
                                           NumberCase{"Plus", "since=+1", std::nullopt},
                                           NumberCase{"Trailing", "since=1x", std::nullopt},
                                           NumberCase{"EmptyValue", "since=", std::nullopt},
                                           NumberCase{"OtherName", "sinc=3&sinces=4", std::nullopt},
                                           NumberCase{"NoQuery", "", std::nullopt}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(QueryHas, AFieldOfThatNameWithOrWithoutValue) {
  EXPECT_TRUE(sim::query_has("since=12", "since"));
  EXPECT_TRUE(sim::query_has("x=1&since=", "since"));
  EXPECT_TRUE(sim::query_has("since", "since"));
  EXPECT_FALSE(sim::query_has("xsince=1&sinces=2&sinc", "since"));
  EXPECT_FALSE(sim::query_has("", "since"));
}

}  // namespace

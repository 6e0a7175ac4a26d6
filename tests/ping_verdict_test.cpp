/*
 * Checks JudgePingResponse, which turns an HTTP status and a response body into an accepted flag
 * and a detail text. Only a 2xx status is judged by its body, where the flerror member decides
 * acceptance in its boolean, integer, string and untyped forms, and the message member, an XML-RPC
 * fault or a missing part supplies the detail. Shift_JIS answers are read into UTF-8 text, and
 * entity expansion and deep nesting must give a bounded rejection.
 */
#include "ping_verdict.h"

#include <gtest/gtest.h>

namespace corvalle {
namespace {

// Builds a success-shaped response whose flerror value is inserted as raw XML, so a case can pass
// a typed element or bare text.
std::string Response(const std::string& flerror, const std::string& message = "<string>Thanks</string>") {
    return "<?xml version=\"1.0\"?><methodResponse><params><param><value><struct>"
           "<member><name>flerror</name><value>" + flerror + "</value></member>"
           "<member><name>message</name><value>" + message + "</value></member>"
           "</struct></value></param></params></methodResponse>";
}

// String flerror values are matched without regard to case; a value that is not a boolean is
// rejected with the value named. A fault gives its code and string, a status outside 200 to 299
// gives "HTTP" and its number, and a body lacking a methodResponse or flerror says which.
TEST(JudgePingResponse, ReadsFlerrorInEveryForm) {
    struct Case {
        long status;
        std::string body;
        bool accepted;
        std::string detail;
    } cases[] = {
        {200, Response("<boolean>0</boolean>"), true, "Thanks"},
        {200, Response("<int>0</int>"), true, "Thanks"},
        {200, Response("<i4>0</i4>"), true, "Thanks"},
        {200, Response("<string>false</string>"), true, "Thanks"},
        {200, Response("0", "Bare message"), true, "Bare message"},
        {200, Response("<boolean>1</boolean>", "<string>Blog not found</string>"), false, "Blog not found"},
        {200, Response("<string>TRUE</string>", "<string>No</string>"), false, "No"},
        {200, Response("<string>maybe</string>"), false, "flerror is not a boolean: maybe"},
        {200,
         "<?xml version=\"1.0\"?><methodResponse><fault><value><struct>"
         "<member><name>faultCode</name><value><int>32</int></value></member>"
         "<member><name>faultString</name><value><string>Ping refused</string></value></member>"
         "</struct></value></fault></methodResponse>",
         false, "XML-RPC fault 32: Ping refused"},
        {500, Response("<boolean>0</boolean>"), false, "HTTP 500"},
        // Only a 2xx answer is judged by its body: the statuses at each end of that range.
        {199, Response("<boolean>0</boolean>"), false, "HTTP 199"},
        {299, Response("<boolean>0</boolean>"), true, "Thanks"},
        {300, Response("<boolean>0</boolean>"), false, "HTTP 300"},
        {200, "<html>Thanks!</html>", false, "no XML-RPC response"},
        {200, "", false, "no XML-RPC response"},
        {200, "<methodResponse><params>", false, "no XML-RPC response"},
        {200, "<?xml version=\"1.0\"?><methodResponse><params><param><value><string>ok</string></value></param></params></methodResponse>",
         false, "no flerror in the response"},
    };
    for (const Case& c : cases) {
        PingVerdict v = JudgePingResponse(c.status, c.body);
        EXPECT_EQ(v.accepted, c.accepted) << c.body;
        EXPECT_EQ(v.detail, c.detail) << c.body;
    }
}

// The substr drops the default XML declaration so the Shift_JIS one takes its place; the message
// bytes must come back as UTF-8 in the detail.
TEST(JudgePingResponse, ReadsShiftJisAnswers) {
    std::string body = "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>" +
                       Response("<boolean>0</boolean>", "<string>\x82\xA0\x82\xE8\x82\xAA\x82\xC6\x82\xA4</string>")
                           .substr(std::string("<?xml version=\"1.0\"?>").size());
    PingVerdict v = JudgePingResponse(200, body);
    EXPECT_TRUE(v.accepted);
    EXPECT_EQ(v.detail, "ありがとう");
}

// Each entity l1 to l9 expands to ten copies of the one before, so l9 would stand for 10^9 copies
// of "lol"; the second body nests 10000 value elements. Both must be rejected with a detail under
// 4096 bytes.
TEST(JudgePingResponse, HostileXmlIsJudgedWithoutBlowingUp) {
    std::string laughs = "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY l0 \"lol\">";
    for (int i = 1; i < 10; ++i)
        laughs += "<!ENTITY l" + std::to_string(i) + " \"" + [&] {
            std::string ten;
            for (int k = 0; k < 10; ++k) ten += "&l" + std::to_string(i - 1) + ";";
            return ten;
        }() + "\">";
    laughs += "]><methodResponse><params><param><value><string>&l9;</string></value></param></params></methodResponse>";
    std::string deep = "<?xml version=\"1.0\"?><methodResponse>";
    for (int i = 0; i < 10000; ++i) deep += "<value>";
    for (int i = 0; i < 10000; ++i) deep += "</value>";
    deep += "</methodResponse>";
    for (const std::string& body : {laughs, deep}) {
        PingVerdict verdict = JudgePingResponse(200, body);
        EXPECT_FALSE(verdict.accepted);
        EXPECT_LT(verdict.detail.size(), 4096u) << verdict.detail.substr(0, 200);
    }
}

}  // namespace
}  // namespace corvalle

/*
 * Decides whether a ping server's HTTP answer accepted the ping. A non-2xx status is refused at
 * once. Otherwise the body is parsed with a per-thread expat parser whose callbacks fill a
 * ResponseReader. A body declaring an encoding expat cannot handle is converted from CP932 to
 * UTF-8 and parsed again. The collected struct members then decide, in order: fault, missing
 * flerror, unreadable flerror, flerror true, and finally acceptance with the server's message.
 */
#include "ping_verdict.h"

#include "codepage.h"
#include "ping_result.h"

#include <expat.h>

#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string_view>

namespace corvalle {

namespace {

// Lets unique_ptr own an expat parser and release it with XML_ParserFree.
struct ParserDeleter {
    void operator()(XML_Parser p) const { XML_ParserFree(p); }
};

// Collects the members of the response's structs (first occurrence of each name wins)
// and whether the response is a fault.
struct ResponseReader {
    // Element nesting level; it is zero only before the root opens, so only the document element
    // can set sawMethodResponse.
    int depth = 0;
    // Character data since the last start or end tag, so at an end tag it holds only that
    // element's own text.
    std::string text;
    std::string memberName;
    // Empty until a value or a typed child ends inside the current member; a member whose value
    // never ends is not stored.
    std::optional<std::string> memberValue;
    // emplace keeps the first value for a name, so a repeated name, for example in a nested
    // struct, does not replace it.
    std::map<std::string, std::string> members;
    bool sawMethodResponse = false;
    bool sawFault = false;

    static void Start(void* self, const XML_Char* name, const XML_Char**) {
        auto* r = static_cast<ResponseReader*>(self);
        const std::string_view element = name;
        if (r->depth == 0 && element == "methodResponse") r->sawMethodResponse = true;
        // A fault element at any depth marks the answer as a fault.
        if (element == "fault") r->sawFault = true;
        if (element == "member") {
            r->memberName.clear();
            r->memberValue.reset();
        }
        ++r->depth;
        r->text.clear();
    }

    static void End(void* self, const XML_Char* name) {
        auto* r = static_cast<ResponseReader*>(self);
        const std::string_view element = name;
        --r->depth;
        if (element == "name") {
            r->memberName = r->text;
        } else if (element == "value" || element == "string" || element == "boolean" || element == "int" ||
                   element == "i4" || element == "double") {
            // A typed child ends before its value; a bare value is a string.
            if (!r->memberValue) r->memberValue = r->text;
        } else if (element == "member") {
            if (r->memberValue) r->members.emplace(r->memberName, *r->memberValue);
        }
        // Clearing here keeps text between sibling tags from running into the next element's text.
        r->text.clear();
    }

    static void Text(void* self, const XML_Char* s, int len) {
        // expat may deliver one run of text in several calls, so the pieces are appended.
        static_cast<ResponseReader*>(self)->text.append(s, static_cast<std::size_t>(len));
    }
};

// UnknownEncoding is kept apart so the caller can retry with the body converted from CP932.
enum class Parse { Ok, UnknownEncoding, Broken };

// This thread's parser, reset for each answer: creating one costs more than parsing a
// typical answer.
XML_Parser ThreadParser(const char* forcedEncoding) {
    thread_local std::unique_ptr<XML_ParserStruct, ParserDeleter> parser;
    // XML_ParserReset clears handlers and user data, which is why Read sets them again for each
    // parse. If the reset fails, a new parser is made, and a null parser is left for Read to
    // report.
    if (!parser)
        parser.reset(XML_ParserCreate(forcedEncoding));
    else if (!XML_ParserReset(parser.get(), forcedEncoding))
        parser.reset(XML_ParserCreate(forcedEncoding));
    // Each parse gets its own unpredictable hash salt (against crafted attribute names)
    // from one random seed per thread, instead of expat asking the kernel every time.
    thread_local std::uint64_t salt = (std::uint64_t{std::random_device{}()} << 32) | std::random_device{}();
    // Each call advances the per-thread value by a fixed constant and scrambles it with shifts,
    // xors and multiplications, so consecutive parses get unrelated salts.
    salt += 0x9E3779B97F4A7C15u;
    std::uint64_t mixed = salt;
    mixed = (mixed ^ (mixed >> 30)) * 0xBF58476D1CE4E5B9u;
    mixed = (mixed ^ (mixed >> 27)) * 0x94D049BB133111EBu;
    // The salt has to be set before parsing starts; it is skipped when the parser could not be
    // created.
    if (parser) XML_SetHashSalt(parser.get(), static_cast<unsigned long>(mixed ^ (mixed >> 31)));
    return parser.get();
}

Parse Read(std::string_view body, const char* forcedEncoding, ResponseReader& reader) {
    XML_Parser parser = ThreadParser(forcedEncoding);
    if (!parser) return Parse::Broken;
    // XML_Parse takes an int length, so a body longer than INT_MAX is refused rather than cut
    // short.
    if (body.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) return Parse::Broken;
    XML_SetUserData(parser, &reader);
    XML_SetElementHandler(parser, &ResponseReader::Start, &ResponseReader::End);
    XML_SetCharacterDataHandler(parser, &ResponseReader::Text);
    // XML_TRUE marks this as the final piece, so the whole body is parsed in one call.
    if (XML_Parse(parser, body.data(), static_cast<int>(body.size()), XML_TRUE) == XML_STATUS_OK) return Parse::Ok;
    return XML_GetErrorCode(parser) == XML_ERROR_UNKNOWN_ENCODING ? Parse::UnknownEncoding : Parse::Broken;
}

std::string Trim(std::string s) {
    const char* ws = " \t\r\n";
    // For an all-whitespace string, this erase clears it; find_last_not_of then gives npos, npos +
    // 1 wraps to 0, and the second erase does nothing.
    s.erase(0, s.find_first_not_of(ws));
    s.erase(s.find_last_not_of(ws) + 1);
    return s;
}

std::optional<bool> AsFlag(std::string value) {
    value = Trim(std::move(value));
    // Example: " TRUE\n" trims to "TRUE", lowers to "true" and gives true; "yes" gives no value.
    for (char& c : value) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (value == "0" || value == "false") return false;
    if (value == "1" || value == "true") return true;
    return std::nullopt;
}

}  // namespace

namespace {

PingVerdict Refusal(FailureCode code, long httpStatus, std::string said = {}, std::string faultCode = {}) {
    Failure failure;
    failure.code = code;
    failure.httpStatus = httpStatus;
    failure.said = std::move(said);
    failure.faultCode = std::move(faultCode);
    // The detail is the failure rendered for a ping target; the message field stays empty for a
    // refusal.
    PingVerdict verdict{false, FailureText(failure, TargetKind::Ping), std::move(failure), {}};
    return verdict;
}

}  // namespace

PingVerdict JudgePingResponse(long httpStatus, std::string_view body) {
    // Only 200 to 299 inclusive go on; a 301 or a 500 is refused before the body is read.
    if (httpStatus < 200 || httpStatus > 299) return Refusal(FailureCode::HttpStatus, httpStatus);

    ResponseReader reader;
    Parse parsed = Read(body, nullptr, reader);
    if (parsed == Parse::UnknownEncoding) {
        // Japanese servers may declare Shift_JIS, which expat does not know.
        reader = ResponseReader{};
        // Forcing "UTF-8" overrides the encoding that the converted body still declares.
        parsed = Read(Cp932ToUtf8(body), "UTF-8", reader);
    }
    // A body that parses but whose root is not methodResponse also counts as not XML-RPC.
    if (parsed != Parse::Ok || !reader.sawMethodResponse) return Refusal(FailureCode::NotXmlRpc, httpStatus);

    auto member = [&](const char* name) -> std::string {
        auto it = reader.members.find(name);
        // A missing member gives an empty string; a present one is trimmed.
        return it == reader.members.end() ? std::string() : Trim(it->second);
    };
    // The fault check comes before flerror, so a fault struct wins even when flerror is also
    // present.
    if (reader.sawFault) return Refusal(FailureCode::XmlRpcFault, httpStatus, member("faultString"), member("faultCode"));
    auto flag = reader.members.find("flerror");
    if (flag == reader.members.end()) return Refusal(FailureCode::NoFlerror, httpStatus);
    std::optional<bool> flerror = AsFlag(flag->second);
    // Any value other than 0, 1, true or false (in any case, with whitespace around it) is
    // refused, and the trimmed text is reported.
    if (!flerror) return Refusal(FailureCode::BadFlerror, httpStatus, Trim(flag->second));
    if (*flerror) return Refusal(FailureCode::FlerrorTrue, httpStatus, member("message"));
    std::string message = member("message");
    // When accepted, detail and message both carry the trimmed message, which is empty when the
    // server sent none.
    return {true, message, std::nullopt, message};
}

}  // namespace corvalle

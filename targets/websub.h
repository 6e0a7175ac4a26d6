// Telling a WebSub hub that a feed has something new: a form POST
// "hub.mode=publish&hub.url=TOPIC", any 2xx answer taken as done.
#pragma once

#include "http_client.h"
#include "ping_result.h"

#include <string>
#include <string_view>

namespace corvalle {

// The publish request for `topicUtf8` (the feed's self URL, else its URL) to `hubUtf8`.
// Hubs, like ping servers, are asked once: no redirect is followed.
HttpRequest MakeHubPublishRequest(const std::string& hubUtf8, const std::string& topicUtf8);

// The hub's verdict: any 2xx is ok; a redirect is an error that says where the hub
// moved; any other answer is a fault in the hub's own words; no answer is an error.
PingResult JudgeHubAnswer(const HttpOutcome& outcome, std::string_view body, const PingSubject& subject);

// A line of the answer's text for the log: its first line, at most 200 bytes.
std::string AnswerWords(std::string_view body);

}  // namespace corvalle

// The settings of "announce.json", by the dotted keys `corvalle-cli config` uses.
#pragma once

#include <nlohmann/json.hpp>

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace corvalle {

inline constexpr std::string_view kIndexNowEndpointKey = "indexnow.endpoint";
inline constexpr std::string_view kExtendedPingKey = "ping.extended";
inline constexpr std::string_view kMinIntervalKey = "ping.min-interval";
// Whether the window's runs announce only news (its 「新着があるときだけ送信」).
inline constexpr std::string_view kWindowNewsOnlyKey = "window.news-only";
inline constexpr std::array<std::string_view, 4> kSettingKeys{kIndexNowEndpointKey, kExtendedPingKey, kMinIntervalKey,
                                                              kWindowNewsOnlyKey};

inline constexpr std::string_view kDefaultIndexNowEndpoint = "https://api.indexnow.org/indexnow";
// A target is not announced to again within this many minutes; at most a day.
inline constexpr int kDefaultMinIntervalMinutes = 15;
inline constexpr int kMaxMinIntervalMinutes = 1440;

// The settings with their defaults filled in.
struct AnnounceSettings {
    std::string indexNowEndpoint = std::string(kDefaultIndexNowEndpoint);  // absolute http(s)
    bool extendedPing = true;
    int minIntervalMinutes = kDefaultMinIntervalMinutes;  // 0 .. kMaxMinIntervalMinutes
    bool windowNewsOnly = false;
};

bool IsSettingKey(std::string_view key);

// The value a known key has when the file does not set it.
nlohmann::json DefaultSetting(std::string_view key);

// Why `value` cannot be the value of the known `key`; nothing when it can.
std::optional<std::string> SettingProblem(std::string_view key, const nlohmann::json& value);

enum class SettingError { None, UnknownKey, BadValue };

struct SettingValue {
    SettingError error = SettingError::None;
    std::string message;  // why, for people
    nlohmann::json value;
    explicit operator bool() const { return error == SettingError::None; }
};

// The value `text` stands for under `key`, as typed: a URL, true or false, a number.
SettingValue SettingFromText(std::string_view key, std::string_view text);

// A setting's value as `config` prints it: "true", "15", the URL.
std::string SettingText(const nlohmann::json& value);

}  // namespace corvalle

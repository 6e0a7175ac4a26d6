/*
 * Checks, fills in and converts the announcement settings of "announce.json" by their dotted keys.
 * DefaultSetting gives a known key's value when the file sets none. SettingProblem decides whether
 * a JSON value may stand for a key. SettingFromText turns typed text into a JSON value and then
 * passes it through SettingProblem, so typed text and stored JSON meet the same check. SettingText
 * prints a value back.
 */
#include "announce_settings.h"

#include "url_resolve.h"

#include <charconv>

namespace corvalle {

bool IsSettingKey(std::string_view key) {
    for (std::string_view known : kSettingKeys)
        if (key == known) return true;
    return false;
}

nlohmann::json DefaultSetting(std::string_view key) {
    if (key == kIndexNowEndpointKey) return std::string(kDefaultIndexNowEndpoint);
    if (key == kExtendedPingKey) return true;
    if (key == kMinIntervalKey) return kDefaultMinIntervalMinutes;
    if (key == kWindowNewsOnlyKey) return false;
    // An unknown key gives JSON null.
    return nullptr;
}

std::optional<std::string> SettingProblem(std::string_view key, const nlohmann::json& value) {
    const std::string name(key);
    if (key == kIndexNowEndpointKey) {
        if (!value.is_string() || !IsAbsoluteHttpUrl(value.get_ref<const std::string&>()))
            return name + " must be an absolute http or https URL";
    } else if (key == kExtendedPingKey || key == kWindowNewsOnlyKey) {
        if (!value.is_boolean()) return name + " must be true or false";
    } else if (key == kMinIntervalKey) {
        // The integer test comes first, so get<long long> only runs on an integer: 1440 passes,
        // 1441 and -1 fail, and 15.0 fails because it is a float.
        if (!value.is_number_integer() || value.get<long long>() < 0 || value.get<long long>() > kMaxMinIntervalMinutes)
            return name + " must be a whole number of minutes from 0 to " + std::to_string(kMaxMinIntervalMinutes);
    } else {
        return "there is no setting " + name;
    }
    return std::nullopt;
}

SettingValue SettingFromText(std::string_view key, std::string_view text) {
    SettingValue result;
    if (!IsSettingKey(key)) {
        result.error = SettingError::UnknownKey;
        result.message = "there is no setting " + std::string(key);
        return result;
    }
    if (key == kIndexNowEndpointKey) {
        result.value = std::string(text);
    } else if (key == kExtendedPingKey || key == kWindowNewsOnlyKey) {
        // Any other text, such as "True" or "1", leaves the value null, which SettingProblem then
        // reports as a bad value.
        if (text == "true" || text == "false") result.value = text == "true";
    } else {
        long long minutes = 0;
        auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), minutes);
        // Only text that from_chars reads to its end counts: "15" gives 15, while "15m", "" and "
        // 15" leave the value null and are refused.
        if (!text.empty() && ec == std::errc() && end == text.data() + text.size()) result.value = minutes;
    }
    if (auto problem = SettingProblem(key, result.value)) {
        result.error = SettingError::BadValue;
        result.message = *problem;
    }
    return result;
}

std::string SettingText(const nlohmann::json& value) {
    // Strings print without JSON quotes, so a printed URL can be typed back through
    // SettingFromText; true prints "true" and 15 prints "15".
    return value.is_string() ? value.get<std::string>() : value.dump();
}

}  // namespace corvalle

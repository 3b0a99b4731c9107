// Attribute values from and to their text form.
#include "directory/attribute_value.h"

#include "directory/directory_error.h"

#include <world/text.h>

#include <charconv>
#include <optional>

namespace vl::directory {

namespace {

// Converts attribute values between text and the typed Value variant. ValueFromText picks a parser
// by the attribute's type; the parsers return nullopt for bad text, which it turns into a
// kInvalidValue error. ValueText goes the other way, and its output can be parsed again for the
// same type. HasType checks that a Value holds the alternative an attribute type calls for.
int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// One leading '=' is optional and letter case does not matter: "=0aFF" gives the bytes 10 and 255.
// Text with no digits gives an empty value, while an odd count of digits is refused.
std::optional<Bytes> ParseHex(std::string_view text) {
    if (!text.empty() && text.front() == '=')
        text.remove_prefix(1);
    if (text.size() % 2 != 0)
        return std::nullopt;
    Bytes bytes;
    bytes.reserve(text.size() / 2);
    for (std::size_t i = 0; i < text.size(); i += 2) {
        int high = HexDigit(text[i]);
        int low = HexDigit(text[i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        bytes.push_back(static_cast<std::uint8_t>(high * 16 + low));
    }
    return bytes;
}

// from_chars takes no leading space or plus sign and reports overflow, so 2147483648 is refused.
// Comparing end with the end of the text refuses leftovers such as "12x".
std::optional<std::int32_t> ParseInteger(std::string_view text) {
    std::int32_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    return value;
}

std::optional<bool> ParseBoolean(std::string_view text) {
    if (vl::world::EqualsNoCase(text, "TRUE") || text == "1")
        return true;
    if (vl::world::EqualsNoCase(text, "FALSE") || text == "0")
        return false;
    return std::nullopt;
}

}  // namespace

// The name is used for the error alone, so the caller sees the attribute as it was written in the
// request.
Value ValueFromText(const AttributeDefinition& attribute, std::string_view name,
                    std::string_view text) {
    auto invalid = [&] {
        return DirectoryError(kInvalidValue, {std::string(text), std::string(name)});
    };
    switch (attribute.type) {
        case AttributeType::String:
            return std::string(text);
        case AttributeType::Binary:
            if (auto bytes = ParseHex(text))
                return *bytes;
            throw invalid();
        case AttributeType::Integer:
            if (auto number = ParseInteger(text))
                return *number;
            throw invalid();
        case AttributeType::Boolean:
            if (auto flag = ParseBoolean(text))
                return *flag;
            throw invalid();
    }
    // Reached if type holds a value outside the enumerators, so the function cannot run off its
    // end without a result.
    throw invalid();
}

bool HasType(const Value& value, AttributeType type) {
    switch (type) {
        case AttributeType::String:
            return std::holds_alternative<std::string>(value);
        case AttributeType::Binary:
            return std::holds_alternative<Bytes>(value);
        case AttributeType::Integer:
            return std::holds_alternative<std::int32_t>(value);
        case AttributeType::Boolean:
            return std::holds_alternative<bool>(value);
    }
    return false;
}

// Binary comes out as two lowercase digits per byte without a leading '=', so the byte 31 becomes
// "1f".
std::string ValueText(const Value& value) {
    if (const auto* text = std::get_if<std::string>(&value))
        return *text;
    if (const auto* bytes = std::get_if<Bytes>(&value)) {
        static constexpr char kDigits[] = "0123456789abcdef";
        std::string hex;
        for (std::uint8_t byte : *bytes) {
            hex += kDigits[byte >> 4];
            hex += kDigits[byte & 0x0F];
        }
        return hex;
    }
    if (const auto* number = std::get_if<std::int32_t>(&value))
        return std::to_string(*number);
    return std::get<bool>(value) ? "TRUE" : "FALSE";
}

}  // namespace vl::directory

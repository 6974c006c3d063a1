#pragma once

// Reading the fields of a JSON document someone may have edited by hand, so that a
// refusal says in a plain sentence which field is wrong and how: the field
// "savedAt" is missing, the field "frequencyMHz" must be a number. A field is named
// by its own key, as the user sees it in the file.

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/support/RawValueEnum.h"

namespace vantorel::JsonFields {

// A field that is missing or holds the wrong kind of value. what() is the sentence,
// without a capital or a full stop, so it can follow a caller's own start
// ("Couldn't load profile: "). A nlohmann::json::exception, so code that reads JSON
// keeps one kind of failure to catch; its id, 0, is none of the library's own.
class Error : public nlohmann::json::exception {
 public:
  Error(std::string_view key, std::string_view problem);
  // The key of the field at fault.
  const std::string& key() const { return key_; }

 private:
  std::string key_;
};

// The member `key` of `object`; Error "is missing" when there is none (or `object`
// is no object).
const nlohmann::json& required(const nlohmann::json& object, std::string_view key);
// The member, or nullptr when it is absent or null.
const nlohmann::json* optional(const nlohmann::json& object, std::string_view key);

// The value of a field that must be of one kind: checks `value` (the member `key`).
double number(const nlohmann::json& value, std::string_view key);     // "must be a number"
std::string text(const nlohmann::json& value, std::string_view key);  // "must be text"
bool boolean(const nlohmann::json& value, std::string_view key);      // "must be true or false"
const nlohmann::json& object(const nlohmann::json& value, std::string_view key);  // "must be an object"
const nlohmann::json& list(const nlohmann::json& value, std::string_view key);    // "must be a list"

// One case of an enum with raw values, spelled exactly: "must be simpleLineOfSight or
// terrainDiffraction".
template <class Enum>
Enum choice(const nlohmann::json& value, std::string_view key) {
  if (value.is_string()) {
    if (const auto chosen = fromRawValue<Enum>(value.get_ref<const std::string&>())) {
      return *chosen;
    }
  }
  throw Error(key, "must be " + rawValueChoices<Enum>());
}

// What a failure of reading says, as a sentence to follow a caller's own start:
// an Error's as it is, the library's own (a value it could not convert) without its
// "[json.exception.type_error.302] " tag.
std::string sentenceOf(const nlohmann::json::exception& error);

// Shorthands for a required member of one kind.
inline double requiredNumber(const nlohmann::json& object, std::string_view key) {
  return number(required(object, key), key);
}
inline std::string requiredText(const nlohmann::json& object, std::string_view key) {
  return text(required(object, key), key);
}
inline bool requiredBoolean(const nlohmann::json& object, std::string_view key) {
  return boolean(required(object, key), key);
}
inline const nlohmann::json& requiredObject(const nlohmann::json& object, std::string_view key) {
  return JsonFields::object(required(object, key), key);
}

}  // namespace vantorel::JsonFields

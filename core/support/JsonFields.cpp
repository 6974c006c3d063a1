#include "core/support/JsonFields.h"

namespace vantorel::JsonFields {

namespace {

std::string sentence(std::string_view key, std::string_view problem) {
  return "the field \"" + std::string(key) + "\" " + std::string(problem);
}

}  // namespace

Error::Error(std::string_view key, std::string_view problem)
    : nlohmann::json::exception(0, sentence(key, problem).c_str()), key_(key) {}

const nlohmann::json& required(const nlohmann::json& object, std::string_view key) {
  if (object.is_object()) {
    if (const auto member = object.find(key); member != object.end()) {
      return *member;
    }
  }
  throw Error(key, "is missing");
}

const nlohmann::json* optional(const nlohmann::json& object, std::string_view key) {
  if (!object.is_object()) {
    return nullptr;
  }
  const auto member = object.find(key);
  return member == object.end() || member->is_null() ? nullptr : &*member;
}

std::string sentenceOf(const nlohmann::json::exception& error) {
  std::string sentence = error.what();
  const std::size_t tag = sentence.find("] ");
  if (sentence.starts_with("[json.exception") && tag != std::string::npos) {
    sentence.erase(0, tag + 2);
  }
  return sentence;
}

double number(const nlohmann::json& value, std::string_view key) {
  if (!value.is_number()) {
    throw Error(key, "must be a number");
  }
  return value.get<double>();
}

std::string text(const nlohmann::json& value, std::string_view key) {
  if (!value.is_string()) {
    throw Error(key, "must be text");
  }
  return value.get<std::string>();
}

bool boolean(const nlohmann::json& value, std::string_view key) {
  if (!value.is_boolean()) {
    throw Error(key, "must be true or false");
  }
  return value.get<bool>();
}

const nlohmann::json& object(const nlohmann::json& value, std::string_view key) {
  if (!value.is_object()) {
    throw Error(key, "must be an object");
  }
  return value;
}

const nlohmann::json& list(const nlohmann::json& value, std::string_view key) {
  if (!value.is_array()) {
    throw Error(key, "must be a list");
  }
  return value;
}

}  // namespace vantorel::JsonFields

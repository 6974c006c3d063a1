/*
 * Checks a site's name against its rules one after another and answers with the first fault as a
 * sentence, or with none.
 */
#include "core/network/NetworkSite.h"

#include <algorithm>

#include "core/support/UTF8Text.h"

namespace vantorel {

std::optional<std::string> siteNameProblem(std::string_view name) {
  if (name.empty()) {
    return "a site needs a name";
  }
  if (!UTF8Text::isValid(name)) {
    return "\"" + UTF8Text::escapingInvalid(name) + "\" is not UTF-8 text";
  }
  // The cast matters: where char is signed, the bytes of multi-byte UTF-8 characters are negative
  // and would all count as below 0x20.
  if (std::any_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; })) {
    return "a name must be one line of text, without control characters";
  }
  if (name.size() > maximumSiteNameBytes) {
    return "a name may be at most " + std::to_string(maximumSiteNameBytes) + " bytes long";
  }
  return std::nullopt;
}

}  // namespace vantorel

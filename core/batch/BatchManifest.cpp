/*
 * Turns a batch's site list into JSON text and back. Writing builds one object and dumps it with a
 * closing line break. Reading parses first and checks the shape second, so text that is no JSON
 * and JSON of the wrong kind give different messages, both as BatchManifestError.
 */
#include "core/batch/BatchManifest.h"

#include "core/support/JsonFields.h"

namespace vantorel {

namespace {

using nlohmann::json;

constexpr std::string_view programName = "Vantorel";

}  // namespace

std::string BatchManifest::write() const {
  json list = json::array();
  for (const Site& site : sites) {
    list.push_back({{"name", site.name}, {"folder", site.folder}, {"digest", site.digest}});
  }
  const json document = {
      {"program", programName}, {"version", version}, {"options", options}, {"sites", std::move(list)}};
  return document.dump(2) + "\n";
}

BatchManifest BatchManifest::read(std::string_view text) {
  using namespace JsonFields;
  json document;
  try {
    document = json::parse(text);
  } catch (const json::exception&) {
    throw BatchManifestError("it is not JSON");
  }
  try {
    // The order of the tests matters: operator[] on a const json needs the key to exist, so
    // contains must come before the lookup.
    if (!document.is_object() || !document.contains("program") || document["program"] != programName) {
      throw BatchManifestError("it is no list of a batch's sites");
    }
    BatchManifest manifest;
    manifest.version = requiredText(document, "version");
    manifest.options = requiredObject(document, "options");
    for (const json& element : list(required(document, "sites"), "sites")) {
      const json& site = JsonFields::object(element, "sites");
      manifest.sites.push_back({requiredText(site, "name"), requiredText(site, "folder"), requiredText(site, "digest")});
    }
    return manifest;
  } catch (const json::exception& error) {
    // Errors of the JSON library become the manifest's own type here; the refusal thrown above is
    // no json::exception and passes through unchanged.
    throw BatchManifestError(sentenceOf(error));
  }
}

}  // namespace vantorel

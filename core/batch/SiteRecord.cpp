/*
 * Binds a site's results to the inputs they came from through a digest, and carries that record to
 * JSON text and back. Writing stores the digest the record already has, so it must be filled in
 * beforehand; reading works it out again from the site, options and version found in the text and
 * refuses a mismatch. The site's window is kept relative to the map's anchor cell, so it can be
 * laid on another layout later.
 */
#include "core/batch/SiteRecord.h"

#include "core/profile/ProfileFields.h"
#include "core/support/JsonFields.h"
#include "platform/digest/Sha256.h"

#ifndef VANTOREL_VERSION
#error "VANTOREL_VERSION must be defined by the build"
#endif

namespace vantorel {

namespace {

using nlohmann::json;

// Written into each record and compared when one is read, so changing it makes existing records
// unreadable.
constexpr std::string_view programName = "Vantorel";

std::int64_t wholeNumber(const json& object, std::string_view key) {
  const json& value = JsonFields::required(object, key);
  // Without this test get() would quietly cut a fraction, 2.5 becoming 2.
  if (!value.is_number_integer()) throw JsonFields::Error(key, "must be a whole number");
  return value.get<std::int64_t>();
}

}  // namespace

// With the anchor at column 40, a window starting at column 25 is stored as -15; on a map whose
// anchor is at column 100, on() puts it at 85. Negative offsets are therefore normal.
SiteWindowPlace SiteWindowPlace::of(const SignalRasterLayout& layout, const SignalRasterWindow& window) {
  return {window.firstColumn - layout.siteColumn, window.firstRow - layout.siteRow, window.columnCount,
          window.rowCount};
}

SignalRasterWindow SiteWindowPlace::on(const SignalRasterLayout& layout) const {
  return {layout.siteColumn + columnFromAnchor, layout.siteRow + rowFromAnchor, columnCount, rowCount};
}

bool SiteWindowPlace::fitsIn(const SignalRasterLayout& layout) const {
  const SignalRasterWindow window = on(layout);
  // The end is exclusive: a window from column 90 with 10 columns just fits a map of 100.
  return window.firstColumn >= 0 && window.firstRow >= 0 && columnCount >= 0 && rowCount >= 0 &&
         window.firstColumn + columnCount <= layout.columnCount && window.firstRow + rowCount <= layout.rowCount;
}

namespace SiteRecords {

std::string_view programVersion() { return VANTOREL_VERSION; }

std::string digestOf(const NetworkSite& site, const json& options, std::string_view version) {
  // Compact, keys sorted (nlohmann::json keeps them so), every number in its
  // shortest exact form: one text for one set of inputs.
  const json inputs = {{"site", ProfileFields::siteJSON(site)}, {"options", options}, {"version", version}};
  // The key names and number forms are part of the hashed text, so altering any of them changes
  // the digest of unchanged inputs. The row, window and missing tiles stay out, so moving a site
  // to another row leaves its digest alone.
  return digest::sha256Hex(inputs.dump());
}

std::string write(const SiteRecord& record) {
  const json document = {
      {"program", programName},
      {"version", record.version},
      {"digest", record.digest},
      {"row", record.row},
      {"site", ProfileFields::siteJSON(record.site)},
      {"options", record.options},
      {"window",
       {{"columnFromAnchor", record.window.columnFromAnchor},
        {"rowFromAnchor", record.window.rowFromAnchor},
        {"columns", record.window.columnCount},
        {"rows", record.window.rowCount}}},
      {"missingTileKeys", record.missingTileKeys},
  };
  // The indentation has no bearing on the digest, which is taken from the values in a compact text
  // of its own.
  return document.dump(2) + "\n";
}

SiteRecord read(std::string_view text) {
  using namespace JsonFields;
  json document;
  try {
    document = json::parse(text);
  } catch (const json::exception&) {
    throw SiteRecordError("it is not JSON");
  }
  SiteRecord record;
  try {
    // The key is looked for before operator[], which would insert a missing one as null in this
    // non-const document. SiteRecordError is no json::exception, so it passes the catch below
    // unchanged.
    if (!document.is_object() || !document.contains("program") || document["program"] != programName) {
      throw SiteRecordError("it is no record of a site of a batch");
    }
    record.version = requiredText(document, "version");
    record.digest = requiredText(document, "digest");
    const std::int64_t row = wholeNumber(document, "row");
    // Tested while still signed; converted first, a negative row would turn into a huge one.
    if (row < 1) throw Error("row", "must be at least 1");
    record.row = static_cast<std::size_t>(row);
    record.site = ProfileFields::siteFromJSON(requiredObject(document, "site"));
    record.options = requiredObject(document, "options");
    const json& window = requiredObject(document, "window");
    record.window = {wholeNumber(window, "columnFromAnchor"), wholeNumber(window, "rowFromAnchor"),
                     wholeNumber(window, "columns"), wholeNumber(window, "rows")};
    // Only the size is bounded here. Whether the place lies on a given map is for fitsIn to tell,
    // as a record knows no layout.
    if (record.window.columnCount < 1 || record.window.rowCount < 1) {
      throw Error("window", "must hold at least one cell");
    }
    for (const json& key : list(required(document, "missingTileKeys"), "missingTileKeys")) {
      record.missingTileKeys.push_back(JsonFields::text(key, "missingTileKeys"));
    }
  } catch (const json::exception& error) {
    throw SiteRecordError(sentenceOf(error));
  }
  // The version hashed is the record's own, not the running program's, so a record from another
  // version still reads.
  if (digestOf(record.site, record.options, record.version) != record.digest) {
    throw SiteRecordError("its digest is not that of the site, options and version it holds");
  }
  return record;
}

}  // namespace SiteRecords

}  // namespace vantorel

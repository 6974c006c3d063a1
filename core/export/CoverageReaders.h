#pragma once

// Reading back what writeCoverageJSON wrote (CoverageWriters.h): a batch keeps each
// site's result as that JSON and merges the sites from it later.
//
// Thread safety: pure functions.

#include <stdexcept>
#include <string_view>

#include "core/engine/CoverageResult.h"

namespace vantorel {

// A coverage JSON document that does not read: what() is a sentence without a
// capital ("the field "bands" is missing", "the file is not JSON (line 3, column
// 7)"), to follow the caller's own start.
class CoverageJSONError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The result a document of writeCoverageJSON holds, every number exactly as it was
// (the writer writes each so that it reads back to the same double): the site's
// parameters, the direction of the link, the bands, every bearing's reaches, the
// Longley-Rice settings (the model's defaults when the document has none), the
// terrain's notes, the station's clutter and the antenna's tilt. The signal grid
// and the other directions of a both-ways run are no part of the document: none.
// Throws CoverageJSONError for text that is not JSON, a field missing or of the
// wrong kind, and a bearing whose reaches name a band the document does not list.
CoverageResult readCoverageJSON(std::string_view text);

}  // namespace vantorel

#include "ui/state/MailDraft.h"

#include "ui/state/ContactAddress.h"
#include "ui/state/CoverageInputs.h"
#include "ui/state/CoverageRun.h"
#include "ui/state/MailtoURL.h"
#include "ui/state/ProfileSummaryFormatter.h"
#include "ui/state/UserMessages.h"

namespace vantorel {

MailDraft::MailDraft(const CoverageInputs& inputs, const CoverageRun& run, UserMessages& messages, QObject* parent)
    : QObject(parent), inputs_(inputs), run_(run), messages_(messages) {}

QString MailDraft::summaryText(const SiteParameters& parameters) const {
  return ProfileSummaryFormatter::summaryText(
      parameters, inputs_.unitSystem(), run_.shownResult(), callsign_, contactNotes_,
      run_.resultIsOutdated() ? ProfileSummaryFormatter::ResultFreshness::outdated
                              : ProfileSummaryFormatter::ResultFreshness::current,
      inputs_.linkDirection(), inputs_.modelSettings());
}

std::optional<QString> MailDraft::summaryText() const {
  const auto parameters = inputs_.currentParameters();
  return parameters ? std::optional(summaryText(*parameters)) : std::nullopt;
}

void MailDraft::reportNoMailProgram() {
  messages_.setStatusMessage(QStringLiteral("No mail program is set up; the summary is on the clipboard."));
}

std::optional<QUrl> MailDraft::buildContactEmailURL() {
  const auto parameters = inputs_.currentParameters();
  if (!parameters) {
    messages_.setErrorMessage(QStringLiteral("Enter a valid location before emailing results."), RunInput::location);
    return std::nullopt;
  }
  const QString body = summaryText(*parameters);
  const QString subject =
      callsign_.isEmpty() ? QStringLiteral("Vantorel results") : QStringLiteral("Vantorel results \u2014 ") + callsign_;
  auto url = MailtoURL::make(contactEmailAddress(), subject, body);
  if (!url) {
    messages_.setErrorMessage(QStringLiteral("Couldn't build the email draft."));
    return std::nullopt;
  }
  messages_.clearError();
  return url;
}

}  // namespace vantorel

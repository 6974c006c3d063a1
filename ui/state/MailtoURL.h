#pragma once

#include <optional>

#include <QString>
#include <QUrl>

namespace vantorel::MailtoURL {

// "mailto:" + to + "?subject=" + subject + "&body=" + body, the subject and body
// percent-encoded byte by byte from UTF-8 (everything but A–Z, a–z, 0–9 and "-._~"
// becomes %XX, upper-case hex). The address goes in unchanged. No value when a
// text is not valid Unicode (an unpaired surrogate) or the result is no valid URL.
std::optional<QUrl> make(const QString& to, const QString& subject, const QString& body);

}  // namespace vantorel::MailtoURL

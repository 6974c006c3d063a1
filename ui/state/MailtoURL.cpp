#include "ui/state/MailtoURL.h"

namespace vantorel::MailtoURL {

namespace {

// QString::toUtf8 would silently replace an unpaired surrogate; such text has no
// UTF-8 form, and so no link.
bool isValidUnicode(const QString& text) {
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (c.isHighSurrogate()) {
      if (i + 1 >= text.size() || !text[i + 1].isLowSurrogate()) {
        return false;
      }
      ++i;
    } else if (c.isLowSurrogate()) {
      return false;
    }
  }
  return true;
}

bool isUnreserved(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

QString percentEncoded(const QString& text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  QString encoded;
  for (const char byte : text.toUtf8()) {
    if (isUnreserved(byte)) {
      encoded += QLatin1Char(byte);
    } else {
      const auto value = static_cast<unsigned char>(byte);
      encoded += QLatin1Char('%');
      encoded += QLatin1Char(kHex[value >> 4]);
      encoded += QLatin1Char(kHex[value & 0x0F]);
    }
  }
  return encoded;
}

}  // namespace

std::optional<QUrl> make(const QString& to, const QString& subject, const QString& body) {
  if (!isValidUnicode(to) || !isValidUnicode(subject) || !isValidUnicode(body)) {
    return std::nullopt;
  }
  const QString link = "mailto:" + to + "?subject=" + percentEncoded(subject) + "&body=" + percentEncoded(body);
  QUrl url(link, QUrl::StrictMode);
  if (!url.isValid()) {
    return std::nullopt;
  }
  return url;
}

}  // namespace vantorel::MailtoURL

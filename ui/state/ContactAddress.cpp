#include "ui/state/ContactAddress.h"

#ifndef VANTOREL_CONTACT_EMAIL
#error "VANTOREL_CONTACT_EMAIL must be defined by the build"
#endif

namespace vantorel {

QString contactEmailAddress() { return QString::fromUtf8(VANTOREL_CONTACT_EMAIL); }

}  // namespace vantorel

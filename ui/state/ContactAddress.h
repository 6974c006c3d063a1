#pragma once

#include <QString>

namespace vantorel {

// The maker's contact e-mail address: the recipient of the results draft and the
// address the panel shows. A build setting (CMake cache variable
// VANTOREL_CONTACT_EMAIL).
QString contactEmailAddress();

}  // namespace vantorel

#pragma once

#include <algorithm>
#include <cstddef>

#include "core/support/RawValueEnum.h"

// A picker or a segmented control lists the cases of an enumeration in declaration
// order, so its index and the case convert one into the other.
namespace vantorel {

// The position of `value` among the cases of its enumeration.
template <class Enum>
int indexOf(Enum value) {
  const auto& cases = allCases<Enum>();
  return static_cast<int>(std::find(cases.begin(), cases.end(), value) - cases.begin());
}

// The case at `index`, which must be one of the enumeration's positions.
template <class Enum>
Enum caseAt(int index) {
  return allCases<Enum>()[static_cast<std::size_t>(index)];
}

}  // namespace vantorel

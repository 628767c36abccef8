/*
 * Starts from the default separators and replaces each one on its own, only when the host's string
 * for it is exactly one byte long.
 */
#include "values/country_separators.h"

namespace kweld {

namespace {

void TakeSeparator(std::string_view given, char& separator) {
  if (given.size() == 1) separator = given[0];
}

}  // namespace

CountrySeparators CountrySeparatorsOf(std::string_view thousands,
                                      std::string_view decimal) {
  CountrySeparators separators;
  TakeSeparator(thousands, separators.thousands);
  TakeSeparator(decimal, separators.decimal);
  return separators;
}

}  // namespace kweld

#include "values/country_separators.h"

#include <string>

namespace kweld {

namespace {

void TakeSeparator(const std::string& given, char& separator) {
  if (given.size() == 1) separator = given[0];
}

}  // namespace

CountrySeparators LoadCountrySeparators(Host& host) {
  CountrySeparators separators;
  LocaleSeparators given;
  if (!host.NumericSeparators(given)) return separators;
  TakeSeparator(given.thousands, separators.thousands);
  TakeSeparator(given.decimal, separators.decimal);
  return separators;
}

}  // namespace kweld

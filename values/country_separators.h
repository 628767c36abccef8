// The thousands and decimal separators taken once at start-up from the
// host's country settings.
#pragma once

#include <string_view>

namespace kweld {

struct CountrySeparators {
  char thousands = ',';
  char decimal = '.';
};

// The separators of the host's given ones: one given empty or longer than
// one byte keeps its default.
CountrySeparators CountrySeparatorsOf(std::string_view thousands,
                                      std::string_view decimal);

}  // namespace kweld

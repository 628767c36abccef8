// The thousands and decimal separators taken once at start-up from the
// host's country settings.
#pragma once

#include "textio/host.h"

namespace kweld {

struct CountrySeparators {
  char thousands = ',';
  char decimal = '.';
};

// The host's separators; one that the host gives empty or longer than one
// byte keeps its default, and both keep theirs when the host gives none.
CountrySeparators LoadCountrySeparators(Host& host);

}  // namespace kweld

#pragma once

// Kept so older includes still build: the shortest decimal text lives with
// the records, which the edit command lines need too.
#include "apps/usd_editor/records/decimal_text.hpp"

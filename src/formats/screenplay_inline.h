#pragma once
#include <string>
#include <string_view>

#include "formats/screenplay.h"

namespace quiren {

// Splits text into styled runs: *italic*, **bold**, ***bold italic***, _underline_ (a marker
// only counts when its partner is on the same line; \* and \_ are literal), and [[notes]],
// which may run over several lines. Markers never reach the runs.
ScreenplayRuns inline_runs(std::string_view text);

// The printed text of runs: notes left out.
std::string printed_text(const ScreenplayRuns& runs);

// All the text of runs, notes included.
std::string all_text(const ScreenplayRuns& runs);

}  // namespace quiren

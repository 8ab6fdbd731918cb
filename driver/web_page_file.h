// The web page as a run writes it: the bulletin's ranking and, from the
// dated logs of the nights before, the downloads of each night.
#pragma once

#include <vector>

#include "bulletin/web_page.h"
#include "driver/run_state.h"
#include "rank/ranked_list.h"

namespace tallo {

// The downloads of each of the latest nights whose dated logs stand where
// the night keeps them, oldest first, each log counted whole; and tonight's,
// the whole log a night sets aside, under today's date.
std::vector<NightDownloads> NightsForChart(RunState& state);

// Writes the page of `top` into the run's new page.
void WriteWebPageFile(RunState& state, const TopEntries& top);

}  // namespace tallo

// The count file's header record: giving a new or damaged count file its
// header with today's date as the start of counting.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace tallo {

// True when record 1's count field holds 0, or the file is shorter than one
// record: a new or damaged count file. A file of a few bytes holds no
// record, so the first new record would otherwise be written over record 1,
// where its count would never be ranked.
bool CountFileNeedsHeader(std::span<const std::uint8_t> count_file);

// Writes the header record as record 1 of the count file's bytes: count 1,
// "tallo.$$$", the date `today`, spare 0. Later records are left as they are.
void InitCountFile(std::vector<std::uint8_t>& count_file, std::string_view today);

}  // namespace tallo

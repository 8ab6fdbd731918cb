// The bytes that act on a terminal, or break a line, rather than show: shown
// as "?" wherever a name or a date from the board's files is shown.
#pragma once

namespace tallo {

// 0x00 to 0x1F and 0x7F.
inline constexpr bool IsControlByte(unsigned char byte) { return byte < 0x20 || byte == 0x7F; }

}  // namespace tallo

// The comma-separated value encoding: what the writers put in a file, and
// what the reader makes of byte strings, well-formed or not.
#include "rank/csv_values.h"

#include <gtest/gtest.h>

#include <functional>
#include <variant>

#include "base/failure.h"
#include "testing/board.h"
#include "testing/failure_of.h"

namespace tallo {
namespace {

using testing::TempBoard;

// Passed as the location to each write, read and close here, so that a failure reporting another
// number shows the caller's location was lost on the way.
constexpr int kLocation = 9999;

// The error number a call ends the run with, or 0 when it returns; a
// failure names the caller's location.
int ErrorOf(const std::function<void()>& call) {
  RunFailure failure = testing::FailureOf(call);
  if (failure.error != 0) {
    // EXPECT and not ASSERT: ASSERT leaves by a bare return, which does not compile in a function
    // that returns int.
    EXPECT_EQ(failure.location, kLocation);
  }
  return failure.error;
}

TEST(CsvValues, WritesNumbersStringsAndSeparators) {
  TempBoard board;
  TextWriter out;
  FileSystem& fs = PosixFileSystem();
  CreateTextFile(fs, out, kWorkingDirectory, board.Path("list"), "list", kLocation);
  // The two ends of the 16-bit range, zero and a negative number. A separator follows each one, so
  // the expected line ends in a comma before its CR LF.
  for (std::int64_t number : {0, 32767, -1, -32768}) {
    WriteNumberValue(fs, out, number, kLocation);
    WriteValueSeparator(fs, out, kLocation);
  }
  WriteLineEnd(fs, out, kLocation);
  WriteNumberValue(fs, out, 7, kLocation);
  WriteValueSeparator(fs, out, kLocation);
  WriteStringValue(fs, out, "A.ZIP       ", kLocation);
  WriteValueSeparator(fs, out, kLocation);
  WriteStringValue(fs, out, "01-02-1989", kLocation);
  WriteLineEnd(fs, out, kLocation);
  // The explicit length 4 keeps the 0x00 and the b behind it. The inner quote is written as it
  // stands, without doubling or escaping, so the reader would end the string there.
  WriteStringValue(fs, out, std::string("a\"\0b", 4), kLocation);
  CloseFile(fs, out, kLocation);
  using namespace std::string_literals;
  // The s suffix makes a std::string of the literal's full length; as a plain C string it would
  // stop at the 0x00.
  EXPECT_EQ(board.Read("list"),
            "0,32767,-1,-32768,\r\n"
            "7,\"A.ZIP       \",\"01-02-1989\"\r\n"
            "\"a\"\0b\""s);
}

// One read and what it must give: a number, a text, or the error it ends
// the run with.
struct Read {
  enum Kind { kNumber, kString } kind;
  // The alternative held decides the check: an int is an error number, never an expected value.
  std::variant<float, std::string, int> expected;
};
// The float parameter matters: Number(7) stores 7.0f, where a bare int 7 would select the error
// alternative.
Read Number(float value) { return {Read::kNumber, value}; }
Read String(std::string value) { return {Read::kString, std::move(value)}; }
Read NumberFails(int error) { return {Read::kNumber, error}; }
Read StringFails(int error) { return {Read::kString, error}; }

// The reads share one reader, so each starts where the one before stopped. A failing read has to
// be the last, because the test leaves the case there.
struct ReaderCase {
  const char* what;
  std::string bytes;
  std::vector<Read> reads;
};

std::vector<ReaderCase> ReaderCases() {
  // With 300 letters the first read stops at 255 and leaves 45 for the second. In the quoted case
  // the opening quote is already consumed, so those 45 are read as an unquoted string and take the
  // closing quote with them.
  std::string a300(300, 'a');
  // Exactly at the limit: collecting stops at 255 bytes with the closing quote next, which is
  // still consumed, so no stray value follows.
  std::string b255(255, 'b');
  // Some results traced: "-12.5E1" gives digits 125 and exponent -1 + 1 = 0, so -125. "1E39" has
  // one digit, and 39 + 1 is above 0, so it overflows; for "1E-60" the sum is -59, so it gives 0.
  // In "\t5" the tab is not skipped as a blank, so the text does not begin a number and gives 0.
  // In "1\r\r2" the second CR ends an empty number.
  return {
      {"a line as the list writes it, then the end",
       "7,\"A.ZIP       \",\"01-02-1989\"\r\n",
       {Number(7), String("A.ZIP       "), String("01-02-1989"), NumberFails(kErrInputPastEnd)}},
      {"blanks before a value and before its comma are skipped",
       "  5  ,  6",
       {Number(5), Number(6)}},
      {"a blank ends a number; the next value follows", "5 6", {Number(5), Number(6)}},
      {"signs, decimal points and exponents",
       "-12.5E1,+3,.5,1.,1D2,1E,1E+,2E-1,-0",
       {Number(-125), Number(3), Number(0.5f), Number(1), Number(100), Number(1), Number(1),
        Number(0.2f), Number(0)}},
      {"what is not a number gives 0, a valid beginning its value",
       "abc,12abc,-,E5,\"7\",\t5",
       {Number(0), Number(12), Number(0), Number(0), Number(0), Number(0)}},
      {"an empty number between commas is 0", ",,3", {Number(0), Number(0), Number(3)}},
      {"a number beyond single precision", "1E39", {NumberFails(kErrOverflow)}},
      {"a number too small to hold is 0", "1E-60,4", {Number(0), Number(4)}},
      {"many digits", std::string(60, '9') + "E-60", {Number(1)}},
      {"a last line without its line end", "3,\"X\"", {Number(3), String("X")}},
      {"a number last, without its line end", "\"X\",4", {String("X"), Number(4)}},
      {"commas, blanks and line ends inside quotes",
       "\"a, b\r\nc\",1",
       {String("a, b\r\nc"), Number(1)}},
      {"a quote inside a quoted string cuts it; the rest is the next value",
       "\"ab\"cd\",1",
       {String("ab"), String("cd\""), Number(1)}},
      {"an unquoted string keeps inner and trailing blanks",
       "  hello world  ,x\r\n",
       {String("hello world  "), String("x")}},
      {"an unquoted empty string", ",x", {String(""), String("x")}},
      {"blanks and tabs after a quoted string, then its comma",
       "\"x\"\t \t,y",
       {String("x"), String("y")}},
      {"a line end after blanks ends the value", "1  \r\n2", {Number(1), Number(2)}},
      {"CR with the line feeds after it", "1\r\n\n\n2", {Number(1), Number(2)}},
      {"LF, then CR LF", "1\n\r\n2", {Number(1), Number(2)}},
      {"LF with the line feeds after it", "1\n\n\n2", {Number(1), Number(2)}},
      {"a second CR is a value of its own", "1\r\r2", {Number(1), Number(0), Number(2)}},
      {"0x1A ends the data", "1,2\x1A,3", {Number(1), Number(2), NumberFails(kErrInputPastEnd)}},
      {"only blanks before the end", "   ", {NumberFails(kErrInputPastEnd)}},
      {"a string at the end of data", "", {StringFails(kErrInputPastEnd)}},
      {"an unquoted string is cut at 255 bytes",
       a300 + ",x",
       {String(std::string(255, 'a')), String(std::string(45, 'a')), String("x")}},
      {"a quoted string is cut at 255 bytes",
       "\"" + a300 + "\",x",
       {String(std::string(255, 'a')), String(std::string(45, 'a') + "\""), String("x")}},
      {"a string of exactly 255 bytes reads whole",
       "\"" + b255 + "\"," + b255 + ",x",
       {String(b255), String(b255), String("x")}},
      {"an unterminated quoted string ends at the end of data",
       "\"abc\r\n",
       {String("abc\r\n"), NumberFails(kErrInputPastEnd)}},
  };
}

TEST(CsvValues, ReadsByteStrings) {
  FileSystem& fs = PosixFileSystem();
  for (const ReaderCase& c : ReaderCases()) {
    SCOPED_TRACE(c.what);
    TempBoard board;
    TextWriter out;
    // The reader works on the descriptor that out holds, so out is closed only after the case's
    // reads.
    TextReader in = board.WriteAndReadBack("list", c.bytes, out);
    for (std::size_t i = 0; i < c.reads.size(); ++i) {
      SCOPED_TRACE("read " + std::to_string(i + 1));
      const Read& read = c.reads[i];
      float number = 0;
      std::string text;
      int error = ErrorOf([&] {
        if (read.kind == Read::kNumber) {
          number = ReadNumberValue(fs, in, kLocation);
        } else {
          text = ReadStringValue(fs, in, kLocation);
        }
      });
      // Checked before the error is required to be 0, since an expected failure leaves number and
      // text unset.
      if (const int* expected_error = std::get_if<int>(&read.expected)) {
        EXPECT_EQ(error, *expected_error);
        break;
      }
      // ASSERT ends the whole test here: after an unexpected failure the reader's position no
      // longer matches the remaining reads.
      ASSERT_EQ(error, 0);
      if (read.kind == Read::kNumber) {
        // Allows a few units in the last place, and takes the -0 read from "-0" as equal to 0.
        EXPECT_FLOAT_EQ(number, std::get<float>(read.expected));
      } else {
        EXPECT_EQ(text, std::get<std::string>(read.expected));
      }
    }
    CloseFile(fs, out, kLocation);
  }
}

}  // namespace
}  // namespace tallo

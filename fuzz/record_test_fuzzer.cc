// Fuzzes the caller log's download-record test against the plain model of
// the rules: any 80 bytes are a download record exactly when the model finds
// one, with the same 12-byte key.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "scan/download_record.h"
#include "testing/count_model.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string record(reinterpret_cast<const char*>(data), std::min<std::size_t>(size, 80));
  record.resize(80, ' ');
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(record.data());
  tallo::FileKey key{};
  bool matched = tallo::MatchDownloadRecord(bytes, &key);
  // The model reads a log, where a slot that does not end CR LF is a broken
  // place; the test of one record looks at no byte past its 29th, so the
  // model is handed the same record ended as a whole one.
  std::string whole = record;
  whole.replace(78, 2, "\r\n");
  auto keys = tallo::testing::DownloadKeys(whole);
  if (matched != (keys.size() == 1)) std::abort();
  if (matched && std::memcmp(key.data(), keys[0].data(), key.size()) != 0) std::abort();
  if (matched && !tallo::HasFileMarker(bytes)) std::abort();
  return 0;
}

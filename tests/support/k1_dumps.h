#pragma once

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "common/bytes.h"
#include "k1/patch_fields.h"
#include "k1/sysex.h"
#include "k1/transfer.h"
#include "support/library_fixture.h"

namespace vorquill::testing {

// The folder of real K1 dumps: VORQUILL_K1_TESTDATA in the environment, else
// the one the build names (shared/testdata/k1 beside the repository).
inline std::filesystem::path k1TestDataFolder() {
  if (const char* folder = std::getenv("VORQUILL_K1_TESTDATA")) return folder;
#ifdef VORQUILL_K1_TESTDATA_DEFAULT
  return VORQUILL_K1_TESTDATA_DEFAULT;
#else
  return {};
#endif
}

// A real dump's bytes, or nothing when the folder is not there.
inline std::optional<Bytes> k1TestFile(const std::string& name) {
  std::ifstream in(k1TestDataFolder() / name, std::ios::binary);
  if (!in) return std::nullopt;
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// That folder as the skips name it: the environment's, or the one beside
// the repository, as a clone without it reads best (and alike on every
// platform, whatever the build's absolute path).
inline std::string k1TestDataShown() {
  if (const char* folder = std::getenv("VORQUILL_K1_TESTDATA")) return folder;
  return "../shared/testdata/k1";
}

// Skips a test whose real dumps are not there; under CI (the environment
// variable CI set), where they must be, their absence fails it instead.
#define VORQUILL_NEEDS_K1_TESTDATA(present)                                                         \
  do {                                                                                              \
    if (present) break;                                                                             \
    if (std::getenv("CI") != nullptr)                                                               \
      FAIL() << "no real K1 dumps in " << ::vorquill::testing::k1TestDataShown() << " (CI is set)"; \
    GTEST_SKIP() << "no real K1 dumps in " << ::vorquill::testing::k1TestDataShown();               \
  } while (false)

// One record of the real dumps, with where its dump puts it.
struct K1TestRecord {
  std::string file;
  PatchKind kind = PatchKind::single;
  Bytes data;
  int memory = 0;  // ss
  int number = 0;  // pp: 0-63 a single, 64-95 a multi
};

// Every record of every real dump, files in name order: 68 singles and 33
// multis. None when the folder is not there.
inline const std::vector<K1TestRecord>& k1TestRecords() {
  static const std::vector<K1TestRecord> all = [] {
    std::vector<std::string> files;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(k1TestDataFolder(), error)) {
      if (entry.path().extension() == ".syx") files.push_back(entry.path().filename().string());
    }
    std::sort(files.begin(), files.end());
    std::vector<K1TestRecord> records;
    for (const std::string& file : files) {
      const Bytes dump = *k1TestFile(file);
      for (const sysex::DumpRecord& record : sysex::dumpRecords(dump, sysex::identify(dump))) {
        const PatchKind kind = record.data.size() == sysex::kSingleDataLength ? PatchKind::single : PatchKind::multi;
        records.push_back({file, kind, Bytes(record.data), record.memory, record.number});
      }
    }
    return records;
  }();
  return all;
}

// The first real record named `name` (all ten bytes), or nullptr.
inline const K1TestRecord* findK1TestRecord(const std::string& name) {
  for (const K1TestRecord& record : k1TestRecords()) {
    if (record.data.compare(0, 10, name) == 0) return &record;
  }
  return nullptr;
}

// A K1 single record with 7-bit filler bytes.
inline Bytes k1Record(const std::string& name, char filler = 0x31) { return fixtureRecord(name, filler); }

// A one-program single dump of `record` from location 0-127.
inline Bytes oneSingleDump(const Bytes& record, int location, int channel = 1) {
  return dumpMessage(record, location, channel);
}

// A single block dump: 32 records, each followed by its checksum. `bank` is
// the kk byte (0x00 or 0x20), `memory` the ss byte.
inline Bytes singleBlockDump(const std::vector<Bytes>& records, int memory, int bank, int channel = 1) {
  Bytes dump = byteString({0xF0, 0x40, channel - 1, 0x21, 0x00, 0x03, memory, bank});
  for (const Bytes& record : records) dump += record + static_cast<char>(dumpChecksum(record));
  return dump + static_cast<char>(0xF7);
}

// 32 distinct records named prefix + 1 to prefix + 32.
inline std::vector<Bytes> blockRecords(const std::string& prefix) {
  std::vector<Bytes> records;
  for (int i = 1; i <= 32; ++i) records.push_back(k1Record(prefix + std::to_string(i), static_cast<char>(i)));
  return records;
}

}  // namespace vorquill::testing

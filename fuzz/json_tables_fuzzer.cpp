// The vardata tool's JSON form of message tables: any bytes give tables or
// one clean complaint that names the place, never a crash; every table read checks
// with VDTCheckFormat and VDTExplainFormat agreeing; and a table written back
// in its JSON form reads back as the same table.
//
// This target goes through the tool's JSON reader, which uses the shared
// library (not the internal static build the other targets link).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common.h"
#include "json_input.h"
#include "qvdynamic.h"
#include "table_json.h"

#define JSON_FUZZ_CHECK(condition)                                                    \
  do {                                                                                \
    if (!(condition)) {                                                               \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                   \
    }                                                                                 \
  } while (0)

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  VDTRegisterTessaryFormats();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<vardata::NamedTable> tables;
  try {
    tables = vardata::ReadTables(vardata::ParseJson("fuzz.json", text));
  } catch (const vardata::UnusableInput& error) {
    // A complaint that says where (the tool prints it as one line).
    JSON_FUZZ_CHECK(std::strncmp(error.what(), "fuzz.json", 9) == 0);
    return 0;
  }
  for (const vardata::NamedTable& named : tables) {
    const AString name = named.table.GetName();
    char reason[VDT_REASON_SIZE];
    const std::uint8_t verdict = VDTCheckFormat(name.c_str(), &named.table);
    JSON_FUZZ_CHECK(VDTExplainFormat(name.c_str(), &named.table, reason, sizeof reason) == verdict);

    const std::string written = vardata::TableJson(named.table).dump();
    std::vector<vardata::NamedTable> again;
    try {
      again = vardata::ReadTables(vardata::ParseJson("again.json", written));
    } catch (const vardata::UnusableInput& error) {
      // The typed form nests two levels for each container of the shorthand,
      // so a table near the depth limit may be written deeper than it reads.
      if (std::strstr(error.what(), "nest deeper") != nullptr) continue;
      std::fprintf(stderr, "a written table does not read back: %s\n", error.what());
      std::abort();
    }
    JSON_FUZZ_CHECK(again.size() == 1);
    JSON_FUZZ_CHECK(vardata::TableJson(again[0].table).dump() == written);
  }
  return 0;
}

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <set>
#include <string>

#include "ErrorLine.h"
#include "FaultCatalogue.h"
#include "base/RunError.h"

namespace pimbrook {
namespace {

// A fault whose row was left with placeholder words would show "I/O error 0", as unknown
// codes once did; every fault but the system's catch-all has words of its own, in both front ends.
TEST(FaultCatalogue, EveryFaultHasANameAndWordsOfItsOwn) {
  std::set<std::string> names;
  for (std::size_t i = 0; i < kFaultCount; ++i) {
    const auto code = static_cast<Fault>(i);
    const RunError error = std::move(RunError(code).About("rom.z64").InBlock("Yay0", 0x40));
    const std::string name(FaultName(code));
    EXPECT_TRUE(names.insert(name).second) << name << " names two faults";
    EXPECT_FALSE(name.empty()) << i;
    for (const std::string& words : {cli::FaultWords(error), FaultEntry(code).classic(error)}) {
      EXPECT_FALSE(words.empty()) << name;
      if (code != Fault::kOsError) {
        EXPECT_EQ(words.find("I/O error"), std::string::npos) << name;
      }
    }
  }
}

// Data the fault holds is given even where it is 0: a negative size's bound is 0.
TEST(FaultCatalogue, TheJsonGivesTheDataEachFaultHoldsZeroIncluded) {
  const struct {
    RunError error;
    bool value, limit;
  } cases[] = {
      {CorruptBlock("Yay0", 0x40, Flaw::kBelowRange, BlockPart::kSize, -1, 0), true, true},
      {CorruptBlock("Yay0", 0x40, Flaw::kStreamTooShort, BlockPart::kMaskStream), false, false},
      {CorruptBlock("Yay0", 0x40, Flaw::kTooShortForSize, BlockPart::kStreams, 0), true, false},
      {std::move(RunError(Fault::kUnalignedSize).Sizes(0)), true, false},
      {std::move(RunError(Fault::kBlockTooLarge).Sizes(40, 0)), true, true},
      {RunError(Fault::kNotFound), false, false},
  };
  for (const auto& c : cases) {
    const auto json = nlohmann::json::parse(cli::ErrorJson(c.error, "rom.z64"))["error"];
    EXPECT_EQ(json.contains("value"), c.value) << json;
    EXPECT_EQ(json.contains("limit"), c.limit) << json;
    EXPECT_EQ(json["code"], FaultName(c.error.Code()));
  }
}

}  // namespace
}  // namespace pimbrook

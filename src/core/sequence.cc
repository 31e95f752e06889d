#include "core/sequence.h"

#include "core/diag.h"

void refuseOverlongRecord(const std::optional<std::string>& name, std::uint64_t letters) {
  if (letters > kLongestRecord)
    fail(2, "%s: record longer than %llu letters\n", name.value_or("").c_str(),
         static_cast<unsigned long long>(kLongestRecord));
}

std::string symbolsOf(const Sequence& sequence) {
  std::string text;
  if (!sequence.alphabet) return text;
  text.reserve(sequence.codes.size());
  for (std::uint8_t code : sequence.codes) text.push_back(sequence.alphabet->symbolOf(code));
  return text;
}

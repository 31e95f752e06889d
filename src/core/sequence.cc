#include "core/sequence.h"

std::string symbolsOf(const Sequence& sequence) {
  std::string text;
  if (!sequence.alphabet) return text;
  text.reserve(sequence.codes.size());
  for (std::uint8_t code : sequence.codes) text.push_back(sequence.alphabet->symbolOf(code));
  return text;
}

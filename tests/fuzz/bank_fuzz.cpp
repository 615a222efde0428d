// Fuzz target: the question-file loader over any text.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "state/question_bank.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const zq::BankLoad load = zq::parseBank(text);
  // Either a whole bank and no errors, or reasons and no bank.
  if (load.bank.has_value() == !load.errors.empty()) std::abort();
  if (load.bank) {
    for (int n = 1; n <= zq::kQuestionCount; ++n) {
      const zq::QuestionEntry& entry = load.bank->entry(n);
      if (entry.number != n || entry.correctAnswer == entry.removableAnswer) std::abort();
    }
  }
  return 0;
}

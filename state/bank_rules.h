#pragma once

// The rules a bank document must keep, checked over JSON that has already been parsed.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "state/question_bank.h"

namespace zq {

// Builds each error line: `<where>, "<field>": <rule>` or `<where>: <rule>`.
class BankErrors {
 public:
  explicit BankErrors(std::vector<std::string>& out) : out_(out) {}

  void add(const std::string& where, const std::string& field, const std::string& rule) {
    out_.push_back(where + ", " + field + ": " + rule);
  }
  void add(const std::string& where, const std::string& rule) {
    out_.push_back(where + ": " + rule);
  }
  std::size_t count() const { return out_.size(); }

 private:
  std::vector<std::string>& out_;
};

// Where a rule about the whole bank is broken.
inline const std::string kBank = "bank";
// "entry 7": the entry at that position of the file, counted from 1.
std::string entryName(std::size_t position);
// A field name as error lines quote it.
std::string fieldName(std::string_view name);

// Checks a parsed bank document against every rule and adds one error line per broken rule;
// sets load.bank only when load.errors is empty afterwards.
void checkBank(const nlohmann::json& root, BankLoad& load, BankErrors& errors);

}  // namespace zq

#include "UsageWords.h"

#include <algorithm>

namespace pimbrook::cli {
namespace {

// Whether the word was typed as an option: it starts with "-" and comes before any "--", after
// which every word is an argument.
bool TypedAsOption(const std::string& word, const std::vector<std::string>& words) {
  const auto marker = std::find(words.begin(), words.end(), "--");
  return word.starts_with('-') && std::find(words.begin(), marker, word) != marker;
}

// The first word the parser could not place, from the command's own leftovers or the program's.
std::string UnplacedWord(const CLI::App& app, const CLI::App* command,
                         const std::vector<std::string>& words, bool option) {
  for (const CLI::App* level : {command, &app}) {
    if (level == nullptr) continue;
    for (const std::string& word : level->remaining()) {
      if (word == "--" && !TypedAsOption(word, words)) continue;
      if (TypedAsOption(word, words) == option) return word;
    }
  }
  return "";
}

bool TakesAValue(const CLI::Option& option) {
  return !option.get_positional() && option.get_items_expected_max() > 0;
}

// "--format given more than once", or "--output needs a value" for an option typed last.
std::string MismatchWords(const CLI::App& command, const std::vector<std::string>& words) {
  const std::vector<const CLI::Option*> options =
      command.get_options([](const CLI::Option* option) { return TakesAValue(*option); });
  for (const CLI::Option* option : options) {
    if (option->count() > static_cast<std::size_t>(option->get_items_expected_max())) {
      return option->get_name() + " given more than once";
    }
  }
  for (const CLI::Option* option : options) {
    if (!words.empty() && option->check_name(words.back())) {
      return option->get_name() + " needs a value";
    }
  }
  return "An option is given a wrong number of values";
}

std::string MissingWords(const CLI::App& command) {
  for (const CLI::Option* option : command.get_options()) {
    if (option->get_required() && option->count() == 0) return "Missing " + option->get_name();
  }
  return "Missing argument";
}

}  // namespace

std::string UsageWords(const CLI::App& app, const CLI::App* command,
                       const std::vector<std::string>& words, const CLI::ParseError& error) {
  // A word that names no command, or an option no one knows, points at the typo better than a
  // complaint about what is missing.
  const std::string option = UnplacedWord(app, command, words, true);
  if (!option.empty()) return "Unknown option: " + option;
  if (command == nullptr) {
    const std::string word = UnplacedWord(app, nullptr, words, false);
    return word.empty() ? "Missing command" : "Unknown command: " + word;
  }
  if (dynamic_cast<const CLI::ExtrasError*>(&error) != nullptr) {
    return "Unexpected argument: " + UnplacedWord(app, command, words, false);
  }
  if (dynamic_cast<const CLI::RequiredError*>(&error) != nullptr) return MissingWords(*command);
  if (dynamic_cast<const CLI::ArgumentMismatch*>(&error) != nullptr) {
    return MismatchWords(*command, words);
  }
  // Our own validators' words, which the parser gives after the option's name.
  return error.what();
}

}  // namespace pimbrook::cli

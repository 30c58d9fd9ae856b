/*
 * Turns a command's words into option values and positional words, and prints the command's
 * messages with the exit status that goes with each. The caller owns the option table: parsing
 * looks each word up in it and writes the value and a given mark back into the matching entry. The
 * first problem goes through the report, whose return value becomes the parse status, so a bad
 * command line yields one message and status 2. Failures outside parsing yield 1, and warnings
 * carry no status.
 */
#include "tools/orrelin_tool/arguments.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

std::string RangeText(const IntegerOption& option) {
    return "a whole number from " + std::to_string(option.minimum) + " to " +
           std::to_string(option.maximum);
}

std::string OptionNames(const OptionTable& table) {
    std::string names;
    for (size_t i = 0; i < table.integerCount; ++i) {
        names += (names.empty() ? "--" : ", --") + std::string(table.integers[i].name);
    }
    for (size_t i = 0; i < table.flagCount; ++i) {
        names += (names.empty() ? "--" : ", --") + std::string(table.flags[i].name);
    }
    for (size_t i = 0; i < table.textCount; ++i) {
        names += (names.empty() ? "--" : ", --") + std::string(table.texts[i].name);
    }
    return names.empty() ? "none" : names;
}

// Returns a pointer into the caller's array, so what the parser sets through it stays in the
// table. The whole word must match: with an option named size, "--size" is found but "--size=5" is
// not.
template <typename Option>
Option* FindOption(Option* options, size_t count, const std::string& word) {
    for (size_t i = 0; i < count; ++i) {
        if (word == std::string("--") + options[i].name) {
            return &options[i];
        }
    }
    return nullptr;
}

}  // namespace

int CommandReport::UsageError(const std::string& what, const std::string& reason) const {
    std::fprintf(err, "orrelin-tool %s: %s: %s\n%s", command, what.c_str(), reason.c_str(), usage);
    return 2;
}

int CommandReport::Failure(const std::string& what, const std::string& reason) const {
    std::fprintf(err, "orrelin-tool %s: %s: %s\n", command, what.c_str(), reason.c_str());
    return 1;
}

int CommandReport::SystemFailure(const std::string& what, int error) const {
    return Failure(what, std::strerror(error));
}

void CommandReport::Warning(const std::string& what, const std::string& reason) const {
    std::fprintf(err, "orrelin-tool %s: warning: %s: %s\n", command, what.c_str(), reason.c_str());
}

bool ParseOptions(const Arguments& arguments, const OptionTable& table,
                  std::vector<std::string>* positional, const CommandReport& report, int* status) {
    *status = 0;
    // Testing the status here stops at the first problem; positional keeps the words collected
    // before it.
    for (size_t i = 0; i < arguments.size() && *status == 0; ++i) {
        const std::string& word = arguments[i];
        // Only a leading double dash marks an option, so "-" and "-5" count as positional words
        // here.
        if (word.rfind("--", 0) != 0) {
            positional->push_back(word);
            continue;
        }
        if (FlagOption* flag = FindOption(table.flags, table.flagCount, word)) {
            flag->given = true;
            continue;
        }
        if (TextOption* text = FindOption(table.texts, table.textCount, word)) {
            if (text->given) {
                *status = report.UsageError(word + " given twice", "give each option once");
            } else if (i + 1 >= arguments.size()) {
                *status = report.UsageError(word + " needs a value", "a text, such as a path");
            } else {
                // The next word is taken whatever it looks like, even when it starts with dashes.
                text->value = arguments[++i];
                text->given = true;
            }
            continue;
        }
        IntegerOption* option = FindOption(table.integers, table.integerCount, word);
        if (option == nullptr) {
            *status = report.UsageError("unknown argument '" + word + "'",
                                        "the options are " + OptionNames(table));
        } else if (option->given) {
            *status = report.UsageError(word + " given twice", "give each option once");
        } else if (i + 1 >= arguments.size()) {
            *status = report.UsageError(word + " needs a value", RangeText(*option));
        } else if (!ParseInteger(arguments[++i], option->minimum, option->maximum,
                                 &option->value)) {
            *status = report.UsageError("bad " + word + " '" + arguments[i] + "'",
                                        "not " + RangeText(*option));
        }
        // Null here means the word was unknown and has already been reported.
        if (option != nullptr) {
            option->given = true;
        }
    }
    // Required options can be checked only after all words are read, since options may come in any
    // order.
    for (size_t i = 0; i < table.integerCount && *status == 0; ++i) {
        const IntegerOption& option = table.integers[i];
        if (option.required && !option.given) {
            *status = report.UsageError(std::string("missing --") + option.name,
                                        RangeText(option) + " is required");
        }
    }
    return *status == 0;
}

// Looks at option values too. ParseOptions gives these words no special treatment: "-h" would
// become positional there.
bool AsksForHelp(const Arguments& arguments) {
    for (const std::string& word : arguments) {
        if (word == "-h" || word == "--help") {
            return true;
        }
    }
    return false;
}

bool ParseInteger(const std::string& text, int64_t minimum, int64_t maximum, int64_t* out) {
    // strtoll skips leading white space, so " 5" has to be turned away by its first character.
    if (text.empty() || std::strchr("+-0123456789", text[0]) == nullptr) {
        return false;
    }
    // strtoll sets errno on overflow but does not clear it on success, so an older error would
    // reject a good number.
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    // "-" alone converts nothing and "12x" stops at the x, so both fail. On failure *out keeps its
    // old value.
    if (errno != 0 || end == text.c_str() || *end != '\0' || value < minimum || value > maximum) {
        return false;
    }
    *out = value;
    return true;
}

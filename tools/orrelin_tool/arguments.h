// What every command of orrelin-tool shares: its one message style, reading its options, and
// the answer to -h and --help.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/orrelin_tool/commands.h"

// A command's messages, each one line "orrelin-tool COMMAND: what went wrong: reason".
class CommandReport {
  public:
    CommandReport(const char* commandName, const char* usageText, std::FILE* stream)
        : command(commandName), usage(usageText), err(stream) {}

    // The message followed by the usage; returns the usage status 2.
    int UsageError(const std::string& what, const std::string& reason) const;
    // Returns the failure status 1.
    int Failure(const std::string& what, const std::string& reason) const;
    // Says what went wrong with the file at path, with errno's reason.
    int SystemFailure(const std::string& what, int error) const;
    void Warning(const std::string& what, const std::string& reason) const;

    const char* const command;
    const char* const usage;  // starts "usage: orrelin-tool ..." and ends with a newline
    std::FILE* const err;
};

// An option with a whole-number value, --name VALUE, within [minimum, maximum].
struct IntegerOption {
    const char* name;  // without the dashes
    int64_t minimum;
    int64_t maximum;
    bool required;
    int64_t value;
    bool given;
};

// An option without a value, --name.
struct FlagOption {
    const char* name;
    bool given;
};

// An option with a text value, --name TEXT (a file's path, say).
struct TextOption {
    const char* name;
    std::string value;
    bool given;
};

struct OptionTable {
    IntegerOption* integers;
    size_t integerCount;
    FlagOption* flags;
    size_t flagCount;
    TextOption* texts;
    size_t textCount;
};

// Fills the table from the arguments and collects the other words, in order, as positional.
// On the first problem it reports a usage error naming the option (with its range) and
// returns false with *status 2.
bool ParseOptions(const Arguments& arguments, const OptionTable& table,
                  std::vector<std::string>* positional, const CommandReport& report, int* status);

// -h or --help anywhere among the arguments.
bool AsksForHelp(const Arguments& arguments);

// A whole decimal integer within [minimum, maximum], with nothing before or after it.
bool ParseInteger(const std::string& text, int64_t minimum, int64_t maximum, int64_t* out);

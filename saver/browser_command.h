// BrowserCommand: how the About box turns a web address and the default browser's registered
// command into a program to start and its parameters. Without a usable registered command the
// fixed browser and its "new window" switch are used.
//
// What runs is decided by the registered command alone: its program part is started as it
// stands, and the address, which is the program's own fixed text, is only ever passed as a
// parameter. An address with blanks, quotes or control characters is refused rather than
// quoted, so it can never split into further parameters.
#pragma once

#include <string>

constexpr const char* kFallbackBrowser = "iexplore.exe";
constexpr const char* kFallbackSwitch = "-new ";
// The command's placeholder for the address, with the quotes it is registered in.
constexpr const char* kQuotedPlaceholder = "\"%1\"";

struct BrowserCommand {
    bool usable = false;  // false: there is no address to open
    std::string program;
    std::string parameters;
};

// text: the link text, which holds the address from its first "http" on (compared and passed
// in lower case). command: the registered browser command, possibly empty.
BrowserCommand BuildBrowserCommand(const char* text, const char* command);

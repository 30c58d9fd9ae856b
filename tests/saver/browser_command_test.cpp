// How the About box's links become a program and its parameters from the registered browser
// command, and that nothing but that command's program is ever started.
#include "saver/browser_command.h"

#include <gtest/gtest.h>

namespace {

constexpr const char* kLink = "Orrelin page: HTTP://www.Example.org/Orrelin/";
constexpr const char* kUrl = "http://www.example.org/orrelin/";

TEST(BrowserCommand, RegisteredCommandsGiveProgramAndParameters) {
    struct Case {
        const char* command;
        const char* program;
        const char* parameters;
    };
    const Case cases[] = {
        // A quoted path with arguments ending in the quoted placeholder.
        {"\"C:\\Program Files\\Browser\\Browser.exe\" -osint -url \"%1\"",
         "c:\\program files\\browser\\browser.exe", "-osint -url http://www.example.org/orrelin/"},
        // The placeholder without quotes stays and the address follows.
        {"C:\\Apps\\browser.exe %1", "c:\\apps\\browser.exe", "%1 http://www.example.org/orrelin/"},
        // Nothing after the program, or only its closing quote: the address alone.
        {"C:\\Apps\\browser.exe", "c:\\apps\\browser.exe", kUrl},
        {"\"C:\\Apps\\browser.exe\"", "c:\\apps\\browser.exe", kUrl},
        {"\"C:\\Apps\\browser.exe\" ", "c:\\apps\\browser.exe", kUrl},
        // Everything from the quoted placeholder on is replaced.
        {"\"c:\\b.exe\" \"%1\" -tail", "c:\\b.exe", kUrl},
        // The fixed browser whenever it is named, and when there is no program to find.
        {"\"C:\\Program Files\\Internet Explorer\\IEXPLORE.EXE\" -nohome", "iexplore.exe",
         "-new http://www.example.org/orrelin/"},
        {"dummy", "iexplore.exe", "-new http://www.example.org/orrelin/"},
        {"", "iexplore.exe", "-new http://www.example.org/orrelin/"},
        {"rundll32 url.dll,FileProtocolHandler %1", "iexplore.exe",
         "-new http://www.example.org/orrelin/"},
        // A quote inside the program part is no single program: the fixed browser instead.
        {"\"C:\\x\\run.cmd\" y.exe", "iexplore.exe", "-new http://www.example.org/orrelin/"},
        {".exe", "iexplore.exe", "-new http://www.example.org/orrelin/"},
    };
    for (const Case& c : cases) {
        const BrowserCommand got = BuildBrowserCommand(kLink, c.command);
        EXPECT_TRUE(got.usable) << c.command;
        EXPECT_EQ(got.program, c.program) << c.command;
        EXPECT_EQ(got.parameters, c.parameters) << c.command;
    }
    EXPECT_EQ(BuildBrowserCommand(kLink, nullptr).program, kFallbackBrowser);
}

TEST(BrowserCommand, AddressesThatCouldSplitAreRefused) {
    const char* const refused[] = {
        "no address here",
        "http://a.example/ -evil",
        "http://a.example/\"x",
        "http://a.example/\tx",
        nullptr,
    };
    for (const char* text : refused) {
        const BrowserCommand got = BuildBrowserCommand(text, "c:\\b.exe \"%1\"");
        EXPECT_FALSE(got.usable) << (text ? text : "(null)");
    }
}

}  // namespace

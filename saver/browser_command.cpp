#include "saver/browser_command.h"

namespace {

std::string Lowered(const char* text) {
    std::string lowered = text != nullptr ? text : "";
    for (char& c : lowered) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return lowered;
}

// One parameter word: printable, no blank, no quote.
bool IsSafeAddress(const std::string& url) {
    if (url.empty()) {
        return false;
    }
    for (const char c : url) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= ' ' || byte == '"' || byte >= 0x7F) {
            return false;
        }
    }
    return true;
}

}  // namespace

BrowserCommand BuildBrowserCommand(const char* text, const char* command) {
    BrowserCommand result;
    const std::string lowered = Lowered(text);
    const size_t start = lowered.find("http");
    if (start == std::string::npos) {
        return result;
    }
    const std::string url = lowered.substr(start);
    if (!IsSafeAddress(url)) {
        return result;
    }
    result.usable = true;
    result.program = kFallbackBrowser;
    result.parameters = kFallbackSwitch + url;

    const std::string registered = Lowered(command);
    if (registered.find(kFallbackBrowser) != std::string::npos) {
        return result;
    }
    const size_t exe = registered.find(".exe");
    if (exe == std::string::npos) {
        return result;
    }
    const size_t end = exe + 4;
    std::string program = registered.substr(0, end);
    if (!program.empty() && program[0] == '"') {
        program.erase(0, 1);
    }
    // A program part without a name, or with a quote left inside it, is not a plain path;
    // starting it would hand the shell something other than one program.
    if (program.size() <= 4 || program.find('"') != std::string::npos) {
        return result;
    }
    // The character after ".exe" (a closing quote or a blank) separates the program from its
    // arguments and belongs to neither; blanks before the arguments carry nothing either.
    size_t restStart = end + 1;
    while (restStart < registered.size() && registered[restStart] == ' ') {
        ++restStart;
    }
    const std::string rest = restStart < registered.size() ? registered.substr(restStart) : "";
    result.program = program;
    result.parameters = url;
    if (!rest.empty()) {
        const size_t placeholder = rest.find(kQuotedPlaceholder);
        if (placeholder != std::string::npos) {
            result.parameters = rest.substr(0, placeholder) + url;
        } else {
            result.parameters = rest + " " + url;
        }
    }
    return result;
}

// Linux backend: the per-user store as one small text file of "name = value" lines, a value a
// whole number or text in double quotes (a backslash before a quote, a backslash or a byte
// written as \xNN). The file is the user's: a write changes only the line of its own value and
// keeps every other line as it was (comments, unknown names and damaged lines too), through a new
// temporary file of ours and a rename, so a reader or the next run after a crash sees the old
// contents or the new ones, never a mix. A file that cannot be read whole (a link, a FIFO, a
// directory, one too large or unreadable) is reported, the defaults are used and nothing is written
// over it.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/x11/x11.h"

namespace platform {

struct StoreKey {
    StoreRoot root;
};

}  // namespace platform

namespace x11 {
namespace {

// A value as the file holds it: a whole number, or text.
struct Value {
    bool isText = false;
    int32_t number = 0;
    std::string text;
};
using Values = std::map<std::string, Value>;

// Far more than the six lines the program writes; a larger file is not a settings file.
constexpr size_t kMaxFileBytes = 64 * 1024;
// Damaged lines reported one by one; any further ones are only counted.
constexpr size_t kReportedLines = 5;
// Where the text of a reported line is cut.
constexpr size_t kReportedLineLength = 60;
constexpr char kFileName[] = "settings";
constexpr char kTemporaryInfix[] = ".tmp.";

struct RunState {
    Values values;  // the options of this run, and what the run wrote of them
    bool fileUsed = true;
    std::set<std::string> reported;
};

RunState& Run() {
    static RunState state;
    return state;
}

// Each problem is reported once per run, however often the file is read or written.
void ReportOnce(const std::string& key, const std::string& text) {
    if (Run().reported.insert(key).second) {
        std::fprintf(stderr, "orrelin: %s\n", text.c_str());
    }
}

std::string ConfigDirectory() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg != nullptr && xdg[0] == '/') {
        return std::string(xdg) + "/orrelin";
    }
    const char* home = std::getenv("HOME");
    return std::string(home != nullptr ? home : ".") + "/.config/orrelin";
}

std::string Trim(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) {
        return "";
    }
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

bool ParseInt32(const std::string& text, int32_t* value) {
    if (text.empty()) {
        return false;
    }
    errno = 0;
    char* end = nullptr;
    const long long parsed = std::strtoll(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || parsed < INT32_MIN || parsed > INT32_MAX) {
        return false;
    }
    *value = static_cast<int32_t>(parsed);
    return true;
}

// ---- The file as text -------------------------------------------------------------------

// The file's lines without their line ends, as read.
struct SettingsText {
    std::vector<std::string> lines;
    bool endsWithLineEnd = true;
};

enum class LineKind { Blank, Setting, Damaged };

// Where a line's name ends: at the last '=' before any quote (text may hold '=' itself);
// npos when there is none.
size_t EqualsOf(const std::string& line) {
    const size_t quote = line.find('"');
    const std::string head = quote == std::string::npos ? line : line.substr(0, quote);
    return head.rfind('=');
}

// The name a line sets: what stands before its '=', trimmed; empty when there is none.
std::string NameOf(const std::string& line) {
    const size_t equals = EqualsOf(line);
    return equals == std::string::npos ? "" : Trim(line.substr(0, equals));
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// "text" with its escapes; false for anything else (no closing quote, a bad escape, a zero
// byte, something after the closing quote).
bool ParseQuoted(const std::string& field, std::string* text) {
    if (field.size() < 2 || field.front() != '"' || field.back() != '"') {
        return false;
    }
    text->clear();
    for (size_t i = 1; i + 1 < field.size(); ++i) {
        char c = field[i];
        if (c == '"') {
            return false;
        }
        if (c == '\\') {
            if (i + 2 >= field.size()) {
                return false;
            }
            const char next = field[++i];
            if (next == 'x' && i + 3 < field.size() && HexDigit(field[i + 1]) >= 0 &&
                HexDigit(field[i + 2]) >= 0) {
                c = static_cast<char>(HexDigit(field[i + 1]) * 16 + HexDigit(field[i + 2]));
                i += 2;
            } else if (next == '"' || next == '\\') {
                c = next;
            } else {
                return false;
            }
        }
        if (c == '\0') {
            return false;
        }
        *text += c;
    }
    return true;
}

// Text as a quoted field: quotes and backslashes escaped, and so is every byte that is not
// printable on a line of its own (control bytes), so the line stays one line.
std::string Quoted(const std::string& text) {
    std::string field = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            field += '\\';
            field += c;
        } else if (byte < 0x20 || byte == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            field += escaped;
        } else {
            field += c;
        }
    }
    return field + "\"";
}

// Blank lines and # comments set nothing; every other line must be "name = integer" or
// "name = "text"".
LineKind ParseLine(const std::string& line, std::string* name, Value* value) {
    const std::string text = Trim(line);
    if (text.empty() || text[0] == '#') {
        return LineKind::Blank;
    }
    *name = NameOf(text);
    if (name->empty() || line.find('\0') != std::string::npos) {
        return LineKind::Damaged;
    }
    const std::string field = Trim(text.substr(EqualsOf(text) + 1));
    value->isText = !field.empty() && field[0] == '"';
    const bool parsed =
        value->isText ? ParseQuoted(field, &value->text) : ParseInt32(field, &value->number);
    return parsed ? LineKind::Setting : LineKind::Damaged;
}

std::string ProblemOf(int error) {
    return std::strerror(error);
}

// Reads up to one byte more than the limit, so a file that grew past it is noticed.
bool ReadBytes(int fd, std::string* bytes, std::string* problem) {
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            *problem = ProblemOf(errno);
            return false;
        }
        if (n == 0) {
            return true;
        }
        bytes->append(buffer, static_cast<size_t>(n));
        if (bytes->size() > kMaxFileBytes) {
            *problem = "it is larger than " + std::to_string(kMaxFileBytes) + " bytes";
            return false;
        }
    }
}

std::string KindOf(mode_t mode) {
    if (S_ISDIR(mode)) {
        return "it is a directory";
    }
    if (S_ISFIFO(mode)) {
        return "it is a FIFO";
    }
    return "it is not a regular file";
}

// Reads the whole file at path; a missing file reads as an empty one. False, with the reason
// in *problem, when the file cannot be read whole.
bool ReadSettingsText(const std::string& path, SettingsText* text, std::string* problem) {
    // Never blocks on a FIFO or a device, never follows a link planted at the name.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        struct stat info {};
        if (error == ENOENT || error == ENOTDIR) {
            return true;  // nothing there (a file where the folder should be holds no settings)
        }
        *problem = error == ELOOP && ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode)
                       ? "it is a symbolic link"
                       : ProblemOf(error);
        return false;
    }
    struct stat info {};
    std::string bytes;
    bool whole = false;
    if (::fstat(fd, &info) != 0) {
        *problem = ProblemOf(errno);
    } else if (!S_ISREG(info.st_mode)) {
        *problem = KindOf(info.st_mode);
    } else if (static_cast<unsigned long long>(info.st_size) > kMaxFileBytes) {
        *problem = "it is larger than " + std::to_string(kMaxFileBytes) + " bytes";
    } else {
        whole = ReadBytes(fd, &bytes, problem);
    }
    ::close(fd);
    if (!whole) {
        return false;
    }
    size_t start = 0;
    while (start < bytes.size()) {
        const size_t end = bytes.find('\n', start);
        if (end == std::string::npos) {
            text->lines.push_back(bytes.substr(start));
            text->endsWithLineEnd = false;
            break;
        }
        text->lines.push_back(bytes.substr(start, end - start));
        start = end + 1;
    }
    return true;
}

// A line as a report shows it: cut short, anything but printable ASCII as \xNN.
std::string Shown(const std::string& line) {
    std::string shown;
    for (size_t i = 0; i < line.size() && i < kReportedLineLength; ++i) {
        const auto c = static_cast<unsigned char>(line[i]);
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            shown += static_cast<char>(c);
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
            shown += escaped;
        }
    }
    return line.size() > kReportedLineLength ? shown + "..." : shown;
}

void ReportDamagedLines(const std::string& path, const std::vector<size_t>& numbers,
                        const SettingsText& text) {
    if (!Run().reported.insert("damaged " + path).second) {
        return;
    }
    for (size_t i = 0; i < numbers.size() && i < kReportedLines; ++i) {
        std::fprintf(stderr,
                     "orrelin: %s:%zu: not \"name = value\" (a whole number or \"text\"), "
                     "ignored: '%s'\n",
                     path.c_str(), numbers[i] + 1, Shown(text.lines[numbers[i]]).c_str());
    }
    if (numbers.size() > kReportedLines) {
        std::fprintf(stderr, "orrelin: %s: %zu more damaged lines ignored\n", path.c_str(),
                     numbers.size() - kReportedLines);
    }
}

// The values of every good line of the file (a later line wins); damaged lines and a file
// that cannot be read are reported.
Values StoredValues() {
    const std::string path = SettingsPath();
    SettingsText text;
    std::string problem;
    if (!ReadSettingsText(path, &text, &problem)) {
        ReportOnce("read " + path, "cannot read the settings file " + path + ": " + problem +
                                       "; using the defaults and leaving the file as it is");
        return Values();
    }
    Values values;
    std::vector<size_t> damaged;
    for (size_t i = 0; i < text.lines.size(); ++i) {
        std::string name;
        Value value;
        switch (ParseLine(text.lines[i], &name, &value)) {
            case LineKind::Setting:
                values[name] = value;
                break;
            case LineKind::Damaged:
                damaged.push_back(i);
                break;
            case LineKind::Blank:
                break;
        }
    }
    if (!damaged.empty()) {
        ReportDamagedLines(path, damaged, text);
    }
    return values;
}

// Rewrites the last line that names the value (the one a reader takes), or adds one.
void SetLine(SettingsText* text, const std::string& name, const Value& value) {
    const std::string line =
        name + " = " + (value.isText ? Quoted(value.text) : std::to_string(value.number));
    for (size_t i = text->lines.size(); i-- > 0;) {
        if (NameOf(text->lines[i]) == name) {
            text->lines[i] = line;
            return;
        }
    }
    if (text->lines.empty()) {
        text->lines.push_back("# Orrelin settings");
    }
    text->lines.push_back(line);
    text->endsWithLineEnd = true;
}

std::string Joined(const SettingsText& text) {
    std::string bytes;
    for (size_t i = 0; i < text.lines.size(); ++i) {
        bytes += text.lines[i];
        if (i + 1 < text.lines.size() || text.endsWithLineEnd) {
            bytes += '\n';
        }
    }
    return bytes;
}

// ---- Replacing the file -----------------------------------------------------------------

bool MakeDirectories(const std::string& directory) {
    for (size_t slash = directory.find('/', 1);; slash = directory.find('/', slash + 1)) {
        const std::string part = directory.substr(0, slash);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
            return false;
        }
        if (slash == std::string::npos) {
            return true;
        }
    }
}

bool WriteAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// The writer's process id in a temporary file's name ("settings.tmp.<pid>", as earlier
// versions named them, or "settings.tmp.<pid>.XXXXXX"); false for any other name.
bool TemporaryWriter(const char* name, pid_t* writer) {
    const std::string prefix = std::string(kFileName) + kTemporaryInfix;
    if (std::strncmp(name, prefix.c_str(), prefix.size()) != 0) {
        return false;
    }
    const char* digits = name + prefix.size();
    char* end = nullptr;
    errno = 0;
    const long pid = std::strtol(digits, &end, 10);
    if (end == digits || *digits < '0' || *digits > '9' || errno != 0 || pid <= 0 ||
        (*end != '\0' && *end != '.')) {
        return false;
    }
    *writer = static_cast<pid_t>(pid);
    return true;
}

bool Running(pid_t process) {
    return process != ::getpid() && (::kill(process, 0) == 0 || errno == EPERM);
}

// A writer killed before its rename leaves its temporary file; once that writer is gone the
// next write removes it. Only our own regular files are removed, never a link or another
// user's file.
void RemoveStaleTemporaries(const std::string& directory) {
    DIR* folder = ::opendir(directory.c_str());
    if (folder == nullptr) {
        return;
    }
    const int folderFd = ::dirfd(folder);
    std::vector<std::string> stale;
    while (const dirent* entry = ::readdir(folder)) {
        pid_t writer = 0;
        struct stat info {};
        if (TemporaryWriter(entry->d_name, &writer) && !Running(writer) &&
            ::fstatat(folderFd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(info.st_mode) && info.st_uid == ::geteuid()) {
            stale.push_back(entry->d_name);
        }
    }
    for (const std::string& name : stale) {
        ::unlinkat(folderFd, name.c_str(), 0);
    }
    ::closedir(folder);
}

// Replaces the file at path with bytes; false, with the reason in *problem, when it cannot.
bool ReplaceFile(const std::string& path, const std::string& bytes, std::string* problem) {
    const std::string directory = ConfigDirectory();
    if (!MakeDirectories(directory)) {
        *problem = ProblemOf(errno);
        return false;
    }
    RemoveStaleTemporaries(directory);
    // A new file of ours (0600, never an existing file or a link) in the same folder, so the
    // rename cannot cross file systems.
    std::string temporary = path + kTemporaryInfix + std::to_string(::getpid()) + ".XXXXXX";
    const int fd = ::mkostemp(&temporary[0], O_CLOEXEC);
    if (fd < 0) {
        *problem = ProblemOf(errno);
        return false;
    }
    // On disk before the rename, so a crash of the machine cannot leave an empty file either.
    const bool written = WriteAll(fd, bytes) && ::fsync(fd) == 0;
    const int writeError = errno;
    if (::close(fd) != 0 || !written) {
        *problem = ProblemOf(written ? errno : writeError);
        ::unlink(temporary.c_str());
        return false;
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        *problem = ProblemOf(errno);
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

bool StoreValue(const std::string& name, const Value& value) {
    const std::string path = SettingsPath();
    SettingsText text;
    std::string problem;
    if (!ReadSettingsText(path, &text, &problem)) {
        ReportOnce("write " + path,
                   "the settings were not saved: " + path + " cannot be read (" + problem + ")");
        return false;
    }
    SetLine(&text, name, value);
    if (!ReplaceFile(path, Joined(text), &problem)) {
        ReportOnce("write " + path, "cannot save the settings to " + path + ": " + problem);
        return false;
    }
    return true;
}

}  // namespace

std::string SettingsPath() {
    return ConfigDirectory() + "/" + kFileName;
}

void OverrideSetting(const char* name, int32_t value) {
    Value number;
    number.number = value;
    Run().values[name] = number;
}

void OverrideTextSetting(const char* name, const std::string& text) {
    Value value;
    value.isText = true;
    value.text = text;
    Run().values[name] = value;
}

void UseRunSettingsOnly() {
    Run().fileUsed = false;
}

}  // namespace x11

namespace platform {

StoreKey* OpenStoreKey(StoreRoot root, const char* path, const char* keyClass) {
    // Every key of the current user is the one file; it is made by the first write.
    return new StoreKey{root};
}

namespace {

// The value a read answers: the run's own, else the file's (unless the run uses none). False
// when there is none.
bool FindValue(const char* name, x11::Value* value) {
    const x11::Values& run = x11::Run().values;
    const auto own = run.find(name);
    if (own != run.end()) {
        *value = own->second;
        return true;
    }
    if (!x11::Run().fileUsed) {
        return false;
    }
    const x11::Values values = x11::StoredValues();
    const auto found = values.find(name);
    if (found == values.end()) {
        return false;
    }
    *value = found->second;
    return true;
}

bool Writable(StoreKey* key, const char* name) {
    return key != nullptr && name != nullptr && key->root == StoreRoot::CurrentUser;
}

// A write of a value the run overrides (or of any value, when the run uses no file) changes
// the run's value only.
bool Write(const char* name, const x11::Value& value) {
    x11::RunState& run = x11::Run();
    if (run.values.count(name) != 0 || !run.fileUsed) {
        run.values[name] = value;
        return true;
    }
    return x11::StoreValue(name, value);
}

}  // namespace

// The raw bytes as the registry would give them: a number's four, text's with its terminator.
bool ReadStoreValue(StoreKey* key, const char* name, void* buffer, uint32_t* size, uint32_t* type) {
    x11::Value value;
    if (!Writable(key, name) || buffer == nullptr || size == nullptr || !FindValue(name, &value)) {
        return false;  // the classes root has nothing here
    }
    std::string bytes;
    if (value.isText) {
        bytes = value.text + '\0';
    } else {
        const auto bits = static_cast<uint32_t>(value.number);
        for (int i = 0; i < 4; ++i) {
            bytes += static_cast<char>(bits >> (8 * i));
        }
    }
    if (bytes.size() > *size) {
        return false;
    }
    bytes.copy(static_cast<char*>(buffer), bytes.size());
    *size = static_cast<uint32_t>(bytes.size());
    if (type != nullptr) {
        *type = value.isText ? kStoreText : kStoreInteger;
    }
    return true;
}

bool ReadStoreText(StoreKey* key, const char* name, char* buffer, uint32_t* size) {
    if (size == nullptr) {
        return false;
    }
    const uint32_t capacity = *size;
    *size = 0;
    x11::Value value;
    if (!Writable(key, name) || !FindValue(name, &value) || !value.isText) {
        return false;
    }
    if (buffer == nullptr || value.text.size() + 1 > capacity) {
        *size = static_cast<uint32_t>(value.text.size() + 1);
        return false;
    }
    value.text.copy(buffer, value.text.size());
    buffer[value.text.size()] = '\0';
    *size = static_cast<uint32_t>(value.text.size());
    return true;
}

bool WriteStoreInt(StoreKey* key, const char* name, int32_t value) {
    if (!Writable(key, name)) {
        return false;
    }
    x11::Value number;
    number.number = value;
    return Write(name, number);
}

bool WriteStoreText(StoreKey* key, const char* name, const char* text) {
    if (!Writable(key, name) || text == nullptr) {
        return false;
    }
    x11::Value value;
    value.isText = true;
    value.text = text;
    return Write(name, value);
}

void CloseStoreKey(StoreKey* key) {
    delete key;
}

}  // namespace platform

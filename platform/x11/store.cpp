// Linux backend: the per-user store as one small text file of "name = value" lines. Every
// write replaces the whole file through a temporary file and a rename, so a reader (or the
// next run after a crash) sees the old contents or the new ones, never a mix.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "platform/platform.h"
#include "platform/x11/x11.h"

namespace platform {

struct StoreKey {
    StoreRoot root;
};

}  // namespace platform

namespace x11 {
namespace {

using Values = std::map<std::string, int32_t>;

std::map<std::string, int32_t>& Overrides() {
    static std::map<std::string, int32_t> overrides;
    return overrides;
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

// Each damaged file is reported once per run, however often it is read.
void ReportDamage(const std::string& path, int line) {
    static std::set<std::string> reported;
    if (reported.insert(path).second) {
        std::fprintf(stderr,
                     "orrelin: the settings file %s is damaged (line %d); using the defaults\n",
                     path.c_str(), line);
    }
}

// The file's values; empty when there is no file, and when it is damaged anywhere (a line
// that is not blank, a # comment or "name = integer"), since a damaged file's other lines
// cannot be trusted either.
Values ReadValues() {
    const std::string path = SettingsPath();
    std::ifstream file(path, std::ios::binary);
    Values values;
    std::string line;
    int number = 0;
    while (std::getline(file, line)) {
        ++number;
        const std::string text = Trim(line);
        if (text.empty() || text[0] == '#') {
            continue;
        }
        const size_t equals = text.rfind('=');
        int32_t value = 0;
        const std::string name = equals == std::string::npos ? "" : Trim(text.substr(0, equals));
        if (name.empty() || !ParseInt32(Trim(text.substr(equals + 1)), &value) ||
            line.find('\0') != std::string::npos) {
            ReportDamage(path, number);
            return Values();
        }
        values[name] = value;
    }
    return values;
}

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

bool WriteValues(const Values& values) {
    const std::string directory = ConfigDirectory();
    if (!MakeDirectories(directory)) {
        return false;
    }
    std::ostringstream text;
    text << "# Orrelin settings\n";
    for (const auto& [name, value] : values) {
        text << name << " = " << value << "\n";
    }
    const std::string path = SettingsPath();
    const std::string temporary = path + ".tmp." + std::to_string(::getpid());
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    // On disk before the rename, so a crash of the machine cannot leave an empty file either.
    const bool written = WriteAll(fd, text.str()) && ::fsync(fd) == 0;
    if (::close(fd) != 0 || !written || ::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

}  // namespace

std::string SettingsPath() {
    return ConfigDirectory() + "/settings";
}

void OverrideSetting(const char* name, int32_t value) {
    Overrides()[name] = value;
}

}  // namespace x11

namespace platform {

StoreKey* OpenStoreKey(StoreRoot root, const char* path, const char* keyClass) {
    // Every key of the current user is the one file; it is made by the first write.
    return new StoreKey{root};
}

bool ReadStoreValue(StoreKey* key, const char* name, void* buffer, uint32_t* size, uint32_t* type) {
    if (key == nullptr || name == nullptr || buffer == nullptr || size == nullptr ||
        key->root != StoreRoot::CurrentUser || *size < sizeof(int32_t)) {
        return false;  // the classes root has nothing here
    }
    int32_t value = 0;
    const auto overridden = x11::Overrides().find(name);
    if (overridden != x11::Overrides().end()) {
        value = overridden->second;
    } else {
        const x11::Values values = x11::ReadValues();
        const auto found = values.find(name);
        if (found == values.end()) {
            return false;
        }
        value = found->second;
    }
    const auto bits = static_cast<uint32_t>(value);
    auto* out = static_cast<uint8_t*>(buffer);
    for (int i = 0; i < 4; ++i) {
        out[i] = static_cast<uint8_t>(bits >> (8 * i));
    }
    *size = sizeof(int32_t);
    if (type != nullptr) {
        *type = kStoreInteger;  // the file holds integers only
    }
    return true;
}

bool WriteStoreInt(StoreKey* key, const char* name, int32_t value) {
    if (key == nullptr || name == nullptr || key->root != StoreRoot::CurrentUser) {
        return false;
    }
    if (x11::Overrides().count(name) != 0) {
        return true;  // an option of this run only
    }
    x11::Values values = x11::ReadValues();
    values[name] = value;
    return x11::WriteValues(values);
}

void CloseStoreKey(StoreKey* key) {
    delete key;
}

}  // namespace platform

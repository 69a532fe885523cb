/*
 * Keeps the editor's settings as key=value lines in one text file under the user's configuration
 * folder. read parses the whole file on each call and lets the last of duplicate keys win. write
 * parses it again and keeps the other entries in their order. It puts the new value in place of
 * the first matching entry and drops any later ones. It then writes the text to a temporary file
 * beside the target and renames it over the target, so a reader finds either the old file or the
 * new one whole.
 */
#include "editor/EditorConfig.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

// Tries XDG_CONFIG_HOME, then HOME plus /.config, then the passwd home of the current user; each
// must be an absolute path. An empty result makes path() empty, so read finds nothing and write
// fails.
std::string configHome()
{
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && xdg[0] == '/')  // relative paths are to be ignored
        return xdg;
    const char* home = std::getenv("HOME");
    if (!home || home[0] != '/') {
        const passwd* user = getpwuid(getuid());
        home = user && user->pw_dir && user->pw_dir[0] == '/' ? user->pw_dir : nullptr;
    }
    return home ? std::string(home) + "/.config" : std::string();
}

// A key must be non-empty and hold no line break, '=' or NUL, since any of these would split or
// end its line.
bool plainText(const std::string& s)
{
    return !s.empty() && s.find_first_of("\n\r=", 0) == std::string::npos && s.find('\0') == std::string::npos;
}

std::string trim(const std::string& s)
{
    size_t a = s.find_first_not_of(" \t"), b = s.find_last_not_of(" \t");
    return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

// The file's entries; false when it is absent, unreadable or not of the expected shape.
bool load(const std::string& file, Entries& entries)
{
    entries.clear();
    if (file.empty())
        return false;
    FILE* f = std::fopen(file.c_str(), "rb");
    if (!f)
        return false;
    std::string text;
    char buffer[4096];
    size_t got;
    // Reading stops once the text has grown past kMaxBytes, and such a file is then refused as a
    // whole rather than cut short.
    while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0 && (long)text.size() <= EditorConfig::kMaxBytes)
        text.append(buffer, got);
    bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed || (long)text.size() > EditorConfig::kMaxBytes || text.find('\0') != std::string::npos)
        return false;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        start = end == std::string::npos ? text.size() : end + 1;
        // Lines ending in CRLF are accepted: the CR is dropped before trimming, and blanks around
        // key and value are dropped too.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::string t = trim(line);
        if (t.empty() || t[0] == '#')
            continue;
        size_t eq = t.find('=');
        // One line without '=', or with nothing before it, makes the whole file fail to load.
        if (eq == std::string::npos || eq == 0)
            return false;
        std::string key = trim(t.substr(0, eq)), value = trim(t.substr(eq + 1));
        if (key.empty())
            return false;
        entries.emplace_back(key, value);
    }
    return true;
}

bool makeFolders(const std::string& folder)
{
    // Creates each prefix that ends just before a '/', then the folder itself; for "/a/b" that is
    // "/a", then "/a/b". Starting at 1 skips the root.
    for (size_t at = 1; at <= folder.size(); at++) {
        if (at < folder.size() && folder[at] != '/')
            continue;
        std::string part = folder.substr(0, at);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    struct stat info{};
    // mkdir also gives EEXIST when a file has that name, so only this final stat proves there is a
    // folder.
    return stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

} // namespace

std::string EditorConfig::path()
{
    std::string home = configHome();
    return home.empty() ? home : home + "/lustrana/editor.conf";
}

std::optional<std::string> EditorConfig::read(const std::string& key)
{
    Entries entries;
    if (!load(path(), entries))
        return std::nullopt;
    for (auto e = entries.rbegin(); e != entries.rend(); ++e)  // the last one counts
        if (e->first == key)
            return e->second;
    return std::nullopt;
}

bool EditorConfig::write(const std::string& key, const std::string& value)
{
    if (!plainText(key) || key[0] == '#' || value.find_first_of("\n\r", 0) != std::string::npos ||
        value.find('\0') != std::string::npos)
        return false;
    std::string file = path();
    if (file.empty())
        return false;
    std::string folder = file.substr(0, file.rfind('/'));
    if (!makeFolders(folder))
        return false;
    Entries entries;
    load(file, entries);  // an unsound file is replaced as a whole
    std::string text = "# Lustrana editor settings\n";
    bool written = false;
    for (const auto& [k, v] : entries) {
        if (k == key) {
            if (written)
                continue;
            text += key + "=" + value + "\n";
            written = true;
        } else {
            text += k + "=" + v + "\n";
        }
    }
    if (!written)
        text += key + "=" + value + "\n";

    // The temporary file lies in the target's own folder so that rename replaces the file within
    // one file system.
    std::string temp = folder + "/.editor.conf.XXXXXX";
    std::vector<char> name(temp.begin(), temp.end());
    name.push_back('\0');
    int fd = mkstemp(name.data());
    if (fd < 0)
        return false;
    bool ok = fchmod(fd, 0644) == 0;
    const char* p = text.data();
    size_t left = text.size();
    while (ok && left > 0) {
        ssize_t n = ::write(fd, p, left);
        // EINTR retries the write; any other error, or a write of 0 bytes, ends the loop as a
        // failure.
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        if (ok) {
            p += n;
            left -= (size_t)n;
        }
    }
    ok = ok && fsync(fd) == 0;
    // close runs whatever happened before it, and a failing close alone also fails the write.
    ok = (close(fd) == 0) && ok;
    if (ok)
        ok = std::rename(name.data(), file.c_str()) == 0;
    // On any failure the temporary file is removed and the old file stays as it was.
    if (!ok)
        unlink(name.data());
    return ok;
}

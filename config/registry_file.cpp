// Reading and writing the typed key-value file behind the settings registry.
#include "config/registry_file.h"

#include "config/ini_file.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>

#include "files/open_folder.h"

namespace {

// Turns the settings registry into text and back, and finds the place of its file on disk.
// Serialize writes each key as a quoted header and its values as quoted text or "dword:" lines;
// Parse reads those lines through ParseQuoted and ParseDword and stores them with the same setters
// that callers use, so a repeated name overwrites instead of doubling. Unlike the INI file,
// comments and lines that cannot be read are not kept. RegistryFilePath only builds a path;
// MakeRegistryDirectory makes the folders it needs.
void AppendQuoted(std::string& out, std::string_view s) {
    out += '"';
    // Unsigned, so that bytes from 0x80 up, as in UTF-8 text, are not taken for negative values
    // below 0x20 and pass through unescaped.
    for (unsigned char c : s) {
        if (c == '\\' || c == '"') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c == 0x7f) {
            char hex[8];
            // A line break becomes \x0a, which keeps each value on the one line that Parse
            // expects.
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    out += '"';
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads a quoted text at pos; pos moves past the closing quote.
bool ParseQuoted(std::string_view line, size_t& pos, std::string& out) {
    out.clear();
    if (pos >= line.size() || line[pos] != '"') return false;
    ++pos;
    while (pos < line.size()) {
        char c = line[pos++];
        if (c == '"') return true;
        if (c != '\\') {
            out += c;
            continue;
        }
        if (pos >= line.size()) return false;
        char e = line[pos++];
        if (e == 'x') {
            // Exactly two hex digits belong to the escape: \x411 gives 'A' and then a plain '1'.
            if (pos + 2 > line.size()) return false;
            int hi = HexDigit(line[pos]), lo = HexDigit(line[pos + 1]);
            if (hi < 0 || lo < 0) return false;
            out += static_cast<char>(hi * 16 + lo);
            pos += 2;
        } else {
            out += e;
        }
    }
    // The text ended before its closing quote. As at the other failures, out may hold a part of
    // it, so callers use it only on true.
    return false;
}

bool ParseDword(std::string_view s, uint32_t& v) {
    // Eight digits fill 32 bits, so the sum below cannot overflow. Shorter ones are accepted: "ff"
    // gives 15 * 16 + 15 = 255.
    if (s.empty() || s.size() > 8) return false;
    v = 0;
    for (char c : s) {
        int d = HexDigit(c);
        if (d < 0) return false;
        v = v * 16 + static_cast<uint32_t>(d);
    }
    return true;
}

RegistryValue* FindMutable(std::vector<RegistryValue>& values, std::string_view name) {
    for (RegistryValue& v : values)
        if (NamesEqual(v.name, name)) return &v;
    return nullptr;
}

// Does not look for the name itself: the setters call it only after FindMutable found none, which
// keeps names unique within a key. The reference holds until the next value is added.
RegistryValue& AddValue(std::vector<RegistryValue>& values, std::string_view name) {
    RegistryValue& v = values.emplace_back();
    v.name = std::string(name);
    return v;
}

std::string ConfigDirectory() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    // Only an absolute path counts; a relative or unset one falls through to HOME, and with
    // neither usable the result is empty.
    if (xdg && xdg[0] == '/') return xdg;
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') return std::string(home) + "/.config";
    return {};
}

// The folder is made in the folder its name's walk reaches (another user's
// link in a shared folder on the way is followed only to a folder of his
// own), and it is looked at there, through no link.
bool MakeDirectory(const std::string& dir) {
    AtomicFile::OpenFolder in;
    std::string why;
    if (!in.Open(dir, why)) return false;
    // EEXIST is no failure yet, since a folder may already be there; the checks below tell it from
    // a file of that name, which ends in ENOTDIR.
    if (::mkdirat(in.Fd(), in.Name().c_str(), 0700) != 0 && errno != EEXIST) return false;
    struct stat st {};
    if (const int judged = in.Judge(st, why)) {
        errno = judged;
        return false;
    }
    if (S_ISDIR(st.st_mode)) return true;
    errno = ENOTDIR;
    return false;
}

}  // namespace

const RegistryValue* RegistryKey::Find(std::string_view valueName) const {
    return FindMutable(const_cast<std::vector<RegistryValue>&>(values), valueName);
}

void RegistryKey::SetDword(std::string_view valueName, uint32_t v) {
    RegistryValue* r = FindMutable(values, valueName);
    if (!r) r = &AddValue(values, valueName);
    // The type is set each time, as the name may have held a text before; the unused field is
    // cleared. A value already there keeps the spelling of its name.
    r->type = RegistryValue::Type::Dword;
    r->dword = v;
    r->text.clear();
}

void RegistryKey::SetText(std::string_view valueName, std::string_view text) {
    RegistryValue* r = FindMutable(values, valueName);
    if (!r) r = &AddValue(values, valueName);
    r->type = RegistryValue::Type::Text;
    r->dword = 0;
    r->text = std::string(text);
}

void RegistryKey::Remove(std::string_view valueName) {
    std::erase_if(values, [valueName](const RegistryValue& v) { return NamesEqual(v.name, valueName); });
}

void RegistryFile::Parse(std::string_view text) {
    keys_.clear();
    byteOrderMark_ = SkipByteOrderMark(text);
    // An index and not a pointer, because CreateKey may move the keys as it adds one; -1 means
    // that no key is open.
    int current = -1;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty() || line.front() == ';') continue;

        std::string name;
        size_t p = 0;
        if (line.front() == '[') {
            p = 1;
            // After the closing quote p must stand on a ']' that ends the line: ["A"] has 5
            // characters and leaves p at 4. A header seen before reopens its key, so the values of
            // both parts come together.
            if (ParseQuoted(line, p, name) && p + 1 == line.size() && line[p] == ']')
                current = CreateKey(name);
            else
                current = -1;  // an unreadable header: its values are dropped
            continue;
        }
        // Values before the first header, or below an unreadable one, belong to no key and are
        // skipped.
        if (current < 0 || !ParseQuoted(line, p, name) || p >= line.size() || line[p] != '=') continue;
        std::string_view rest = line.substr(p + 1);
        if (rest.substr(0, 6) == "dword:") {
            uint32_t v;
            if (ParseDword(rest.substr(6), v)) Key(current).SetDword(name, v);
        } else {
            std::string value;
            size_t q = p + 1;
            // The closing quote must end the line. A value with anything after it is dropped, and
            // an earlier value of that name stays.
            if (ParseQuoted(line, q, value) && q == line.size()) Key(current).SetText(name, value);
        }
    }
}

std::string RegistryFile::Serialize() const {
    std::string out = byteOrderMark_ ? std::string(Utf8ByteOrderMark) : std::string();
    // Parse skips this line as a comment, so it does not pile up from one save to the next.
    out += "; Ostra settings\n";
    for (const RegistryKey& k : keys_) {
        out += '[';
        AppendQuoted(out, k.name);
        out += "]\n";
        for (const RegistryValue& v : k.values) {
            AppendQuoted(out, v.name);
            if (v.type == RegistryValue::Type::Dword) {
                char hex[32];
                // Padded to eight digits: 255 is written as =dword:000000ff.
                std::snprintf(hex, sizeof hex, "=dword:%08x\n", static_cast<unsigned>(v.dword));
                out += hex;
            } else {
                out += '=';
                AppendQuoted(out, v.text);
                out += '\n';
            }
        }
    }
    return out;
}

int RegistryFile::FindKey(std::string_view name) const {
    for (size_t i = 0; i < keys_.size(); ++i)
        if (NamesEqual(keys_[i].name, name)) return static_cast<int>(i);
    return -1;
}

int RegistryFile::CreateKey(std::string_view name) {
    int i = FindKey(name);
    if (i >= 0) return i;
    keys_.push_back(RegistryKey{std::string(name), {}});
    return static_cast<int>(keys_.size() - 1);
}

std::string RegistryFilePath(std::string_view keyPath) {
    constexpr size_t kMaxName = 200;  // well below a file name's limit with ".reg"
    if (keyPath.empty() || keyPath.size() > kMaxName) return {};
    std::string dir = ConfigDirectory();
    if (dir.empty()) return {};
    std::string name;
    for (char c : keyPath) {
        bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                    c == '.' || c == '_';
        // One byte gives one byte, so the length checked above still holds. Separators become '_'
        // as well, which makes the whole key path a single file name: Software\Ostra gives
        // Software_Ostra.reg.
        name += keep ? c : '_';
    }
    return dir + "/Ostra/" + name + ".reg";
}

bool MakeRegistryDirectory(const std::string& filePath) {
    size_t slash = filePath.rfind('/');
    if (slash == std::string::npos || slash == 0) return false;
    std::string dir = filePath.substr(0, slash);
    size_t parent = dir.rfind('/');
    // Only the last two folders are made, the outer one first, as mkdirat needs its parent: for
    // /c/.config/Ostra/K.reg these are /c/.config and then /c/.config/Ostra, and /c must exist. A
    // parent that is the root is not made.
    if (parent != std::string::npos && parent > 0 && !MakeDirectory(dir.substr(0, parent))) return false;
    return MakeDirectory(dir);
}

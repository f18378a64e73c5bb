// INI text parsing and writing with the profile-string rules.
#include "config/ini_file.h"

#include <utility>

namespace {

// Keeps an INI text as raw lines, split only at section headers, so that text nobody edits is
// written back as it was, line ends aside. Parse fills the leading lines and the sections; lookups
// and edits split each line into key and value anew, so there is no index of keys to keep in step;
// Serialize joins the lines again. The parsing helpers give views into the text they are handed,
// and what must outlive the call is copied into strings. Get and Set use the first section of a
// name, while the deletes go through every one.
std::string_view Trim(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
    return s.substr(b, e - b);
}

// A header line gives its section name.
bool HeaderName(std::string_view line, std::string_view& name) {
    line = Trim(line);
    if (line.empty() || line.front() != '[') return false;
    // Text after the ']' is ignored, and a header without one takes the rest of the line: "[ Video
    // ] x" and "[Video" both name "Video".
    size_t close = line.find(']');
    name = Trim(line.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
    return true;
}

// A key line gives its key and value; comment lines and lines without '='
// name no key.
bool SplitKey(std::string_view line, std::string_view& key, std::string_view& value) {
    std::string_view t = Trim(line);
    if (t.empty() || t.front() == ';') return false;
    // The first '=' divides the line, so "a = b = c" gives the key "a" and the value "b = c".
    // Quotes and a later ';' stay in the value.
    size_t eq = line.find('=');
    if (eq == std::string_view::npos) return false;
    key = Trim(line.substr(0, eq));
    value = Trim(line.substr(eq + 1));
    return true;
}

// Only ASCII letters change, whatever the locale; other bytes, such as those of UTF-8 letters,
// must match exactly.
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool NamesEqual(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i])) return false;
    return true;
}

bool SkipByteOrderMark(std::string_view& text) {
    if (!text.starts_with(Utf8ByteOrderMark)) return false;
    text.remove_prefix(Utf8ByteOrderMark.size());
    return true;
}

void IniFile::Parse(std::string_view text) {
    leading_.clear();
    sections_.clear();
    byteOrderMark_ = SkipByteOrderMark(text);
    std::vector<std::string>* lines = &leading_;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // At the last line this passes the end of the text and stops the loop. A final "\n"
        // therefore starts no extra empty line.
        pos = end + 1;
        std::string_view name;
        if (HeaderName(line, name)) {
            sections_.push_back(Section{std::string(name), std::string(line), {}});
            // Taken anew after each push_back, which may move the sections and leave the old
            // pointer dangling.
            lines = &sections_.back().lines;
        } else {
            lines->emplace_back(line);
        }
    }
}

std::string IniFile::Serialize() const {
    std::string out;
    for (const std::string& l : leading_) out += l + "\n";
    for (const Section& s : sections_) {
        // A parsed header holds at least its '[', so an empty one marks a section that Set added.
        if (s.header.empty()) {
            // An added section stands one blank line apart from the text before it.
            if (!out.empty() && out != "\n" && !out.ends_with("\n\n")) out += "\n";
            out += "[" + s.name + "]\n";
        } else {
            out += s.header + "\n";
        }
        for (const std::string& l : s.lines) out += l + "\n";
    }
    // Put in last, so that the blank-line test above sees an empty text as empty.
    if (byteOrderMark_) out.insert(0, Utf8ByteOrderMark);
    return out;
}

IniFile::Section* IniFile::FindSection(std::string_view name) {
    for (Section& s : sections_)
        if (NamesEqual(s.name, name)) return &s;
    return nullptr;
}

const IniFile::Section* IniFile::FindSection(std::string_view name) const {
    // The cast is sound because the other overload changes nothing itself.
    return const_cast<IniFile*>(this)->FindSection(name);
}

std::optional<std::string> IniFile::Get(std::string_view section, std::string_view key) const {
    const Section* s = FindSection(section);
    if (!s) return std::nullopt;
    for (const std::string& l : s->lines) {
        std::string_view k, v;
        if (SplitKey(l, k, v) && NamesEqual(k, key)) return std::string(v);
    }
    return std::nullopt;
}

void IniFile::Set(std::string_view section, std::string_view key, std::string_view value) {
    // A value is one line: a line break in it would start keys or sections of
    // its own in the file.
    value = value.substr(0, value.find_first_of("\r\n"));
    std::string line = std::string(key) + "=" + std::string(value);
    Section* s = FindSection(section);
    if (!s) {
        sections_.push_back(Section{std::string(section), {}, {}});
        // The pointer is taken after the push_back and serves only until sections_ changes again.
        s = &sections_.back();
    }
    for (std::string& l : s->lines) {
        std::string_view k, v;
        if (SplitKey(l, k, v) && NamesEqual(k, key)) {
            l = std::move(line);
            return;
        }
    }
    // After the last key or comment: the blank lines that end the section keep
    // it apart from the next one.
    auto at = s->lines.end();
    while (at != s->lines.begin() && Trim(*(at - 1)).empty()) --at;
    // With the lines "a=1", "", "" the new line goes in at index 1, before both blanks; in a
    // section of blank lines only, it goes first.
    s->lines.insert(at, std::move(line));
}

void IniFile::DeleteKey(std::string_view section, std::string_view key) {
    for (Section& s : sections_) {
        if (!NamesEqual(s.name, section)) continue;
        // Duplicates go too, or Get would find the next one after the delete. The header stays
        // even when no line is left.
        std::erase_if(s.lines, [key](const std::string& l) {
            std::string_view k, v;
            return SplitKey(l, k, v) && NamesEqual(k, key);
        });
    }
}

void IniFile::DeleteSection(std::string_view section) {
    // After an erase the next section has moved to index i, so i advances only past a section that
    // is kept.
    for (size_t i = 0; i < sections_.size();) {
        if (NamesEqual(sections_[i].name, section))
            sections_.erase(sections_.begin() + static_cast<long>(i));
        else
            ++i;
    }
}

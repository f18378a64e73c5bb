// A settings file in INI form, as the profile-string functions see it:
// "[Section]" header lines and "key=value" lines, section and key names compared
// without regard to case. Lines the program does not know (other sections, other
// keys, comments, blank lines) are kept as they were and where they were, so a
// save changes only the values it writes.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

class IniFile {
public:
    // Replaces the contents with the parsed text. A UTF-8 byte-order mark at
    // its start is no part of the first line. Lines before the first header
    // are kept apart; every line is kept as it is (the "\r"s before its "\n" aside).
    void Parse(std::string_view text);
    // The file text: the byte-order mark when the parsed text had one, the
    // leading lines, then every section, every line ended by "\n". Parsed
    // lines come back as they were read; a section added since is set off from
    // what comes before it by one blank line.
    std::string Serialize() const;

    // The value of the first key of that name in the first section of that name,
    // without the blanks around it; nothing when section or key is missing.
    std::optional<std::string> Get(std::string_view section, std::string_view key) const;
    // Sets the first such key in place (spelt as given), or appends it after the
    // section's last non-blank line; a missing section is appended at the end of
    // the file. A value ends at its first line break.
    void Set(std::string_view section, std::string_view key, std::string_view value);
    // Removes every line of that key from every section of that name.
    void DeleteKey(std::string_view section, std::string_view key);
    // Removes every section of that name with all its lines.
    void DeleteSection(std::string_view section);

    bool Empty() const { return leading_.empty() && sections_.empty(); }

private:
    struct Section {
        std::string name;
        std::string header;              // the header line as read; empty when added
        std::vector<std::string> lines;  // everything after the header line
    };
    Section* FindSection(std::string_view name);
    const Section* FindSection(std::string_view name) const;

    std::vector<std::string> leading_;
    std::vector<Section> sections_;
    bool byteOrderMark_ = false;
};

// Names of sections and keys compare without regard to (ASCII) case.
bool NamesEqual(std::string_view a, std::string_view b);

// The UTF-8 byte-order mark some editors put at the start of a text file.
inline constexpr std::string_view Utf8ByteOrderMark = "\xEF\xBB\xBF";
// Takes a byte-order mark off the start of text; true when there was one.
bool SkipByteOrderMark(std::string_view& text);

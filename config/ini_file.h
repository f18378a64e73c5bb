// A settings file in INI form, as the profile-string functions see it:
// "[Section]" header lines and "key=value" lines, section and key names compared
// without regard to case. Lines the program does not know (other sections, other
// keys, comments) are kept as they were, so a save changes only what it writes.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

class IniFile {
public:
    // Replaces the contents with the parsed text. Lines before the first header
    // are kept apart; blank lines at the end of a section (and of those leading
    // lines) are dropped.
    void Parse(std::string_view text);
    // The file text: the leading lines, then every section, sections separated
    // by one blank line, every line ended by "\n".
    std::string Serialize() const;

    // The value of the first key of that name in the first section of that name,
    // without the blanks around it; nothing when section or key is missing.
    std::optional<std::string> Get(std::string_view section, std::string_view key) const;
    // Sets the first such key in place, or appends it to the section; a missing
    // section is appended at the end of the file. A value ends at its first line
    // break.
    void Set(std::string_view section, std::string_view key, std::string_view value);
    // Removes every section of that name with all its lines.
    void DeleteSection(std::string_view section);

    bool Empty() const { return leading_.empty() && sections_.empty(); }

private:
    struct Section {
        std::string name;
        std::vector<std::string> lines;  // everything after the header line
    };
    Section* FindSection(std::string_view name);
    const Section* FindSection(std::string_view name) const;

    std::vector<std::string> leading_;
    std::vector<Section> sections_;
};

// Names of sections and keys compare without regard to (ASCII) case.
bool NamesEqual(std::string_view a, std::string_view b);

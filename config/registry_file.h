// The settings "registry": a small typed key-value file of our own in the
// user's configuration directory ($XDG_CONFIG_HOME, else ~/.config, then
// "Ostra/"). A key path such as "SOFTWARE\Ostra" names one file
// ("SOFTWARE_Ostra.reg"); its subkeys (the settings sections) hold values that
// are either 32-bit integers or texts, as registry values of the two types the
// settings use.
//
// File form, one item a line:
//   ["Section"]
//   "Name"=dword:0000002a
//   "Name"="text"
// Names and texts are quoted with \\, \" and \xHH escapes, so any text fits on
// one line. Lines that do not parse are ignored.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct RegistryValue {
    enum class Type { Dword, Text };
    std::string name;
    Type type = Type::Dword;
    uint32_t dword = 0;
    std::string text;
};

struct RegistryKey {
    std::string name;
    std::vector<RegistryValue> values;

    const RegistryValue* Find(std::string_view valueName) const;
    void SetDword(std::string_view valueName, uint32_t v);
    void SetText(std::string_view valueName, std::string_view text);
    void Remove(std::string_view valueName);
};

class RegistryFile {
public:
    // A UTF-8 byte-order mark at the start of the text is skipped, and written
    // again by Serialize.
    void Parse(std::string_view text);
    std::string Serialize() const;

    // Index of the subkey of that name (without regard to case), or -1.
    int FindKey(std::string_view name) const;
    // Index of the subkey, created at the end when missing.
    int CreateKey(std::string_view name);
    RegistryKey& Key(int index) { return keys_[static_cast<size_t>(index)]; }
    const RegistryKey& Key(int index) const { return keys_[static_cast<size_t>(index)]; }

private:
    std::vector<RegistryKey> keys_;
    bool byteOrderMark_ = false;
};

// The file that holds a key path, in the user's configuration directory; empty
// when there is no such directory (neither $XDG_CONFIG_HOME nor $HOME is an
// absolute path) or the key path is empty or too long for a file name. The
// name is built from the key path with every character other than a letter, a
// digit, '-', '.' or '_' made '_', so it never leaves that directory.
std::string RegistryFilePath(std::string_view keyPath);
// Creates the directory that RegistryFilePath's files live in; true when it exists.
bool MakeRegistryDirectory(const std::string& filePath);

// Names shown in lines.
#include "files/shown.h"

namespace AtomicFile {

// Goes through the bytes once, left to right, without decoding them: UTF-8 letters and malformed
// bytes alike pass unchanged.
std::string Shown(std::string_view name) {
    static constexpr char Hex[] = "0123456789abcdef";
    std::string shown;
    shown.reserve(name.size());
    auto escape = [&shown](unsigned char c) {
        shown += "\\x";
        shown += Hex[c >> 4];
        shown += Hex[c & 15];
    };
    for (size_t i = 0; i < name.size(); ++i) {
        // Where char is signed, bytes from 0x80 up would be negative and count as below 0x20.
        const auto c = static_cast<unsigned char>(name[i]);
        if (c == '\n') {
            shown += "\\n";
        } else if (c == '\r') {
            shown += "\\r";
        } else if (c == '\t') {
            shown += "\\t";
        } else if (c < 0x20 || c == 0x7F) {
            escape(c);
        } else if (c == 0xC2 && i + 1 < name.size() && static_cast<unsigned char>(name[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(name[i + 1]) <= 0x9F) {
            // A C1 control character (NEL among them) in UTF-8.
            escape(c);
            // The second byte is consumed here, or the next round would add it raw: C2 85 gives
            // \xc2\x85.
            escape(static_cast<unsigned char>(name[++i]));
        } else {
            shown += static_cast<char>(c);
        }
    }
    return shown;
}

}  // namespace AtomicFile

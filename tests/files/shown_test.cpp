// A name as the lines that name a file show it: every control character
// escaped, so that a name can neither split a line nor pass for a text or an
// escape sequence of its own; every other byte, a backslash and the letters
// of other scripts among them, as it is.
#include "files/shown.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

TEST(ShownTest, ControlCharactersAreEscapedAndEverythingElseIsLeftAsItIs) {
    using namespace std::string_view_literals;
    const struct {
        const char* what;
        std::string_view name;
        std::string shown;
    } cases[] = {
        {"a plain name", "disks/game.st", "disks/game.st"},
        {"a newline", "a\nb", "a\\nb"},
        {"a carriage return", "a\rb", "a\\rb"},
        {"a tab", "a\tb", "a\\tb"},
        {"an escape", "a\x1b[2Jb", "a\\x1b[2Jb"},
        {"a NUL", "a\0b"sv, "a\\x00b"},
        // (Octal where a letter follows, which a hexadecimal escape would take in.)
        {"a DEL", "a\177b", "a\\x7fb"},
        {"a next line (U+0085) in UTF-8", "a\302\205b", "a\\xc2\\x85b"},
        {"the last C1 character (U+009F)", "a\xc2\x9f", "a\\xc2\\x9f"},
        {"a no-break space (U+00A0), no control character", "a\302\240b", "a\302\240b"},
        {"a first byte of a C1 character at the end", "a\xc2", "a\xc2"},
        {"a name in UTF-8", "caf\xc3\xa9/\xe6\x97\xa5\xe6\x9c\xac.st", "caf\xc3\xa9/\xe6\x97\xa5\xe6\x9c\xac.st"},
        {"a backslash", "a\\nb\\x41", "a\\nb\\x41"},
        {"nothing", "", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(AtomicFile::Shown(c.name), c.shown) << c.what;
}

}  // namespace

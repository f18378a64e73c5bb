// A name as the lines that name a file show it: a name may hold any byte but
// '/' and NUL, and a newline or another control character printed raw would
// split a line or pass for text of its own (a line that seems to say
// something else, a terminal's escape sequence).
#pragma once

#include <string>
#include <string_view>

namespace AtomicFile {

// `name` with every control character shown escaped: \n, \r and \t as such,
// the others (C0, DEL and the C1 characters U+0080 to U+009F in UTF-8) as
// \xHH for each byte. A backslash is shown as it is, so that names without
// control characters are shown unchanged.
std::string Shown(std::string_view name);

}  // namespace AtomicFile

// Texts that come from outside the program (an instrument's error queue, a driver's status
// text, a VISA resource name, a file's name) are data. Instruments commonly send Latin-1:
// a degree or micro sign is one byte, which is not UTF-8. Such text is shown as the
// characters its bytes stand for, never dropped because it does not decode.
#pragma once

#include <string>
#include <string_view>

/// The text as UTF-8: unchanged when it already is valid UTF-8, otherwise every byte read
/// as a Latin-1 character. Every byte is kept (control characters included).
std::string LiteralTextUtf8(std::string_view bytes);

/// Whether the bytes are valid UTF-8 (shortest forms, no surrogates, at most U+10FFFF).
bool IsValidUtf8(std::string_view bytes);

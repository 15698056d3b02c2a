// Every TinyXML parse of the program goes through these. In UTF-8 mode
// TinyXML takes a lead byte with the bytes it announces in one step, so text
// that ends in one makes it read up to three bytes past the terminator and
// go on reading from there. These parse a copy with zero bytes to spare.
#pragma once

#include <tinyxml.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace ZARIVUVE {

// Zero bytes behind the text in each copy, the terminator included.
constexpr size_t kTiXmlSpareZeros = 8;

// TiXmlDocument::Parse of the text up to its first zero byte (never past its
// end), from a padded copy. True when it parsed without error (doc.Error()
// and the rest tell as after TinyXML's own call).
bool TiXmlParseText(TiXmlDocument& doc, std::string_view text,
                    TiXmlEncoding encoding = TIXML_DEFAULT_ENCODING);

// TiXmlDocument::LoadFile: the whole file, its line ends made "\n", parsed
// from a padded copy; the document's value becomes the path. False with
// TinyXML's error for a file that cannot be read or is empty, as for text
// that does not parse.
bool TiXmlLoadFile(TiXmlDocument& doc, std::string const& path,
                   TiXmlEncoding encoding = TIXML_DEFAULT_ENCODING);

// While one of the above parses the copy that starts at `text` on this
// thread, the bytes of that copy (the spare zeros included); else 0. Tests
// tell by it that no parse of a loader went around them, and how much of
// what follows the text may be read.
size_t TiXmlPaddedCopySize(char const* text);

}  // namespace ZARIVUVE

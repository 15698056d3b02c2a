/*
 * Parses XML from memory or from a file through a private copy padded with kTiXmlSpareZeros zero
 * bytes. Both entry points end in parsePadded, which records the copy's address and size for this
 * thread while Parse runs; TiXmlPaddedCopySize answers from that record.
 */
#include "framecore/zarivuve/WTiXmlParse.h"

#include <cstdio>
#include <vector>

namespace ZARIVUVE {

namespace {

struct Parsing {
    char const* text = nullptr;
    size_t size = 0;
};
thread_local Parsing t_parsing;

bool parsePadded(TiXmlDocument& doc, std::vector<char>& copy, TiXmlEncoding encoding) {
    // Put back after Parse, so a nested parse on this thread returns to the outer record, and no
    // record is left of a copy that is about to be freed.
    const Parsing outer = t_parsing;
    t_parsing = Parsing{copy.data(), copy.size()};
    doc.Parse(copy.data(), nullptr, encoding);
    t_parsing = outer;
    return !doc.Error();
}

}  // namespace

bool TiXmlParseText(TiXmlDocument& doc, std::string_view text, TiXmlEncoding encoding) {
    text = text.substr(0, text.find('\0'));
    std::vector<char> copy(text.size() + kTiXmlSpareZeros, '\0');
    text.copy(copy.data(), text.size());
    return parsePadded(doc, copy, encoding);
}

bool TiXmlLoadFile(TiXmlDocument& doc, std::string const& path, TiXmlEncoding encoding) {
    doc.Clear();
    doc.ClearError();
    doc.SetValue(path);
    std::vector<char> copy;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        char chunk[16384];
        size_t n;
        while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) copy.insert(copy.end(), chunk, chunk + n);
        const bool failed = std::ferror(f) != 0;
        std::fclose(f);
        if (failed) {
            doc.SetError(TiXmlBase::TIXML_ERROR_OPENING_FILE, nullptr, nullptr, TIXML_ENCODING_UNKNOWN);
            return false;
        }
    } else {
        doc.SetError(TiXmlBase::TIXML_ERROR_OPENING_FILE, nullptr, nullptr, TIXML_ENCODING_UNKNOWN);
        return false;
    }
    if (copy.empty()) {
        doc.SetError(TiXmlBase::TIXML_ERROR_DOCUMENT_EMPTY, nullptr, nullptr, TIXML_ENCODING_UNKNOWN);
        return false;
    }
    // Line ends as TinyXML's own loader makes them, up to a first zero byte:
    // "\r\n" and a lone "\r" become "\n".
    size_t out = 0;
    // Rewriting in place works because out never passes in: "a\r\nb" shrinks from 4 bytes to 3.
    for (size_t in = 0; in < copy.size() && copy[in] != '\0'; ++in) {
        if (copy[in] == '\r') {
            copy[out++] = '\n';
            if (in + 1 < copy.size() && copy[in + 1] == '\n') ++in;
        } else {
            copy[out++] = copy[in];
        }
    }
    // Cut first, so that the growth below writes zeros over the old tail too.
    copy.resize(out);
    copy.resize(out + kTiXmlSpareZeros, '\0');
    return parsePadded(doc, copy, encoding);
}

size_t TiXmlPaddedCopySize(char const* text) {
    // Only the exact start of the copy matches; the size includes the padding.
    return text && text == t_parsing.text ? t_parsing.size : 0;
}

}  // namespace ZARIVUVE

// For the tests of every TinyXML loader: a test binary that links this
// library has TiXmlDocument::Parse replaced. While a watch lives on a
// thread, each parse there (TinyXML's own LoadFile's among them) is counted,
// and one that does not come from the padded copies of
// ZARIVUVE::TiXmlParseText / TiXmlLoadFile as unpadded; and TinyXML parses a
// copy put at the end of a readable page, with nothing readable behind the
// bytes its caller gave (the terminator, or the padded copy's zeros). A read
// past them then ends the test with SIGSEGV.
#pragma once

namespace zarivuvetest {

class TiXmlParseWatch {
public:
    TiXmlParseWatch();
    ~TiXmlParseWatch();
    TiXmlParseWatch(const TiXmlParseWatch&) = delete;
    TiXmlParseWatch& operator=(const TiXmlParseWatch&) = delete;

    int Parses() const { return m_nParses; }
    int Unpadded() const { return m_nUnpadded; }

private:
    friend struct TiXmlParseWatchAccess;
    TiXmlParseWatch* m_pOuter;
    int m_nParses = 0;
    int m_nUnpadded = 0;
};

}  // namespace zarivuvetest

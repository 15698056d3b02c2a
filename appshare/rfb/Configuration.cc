/*
 * Keeps named, typed settings that can be looked up and set from text. A parameter's constructor
 * links it into the list of its configuration, and configurations form a chain that get and set
 * walk from the one they are called on to the end. A matching name leads to the parameter's
 * virtual setParam, which parses and stores the value. Once a parameter is immutable, its setters
 * leave the value alone.
 */
#include "appshare/rfb/Configuration.h"

#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "appshare/rdr/Exception.h"
#include "appshare/rdr/HexInStream.h"
#include "appshare/rdr/HexOutStream.h"
#include "appshare/rfb/LogWriter.h"

namespace rfb {

static LogWriter vlog("Config");

IntParameter zlibLevel("ZlibLevel", "Zlib compression level", 9);
LogParameter logParams;

Configuration::Configuration(const char* name, Configuration* group) : m_name(strDup(name)) {
    if (group) {
        // The new configuration goes directly behind the head, so it is searched after the group
        // itself but before those added earlier.
        m_next = group->m_next;
        group->m_next = this;
    }
}

Configuration::~Configuration() {
    strFree(m_name);
}

Configuration* Configuration::global() {
    // Made at first use because static parameters in other source files may register before this
    // file's statics exist. It is never deleted, so it also outlives them at exit.
    static Configuration* g = new Configuration("Global");
    return g;
}

VoidParameter* Configuration::get(const char* param) {
    for (Configuration* conf = this; conf; conf = conf->m_next) {
        for (VoidParameter* p = conf->m_head; p; p = p->m_next) {
            if (strcasecmp(p->getName(), param) == 0) return p;
        }
    }
    return nullptr;
}

bool Configuration::set(const char* name, const char* value, bool immutable) {
    return set(name, static_cast<int>(strlen(name)), value, immutable);
}

bool Configuration::set(const char* name, int nameLength, const char* value, bool immutable) {
    for (Configuration* conf = this; conf; conf = conf->m_next) {
        for (VoidParameter* p = conf->m_head; p; p = p->m_next) {
            // The name may be followed by '=' instead of a terminator, so its length is compared
            // first; this also keeps "Zlib" from matching "ZlibLevel".
            if (static_cast<int>(strlen(p->getName())) == nameLength &&
                strncasecmp(p->getName(), name, nameLength) == 0) {
                // The first match decides: if it refuses the value, the rest of the chain is not
                // tried. It becomes immutable only after a success.
                if (p->setParam(value)) {
                    if (immutable) p->setImmutable();
                    return true;
                }
                return false;
            }
        }
    }
    return false;
}

bool Configuration::set(const char* arg, bool immutable) {
    bool hyphen = false;
    if (arg[0] == '-') {
        hyphen = true;
        arg++;
        if (arg[0] == '-') arg++;
    }
    const char* equal = strchr(arg, '=');
    // For "--ZlibLevel=5" arg now points at "ZlibLevel=5", so the name length is 9 and the value
    // is "5".
    if (equal) return set(arg, static_cast<int>(equal - arg), equal + 1, immutable);
    if (!hyphen) return false;
    VoidParameter* p = get(arg);
    if (!p || !p->isBool()) return false;
    if (!p->setParam()) return false;
    if (immutable) p->setImmutable();
    return true;
}

VoidParameter::VoidParameter(const char* name, const char* desc, Configuration* conf)
    : m_name(name), m_description(desc) {
    if (!conf) conf = Configuration::global();
    // Insertion at the head means that, of two parameters with one name in a configuration, the
    // newer is found.
    m_next = conf->m_head;
    conf->m_head = this;
}

void VoidParameter::setImmutable() {
    vlog.debug("set immutable %s", getName());
    m_immutable = true;
}

// Setting, reading and pinning go to the target, which must therefore outlive the alias; the
// alias's own m_immutable plays no part.
AliasParameter::AliasParameter(const char* name, const char* desc, VoidParameter* param, Configuration* conf)
    : VoidParameter(name, desc, conf), m_param(param) {}

bool AliasParameter::setParam(const char* v) {
    return m_param->setParam(v);
}
bool AliasParameter::setParam() {
    return m_param->setParam();
}
char* AliasParameter::getDefaultStr() const {
    return nullptr;
}
char* AliasParameter::getValueStr() const {
    return m_param->getValueStr();
}
bool AliasParameter::isBool() const {
    return m_param->isBool();
}
void AliasParameter::setImmutable() {
    vlog.debug("set immutable %s (Alias)", getName());
    m_param->setImmutable();
}

BoolParameter::BoolParameter(const char* name, const char* desc, bool v, Configuration* conf)
    : VoidParameter(name, desc, conf), m_value(v), m_defValue(v) {}

bool BoolParameter::setParam(const char* v) {
    // An immutable parameter keeps its value but reports success, so Configuration::set returns
    // true for it too.
    if (m_immutable) return true;
    if (*v == '\0' || strcasecmp(v, "1") == 0 || strcasecmp(v, "on") == 0 || strcasecmp(v, "true") == 0 ||
        strcasecmp(v, "yes") == 0) {
        m_value = true;
    } else if (strcasecmp(v, "0") == 0 || strcasecmp(v, "off") == 0 || strcasecmp(v, "false") == 0 ||
               strcasecmp(v, "no") == 0) {
        m_value = false;
    } else {
        vlog.error("Bool parameter %s: invalid value '%s'", getName(), v);
        return false;
    }
    vlog.debug("set %s(Bool) to %s(%d)", getName(), v, m_value);
    return true;
}

bool BoolParameter::setParam() {
    setParam(true);
    return true;
}

void BoolParameter::setParam(bool b) {
    if (m_immutable) return;
    m_value = b;
    vlog.debug("set %s(Bool) to %d", getName(), m_value);
}

char* BoolParameter::getDefaultStr() const {
    return strDup(m_defValue ? "1" : "0");
}
char* BoolParameter::getValueStr() const {
    return strDup(m_value ? "1" : "0");
}

IntParameter::IntParameter(const char* name, const char* desc, int v, int minv, int maxv, Configuration* conf)
    : VoidParameter(name, desc, conf), m_value(v), m_defValue(v), m_minValue(minv), m_maxValue(maxv) {}

bool IntParameter::setParam(const char* v) {
    if (m_immutable) return true;
    vlog.debug("set %s(Int) to %s", getName(), v);
    int i = atoi(v);
    // Checked before the store, so a refused number leaves the old value in place.
    if (i < m_minValue || i > m_maxValue) return false;
    m_value = i;
    return true;
}

bool IntParameter::setParam(int v) {
    if (m_immutable) return true;
    vlog.debug("set %s(Int) to %d", getName(), v);
    if (v < m_minValue || v > m_maxValue) return false;
    m_value = v;
    return true;
}

char* IntParameter::getDefaultStr() const {
    char* r = new char[16];
    snprintf(r, 16, "%d", m_defValue);
    return r;
}
char* IntParameter::getValueStr() const {
    char* r = new char[16];
    snprintf(r, 16, "%d", m_value);
    return r;
}

// The value is a copy of its own, while the default is only the caller's pointer, so that text
// must outlive the parameter.
StringParameter::StringParameter(const char* name, const char* desc, const char* v, Configuration* conf)
    : VoidParameter(name, desc, conf), m_value(strDup(v)), m_defValue(v) {
    if (!v) {
        fprintf(stderr, "Default value <null> for %s not allowed\n", name);
        throw rdr::Exception("Default value <null> not allowed");
    }
}

StringParameter::~StringParameter() {
    strFree(m_value);
}

bool StringParameter::setParam(const char* v) {
    if (m_immutable) return true;
    if (!v) throw rdr::Exception("setParam(<null>) not allowed");
    vlog.debug("set %s(String) to %s", getName(), v);
    // Holds the old text until the function returns, so v may point into the current value while
    // it is being copied.
    CharArray oldValue(m_value);
    m_value = strDup(v);
    return m_value != nullptr;
}

char* StringParameter::getDefaultStr() const {
    return strDup(m_defValue);
}
char* StringParameter::getValueStr() const {
    return strDup(m_value);
}

BinaryParameter::BinaryParameter(const char* name, const char* desc, const void* v, int l,
                                 Configuration* conf)
    : VoidParameter(name, desc, conf), m_defValue(static_cast<const char*>(v)), m_defLength(l) {
    if (l > 0 && v) {
        m_value = new char[l];
        m_length = l;
        memcpy(m_value, v, l);
    }
}

BinaryParameter::~BinaryParameter() {
    delete[] m_value;
}

bool BinaryParameter::setParam(const char* v) {
    if (m_immutable) return true;
    vlog.debug("set %s(Binary) to %s", getName(), v);
    return rdr::HexInStream::hexStrToBin(v, &m_value, &m_length);
}

void BinaryParameter::setParam(const void* v, int len) {
    if (m_immutable) return;
    vlog.debug("set %s(Binary)", getName());
    // The old bytes go before the new ones are copied, so v must not point into the current value.
    // A null v or a length of 0 or less leaves the parameter empty.
    delete[] m_value;
    m_value = nullptr;
    m_length = 0;
    if (len > 0 && v) {
        m_value = new char[len];
        m_length = len;
        memcpy(m_value, v, len);
    }
}

char* BinaryParameter::getDefaultStr() const {
    return rdr::HexOutStream::binToHexStr(m_defValue, m_defLength);
}
char* BinaryParameter::getValueStr() const {
    return rdr::HexOutStream::binToHexStr(m_value, m_length);
}

void BinaryParameter::getData(void** data, int* length) const {
    if (length) *length = m_length;
    // At least one byte is allocated, so the caller gets a pointer to delete[] even when the value
    // is empty.
    if (data) {
        *data = new char[m_length > 0 ? m_length : 1];
        if (m_length > 0) memcpy(*data, m_value, m_length);
    }
}

LogParameter::LogParameter()
    : StringParameter(
          "Log",
          "Specifies which log output should be directed to which target logger, and the level of "
          "output to log. Format is <log>:<target>:<level>[, ...].",
          "") {}

bool LogParameter::setParam(const char* v) {
    if (m_immutable) return true;
    // This reset comes first so that the new list replaces the earlier log settings instead of
    // adding to them.
    LogWriter::setLogParams("*::0");
    StringParameter::setParam(v);
    CharArray rest(strDup(v));
    // Takes one piece per turn until no rest is left. An empty piece, as in "a,,b", is skipped; a
    // refused one ends the loop, with the pieces before it already applied and the whole text
    // already stored.
    while (rest.buf) {
        CharArray piece;
        strSplit(rest.buf, ',', &piece.buf, &rest.buf);
        if (piece.buf[0] != '\0' && !LogWriter::setLogParams(piece.buf)) return false;
    }
    return true;
}

void LogParameter::setDefault(const char* d) {
    m_defValue = d;
    // Runs the list through LogParameter::setParam, so the default takes effect at once. An
    // immutable parameter changes only its default.
    setParam(d);
}

}  // namespace rfb

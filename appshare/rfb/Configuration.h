// Named parameters of the RFB core, grouped in configurations. In this
// system nothing sets a parameter: the one that is read, "ZlibLevel" (the
// sharer's ZRLE compression level), keeps its default 9 for the life of the
// process. Parameters are static objects made before main; they are read,
// never written, afterwards, so they take no lock.
#pragma once

#include "appshare/rfb/util.h"

namespace rfb {

class VoidParameter;

class Configuration {
public:
    // Links itself behind the group's head when a group is given.
    explicit Configuration(const char* name, Configuration* group = nullptr);
    ~Configuration();
    Configuration(const Configuration&) = delete;
    Configuration& operator=(const Configuration&) = delete;

    // The process-wide configuration "Global", made at first use.
    static Configuration* global();

    // Case-insensitive, along this configuration and the rest of its chain.
    VoidParameter* get(const char* param);
    // setParam(value) on the parameter of that name; immutable afterwards
    // when asked and it succeeded. False when no parameter matches.
    bool set(const char* name, const char* value, bool immutable = false);
    bool set(const char* name, int nameLength, const char* value, bool immutable);
    // "name=value", optionally after one or two '-'; "-name" or "--name"
    // alone switches a boolean on.
    bool set(const char* argument, bool immutable = false);

    const char* getName() const { return m_name; }

private:
    friend class VoidParameter;

    char* m_name;
    VoidParameter* m_head = nullptr;
    Configuration* m_next = nullptr;
};

class VoidParameter {
public:
    // The parameter goes to the head of `conf`'s list (the global one when
    // null). Name and description are not copied.
    VoidParameter(const char* name, const char* desc, Configuration* conf = nullptr);
    virtual ~VoidParameter() = default;
    VoidParameter(const VoidParameter&) = delete;
    VoidParameter& operator=(const VoidParameter&) = delete;

    const char* getName() const { return m_name; }
    const char* getDescription() const { return m_description; }

    virtual bool setParam(const char* value) = 0;
    virtual bool setParam() { return false; }
    // New texts (strFree); null where the class has none.
    virtual char* getDefaultStr() const = 0;
    virtual char* getValueStr() const = 0;
    virtual bool isBool() const { return false; }
    virtual void setImmutable();

protected:
    friend class Configuration;

    VoidParameter* m_next;
    bool m_immutable = false;
    const char* m_name;
    const char* m_description;
};

class AliasParameter : public VoidParameter {
public:
    AliasParameter(const char* name, const char* desc, VoidParameter* param, Configuration* conf = nullptr);
    bool setParam(const char* value) override;
    bool setParam() override;
    char* getDefaultStr() const override;
    char* getValueStr() const override;
    bool isBool() const override;
    void setImmutable() override;

private:
    VoidParameter* m_param;
};

class BoolParameter : public VoidParameter {
public:
    BoolParameter(const char* name, const char* desc, bool value, Configuration* conf = nullptr);
    // "", "1", "on", "true", "yes" / "0", "off", "false", "no", any case.
    bool setParam(const char* value) override;
    bool setParam() override;
    virtual void setParam(bool b);
    char* getDefaultStr() const override;
    char* getValueStr() const override;
    bool isBool() const override { return true; }
    operator bool() const { return m_value; }

protected:
    bool m_value;
    bool m_defValue;
};

class IntParameter : public VoidParameter {
public:
    IntParameter(const char* name, const char* desc, int value, int minValue = -2147483647 - 1,
                 int maxValue = 2147483647, Configuration* conf = nullptr);
    using VoidParameter::setParam;
    bool setParam(const char* value) override;
    virtual bool setParam(int v);
    char* getDefaultStr() const override;
    char* getValueStr() const override;
    operator int() const { return m_value; }

protected:
    int m_value;
    int m_defValue;
    int m_minValue, m_maxValue;
};

class StringParameter : public VoidParameter {
public:
    // A null default throws "Default value <null> not allowed".
    StringParameter(const char* name, const char* desc, const char* value, Configuration* conf = nullptr);
    ~StringParameter() override;
    // Null throws "setParam(<null>) not allowed".
    bool setParam(const char* value) override;
    char* getDefaultStr() const override;
    char* getValueStr() const override;

protected:
    char* m_value;
    const char* m_defValue;
};

class BinaryParameter : public VoidParameter {
public:
    BinaryParameter(const char* name, const char* desc, const void* value, int length,
                    Configuration* conf = nullptr);
    using VoidParameter::setParam;
    ~BinaryParameter() override;
    // Hexadecimal text.
    bool setParam(const char* value) override;
    void setParam(const void* value, int length);
    char* getDefaultStr() const override;
    char* getValueStr() const override;
    // A new copy (delete[]) and its length.
    void getData(void** data, int* length) const;

protected:
    char* m_value = nullptr;
    int m_length = 0;
    const char* m_defValue;
    int m_defLength;
};

// "Log": which log writer goes to which target at which level,
// "<log>:<target>:<level>[, ...]".
class LogParameter : public StringParameter {
public:
    LogParameter();
    bool setParam(const char* value) override;
    void setDefault(const char* d);
};

extern IntParameter zlibLevel;
extern LogParameter logParams;

}  // namespace rfb

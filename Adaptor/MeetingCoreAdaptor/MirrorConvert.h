// The converters a field list generates (MirrorFields.h says how a list is
// written): for one record, a filler toward the mirror and one toward the
// record, in namespace qvmirror of the bridge source that expands them.
// Bridge sources only (QVTypeConvert.cc and the media wrappers); windows
// never include it.
//
//   QV_MIRROR_FILL_TO_MIRROR(Record, Mirror, FIELDS)
//       static bool ToMirror(const Record& r, Mirror& m): every entry in
//       list order; false only when a SUB_FIRST sub-mirror is nil or fails.
//   QV_MIRROR_FILL_TO_RECORD(Record, Mirror, FIELDS)
//       static void ToRecord(const Mirror& m, Record& r).
//
// A FIELD or SUB entry copies through the overloads of ToMirror(record
// field, mirror member) and ToRecord(mirror member, record field) that are
// visible where the macro is expanded: numbers by the assignment's rules
// (below); the expanding source adds the rest (texts, lists, sub-mirrors,
// fixed arrays). A missing overload is a compile error, never a silent copy.
#pragma once

#include <type_traits>

// The record's field of an entry: its fourth argument when given, else the
// mirror's name.
#define QV_MIRROR_RECORD_FIELD(NAME, ...) QV_MIRROR_FIRST_(__VA_ARGS__ __VA_OPT__(, ) NAME)
#define QV_MIRROR_FIRST_(FIRST, ...) FIRST

namespace qvmirror {

// Numbers and flags: the assignment's rules (a 64-bit mirror number keeps
// its low 32 bits toward a 32-bit field, and is zero-extended from it).
template <typename R, typename M>
requires(std::is_arithmetic_v<R>&& std::is_arithmetic_v<M>) void ToMirror(const R& r, M& m) {
    m = static_cast<M>(r);
}

template <typename M, typename R>
requires(std::is_arithmetic_v<R>&& std::is_arithmetic_v<M>) void ToRecord(const M& m, R& r) {
    r = static_cast<R>(m);
}

}  // namespace qvmirror

// One entry toward the mirror: record `r`, mirror `m`.
#define QV_TO_MIRROR_ENTRY(KIND, TYPE, NAME, ...) \
    QV_TO_MIRROR_##KIND(TYPE, NAME, QV_MIRROR_RECORD_FIELD(NAME, __VA_ARGS__))
#define QV_TO_MIRROR_FIELD(TYPE, NAME, FIELD) ToMirror(r.FIELD, m.NAME);
#define QV_TO_MIRROR_MIRROR_ONLY(TYPE, NAME, FIELD)
#define QV_TO_MIRROR_SUB(TYPE, NAME, FIELD) ToMirror(r.FIELD, m.NAME);
#define QV_TO_MIRROR_SUB_FIRST(TYPE, NAME, FIELD) \
    if (!m.NAME || !ToMirror(r.FIELD, *m.NAME)) return false;
#define QV_TO_MIRROR_SUB_FLAT(TYPE, NAME, FIELD) \
    if (m.NAME) ToMirror(r.FIELD, *m.NAME);

// One entry toward the record: mirror `m`, record `r`.
#define QV_TO_RECORD_ENTRY(KIND, TYPE, NAME, ...) \
    QV_TO_RECORD_##KIND(TYPE, NAME, QV_MIRROR_RECORD_FIELD(NAME, __VA_ARGS__))
#define QV_TO_RECORD_FIELD(TYPE, NAME, FIELD) ToRecord(m.NAME, r.FIELD);
#define QV_TO_RECORD_MIRROR_ONLY(TYPE, NAME, FIELD)
#define QV_TO_RECORD_SUB(TYPE, NAME, FIELD) ToRecord(m.NAME, r.FIELD);
#define QV_TO_RECORD_SUB_FIRST(TYPE, NAME, FIELD) \
    if (m.NAME) ToRecord(*m.NAME, r.FIELD);
#define QV_TO_RECORD_SUB_FLAT(TYPE, NAME, FIELD) ToRecord(m.NAME ? *m.NAME : TYPE{}, r.FIELD);

#define QV_MIRROR_FILL_TO_MIRROR(Record, Mirror, FIELDS)                \
    [[maybe_unused]] static bool ToMirror(const Record& r, Mirror& m) { \
        FIELDS(QV_TO_MIRROR_ENTRY)                                      \
        return true;                                                    \
    }

#define QV_MIRROR_FILL_TO_RECORD(Record, Mirror, FIELDS)                \
    [[maybe_unused]] static void ToRecord(const Mirror& m, Record& r) { \
        FIELDS(QV_TO_RECORD_ENTRY)                                      \
    }

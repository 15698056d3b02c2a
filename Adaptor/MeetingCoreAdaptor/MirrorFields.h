// How a record mirror is written down once: a field list, from which the
// mirror class declares its members (below) and the converters copy the
// fields both ways (MirrorConvert.h). Include freely: nothing of the core
// comes with it.
//
// A field list is an X-macro that calls X(KIND, TYPE, NAME) once per member,
// in the mirror's order; X(KIND, TYPE, NAME, FIELD) when the record's field
// has another name than the mirror's member. The kinds:
//   FIELD        a value member (`TYPE NAME{}`: 0, empty) copied both ways
//                by the width and text rules of QVTypeConvert.h;
//   MIRROR_ONLY  a value member that neither direction copies;
//   SUB          a sub-mirror the mirror makes (`std::shared_ptr<TYPE>`),
//                copied through its own converter; nil changes nothing;
//   SUB_FIRST    as SUB, but a nil one fails the whole conversion toward
//                the mirror before anything is written (list it first);
//   SUB_FLAT     a sub-mirror the mirror makes whose fields are copied
//                straight; nil is skipped toward the mirror and reads as
//                zeros toward the record.
// A type with a comma in it goes in through an alias. Comments inside a list
// are block comments (a line comment would swallow the continuation).
#pragma once

#include <memory>

#define QV_MIRROR_MEMBER(KIND, TYPE, NAME, ...) QV_MIRROR_MEMBER_##KIND(TYPE, NAME)
#define QV_MIRROR_MEMBER_FIELD(TYPE, NAME) TYPE NAME{};
#define QV_MIRROR_MEMBER_MIRROR_ONLY(TYPE, NAME) TYPE NAME{};
#define QV_MIRROR_MEMBER_SUB(TYPE, NAME) std::shared_ptr<TYPE> NAME = std::make_shared<TYPE>();
#define QV_MIRROR_MEMBER_SUB_FIRST(TYPE, NAME) QV_MIRROR_MEMBER_SUB(TYPE, NAME)
#define QV_MIRROR_MEMBER_SUB_FLAT(TYPE, NAME) QV_MIRROR_MEMBER_SUB(TYPE, NAME)

// The members of a mirror class, from its field list.
#define QV_MIRROR_MEMBERS(FIELDS) FIELDS(QV_MIRROR_MEMBER)

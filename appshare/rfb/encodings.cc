/*
 * Translates between encoding numbers and names by searching one table; pseudo-encodings are not
 * in it, so their numbers give the unknown text.
 */
#include "appshare/rfb/encodings.h"

#include <strings.h>

namespace rfb {

namespace {

struct EncodingName {
    int num;
    const char* name;
};

constexpr EncodingName kNames[] = {
    {encodingRaw, "raw"},     {encodingCopyRect, "copyRect"}, {encodingRRE, "RRE"},
    {encodingCoRRE, "CoRRE"}, {encodingHextile, "hextile"},   {encodingTight, "Tight"},
    {encodingVideo, "Video"}, {encodingZRLE, "ZRLE"},
};

}  // namespace

// `name` must not be null, as strcasecmp reads it.
int encodingNum(const char* name) {
    for (const EncodingName& e : kNames) {
        if (strcasecmp(name, e.name) == 0) return e.num;
    }
    return -1;
}

const char* encodingName(unsigned int num) {
    for (const EncodingName& e : kNames) {
        if (static_cast<unsigned int>(e.num) == num) return e.name;
    }
    return "[unknown encoding]";
}

}  // namespace rfb

// Pixel translation between two formats through lookup tables built once
// per pair of formats: a simple table indexed by the whole input pixel (8-
// and 16-bit inputs) and three per-component tables whose entries add up
// (32-bit inputs, or 16-bit ones on request), plus a simple table from a
// colour map. The frame buffer picks them (PixelBufferMac). The same kinds
// of table also translate into a colour cube (ColourCube.h), for outputs
// that are a palette of levels rather than true colour. Builders throw
// rdr::Exception for formats they cannot translate; translators never fail.
// Any thread, one table per caller.
#pragma once

#include "appshare/rdr/types.h"

namespace rfb {

class PixelFormat;
class ColourMap;
class ColourCube;

// Every builder frees *table (delete[] of a byte array) and stores a new
// byte array whose entries have the output pixel width.
using InitTCtoTCFn = void (*)(rdr::U8** table, const PixelFormat& inPF, const PixelFormat& outPF);
using InitCMtoTCFn = void (*)(rdr::U8** table, const PixelFormat& inPF, ColourMap* cm,
                              const PixelFormat& outPF);
// Strides in pixels.
using TransFn = void (*)(void* table, const PixelFormat& inPF, const void* inPtr, int inStride,
                         const PixelFormat& outPF, void* outPtr, int outStride, int width, int height);

// The host's byte order (false here).
extern const bool nativeBigEndian;

void initSimpleTCtoTC8(rdr::U8** table, const PixelFormat& inPF, const PixelFormat& outPF);
void initSimpleTCtoTC16(rdr::U8** table, const PixelFormat& inPF, const PixelFormat& outPF);
void initSimpleTCtoTC32(rdr::U8** table, const PixelFormat& inPF, const PixelFormat& outPF);
void initRGBTCtoTC8(rdr::U8** table, const PixelFormat& inPF, const PixelFormat& outPF);
void initRGBTCtoTC16(rdr::U8** table, const PixelFormat& inPF, const PixelFormat& outPF);
void initRGBTCtoTC32(rdr::U8** table, const PixelFormat& inPF, const PixelFormat& outPF);
void initSimpleCMtoTC8(rdr::U8** table, const PixelFormat& inPF, ColourMap* cm, const PixelFormat& outPF);
void initSimpleCMtoTC16(rdr::U8** table, const PixelFormat& inPF, ColourMap* cm, const PixelFormat& outPF);
void initSimpleCMtoTC32(rdr::U8** table, const PixelFormat& inPF, ColourMap* cm, const PixelFormat& outPF);

// Into a cube. Entries are the cube's pixels (never byte-swapped); a cube
// pixel that does not fit the output width is refused. The RGB-to-cube table
// holds the three component parts, whose entries add up to a cube index,
// followed by a copy of the cube's pixels, so a cube too large for an index
// of the output width is refused too.
void initSimpleCMtoCube8(rdr::U8** table, const PixelFormat& inPF, ColourMap* cm, const ColourCube& cube);
void initSimpleCMtoCube16(rdr::U8** table, const PixelFormat& inPF, ColourMap* cm, const ColourCube& cube);
void initSimpleCMtoCube32(rdr::U8** table, const PixelFormat& inPF, ColourMap* cm, const ColourCube& cube);
void initSimpleTCtoCube8(rdr::U8** table, const PixelFormat& inPF, const ColourCube& cube);
void initSimpleTCtoCube16(rdr::U8** table, const PixelFormat& inPF, const ColourCube& cube);
void initSimpleTCtoCube32(rdr::U8** table, const PixelFormat& inPF, const ColourCube& cube);
void initRGBTCtoCube8(rdr::U8** table, const PixelFormat& inPF, const ColourCube& cube);
void initRGBTCtoCube16(rdr::U8** table, const PixelFormat& inPF, const ColourCube& cube);
void initRGBTCtoCube32(rdr::U8** table, const PixelFormat& inPF, const ColourCube& cube);

// One component part of an RGB table: entry i of inMax + 1 is i scaled to
// outMax and shifted by outShift (byte-swapped when asked).
void initOneRGBTable8(rdr::U8* table, int inMax, int outMax, int outShift);
void initOneRGBTable16(rdr::U16* table, int inMax, int outMax, int outShift, bool swap);
void initOneRGBTable32(rdr::U32* table, int inMax, int outMax, int outShift, bool swap);
// One component part of an RGB-to-cube table: entry i of inMax + 1 is i
// scaled to the levels 0 to outMax, times the level's multiplier.
void initOneRGBCubeTable8(rdr::U8* table, int inMax, int outMax, int outMult);
void initOneRGBCubeTable16(rdr::U16* table, int inMax, int outMax, int outMult);
void initOneRGBCubeTable32(rdr::U32* table, int inMax, int outMax, int outMult);

void transSimple8to8(void*, const PixelFormat&, const void*, int, const PixelFormat&, void*, int, int, int);
void transSimple8to16(void*, const PixelFormat&, const void*, int, const PixelFormat&, void*, int, int, int);
void transSimple8to32(void*, const PixelFormat&, const void*, int, const PixelFormat&, void*, int, int, int);
void transSimple16to8(void*, const PixelFormat&, const void*, int, const PixelFormat&, void*, int, int, int);
void transSimple16to16(void*, const PixelFormat&, const void*, int, const PixelFormat&, void*, int, int, int);
void transSimple16to32(void*, const PixelFormat&, const void*, int, const PixelFormat&, void*, int, int, int);
void transRGB16to8(void*, const PixelFormat&, const void*, int, const PixelFormat&, void*, int, int, int);
void transRGB16to16(void*, const PixelFormat&, const void*, int, const PixelFormat&, void*, int, int, int);
void transRGB16to32(void*, const PixelFormat&, const void*, int, const PixelFormat&, void*, int, int, int);
void transRGB32to8(void*, const PixelFormat&, const void*, int, const PixelFormat&, void*, int, int, int);
void transRGB32to16(void*, const PixelFormat&, const void*, int, const PixelFormat&, void*, int, int, int);
void transRGB32to32(void*, const PixelFormat&, const void*, int, const PixelFormat&, void*, int, int, int);
// Through an RGB-to-cube table: the cube's pixel at the sum of the parts.
void transRGBCube16to8(void*, const PixelFormat&, const void*, int, const PixelFormat&, void*, int, int, int);
void transRGBCube16to16(void*, const PixelFormat&, const void*, int, const PixelFormat&, void*, int, int,
                        int);
void transRGBCube16to32(void*, const PixelFormat&, const void*, int, const PixelFormat&, void*, int, int,
                        int);
void transRGBCube32to8(void*, const PixelFormat&, const void*, int, const PixelFormat&, void*, int, int, int);
void transRGBCube32to16(void*, const PixelFormat&, const void*, int, const PixelFormat&, void*, int, int,
                        int);
void transRGBCube32to32(void*, const PixelFormat&, const void*, int, const PixelFormat&, void*, int, int,
                        int);

// Rows: input 8 and 16 bits (simple) or 16 and 32 bits (RGB); columns:
// output 8, 16 and 32 bits; the builders by output width (bpp / 16).
extern const TransFn transSimpleFns[2][3];
extern const TransFn transRGBFns[2][3];
extern const InitTCtoTCFn initSimpleTCtoTCFns[3];
extern const InitTCtoTCFn initRGBTCtoTCFns[3];
extern const InitCMtoTCFn initSimpleCMtoTCFns[3];

}  // namespace rfb

// The drawing objects of a whiteboard page: lines, arrows, free-hand and
// highlighter strokes, rectangles, rounded rectangles, ellipses, text boxes,
// hand marks and pictures. Each reads and writes its "Obj" element, draws
// itself into a board's context, answers hit tests and update rectangles,
// moves and resizes, and is built from mouse events by the tools.
//
// Main thread only; a picture's lock guards its image against a concurrent
// free and draw. Objects are owned by their page (or by the tool that is
// building one).
//
// Texts (object text, face name, picture name) are UTF-8 throughout and are
// written and read unchanged. An "Obj" brings at most kMaxObjPoints points.
//
// One kind per file pair (WBTwoPtObject, WBMultiPtObject, WBEightPtObject,
// WBTextObject, WBHandObject, WBPicObject over WBObjectBase); this header
// brings them all.
#pragma once

#include "MultiWhiteBoard/WBHandObject.h"
#include "MultiWhiteBoard/WBMultiPtObject.h"
#include "MultiWhiteBoard/WBObjectBase.h"
#include "MultiWhiteBoard/WBPicObject.h"
#include "MultiWhiteBoard/WBTextObject.h"
#include "MultiWhiteBoard/WBTwoPtObject.h"

// NewImageForFile: the image reader for a file, chosen by the extension of its name.
//
// Ownership: the new image belongs to the caller (its useCount is 0); its file part is not
// opened.
#pragma once

#include "images/image.h"

// "BMP", "AVI", "FLI"/"FLC", "PCX", "DCX" and "GIF", in any letter case: the three characters after
// the first "." of the file's name (the part after the last path separator). Any other
// extension is reported as "File type error" (class mImageBitmap) with the upper-cased
// extension as detail, and answered with null.
mImage* NewImageForFile(const char* name);

// Image commands of orrelin-tool (info, frames): opening an image file with the reader its
// extension names, and the commands with their output and diagnostics streams for tests.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "images/image.h"
#include "tools/orrelin_tool/commands.h"

// The reader for path's extension (.fli, .flc, .bmp, .pcx, .dcx, .avi in any letter case, taken
// after the first dot of the file name, as the framework chooses), with its file part opened
// and Open called. Null, with a message on err, when the file cannot be read.
std::unique_ptr<mImage> OpenImageFile(const std::string& path, std::FILE* err);

// The framework's reports (message boxes on the headless backend) so far, one per line.
void PrintReports(std::FILE* err);

// "FLC", "AVI " ... for a type tag.
std::string TypeTagText(uint32_t typeTag);

int RunInfoTo(const Arguments& arguments, std::FILE* out, std::FILE* err);
int RunFramesTo(const Arguments& arguments, std::FILE* out, std::FILE* err);

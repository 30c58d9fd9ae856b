// mScript: a sprite's compiled program, a fixed array of numeric instructions. Sprites hold
// it through useCount. The compiler and the interpreter are not written yet: mSprite::Load
// reports "Not implemented" and mSprite::RunScript does nothing.
#pragma once

#include <cstdint>

#include "core/object.h"

struct ScriptInstruction {
    uint16_t opcode;
    uint16_t jumpTo;  // after label resolution, the index of the labelled instruction
    int32_t argument;
};

class mScript : public mObject {
  public:
    static constexpr int32_t kCapacity = 255;

    mScript() = default;
    ~mScript() override;

    // Stores the record and answers the new count; answers 0 when the program is full.
    int32_t AppendInstruction(const ScriptInstruction& instruction);

    ScriptInstruction instructions[kCapacity] = {};
    int32_t instructionCount = 0;
};

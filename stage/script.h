// mScript: a sprite's compiled program, a fixed array of numeric instructions with labels
// resolved to instruction indices. mSprite::Load compiles the text into it (reporting under
// the sprite's class) and mSprite::RunScript carries it out one tick step at a time.
//
// Ownership: sprites hold it through useCount; the holder that drops the last use destroys it.
#pragma once

#include <cstdint>

#include "core/object.h"

// The opcode of an instruction is the keyword's index in kScriptKeywords.
enum ScriptOpcode : uint16_t {
    kOpNop = 0,
    kOpLabel = 1,
    kOpColon = 2,  // the short form of LABEL
    kOpFrame = 3,
    kOpAdvanceFrame = 4,
    kOpDelay = 5,
    kOpSpeed = 6,
    kOpPause = 7,
    kOpPosX = 8,
    kOpPosY = 9,
    kOpPosZ = 10,
    kOpMoveX = 11,
    kOpMoveY = 12,
    kOpMoveZ = 13,
    kOpHide = 14,
    kOpShow = 15,
    kOpWaveFile = 16,
    kOpSound = 17,
    kOpSet = 18,
    kOpClear = 19,
    kOpIf = 20,
    kOpIfNot = 21,
    kOpIfFrame = 22,
    kOpIfHit = 23,
    kOpIfHitId = 24,
    kOpIfHitMask = 25,
    kOpHitId = 26,
    kOpHitMask = 27,
    kOpHitDepth = 28,
    kOpGoto = 29,
    kOpLoop = 30,
    kOpEndCycle = 31,
    kOpEnd = 32,  // ends the text; never stored
    kOpCount = 33,
};

// Upper case, in opcode order, ended by an empty entry, as the keyword-line reader wants.
extern const char* const kScriptKeywords[kOpCount + 1];

struct ScriptInstruction {
    uint16_t opcode;
    uint16_t jumpTo;  // the label number as written; after resolution, the labelled index
    int32_t argument;
};
static_assert(sizeof(ScriptInstruction) == 8, "an instruction is two words");

class mScript : public mObject {
  public:
    static constexpr int32_t kCapacity = 255;
    // Instructions one tick step may run. A program without PAUSE, LOOP or ENDCYCLE on its
    // way round would otherwise never hand the tick back; this allows every instruction
    // sixteen times over, far more than any program that ends its steps needs.
    static constexpr int32_t kStepLimit = 16 * kCapacity;

    mScript() = default;
    // Warns "Still in use" when holders remain; destroyed all the same.
    ~mScript() override;

    // Stores the record and answers the new count; answers 0 when the program is full.
    int32_t AppendInstruction(const ScriptInstruction& instruction);
    // The index of the first LABEL or ":" carrying that number, or -1.
    int32_t FindLabel(int32_t label) const;

    ScriptInstruction instructions[kCapacity] = {};
    int32_t instructionCount = 0;
    // A step that ran into kStepLimit has been reported; the report is not repeated every tick.
    bool runawayReported = false;
};

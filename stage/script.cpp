/*
 * Holds the keyword table and the basic operations on a stored program: appending instructions and
 * finding the index of a label.
 */
#include "stage/script.h"

const char* const kScriptKeywords[kOpCount + 1] = {
    "NOP",      "LABEL",   ":",        "FRAME",    "ADVANCEFRAME", "DELAY", "SPEED",
    "PAUSE",    "POSX",    "POSY",     "POSZ",     "MOVEX",        "MOVEY", "MOVEZ",
    "HIDE",     "SHOW",    "WAVEFILE", "SOUND",    "SET",          "CLEAR", "IF",
    "IFNOT",    "IFFRAME", "IFHIT",    "IFHITID",  "IFHITMASK",    "HITID", "HITMASK",
    "HITDEPTH", "GOTO",    "LOOP",     "ENDCYCLE", "END",          "",
};

mScript::~mScript() {
    if (useCount != 0) {
        Warning(kClassScript, kErrorStillInUse);
    }
}

// The answer is one more than the index just filled, so 0 can only mean full: the 255th append
// answers 255, the next 0.
int32_t mScript::AppendInstruction(const ScriptInstruction& instruction) {
    if (instructionCount >= kCapacity) {
        return 0;
    }
    instructions[instructionCount++] = instruction;
    return instructionCount;
}

// Searches from the start, so when a label number occurs twice the earlier one wins.
int32_t mScript::FindLabel(int32_t label) const {
    for (int32_t i = 0; i < instructionCount; ++i) {
        const ScriptInstruction& in = instructions[i];
        if ((in.opcode == kOpLabel || in.opcode == kOpColon) && in.argument == label) {
            return i;
        }
    }
    return -1;
}

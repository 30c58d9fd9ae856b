#include "stage/script.h"

mScript::~mScript() {
    if (useCount != 0) {
        Warning(kClassScript, kErrorStillInUse);
    }
}

int32_t mScript::AppendInstruction(const ScriptInstruction& instruction) {
    if (instructionCount >= kCapacity) {
        return 0;
    }
    instructions[instructionCount++] = instruction;
    return instructionCount;
}

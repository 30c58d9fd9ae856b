// The sprite's script: Load compiles keyword lines into the sprite's mScript, RunScript carries
// out one tick step of it. Compile errors are reported under the sprite's class and leave a
// no-op in their place, so a damaged script still runs as far as it makes sense.
#include <cstdint>
#include <cstring>
#include <string>

#include "audio/audio.h"
#include "audio/wav.h"
#include "core/file.h"
#include "stage/script.h"
#include "stage/sprite.h"

namespace {

// The reader never hands out more of a line than this.
constexpr int32_t kTextLimit = mFile::kArgumentLimit;  // paths as long as the platform takes
constexpr int32_t kLargestLabel = 65535;               // jump targets are 16-bit
constexpr ScriptInstruction kNop = {kOpNop, 0, 0};

enum class TextKind { None, Number, Step, NumberLabel, Label, Path };

TextKind KindOf(uint16_t opcode) {
    switch (opcode) {
        case kOpNop:
        case kOpPause:
        case kOpHide:
        case kOpShow:
        case kOpEndCycle:
        case kOpEnd:
            return TextKind::None;
        case kOpAdvanceFrame:
            return TextKind::Step;
        case kOpIf:
        case kOpIfNot:
        case kOpIfFrame:
        case kOpIfHitId:
        case kOpIfHitMask:
            return TextKind::NumberLabel;
        case kOpIfHit:
        case kOpGoto:
        case kOpLoop:
            return TextKind::Label;
        case kOpWaveFile:
            return TextKind::Path;
        default:
            return TextKind::Number;
    }
}

bool IsLineEndByte(uint8_t c) {
    return c == '\0' || c == '\r' || c == '\n';
}

// Copies the keyword's text out of the file and moves the read position past it. A memory
// block's last line has no terminator, so the text is never used in place.
void TakeText(mFile* file, char (&out)[kTextLimit + 1]) {
    FileState& state = file->file;
    int32_t n = 0;
    while (n < kTextLimit && state.readPtr + n < state.dataEnd &&
           !IsLineEndByte(state.readPtr[n])) {
        out[n] = static_cast<char>(state.readPtr[n]);
        ++n;
    }
    out[n] = '\0';
    state.readPtr += n;
}

// Decimal with an optional sign, read up to the first character that is not part of it; no
// digits read as 0. Values beyond 32 bits are held at the nearer end.
int32_t ParseNumber(const char* text) {
    const char* p = text;
    while (*p == ' ' || *p == '\t') {
        ++p;
    }
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    int64_t value = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        if (value <= INT32_MAX) {
            value = value * 10 + (*p - '0');
        }
    }
    if (negative) {
        value = -value;
    }
    if (value > INT32_MAX) {
        return INT32_MAX;
    }
    if (value < INT32_MIN) {
        return INT32_MIN;
    }
    return static_cast<int32_t>(value);
}

// Numbers outside 16 bits would alias another label, so they are reported as missing here.
bool SetJump(mSprite& sprite, ScriptInstruction* instruction, int32_t label) {
    if (label < 0 || label > kLargestLabel) {
        sprite.Error(kClassSprite, kErrorNoLabel, std::to_string(label).c_str());
        return false;
    }
    instruction->jumpTo = static_cast<uint16_t>(label);
    return true;
}

// The path as written, without the blanks that may trail it on the line.
std::string SoundPath(const char* text) {
    std::string path(text);
    while (!path.empty() && (path.back() == ' ' || path.back() == '\t')) {
        path.pop_back();
    }
    return path;
}

// A player over the file, or null when the file cannot be opened (the file reports why).
mAudio* OpenSound(const char* path) {
    auto* sound = new mAudioWAV();
    if (!sound->OpenFile(path, platform::kFileRead)) {
        delete sound;
        return nullptr;
    }
    return sound;
}

void LoadSound(mSprite& sprite, const char* text) {
    const std::string path = SoundPath(text);
    mAudio* sound = OpenSound(path.c_str());
    if (sound == nullptr) {
        sprite.Error(kClassSprite, kErrorFileOpen, path.c_str());
        return;
    }
    sprite.AddSound(sound);
}

// One keyword line as a record; a line that cannot be used becomes a no-op.
ScriptInstruction CompileLine(mSprite& sprite, uint16_t opcode, const char* text) {
    ScriptInstruction instruction{opcode, 0, 0};
    const char* keyword = kScriptKeywords[opcode];
    switch (KindOf(opcode)) {
        case TextKind::None:
            break;
        case TextKind::Number:
            instruction.argument = ParseNumber(text);
            break;
        case TextKind::Step:
            instruction.argument = ParseNumber(text);
            if (instruction.argument == 0) {
                instruction.argument = 1;
            }
            break;
        case TextKind::NumberLabel: {
            const char* comma = std::strchr(text, ',');
            if (comma == nullptr) {
                sprite.Error(kClassSprite, kErrorMissingParameter, keyword);
                return kNop;
            }
            instruction.argument = ParseNumber(text);
            // Label 0 after the comma is allowed: the jump goes to the first instruction.
            if (!SetJump(sprite, &instruction, ParseNumber(comma + 1))) {
                return kNop;
            }
            break;
        }
        case TextKind::Label: {
            const int32_t label = ParseNumber(text);
            if (label == 0) {
                sprite.Error(kClassSprite, kErrorMissingParameter, keyword);
                return kNop;
            }
            if (!SetJump(sprite, &instruction, label)) {
                return kNop;
            }
            break;
        }
        case TextKind::Path:
            LoadSound(sprite, text);
            break;
    }
    // A speed below 1 would divide the periods by 0 (or, read unsigned, stop the sprite), and
    // a negative delay would read as some seven weeks.
    if ((opcode == kOpSpeed && instruction.argument < 1) ||
        (opcode == kOpDelay && instruction.argument < 0)) {
        sprite.Error(kClassSprite, kErrorOutOfRange, keyword);
        return kNop;
    }
    return instruction;
}

// Turns the label numbers of instructions [first, count) into indices. Earlier instructions
// were resolved by an earlier Load and keep their targets.
void ResolveLabels(mSprite& sprite, mScript& script, int32_t first) {
    for (int32_t i = first; i < script.instructionCount; ++i) {
        ScriptInstruction& instruction = script.instructions[i];
        if (instruction.jumpTo == 0) {
            continue;
        }
        const int32_t target = script.FindLabel(instruction.jumpTo);
        if (target < 0) {
            sprite.Error(kClassSprite, kErrorNoLabel, std::to_string(instruction.jumpTo).c_str());
            instruction = kNop;
            continue;
        }
        instruction.jumpTo = static_cast<uint16_t>(target);
    }
}

void Jump(mSprite& sprite, const ScriptInstruction& instruction) {
    sprite.pc = instruction.jumpTo;
}

// Takes the hit when `taken`: the flag is cleared only by a test that jumps.
bool TakeHit(mSprite& sprite, bool taken) {
    if (taken) {
        sprite.flags &= ~kSpriteHit;
    }
    return taken;
}

// Carries out one instruction; true when it ends the step.
bool Execute(mSprite& sprite, const ScriptInstruction& instruction) {
    const int32_t n = instruction.argument;
    const uint32_t bits = static_cast<uint32_t>(n);
    const bool hit = sprite.HasFlag(kSpriteHit);
    switch (instruction.opcode) {
        case kOpFrame:
            sprite.frame = n;
            break;
        case kOpAdvanceFrame:
            sprite.frame = WrapAdd(sprite.frame, n);
            break;
        case kOpDelay:
            sprite.period = bits;
            break;
        case kOpSpeed:
            // Compilation keeps only speeds of at least 1.
            sprite.speed = n > 0 ? bits : sprite.speed;
            break;
        case kOpPause:
            sprite.Pause();
            return true;
        case kOpPosX:
            sprite.x = n;
            break;
        case kOpPosY:
            sprite.y = n;
            break;
        case kOpPosZ:
            sprite.SetDepth(n);
            break;
        case kOpMoveX:
            sprite.x = WrapAdd(sprite.x, n);
            break;
        case kOpMoveY:
            sprite.y = WrapAdd(sprite.y, n);
            break;
        case kOpMoveZ:
            sprite.SetDepth(WrapAdd(sprite.depth, n));
            break;
        case kOpHide:
            sprite.Hide();
            break;
        case kOpShow:
            sprite.Show();
            break;
        case kOpSound:
            sprite.PlaySound(n, 0, 1);
            break;
        case kOpSet:
            sprite.scriptFlags |= bits;
            break;
        case kOpClear:
            sprite.scriptFlags &= ~bits;
            break;
        case kOpIf:
            if ((sprite.scriptFlags & bits) != 0) {
                Jump(sprite, instruction);
            }
            break;
        case kOpIfNot:
            if ((sprite.scriptFlags & bits) == 0) {
                Jump(sprite, instruction);
            }
            break;
        case kOpIfFrame:
            if (sprite.frame == n) {
                Jump(sprite, instruction);
            }
            break;
        case kOpIfHit:
            if (TakeHit(sprite, hit)) {
                Jump(sprite, instruction);
            }
            break;
        case kOpIfHitId:
            if (TakeHit(sprite, hit && sprite.lastHitId == bits)) {
                Jump(sprite, instruction);
            }
            break;
        case kOpIfHitMask:
            if (TakeHit(sprite, hit && (sprite.lastHitId & bits) != 0)) {
                Jump(sprite, instruction);
            }
            break;
        case kOpHitId:
            sprite.hitId = bits;
            break;
        case kOpHitMask:
            sprite.hitMask = bits;
            break;
        case kOpHitDepth:
            sprite.SetHitDepth(n);
            break;
        case kOpGoto:
            Jump(sprite, instruction);
            break;
        case kOpLoop:
            Jump(sprite, instruction);
            return true;
        case kOpEndCycle:
            return true;
        default:
            // NOP, labels, WAVEFILE (done at compile time) and anything unknown.
            break;
    }
    return false;
}

}  // namespace

bool mSprite::Load(mFile* file) {
    if (file == nullptr || file->file.isOpen == 0) {
        return false;
    }
    if (script == nullptr) {
        script = new mScript();
        Use(script);
    }
    const int32_t first = script->instructionCount;
    for (;;) {
        const int32_t index = file->ReadKeywordLine(kScriptKeywords);
        if (index < 0 || index >= kOpEnd) {
            break;  // the end of the text counts as END
        }
        char text[kTextLimit + 1];
        TakeText(file, text);
        const uint16_t opcode = static_cast<uint16_t>(index);
        // Beyond the capacity the record is dropped without a report.
        script->AppendInstruction(CompileLine(*this, opcode, text));
    }
    if (script->instructionCount == first) {
        // A sprite that already runs a program keeps it; an empty one is let go.
        if (script->instructionCount == 0) {
            Release(script);
            script = nullptr;
        }
        return false;
    }
    ResolveLabels(*this, *script, first);
    return true;
}

void mSprite::RunScript() {
    // A PAUSE ends the step; catch-up steps of a paused sprite run nothing more.
    if (script == nullptr || HasFlag(kSpritePaused)) {
        return;
    }
    for (int32_t executed = 0; executed < mScript::kStepLimit; ++executed) {
        if (pc < 0 || pc >= script->instructionCount) {
            return;  // the program has run out
        }
        const ScriptInstruction instruction = script->instructions[pc];
        pc += 1;
        if (Execute(*this, instruction)) {
            return;
        }
    }
    // A program going round without handing back the tick: this step ends here, and the next
    // one goes on from pc.
    if (!script->runawayReported) {
        script->runawayReported = true;
        Warning(kClassSprite, kErrorOutOfRange, "RunScript");
    }
}

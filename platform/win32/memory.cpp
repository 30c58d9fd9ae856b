// Moveable, zero-filled global memory.
#include "platform/win32/handles.h"

namespace platform {

using win32::FromBlock;
using win32::ToBlock;

MemoryBlock* AllocateBlock(size_t bytes) {
    // A zero-byte moveable block is born discarded and cannot be locked; one byte can.
    return FromBlock(GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes > 0 ? bytes : 1));
}

void* LockBlock(MemoryBlock* block) {
    return block ? GlobalLock(ToBlock(block)) : nullptr;
}

void UnlockBlock(MemoryBlock* block) {
    if (block) {
        GlobalUnlock(ToBlock(block));
    }
}

void FreeBlock(MemoryBlock* block) {
    if (block) {
        GlobalFree(ToBlock(block));
    }
}

}  // namespace platform

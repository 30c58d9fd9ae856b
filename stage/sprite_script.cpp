// The sprite's script hooks. Compiling and running scripts is not written yet; Load answers
// false with a report, so no sprite ever gets a script and RunScript has nothing to run.
#include "core/file.h"
#include "stage/script.h"
#include "stage/sprite.h"

bool mSprite::Load(mFile* file) {
    if (file == nullptr || file->file.isOpen == 0) {
        return false;
    }
    Error(kClassSprite, kErrorNotImplemented, "Load()");
    return false;
}

void mSprite::RunScript() {}

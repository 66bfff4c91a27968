// The render lock: held by the output buffer's refill and by every change
// of a score that the renderer may be reading at the same time. The same
// thread may take it again while it holds it.
#pragma once

void LockRender();
void UnlockRender();

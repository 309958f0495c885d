#pragma once

namespace Vesk {

// What the editor program sets up once its application object exists and before its first window: the
// state every program keeps once per process, and the math font the editor carries, registered so that the
// first formula adds it.
void SetUpEditorProcess();

} // namespace Vesk

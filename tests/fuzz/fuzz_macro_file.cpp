// Macro files: anything is read without harm; what is accepted writes back byte for byte and reads back to
// the same events.
// fuzz-links: vesk_editor
// fuzz-max-len: 4096
#include "app/common/files/errors.h"
#include "app/editor/commands/macro_file.h"

#include <cstdint>
#include <cstdlib>

using namespace Vesk;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    std::vector<TVeskMacroEvent> events;
    try {
        events = ReadMacroFile(bytes);
    } catch (const EVeskError&) {
        return 0;
    }
    for (const TVeskMacroEvent& event : events)
        if (!IsStorableMacroEvent(event))
            abort();
    const QByteArray written = WriteMacroFile(events);
    if (written != bytes || ReadMacroFile(written) != events)
        abort();
    return 0;
}

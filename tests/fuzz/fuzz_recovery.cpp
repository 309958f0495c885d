// Recovery files: anything is read without harm; what is accepted writes back as plain ASCII that reads
// back to the same data.
// fuzz-links: vesk_editor
// fuzz-max-len: 16384
#include "app/editor/document/recovery_file.h"

#include <cstdint>
#include <cstdlib>

using namespace Vesk;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    TVeskRecoveryData read;
    if (!ReadRecoveryJson(bytes, read))
        return 0;
    if (int(read.Format.Encoding) > 4 || int(read.Format.LineEnding) > 2)
        abort();
    const QByteArray written = WriteRecoveryJson(read);
    for (const char c : written)
        if (c < 32 || c > 127)
            abort();
    TVeskRecoveryData again;
    if (!ReadRecoveryJson(written, again))
        abort();
    if (again.FileName != read.FileName || again.Text != read.Text || again.Format != read.Format ||
        again.DiskBytes != read.DiskBytes || again.Line != read.Line || again.Column != read.Column)
        abort();
    return 0;
}

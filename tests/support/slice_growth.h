#pragma once

#include <QString>

#include <functional>
#include <vector>

namespace Lumora::Testing {

// The parser hands out literals that share the source's buffer, and the layout shares them further. Qt grows
// such a slice keeping all of the buffer's room before it (and prepends keeping the room after it), so that
// text put together from a literal deep in a large source would allocate as much as the source. These
// helpers run a stage's text-producing work on a document that lies in the middle of a large buffer and
// expect none of it to allocate on the order of the room around the document.

// A document with every kind of block and inline that a stage treats on its own: headings with emphasis, a
// table-of-contents marker, alerts, lists and tasks, tables, links, images with formatted alt text, code
// blocks in the highlighted languages, charts and diagrams, math and chemistry, HTML blocks and inline HTML,
// a details section, reference definitions.
QString RichDocument();

// A stage's work on a source: whatever it makes of the text, shows, copies or finds there.
struct TTextStage {
    const char* Name;
    std::function<void(const QString& source)> Run;
};

// Runs each stage on the rich document and on each of its top-level blocks alone (so that each construct is
// also the first and the only thing a stage sees), in a child process whose every allocated byte is written,
// so that the growth of its peak resident size is what the stage allocated: once with the texts in the middle
// of a buffer with several million characters of room before and after them, once with the same texts in
// buffers of their own. Fails for a stage that allocates on the order of the room more the first time, naming
// the blocks that make it do so. Checks first that the literals share the buffer and that growing one in
// place does show; skips where the resident size cannot stand for what is allocated (under AddressSanitizer,
// which keeps its own allocator).
void ExpectStagesAllocateOnlyForTheirText(const std::vector<TTextStage>& stages);

} // namespace Lumora::Testing

#include "tests/support/slice_growth.h"

#include "lumora/core/ast/ast.h"
#include "lumora/core/base/string_slice.h"
#include "lumora/core/facade/markdown.h"
#include "tests/support/document_trees.h"
#include "tests/support/peak_growth.h"

#include <QStringList>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

namespace Lumora::Testing {

namespace {

// Room before and after the text: 32 MiB each way, far more than any stage's own work on the few kilobytes
// of the rich document allocates, and as much as one slice grown in place takes.
constexpr qsizetype RoomUnits = 16 * 1024 * 1024;
constexpr int64_t RoomBytes = RoomUnits * int64_t(sizeof(char16_t));
// A stage that allocates this much more on the text deep in the buffer than on the same text of its own
// allocated on the order of the room: a quarter of it. A slice grown in place takes the whole room.
constexpr int64_t ExcessLimitBytes = RoomBytes / 4;

const char16_t RichMarkdown[] = uR"md(<div class="note">An HTML block that is the first block.</div>

# The *emphasised* heading with `code` and $x^2$

[TOC]

> [!NOTE]
> An alert with **strong** text and a [link](https://example.com/a "A title").

> [!WARNING]
> A second alert
> over two lines.

> A plain quote with *emphasis*
> > and a nested quote.

A paragraph with *emphasis*, **strong**, ***both***, ~~struck~~ text, a `code span`, <span>inline <b>HTML</b>
<sub>sub</sub> and <sup>sup</sup></span>, <mark>marked</mark>, <a href="https://example.com/raw">a raw link</a>,
www.example.com, <https://example.com/auto>, mail@example.com, a [reference link][ref], an image
![alt with *emphasis*, `code` and $y$](picture.png "Picture title"), inline math $\frac{a}{b} + \sqrt{c}$ and
$`a$b`$, display math $$\sum_{i=1}^{n} i$$, chemistry $\ce{2H2 + O2 -> 2H2O}$, entities &amp; &copy; &#35;,
an escaped \* star, a hard  
break and a soft
break, and a word far wider than any line: Pneumonoultramicroscopicsilicovolcanoconiosis_Pneumonoultramicroscopicsilicovolcanoconiosis_Pneumonoultramicroscopicsilicovolcanoconiosis.

Setext heading with **strong**
------------------------------

www.example.com starts a paragraph, and so does each construct below.

<https://example.com/first>

https://example.com/bare and mail@example.com

`code` $x$ <em>inline HTML</em> ![an image](first.png) [a link](https://example.com/l) *emphasis* &amp; \*

- www.example.com in an item
- `code` in an item

> www.example.com in a quote

> [!TIP] A titled alert
> with `code`.

> - a list in a quote
>
>   ```json
>   {"in": "a quote"}
>   ```

1. An item with a fenced block:

   ```sql
   SELECT 1;
   ```

       and an indented one

# <span>Only inline HTML</span>

## ![Only an image](heading.png)

### A heading with \ce and $$\ce{NaCl}$$ and an emoji 😀

Plain.

<span>Only inline HTML.</span>

_Underscored_ __strong__ and ![a referenced image][ref] with a [collapsed][] link.

[collapsed]: https://example.com/collapsed

| www.example.com | `code` | $y$ |
|---|---|---|
| <b>html</b> | ![i](i.png) | [l](https://example.com/l) |

## Lists and tasks

- an item with *emphasis*
- [ ] an open task
- [x] a done task
  1. a nested ordered item
  2. and another with `code`

3. an ordered list that starts at three

* a loose item

* another loose item

| Left *a* | Centre | Right |
|:---------|:------:|------:|
| *a*      | `b`    | $c$   |
| d \| e   | [f](https://example.com/f) | ![g](g.png) |
| <b>h</b> |        | **i** |

```pascal {.numbered}
program Hello; { a comment }
begin
  WriteLn('Hello'); (* another *)
end.
```

```json
{"key": [1, 2.5e3, true, null], "text": "a\nb"}
```

```xml
<root attribute="1"><!-- a comment --><![CDATA[data]]>&amp;</root>
```

```sql
SELECT a, b FROM c WHERE d = 'e'; -- a comment
```

```diff
+an added line
-a removed line
 an unchanged line
```

```
an unnamed fence
```

```j&#115;on
{"entity": "in the info string"}
```

~~~xml
<tilde fence="yes"/>
~~~

    an indented code block
    over two lines

```chart
{"type": "chart", "data": {"type": "bar",
  "data": {"labels": ["Jan", "Feb"], "datasets": [{"label": "Sales", "data": [3, 7]}]},
  "options": {"plugins": {"title": {"display": true, "text": "A title"}}}}}
```

```mermaid
graph TD
A[Start] --> B{Choice}
B -->|yes| C([Done])
```

```mermaid
sequenceDiagram
participant A as Alice
A->>A: Think
Note right of A: A note
```

```mermaid
pie title Pets
"Dogs" : 3
"Cats" : 2
```

$$
\begin{pmatrix} a & b \\ c & d \end{pmatrix} \ce{H2O}
$$

<details>
<summary>More <em>details</em></summary>

A hidden paragraph with **strong** text.

</details>

<details open>
<summary>Open details</summary>

Shown text.

</details>

<div align="center">
<h2>A raw heading</h2>
<p>A raw <em>paragraph</em> with <code>code</code>, <a href="https://example.com/p">a link</a><br>
and <img src="raw.png" alt="a raw image"></p>
<ul><li>a raw item</li><li>another</li></ul>
<ol><li>raw first</li></ol>
<blockquote>a raw quote</blockquote>
<pre><code>raw preformatted
  text</code></pre>
<hr>
</div>

<!-- an HTML comment -->

***

<p>An HTML block that is the last block.</p>

[ref]: https://example.com/ref "Reference title"
)md";

QString MiB(int64_t bytes) {
    return QString::number(double(bytes) / (1024.0 * 1024.0), 'f', 1) + QStringLiteral(" MiB");
}

// The first line of a block, for naming it.
QString FirstLine(const QString& block) {
    qsizetype end = 0;
    while (end < block.size() && block[end] != u'\n' && block[end] != u'\r')
        ++end;
    return block.left(end);
}

} // namespace

QString RichDocument() {
    return QString::fromUtf16(RichMarkdown);
}

void ExpectStagesAllocateOnlyForTheirText(const std::vector<TTextStage>& stages) {
    if (const char* reason = PeakGrowthUnmeasurableReason())
        GTEST_SKIP() << reason;
    // The document twice, with LF and with CR LF line breaks, each with the room before and after it.
    const QString document = RichDocument();
    QString crLfDocument = document;
    crLfDocument.replace(u'\n', QStringLiteral("\r\n"));
    const QString room(RoomUnits, u' ');
    const QString buffer = room + document + room + crLfDocument + room;
    // Each piece a stage runs on, deep in the buffer and as a text of its own: each whole document, then each
    // of its top-level blocks alone.
    struct TPiece {
        QString Deep;
        QString Own;
        QString Name;
    };
    std::vector<TPiece> pieces;
    const auto addPieces = [&](const QString& text, qsizetype at, const QString& name) {
        const auto add = [&](qsizetype start, qsizetype length, const QString& pieceName) {
            const QString deep = SharedSlice(buffer, at + start, length);
            pieces.push_back({deep, QString(deep.constData(), deep.size()), pieceName});
        };
        add(0, text.size(), QStringLiteral("the whole document (") + name + u')');
        const IMarkdownDocumentPtr parsed = TMarkdown::Parse(text, TMarkdownDialect::Gfm);
        for (int i = 0; i < parsed->GetChildCount(); ++i) {
            const TMarkdownSegment segment = parsed->GetChild(i)->GetSegment();
            const QString block = text.mid(segment.StartOffset - 1, segment.EndOffset - segment.StartOffset);
            add(segment.StartOffset - 1, block.size(), FirstLine(block) + QStringLiteral(" (") + name + u')');
        }
    };
    addPieces(document, RoomUnits, QStringLiteral("LF"));
    addPieces(crLfDocument, 2 * RoomUnits + document.size(), QStringLiteral("CR LF"));

    // The premise: the literals of the deep document share the buffer, with the room before them.
    const IMarkdownDocumentPtr tree = TMarkdown::Parse(pieces.front().Deep, TMarkdownDialect::Gfm);
    const auto text = dynamic_pointer_cast<IMarkdownText>(FindFirst(tree, TMarkdownNodeKind::Text));
    ASSERT_TRUE(text);
    const QString literal = text->GetLiteral();
    ASSERT_EQ(literal.data_ptr().d, buffer.data_ptr().d) << "the literals no longer share the source";
    ASSERT_GE(literal.data_ptr().freeSpaceAtBegin(), RoomUnits);
    // And the probe sees a literal grown in place.
    int64_t growth = 0;
    std::string error;
    ASSERT_TRUE(TryMeasurePeakGrowth(
        [&] {
            QString grown = literal;
            grown += u'!';
        },
        growth, error))
        << error;
    ASSERT_GE(growth, ExcessLimitBytes) << "growing a literal in place took only " << MiB(growth).toStdString()
                                        << ": the probe cannot see what a stage allocates";

    // What a stage allocates on the deep pieces beyond what it allocates on the same texts of their own; false
    // with error when either run failed.
    const auto excessOf = [&](const TTextStage& stage, const std::vector<const TPiece*>& of, int64_t& excess) {
        int64_t deep = 0;
        int64_t own = 0;
        const bool measured = TryMeasurePeakGrowth(
                                  [&] {
                                      for (const TPiece* piece : of)
                                          stage.Run(piece->Deep);
                                  },
                                  deep, error) &&
                              TryMeasurePeakGrowth(
                                  [&] {
                                      for (const TPiece* piece : of)
                                          stage.Run(piece->Own);
                                  },
                                  own, error);
        excess = deep - own;
        return measured;
    };
    std::vector<const TPiece*> all;
    for (const TPiece& piece : pieces)
        all.push_back(&piece);
    for (const TTextStage& stage : stages) {
        // Once here first, so that what a stage sets up once per process (registries, tables, fonts) is in
        // place before it is measured.
        for (const TPiece& piece : pieces)
            stage.Run(piece.Deep);
        int64_t excess = 0;
        ASSERT_TRUE(excessOf(stage, all, excess)) << stage.Name << ": " << error;
        if (excess < ExcessLimitBytes)
            continue;
        QStringList culprits;
        for (const TPiece& piece : pieces) {
            int64_t pieceExcess = 0;
            if (excessOf(stage, {&piece}, pieceExcess) && pieceExcess >= ExcessLimitBytes)
                culprits << QStringLiteral("  ") + piece.Name + QStringLiteral(" (") + MiB(pieceExcess) + u')';
        }
        ADD_FAILURE() << stage.Name << " allocated " << MiB(excess).toStdString() << " more on text with "
                      << MiB(RoomBytes).toStdString() << " of room around it than on the same text of its own; "
                      << "on its own:\n"
                      << culprits.join(u'\n').toStdString();
    }
}

} // namespace Lumora::Testing

// The viewer's open file against the file on disk: a change is the decoded text changing, whatever the bytes
// (an edit of the same length is one; the same text in another encoding or with other line breaks is none),
// and a file that cannot be read leaves the shown text.
#include "app/common/document/open_document.h"
#include "app/common/files/errors.h"
#include "lumora/core/text/text_file_format.h"
#include "tests/support/qt_printers.h"
#include "tests/support/test_files.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace Vesk {
namespace {

using Lumora::EncodeMarkdownText;
using Lumora::TMarkdownTextEncoding;
using Lumora::Testing::WriteFile;

// The decoded form, with LF line breaks. The umlaut and the ß give different bytes in each of the
// encodings below, so equal text cannot come from equal bytes there.
const QString Shown = QStringLiteral("# Grüße\n\nEine Zeile.\n");

TEST(OpenDocument, AChangeOnDiskIsTheTextChanging) {
    // The literals are split before the e because a hex escape takes all hex digits that follow,
    // and \x9Fe would be a single escape.
    const struct {
        const char* Name;
        QByteArray Bytes;
        bool Changed;
    } cases[] = {
        {"unchanged",
         "# Gr\xC3\xBC\xC3\x9F"
         "e\r\n\r\nEine Zeile.\r\n",
         false},
        {"a letter replaced",
         "# Gr\xC3\xBC\xC3\x9F"
         "e\r\n\r\nEine Seile.\r\n",
         true},
        {"an umlaut replaced",
         "# Gr\xC3\xB6\xC3\x9F"
         "e\r\n\r\nEine Zeile.\r\n",
         true},
        {"LF line breaks",
         "# Gr\xC3\xBC\xC3\x9F"
         "e\n\nEine Zeile.\n",
         false},
        {"Windows-1252", EncodeMarkdownText(Shown, TMarkdownTextEncoding::Ansi), false},
        {"UTF-16 with its mark", EncodeMarkdownText(Shown, TMarkdownTextEncoding::Utf16Le), false},
    };
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("document.md"));
    for (const auto& c : cases) {
        // Each case starts again from the first row, UTF-8 with CRLF, which has to decode to Shown
        // before the file is replaced.
        ASSERT_TRUE(WriteFile(path, cases[0].Bytes));
        TVeskOpenDocument document;
        document.Loaded(path, TVeskOpenDocument::ReadText(path));
        ASSERT_EQ(document.Text(), Shown);
        ASSERT_TRUE(WriteFile(path, c.Bytes));
        // A marker that shows whether ReadChanged wrote to its argument; without a change it must
        // leave it alone.
        QString text = QStringLiteral("untouched");
        EXPECT_EQ(document.ReadChanged(text), c.Changed) << c.Name;
        EXPECT_EQ(document.Text(), Shown) << c.Name << ": reading again changes nothing before the reload";
        if (!c.Changed) {
            EXPECT_EQ(text, QStringLiteral("untouched")) << c.Name;
            continue;
        }
        // Decoding as UTF-8 is enough here because both rows that count as changed are UTF-8.
        EXPECT_EQ(text, Lumora::NormalizeLineEndings(QString::fromUtf8(c.Bytes))) << c.Name;
        // ReadChanged only reports the new text. Until Reloaded takes it over, the document keeps
        // comparing with the old one and would report the same change again.
        document.Reloaded(text);
        EXPECT_FALSE(document.ReadChanged(text)) << c.Name << ": the reloaded text is what the file is checked against";
    }
}

TEST(OpenDocument, AFileThatIsGoneKeepsTheShownTextUntilItIsBack) {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("document.md"));
    ASSERT_TRUE(WriteFile(path, Shown.toUtf8()));
    TVeskOpenDocument document;
    document.Loaded(path, TVeskOpenDocument::ReadText(path));
    ASSERT_TRUE(QFile::remove(path));
    QString text;
    // A missing file raises instead of counting as a change to empty text, and path, text and open
    // state stay as they were.
    EXPECT_THROW(document.ReadChanged(text), EInOutError);
    EXPECT_TRUE(document.IsOpen());
    EXPECT_EQ(document.FileName(), path);
    EXPECT_EQ(document.Text(), Shown);
    ASSERT_TRUE(WriteFile(path, "# Wieder da\n"));
    // No new Loaded call is needed: the kept path is read again and compared with the text still
    // shown.
    EXPECT_TRUE(document.ReadChanged(text));
    EXPECT_EQ(text, QStringLiteral("# Wieder da\n"));
}

} // namespace
} // namespace Vesk

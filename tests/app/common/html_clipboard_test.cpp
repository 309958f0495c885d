/*
 * Checks the byte layout of HTML prepared for the clipboard: a header of fixed length with four
 * offsets, the UTF-8 document and a closing zero byte. Field reads the offsets back out of the
 * header, and the tests cut the data at those places to see that they land on the right bytes. The
 * last test checks that plain text, HTML and this format travel together.
 */
#include "app/common/export/html_clipboard.h"
#include "tests/support/qt_printers.h"
#include "tests/support/test_application.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <memory>

using namespace Vesk;

namespace {

using Lumora::Testing::EnsureApplication;

// Searches just the 105 header bytes, so text in the HTML cannot supply a match. The answer is -1
// when the field is missing or doesn't have exactly ten digits.
int64_t Field(const QByteArray& data, const char* name) {
    const QRegularExpression pattern(QStringLiteral("%1:(\\d{10})\r\n").arg(QLatin1String(name)));
    const QRegularExpressionMatch match = pattern.match(QString::fromLatin1(data.left(105)));
    return match.hasMatch() ? match.captured(1).toLongLong() : -1;
}

TEST(HtmlClipboard, HeaderOffsetsCountUtf8Bytes) {
    // Non-ASCII text before, inside and after the fragment moves the offsets by bytes, not characters.
    const QString html = QStringLiteral("<html><head><title>Grüße</title></head><body><!--StartFragment-->"
                                        "<p>Maß € 😀</p><!--EndFragment--></body></html>");
    const QByteArray data = HtmlClipboardData(html);
    EXPECT_TRUE(data.startsWith("Version:0.9\r\nStartHTML:0000000105\r\nEndHTML:"));
    // The header lines take 13, 22, 20, 26 and 24 bytes with their line breaks, 105 in all, and
    // the HTML starts right behind them.
    EXPECT_EQ(Field(data, "StartHTML"), 105);
    const QByteArray utf8 = html.toUtf8();
    EXPECT_EQ(Field(data, "EndHTML"), 105 + utf8.size());
    // The zero byte belongs to the data but lies past EndHTML.
    EXPECT_EQ(data.size(), 105 + utf8.size() + 1);
    EXPECT_EQ(data.back(), '\0');
    EXPECT_EQ(data.mid(105, utf8.size()), utf8);
    const int64_t start = Field(data, "StartFragment");
    const int64_t end = Field(data, "EndFragment");
    EXPECT_EQ(data.mid(start, end - start), QStringLiteral("<p>Maß € 😀</p>").toUtf8());
    // The start marker is 20 bytes long and ends where the fragment begins.
    EXPECT_EQ(data.mid(start - 20, 20), QByteArray("<!--StartFragment-->"));
    EXPECT_TRUE(data.mid(end).startsWith("<!--EndFragment-->"));
}

TEST(HtmlClipboard, FragmentQuotingAMarkerStaysWhole) {
    const QByteArray data =
        HtmlClipboardData(QStringLiteral("<!--StartFragment-->a<!--EndFragment-->b<!--EndFragment-->"));
    const int64_t start = Field(data, "StartFragment");
    // The fragment runs to the last end marker, not the first, so the quoted one stays inside.
    EXPECT_EQ(data.mid(start, Field(data, "EndFragment") - start), QByteArray("a<!--EndFragment-->b"));
    // Without markers the whole document is the fragment.
    const QByteArray bare = HtmlClipboardData(QStringLiteral("<p>x</p>"));
    EXPECT_EQ(Field(bare, "StartFragment"), 105);
    EXPECT_EQ(Field(bare, "EndFragment"), 105 + 8);
}

TEST(HtmlClipboard, ClipboardGetsPlainTextHtmlAndTheHtmlFormat) {
    EnsureApplication();
    const QString html = QStringLiteral("<html><body><!--StartFragment--><b>x</b><!--EndFragment--></body></html>");
    const std::unique_ptr<QMimeData> data(CreateHtmlMimeData(QStringLiteral("x\r\ny"), html));
    EXPECT_EQ(data->text(), QStringLiteral("x\r\ny"));
    EXPECT_EQ(data->html(), html);
    EXPECT_EQ(data->data(HtmlClipboardMimeType), HtmlClipboardData(html));

    CopyHtmlToClipboard(QStringLiteral("plain"), html, nullptr);
    // The clipboard owns this object, so it must not be deleted here, unlike the one held above.
    const QMimeData* copied = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->text(), QStringLiteral("plain"));
    EXPECT_EQ(copied->html(), html);
}

} // namespace

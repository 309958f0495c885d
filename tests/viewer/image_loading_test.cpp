#include "lumora/viewer/markdown_viewer.h"
#include "lumora/viewer/viewer_image_downloader.h"

#include "http_test_server.h"
#include "viewer_test_support.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageWriter>
#include <QInputDevice>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace Lumora {
namespace {

using Testing::EnsureApplication;
using Testing::ProcessEventsUntil;
using Testing::THttpTestServer;
using TResponse = THttpTestServer::TResponse;

QByteArray PngBytes(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, "png").write(image);
    return bytes;
}

TResponse Ok(const QByteArray& body) {
    TResponse response;
    response.Body = body;
    return response;
}

TResponse Redirect(int status, const QByteArray& location) {
    TResponse response;
    response.Status = status;
    if (!location.isNull())
        response.Headers = {{"Location", location}};
    return response;
}

TResponse Held(const QByteArray& body) {
    TResponse response = Ok(body);
    response.Hold = true;
    return response;
}

// Collects what a downloader reports.
struct TDownloadLog {
    QStringList Completed;
    QList<QByteArray> Bytes;
    QStringList Failed;
    int Answers() const { return int(Completed.size() + Failed.size()); }
};

std::unique_ptr<TMarkdownImageDownloader> MakeDownloader(TDownloadLog& log) {
    return std::make_unique<TMarkdownImageDownloader>(
        [&log](const QString& source, const QByteArray& bytes) {
            log.Completed << source;
            log.Bytes << bytes;
        },
        [&log](const QString& source) { log.Failed << source; });
}

class ImageDownloaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureApplication();
        ASSERT_TRUE(Server.IsListening());
    }

    // Every path answers through Routes; "/chain/N" redirects N times before the picture.
    TResponse Route(const QByteArray& path) {
        if (path.startsWith("/chain/")) {
            const int left = path.mid(7).toInt();
            return left > 0 ? Redirect(301, "/chain/" + QByteArray::number(left - 1)) : Ok(Png);
        }
        return Routes.value(path, Redirect(404, QByteArray()));
    }

    // First, so that the server's sockets are made with an application to notify.
    const bool Application = (EnsureApplication(), true);
    const QByteArray Png = PngBytes(4, 3);
    QHash<QByteArray, TResponse> Routes;
    THttpTestServer Server{[this](const QByteArray& path) { return Route(path); }};
    TDownloadLog Log;
};

TEST_F(ImageDownloaderTest, OnlyAWholeNonEmptyOkAnswerWithinTheLimitSucceeds) {
    const int limit = 1000;
    TResponse unannounced = Ok(QByteArray(limit + 1, 'x'));
    unannounced.AnnounceLength = false;
    TResponse exactUnannounced = Ok(QByteArray(limit, 'x'));
    exactUnannounced.AnnounceLength = false;
    TResponse notFound = Ok(Png);
    notFound.Status = 404;
    TResponse serverError = Ok(Png);
    serverError.Status = 500;
    const struct {
        const char* Path;
        TResponse Response;
        bool Succeeds;
    } cases[] = {
        {"/ok", Ok(Png), true},
        {"/exact", Ok(QByteArray(limit, 'x')), true},
        {"/exact-streamed", exactUnannounced, true},
        {"/missing", notFound, false},
        {"/error", serverError, false},
        {"/empty", Ok(QByteArray()), false},
        // One byte over: refused on the announced length, and on the counted bytes when none is announced.
        {"/over", Ok(QByteArray(limit + 1, 'x')), false},
        {"/over-streamed", unannounced, false},
        {"/redirect-nowhere", Redirect(302, QByteArray()), false},
    };
    for (const auto& c : cases)
        Routes.insert(c.Path, c.Response);
    auto downloader = MakeDownloader(Log);
    for (const auto& c : cases)
        downloader->Download(QString::fromUtf8(c.Path), Server.Url(QString::fromUtf8(c.Path)), limit);
    ASSERT_TRUE(ProcessEventsUntil([&] { return Log.Answers() == int(std::size(cases)); }))
        << Log.Completed.join(QLatin1Char(' ')).toStdString() << " / "
        << Log.Failed.join(QLatin1Char(' ')).toStdString();
    for (const auto& c : cases)
        EXPECT_EQ(Log.Completed.contains(QString::fromUtf8(c.Path)), c.Succeeds) << c.Path;
    EXPECT_EQ(Log.Bytes.value(Log.Completed.indexOf(QStringLiteral("/ok"))), Png);

    // No limit at all.
    Log = {};
    downloader->Download(QStringLiteral("big"), Server.Url(QStringLiteral("/over-streamed")), 0);
    ASSERT_TRUE(ProcessEventsUntil([&] { return Log.Answers() == 1; }));
    EXPECT_EQ(Log.Completed, QStringList{QStringLiteral("big")});
}

TEST_F(ImageDownloaderTest, RedirectsAreResolvedAndFollowedAFewTimes) {
    Routes.insert("/dir/start", Redirect(302, "next.png?size=1"));
    Routes.insert("/dir/next.png?size=1", Redirect(307, "//127.0.0.1:" + QByteArray::number(Server.Port()) + "/final"));
    Routes.insert("/final", Ok(Png));
    auto downloader = MakeDownloader(Log);
    downloader->Download(QStringLiteral("relative"), Server.Url(QStringLiteral("/dir/start")), 0);
    ASSERT_TRUE(ProcessEventsUntil([&] { return Log.Answers() == 1; }));
    EXPECT_EQ(Log.Completed, QStringList{QStringLiteral("relative")}) << "reported under the first address's source";
    EXPECT_EQ(Server.Requests(), (QList<QByteArray>{"/dir/start", "/dir/next.png?size=1", "/final"}));

    // Five redirects are followed, a sixth is not even asked for.
    Log = {};
    downloader->Download(QStringLiteral("five"), Server.Url(QStringLiteral("/chain/5")), 0);
    ASSERT_TRUE(ProcessEventsUntil([&] { return Log.Answers() == 1; }));
    EXPECT_EQ(Log.Completed, QStringList{QStringLiteral("five")});
    const qsizetype before = Server.Requests().size();
    downloader->Download(QStringLiteral("six"), Server.Url(QStringLiteral("/chain/6")), 0);
    ASSERT_TRUE(ProcessEventsUntil([&] { return Log.Answers() == 2; }));
    EXPECT_EQ(Log.Failed, QStringList{QStringLiteral("six")});
    EXPECT_EQ(Server.Requests().size() - before, 6);
    EXPECT_EQ(Server.Requests().last(), "/chain/1");
}

TEST_F(ImageDownloaderTest, RedirectsLeaveTheWebOnlyToFail) {
    Routes.insert("/to-file", Redirect(302, "file:///etc/passwd"));
    Routes.insert("/to-ftp", Redirect(303, "ftp://127.0.0.1/a.png"));
    Routes.insert("/to-refused", Redirect(308, "/refused.png"));
    Routes.insert("/refused.png", Ok(Png));
    auto downloader = MakeDownloader(Log);
    QStringList asked;
    downloader->SetOnAddressAllowed([&](const QString& url) {
        asked << url;
        return !url.endsWith(QLatin1String("refused.png"));
    });
    for (const char* path : {"/to-file", "/to-ftp", "/to-refused"})
        downloader->Download(QString::fromUtf8(path), Server.Url(QString::fromUtf8(path)), 0);
    ASSERT_TRUE(ProcessEventsUntil([&] { return Log.Answers() == 3; }));
    EXPECT_EQ(Log.Failed.size(), 3);
    EXPECT_EQ(asked, QStringList{Server.Url(QStringLiteral("/refused.png"))}) << "only web targets reach the filter";
    EXPECT_FALSE(Server.Requests().contains("/refused.png"));
}

TEST_F(ImageDownloaderTest, FourRunAtOnceAndTheRestWaitInOrder) {
    for (int i = 0; i < 6; ++i)
        Routes.insert("/slow/" + QByteArray::number(i), Held(Png));
    auto downloader = MakeDownloader(Log);
    for (int i = 0; i < 6; ++i)
        downloader->Download(QString::number(i), Server.Url(QStringLiteral("/slow/%1").arg(i)), 0);
    EXPECT_EQ(downloader->ActiveCount(), 4);
    EXPECT_EQ(downloader->QueuedCount(), 2);
    ASSERT_TRUE(ProcessEventsUntil([&] { return Server.HeldCount() == 4; }));
    EXPECT_EQ(Server.Requests(), (QList<QByteArray>{"/slow/0", "/slow/1", "/slow/2", "/slow/3"}));

    Server.ReleaseHeld(1);
    ASSERT_TRUE(ProcessEventsUntil([&] { return Server.Requests().size() == 5; }));
    EXPECT_EQ(Server.Requests().last(), "/slow/4") << "the oldest waiting download starts first";
    EXPECT_EQ(Log.Completed, QStringList{QStringLiteral("0")});
    EXPECT_EQ(downloader->ActiveCount(), 4);
    EXPECT_EQ(downloader->QueuedCount(), 1);

    ASSERT_TRUE(ProcessEventsUntil([&] {
        Server.ReleaseHeld();
        return Log.Answers() == 6;
    }));
    EXPECT_EQ(Log.Completed.size(), 6);
    EXPECT_EQ(downloader->ActiveCount(), 0);
}

TEST_F(ImageDownloaderTest, CancelledAndOrphanedDownloadsStopAndReportNothing) {
    for (int i = 0; i < 6; ++i)
        Routes.insert("/slow/" + QByteArray::number(i), Held(Png));
    Routes.insert("/fresh", Ok(Png));
    auto downloader = MakeDownloader(Log);
    for (int i = 0; i < 6; ++i)
        downloader->Download(QString::number(i), Server.Url(QStringLiteral("/slow/%1").arg(i)), 0);
    ASSERT_TRUE(ProcessEventsUntil([&] { return Server.HeldCount() == 4; }));
    downloader->CancelPending();
    EXPECT_EQ(downloader->QueuedCount(), 0);
    downloader->Download(QStringLiteral("fresh"), Server.Url(QStringLiteral("/fresh")), 0);
    // The stale transfers give up without an answer from the server, which makes room for the new one.
    ASSERT_TRUE(ProcessEventsUntil([&] { return Log.Answers() == 1; }, 10000));
    EXPECT_EQ(Log.Completed, QStringList{QStringLiteral("fresh")});
    ASSERT_TRUE(ProcessEventsUntil([&] { return downloader->ActiveCount() == 0; }, 10000));
    EXPECT_EQ(Server.AbandonedCount(), 4);
    Server.ReleaseHeld();
    EXPECT_EQ(Log.Answers(), 1) << "results of the old generation are dropped";

    // A downloader going away mid-transfer: its tasks finish without touching it.
    Routes.insert("/slow/late", Held(Png));
    downloader->Download(QStringLiteral("late"), Server.Url(QStringLiteral("/slow/late")), 0);
    ASSERT_TRUE(ProcessEventsUntil([&] { return Server.HeldCount() == 1; }));
    downloader.reset();
    ASSERT_TRUE(ProcessEventsUntil([&] { return Server.AbandonedCount() == 5; }, 10000));
    QCoreApplication::processEvents();
    EXPECT_EQ(Log.Answers(), 1);
}

TEST(ImageDownloaderRulesTest, RedirectTargetsResolveAgainstTheAddressAsked) {
    const struct {
        const char* Base;
        const char* Location;
        const char* Target;
    } cases[] = {
        {"http://a.example/x/y.png", "https://b.example/z.png", "https://b.example/z.png"},
        {"http://a.example/x/y.png", "//b.example/z.png", "http://b.example/z.png"},
        {"https://a.example/x/y.png", "/z.png", "https://a.example/z.png"},
        {"https://a.example:8443/x/y.png?q=1", "z.png", "https://a.example:8443/x/z.png"},
        {"http://a.example/x/", "z.png", "http://a.example/x/z.png"},
        {"http://a.example", "z.png", "http://a.example/z.png"},
        {"http://a.example", "/z.png", "http://a.example/z.png"},
        {"http://a.example?q=/p", "z.png", "http://a.example/z.png"},
        // A "/" in the query is not a path segment.
        {"http://a.example/x/y?next=/u/v", "z.png", "http://a.example/x/z.png"},
        {"relative/y.png", "z.png", ""},
        {"http://a.example/x", "file:///etc/passwd", "file:///etc/passwd"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(
            TMarkdownImageDownloader::ResolveRedirectUrl(QString::fromUtf8(c.Base), QString::fromUtf8(c.Location)),
            QString::fromUtf8(c.Target))
            << c.Base << " + " << c.Location;
}

TEST(ImageDownloaderRulesTest, RedirectsStayOnTheWebAndNeverLoseTransportSecurity) {
    const struct {
        const char* From;
        const char* To;
        bool Allowed;
    } cases[] = {
        {"http://a/x", "http://b/y", true},
        {"http://a/x", "https://b/y", true},
        {"https://a/x", "https://b/y", true},
        {"https://a/x", "HTTPS://b/y", true},
        {"https://a/x", "http://b/y", false},
        {"HTTPS://a/x", "http://a/y", false},
        {"http://a/x", "file:///etc/x", false},
        {"http://a/x", "ftp://a/y", false},
        {"http://a/x", "", false},
        {"http://a/x", "javascript:alert(1)", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TMarkdownImageDownloader::IsRedirectAllowed(QString::fromUtf8(c.From), QString::fromUtf8(c.To)),
                  c.Allowed)
            << c.From << " -> " << c.To;
}

} // namespace
} // namespace Lumora

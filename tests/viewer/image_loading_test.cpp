/*
 * Follows pictures from a source in Markdown to the laid-out and painted result, with a local HTTP
 * server answering the requests. The redirect rules are tested as plain static calls, the
 * downloader through a log of its reports, and the viewer through the state of its image slots.
 * Routes decides what the server answers and has to be filled before an address is requested.
 * Downloads report through the event loop, so tests process events until a condition holds and
 * only then compare. Held answers freeze transfers midway, which makes the limits on running
 * downloads and the cancelling observable.
 */
#include "lumora/viewer/control/markdown_viewer.h"
#include "lumora/viewer/images/viewer_image_downloader.h"
#include "lumora/viewer/shared/viewer_lifetime.h"

#include "tests/support/http_test_server.h"
#include "tests/support/png_bytes.h"
#include "tests/support/test_application.h"
#include "tests/support/viewer_fixture.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <algorithm>
#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

namespace Lumora {
namespace {

using Testing::EnsureApplication;
using Testing::PngBytes;
using Testing::ProcessEventsUntil;
using Testing::THttpTestServer;
using TResponse = THttpTestServer::TResponse;

TResponse Ok(const QByteArray& body) {
    TResponse response;
    response.Body = body;
    return response;
}

TResponse Redirect(int status, const QByteArray& location) {
    TResponse response;
    response.Status = status;
    // Null and empty differ here: only a null location leaves the header out. That makes a plain
    // 404 for unknown paths and a 302 that leads nowhere.
    if (!location.isNull())
        response.Headers = {{"Location", location}};
    return response;
}

// The server keeps this answer back until ReleaseHeld, so the transfer stays open and goes on
// occupying its download slot.
TResponse Held(const QByteArray& body) {
    TResponse response = Ok(body);
    response.Hold = true;
    return response;
}

// Collects what a downloader reports.
struct TDownloadLog {
    QStringList Completed;
    // Runs parallel to Completed: the same index gives a source and its bytes. A failure reports
    // its source only.
    QList<QByteArray> Bytes;
    QStringList Failed;
    // Each report adds to one of the two lists, so the sum tells how many downloads have finished,
    // whatever their outcome.
    int Answers() const { return int(Completed.size() + Failed.size()); }
};

// Both callbacks keep a reference to the log, which therefore has to outlive the downloader. In
// the tests the downloader is a local variable and the log a member of the fixture.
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
        // A fatal failure here keeps GoogleTest from running the test body, which could only time
        // out without a server.
        ASSERT_TRUE(Server.IsListening());
    }

    // Every path answers through Routes; "/chain/N" redirects N times before the picture.
    TResponse Route(const QByteArray& path) {
        if (path.startsWith("/chain/")) {
            // The number after the seven characters of "/chain/" counts down: "/chain/2" leads to
            // "/chain/1", then to "/chain/0", which answers with the picture.
            const int left = path.mid(7).toInt();
            return left > 0 ? Redirect(301, "/chain/" + QByteArray::number(left - 1)) : Ok(Png);
        }
        return Routes.value(path, Redirect(404, QByteArray()));
    }

    // First, so that the server's sockets are made with an application to notify.
    const bool Application = (EnsureApplication(), true);
    const QByteArray Png = PngBytes(4, 3);
    QHash<QByteArray, TResponse> Routes;
    // The handler reads Routes and Png, so both are declared before the server: they exist before
    // the first request and are destroyed after the last.
    THttpTestServer Server{[this](const QByteArray& path) { return Route(path); }};
    TDownloadLog Log;
};

TEST_F(ImageDownloaderTest, OnlyAWholeNonEmptyOkAnswerWithinTheLimitSucceeds) {
    const int limit = 1000;
    TResponse unannounced = Ok(QByteArray(limit + 1, 'x'));
    unannounced.AnnounceLength = false;
    // The limit is inclusive: 1000 bytes pass and 1001 fail, whether the length is announced or
    // only found by counting.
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
        // Sent percent-encoded: a space in a source must not break the request line.
        {"/with%20space", Ok(Png), true},
    };
    for (const auto& c : cases)
        Routes.insert(c.Path, c.Response);
    auto downloader = MakeDownloader(Log);
    // The path serves as the source, a label under which the result is reported. The address is
    // built from the decoded path while the route is stored under the encoded one, so the case
    // with a space is answered only if the space is encoded on the way.
    for (const auto& c : cases)
        downloader->Download(QString::fromUtf8(c.Path), Server.Url(QUrl::fromPercentEncoding(c.Path)), limit);
    // Several downloads run at once and may finish in any order, so the test waits for the total
    // and then looks each source up.
    ASSERT_TRUE(ProcessEventsUntil([&] { return Log.Answers() == int(std::size(cases)); }))
        << Log.Completed.join(QLatin1Char(' ')).toStdString() << " / "
        << Log.Failed.join(QLatin1Char(' ')).toStdString();
    for (const auto& c : cases)
        EXPECT_EQ(Log.Completed.contains(QString::fromUtf8(c.Path)), c.Succeeds) << c.Path;
    EXPECT_EQ(Log.Bytes.value(Log.Completed.indexOf(QStringLiteral("/ok"))), Png);

    // No limit at all.
    Log = {};
    // A limit of 0 switches the check off: the same 1001 bytes that were refused above now arrive.
    downloader->Download(QStringLiteral("big"), Server.Url(QStringLiteral("/over-streamed")), 0);
    ASSERT_TRUE(ProcessEventsUntil([&] { return Log.Answers() == 1; }));
    EXPECT_EQ(Log.Completed, QStringList{QStringLiteral("big")});
}

TEST_F(ImageDownloaderTest, RedirectsAreResolvedAndFollowedAFewTimes) {
    // The first target is relative and replaces "start" within /dir/. The second begins with two
    // slashes and takes only the scheme from the address before it.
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
    // The requests are /chain/6 down to /chain/1, the first address and five redirects. The sixth
    // redirect would have led to /chain/0.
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
    // The filter sees redirect targets but not the addresses passed to Download, so the list holds
    // one entry after three downloads. Returning false fails the download before the target is
    // requested.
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
    // The counts are right before any event has been processed: Download takes a free slot or
    // joins the queue within the call itself.
    EXPECT_EQ(downloader->ActiveCount(), 4);
    EXPECT_EQ(downloader->QueuedCount(), 2);
    ASSERT_TRUE(ProcessEventsUntil([&] { return Server.HeldCount() == 4; }));
    // Running side by side, the four may reach the server in any order.
    QList<QByteArray> running = Server.Requests();
    std::sort(running.begin(), running.end());
    EXPECT_EQ(running, (QList<QByteArray>{"/slow/0", "/slow/1", "/slow/2", "/slow/3"}));

    // Answering a single transfer frees a single slot, so exactly one waiting download can start.
    Server.ReleaseHeld(1);
    ASSERT_TRUE(ProcessEventsUntil([&] { return Server.Requests().size() == 5; }));
    EXPECT_EQ(Server.Requests().last(), "/slow/4") << "the oldest waiting download starts first";
    // The answered one is whichever reached the server first.
    EXPECT_EQ(Log.Completed, QStringList{QString::fromLatin1(Server.Requests().first().mid(6))});
    // Download 4 has moved from the queue into the free slot, which leaves only number 5 waiting.
    EXPECT_EQ(downloader->ActiveCount(), 4);
    EXPECT_EQ(downloader->QueuedCount(), 1);

    // The release is repeated inside the condition because the last downloads reach the server
    // only after earlier ones have ended. A single release beforehand would leave those later
    // answers held, and the wait would time out.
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
    // The two waiting downloads are dropped at once. The four running ones keep their slots until
    // they notice the cancelling, so the active count reaches 0 only later.
    downloader->CancelPending();
    EXPECT_EQ(downloader->QueuedCount(), 0);
    downloader->Download(QStringLiteral("fresh"), Server.Url(QStringLiteral("/fresh")), 0);
    // The stale transfers give up without an answer from the server, which makes room for the new one.
    ASSERT_TRUE(ProcessEventsUntil([&] { return Log.Answers() == 1; }, 10000));
    EXPECT_EQ(Log.Completed, QStringList{QStringLiteral("fresh")});
    ASSERT_TRUE(ProcessEventsUntil([&] { return downloader->ActiveCount() == 0; }, 10000));
    // The server must see all four connections given up while their answers are still held. Only
    // then does the release below test that a late answer has no effect.
    EXPECT_TRUE(ProcessEventsUntil([&] { return Server.AbandonedCount() == 4; }));
    Server.ReleaseHeld();
    EXPECT_EQ(Log.Answers(), 1) << "results of the old generation are dropped";

    // A downloader going away mid-transfer: its tasks finish without touching it.
    Routes.insert("/slow/late", Held(Png));
    downloader->Download(QStringLiteral("late"), Server.Url(QStringLiteral("/slow/late")), 0);
    ASSERT_TRUE(ProcessEventsUntil([&] { return Server.HeldCount() == 1; }));
    downloader.reset();
    // Four transfers were given up before, and this one makes five.
    ASSERT_TRUE(ProcessEventsUntil([&] { return Server.AbandonedCount() == 5; }, 10000));
    // One more turn of the event loop gives a report that might still be queued the chance to show
    // up in the log.
    QCoreApplication::processEvents();
    EXPECT_EQ(Log.Answers(), 1);
}

// The response time-out is time without data: a picture sent steadily for longer than both time-outs together
// arrives, one that stops coming or never starts fails.
TEST_F(ImageDownloaderTest, TheResponseTimeOutCountsTimeWithoutData) {
    const QByteArray body(20000, 'x');
    TResponse steady = Ok(body);
    // Sixteen pieces have 15 gaps of 150 ms, 2250 ms in all. That is more than the time-outs of
    // 1000 and 500 passed to TryFetch taken together, while each single gap stays well below 500.
    steady.Pieces = 16;
    steady.PieceIntervalMilliseconds = 150;
    TResponse stalled = Ok(body);
    stalled.Pieces = 4;
    // The negative interval makes the body stop after it has begun. The held answer of /silent
    // covers the other case, in which nothing arrives at all.
    stalled.PieceIntervalMilliseconds = -1;
    Routes.insert("/steady", steady);
    Routes.insert("/stalled", stalled);
    Routes.insert("/silent", Held(body));
    // TryFetch blocks its thread until it has a result, while the server needs this thread's event
    // loop to answer. The fetch therefore runs in a worker and this thread processes events
    // meanwhile. Called directly, it would wait for a server that cannot run.
    const auto fetch = [this](const QString& path) {
        TMarkdownImageDownloader::TFetchResult result;
        std::atomic<bool> done = false;
        std::thread worker([&] {
            result =
                TMarkdownImageDownloader::TryFetch(Server.Url(path), 0, TMarkdownViewerLifetime::Create(), 1000, 500);
            // Set last, so that the result is complete once the waiting thread sees the flag.
            done = true;
        });
        // This check must not leave the function when it fails: the thread still has to be joined,
        // because destroying a joinable std::thread ends the program.
        EXPECT_TRUE(ProcessEventsUntil([&] { return done.load(); }, 20000)) << path.toStdString();
        worker.join();
        return result;
    };
    const TMarkdownImageDownloader::TFetchResult arrived = fetch(QStringLiteral("/steady"));
    EXPECT_EQ(arrived.Status, TMarkdownImageDownloader::TFetchStatus::Succeeded) << arrived.Error.toStdString();
    EXPECT_EQ(arrived.Data, body);
    for (const char* path : {"/stalled", "/silent"}) {
        const TMarkdownImageDownloader::TFetchResult failed = fetch(QString::fromLatin1(path));
        EXPECT_EQ(failed.Status, TMarkdownImageDownloader::TFetchStatus::Failed) << path;
        EXPECT_FALSE(failed.Error.isEmpty()) << path;
    }
}

// Adds a document folder and a shown viewer to the server and routes of the downloader tests.
// Members of a derived class are destroyed before those of its base, so the viewer is gone before
// the server it loads from.
class ViewerImagesTest : public ImageDownloaderTest {
protected:
    void SetUp() override {
        ImageDownloaderTest::SetUp();
        ASSERT_TRUE(Folder.isValid());
    }

    // The key is the resolved address, not the source as written: the URL for a web image, the
    // full path for a local one. A local source that may not leave the document folder has a key
    // of its own, a null character followed by the source.
    TMarkdownImageSlotState State(const QString& key) const { return Viewer->Model().ImageSlotState(key); }

    // The laid-out size of the image with that source.
    TLayoutSizeF ImageSize(const QString& source) const {
        // Unlike the slot state, this looks for the source as written in the text. The size (-1,
        // -1) means that the display list has no such image, or that there is no list yet.
        const IMarkdownDisplayListPtr list = Viewer->DisplayList();
        for (int i = 0; list && i < list->ItemCount(); ++i)
            if (const auto image = std::dynamic_pointer_cast<IDisplayImage>(list->Item(i)))
                if (image->Source() == source)
                    return TLayoutSizeF{image->Bounds().Width(), image->Bounds().Height()};
        return TLayoutSizeF{-1, -1};
    }

    // Creates missing folders on the way. The file is closed when the function returns, so the
    // viewer finds it complete.
    QString WriteFile(const QString& name, const QByteArray& bytes) const {
        const QString path = Folder.filePath(name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
        return path;
    }

    // The blank lines put each picture into a paragraph of its own.
    static QString ImageMarkdown(const QStringList& sources) {
        QString text = QStringLiteral("Pictures:\n\n");
        for (const QString& source : sources)
            text += QStringLiteral("![picture](%1)\n\n").arg(source);
        return text;
    }

    QTemporaryDir Folder;
    Testing::TShownViewer Viewer;
};

TEST_F(ViewerImagesTest, ADownloadedImageArrivesAndIsLaidOutAtItsSize) {
    Routes.insert("/pic.png", Ok(PngBytes(40, 30)));
    const QString url = Server.Url(QStringLiteral("/pic.png"));
    Viewer->SetText(ImageMarkdown({url}));
    // Counted after the text was set, so a higher number later can only come from the arrival of
    // the picture.
    const int layouts = Viewer->LayoutCount();
    // No event has been processed yet, so the request cannot have been answered.
    EXPECT_EQ(State(url), TMarkdownImageSlotState::Requested);
    ASSERT_TRUE(ProcessEventsUntil([&] { return State(url) == TMarkdownImageSlotState::Loaded; }));
    EXPECT_GT(Viewer->LayoutCount(), layouts);
    EXPECT_EQ(ImageSize(url), (TLayoutSizeF{40, 30}));

    // The layout bounds are used below as pixel positions in the screenshot. This holds while the
    // view is not scrolled and one layout unit is one pixel.
    const QImage shot = Viewer->grab().toImage();
    const IMarkdownDisplayListPtr list = Viewer->DisplayList();
    TLayoutRectF bounds;
    for (int i = 0; i < list->ItemCount(); ++i)
        if (list->Item(i)->Kind() == TDisplayItemKind::Image)
            bounds = list->Item(i)->Bounds();
    // (20, 15) is the middle of the 40 x 30 picture, well away from its edges.
    EXPECT_EQ(QColor(shot.pixel(int(bounds.Left + 20), int(bounds.Top + 15))), QColor(Qt::darkGreen));

    // Known now: the same address in another text is not fetched again.
    const qsizetype requests = Server.Requests().size();
    Viewer->SetText(QStringLiteral("Again\n\n") + ImageMarkdown({url}));
    // The size is right before any event has run, so the picture comes from what the viewer has
    // kept and not from a second download.
    EXPECT_EQ(ImageSize(url), (TLayoutSizeF{40, 30}));
    QCoreApplication::processEvents();
    EXPECT_EQ(Server.Requests().size(), requests);
}

TEST_F(ViewerImagesTest, RemoteImagesFailForBadAnswersAndWhenNotAllowed) {
    Routes.insert("/pic.png", Ok(PngBytes(4, 4)));
    Routes.insert("/garbage.png", Ok("not a picture"));
    const QString missing = Server.Url(QStringLiteral("/missing.png"));
    const QString garbage = Server.Url(QStringLiteral("/garbage.png"));
    // The two fail at different stages: the first gets a 404 because it has no route, the second
    // is downloaded but its bytes do not decode.
    Viewer->SetText(ImageMarkdown({missing, garbage}));
    ASSERT_TRUE(ProcessEventsUntil([&] {
        return State(missing) == TMarkdownImageSlotState::Failed && State(garbage) == TMarkdownImageSlotState::Failed;
    }));

    // The application decides over the settings, both ways.
    QStringList asked;
    bool verdict = false;
    // The handler receives the value of the setting in allow and may overwrite it. It holds
    // verdict by reference, so changing the variable later changes its answer.
    Viewer->OnRemoteImageRequest = [&](TMarkdownViewer*, const QString& url, bool& allow) {
        asked << url;
        EXPECT_EQ(allow, Viewer->Images().AllowRemote());
        allow = verdict;
    };
    // The query gives each part of the test an address of its own, so what the viewer remembers
    // about one does not decide the other.
    const QString refused = Server.Url(QStringLiteral("/pic.png?refused"));
    Viewer->SetText(ImageMarkdown({refused}));
    // A refusal is final within SetText, so there is nothing to wait for.
    EXPECT_EQ(State(refused), TMarkdownImageSlotState::Failed);
    EXPECT_EQ(asked, QStringList{refused});

    // Now the other way round: the setting is off and the handler says yes.
    Viewer->Images().SetAllowRemote(false);
    verdict = true;
    Routes.insert("/pic.png?allowed", Ok(PngBytes(4, 4)));
    const QString allowed = Server.Url(QStringLiteral("/pic.png?allowed"));
    Viewer->SetText(ImageMarkdown({allowed}));
    ASSERT_TRUE(ProcessEventsUntil([&] { return State(allowed) == TMarkdownImageSlotState::Loaded; }));
    EXPECT_FALSE(Server.Requests().contains("/pic.png?refused"));
}

// Switching remote images on and setting the text again loads what was refused while they were off; what
// failed for other reasons stays failed.
TEST_F(ViewerImagesTest, SwitchingRemoteImagesOnRequestsWhatTheyRefused) {
    Routes.insert("/pic.png", Ok(PngBytes(4, 4)));
    const QString url = Server.Url(QStringLiteral("/pic.png"));
    const QString missing = Server.Url(QStringLiteral("/missing.png"));
    Viewer->SetText(ImageMarkdown({missing}));
    ASSERT_TRUE(ProcessEventsUntil([&] { return State(missing) == TMarkdownImageSlotState::Failed; }));
    // Taken after the 404, so that the total at the end shows exactly what switching the setting
    // caused.
    const qsizetype requests = Server.Requests().size();
    Viewer->Images().SetAllowRemote(false);
    const QString text = ImageMarkdown({url, missing});
    Viewer->SetText(text);
    EXPECT_EQ(State(url), TMarkdownImageSlotState::Failed);
    Viewer->SetText(text);
    EXPECT_EQ(State(url), TMarkdownImageSlotState::Failed) << "still off: nothing is asked";
    Viewer->Images().SetAllowRemote(true);
    Viewer->SetText(text);
    ASSERT_TRUE(ProcessEventsUntil([&] { return State(url) == TMarkdownImageSlotState::Loaded; }));
    EXPECT_EQ(State(missing), TMarkdownImageSlotState::Failed);
    // The one additional request is for the picture. The missing one would have made it two if its
    // failure had been forgotten.
    EXPECT_EQ(Server.Requests().size(), requests + 1);
}

TEST_F(ViewerImagesTest, ANewTextDropsTheResultsOfTheOldOne) {
    QStringList oldUrls, newUrls;
    // Four transfers fill all download slots, so none of the new images can start before an old
    // transfer has ended.
    for (int i = 0; i < 4; ++i) {
        Routes.insert("/old/" + QByteArray::number(i), Held(PngBytes(8, 8)));
        Routes.insert("/new/" + QByteArray::number(i), Ok(PngBytes(8, 8)));
        oldUrls << Server.Url(QStringLiteral("/old/%1").arg(i));
        newUrls << Server.Url(QStringLiteral("/new/%1").arg(i));
    }
    Viewer->SetText(ImageMarkdown(oldUrls));
    ASSERT_TRUE(ProcessEventsUntil([&] { return Server.HeldCount() == 4; }));
    Viewer->SetText(ImageMarkdown(newUrls));
    // Each new download waits for one of the four old transfers to end, so when all new images are in,
    // every old result has come back and been dropped.
    ASSERT_TRUE(ProcessEventsUntil(
        [&] {
            for (const QString& url : newUrls)
                if (State(url) != TMarkdownImageSlotState::Loaded)
                    return false;
            return true;
        },
        10000));
    EXPECT_TRUE(ProcessEventsUntil([&] { return Server.AbandonedCount() == 4; }))
        << "the old transfers stopped without waiting for an answer";
    Server.ReleaseHeld();
    QCoreApplication::processEvents();
    // A dropped result leaves its slot untouched: it becomes neither loaded nor failed, although
    // the server has meanwhile been told to answer.
    for (const QString& url : oldUrls)
        EXPECT_EQ(State(url), TMarkdownImageSlotState::Requested) << url.toStdString();
    EXPECT_EQ(Server.Requests().count("/old/0"), 1) << "the old text's images are not fetched for the new one";
}

TEST_F(ViewerImagesTest, LocalImagesComeFromTheirOwnDocumentsFolder) {
    WriteFile(QStringLiteral("a/pic.png"), PngBytes(10, 10));
    WriteFile(QStringLiteral("b/pic.png"), PngBytes(20, 12));
    const QString markdown = ImageMarkdown({QStringLiteral("pic.png")});
    const QString first = WriteFile(QStringLiteral("a/doc.md"), markdown.toUtf8());
    const QString second = WriteFile(QStringLiteral("b/doc.md"), markdown.toUtf8());
    Viewer->LoadFromFile(first);
    // Local files are read within LoadFromFile, so the size is there without processing events.
    EXPECT_EQ(ImageSize(QStringLiteral("pic.png")), (TLayoutSizeF{10, 10}));
    Viewer->LoadFromFile(second);
    EXPECT_EQ(ImageSize(QStringLiteral("pic.png")), (TLayoutSizeF{20, 12})) << "the same name in another folder";
    EXPECT_EQ(State(Folder.filePath(QStringLiteral("b/pic.png"))), TMarkdownImageSlotState::Loaded);

    // Missing files, files that are no picture, SVG the renderer refuses and addresses of other schemes.
    WriteFile(QStringLiteral("b/fake.png"), "plain text");
    WriteFile(QStringLiteral("b/drawing.svg"), "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4\" height=\"4\">"
                                               "<foreignObject/></svg>");
    // The fourth source names a picture that was loaded a moment ago, so only its scheme can make
    // it fail.
    const QString failing = WriteFile(
        QStringLiteral("b/failing.md"),
        ImageMarkdown({"gone.png", "fake.png", "drawing.svg", "file://" + Folder.filePath("b/pic.png")}).toUtf8());
    Viewer->LoadFromFile(failing);
    for (const char* name : {"gone.png", "fake.png", "drawing.svg"})
        EXPECT_EQ(State(Folder.filePath(QStringLiteral("b/") + QLatin1String(name))), TMarkdownImageSlotState::Failed)
            << name;
    EXPECT_EQ(State("file://" + Folder.filePath("b/pic.png")), TMarkdownImageSlotState::Failed);

    // Kept inside the document folder, also when the folder only comes as the base folder.
    Viewer->Images().SetRestrictToDocumentFolder(true);
    // The picture exists and was loaded before from its own folder, so nothing but its place
    // outside b can be the reason for the failure.
    const QString escaping = WriteFile(QStringLiteral("b/escaping.md"), ImageMarkdown({"../a/pic.png"}).toUtf8());
    Viewer->LoadFromFile(escaping);
    // No file path or web address contains a null character, so this key cannot meet that of a
    // real picture.
    EXPECT_EQ(State(QChar(u'\0') + QStringLiteral("../a/pic.png")), TMarkdownImageSlotState::Failed);
    QFile stream(escaping);
    ASSERT_TRUE(stream.open(QIODevice::ReadOnly));
    // A second viewer starts without a document folder or remembered slots, so its refusal can
    // only rest on the base folder set here.
    Testing::TShownViewer other;
    other->Images().SetBaseUrl(Folder.filePath(QStringLiteral("b")));
    other->Images().SetRestrictToDocumentFolder(true);
    other->LoadFromStream(stream);
    EXPECT_EQ(other->Model().ImageSlotState(QChar(u'\0') + QStringLiteral("../a/pic.png")),
              TMarkdownImageSlotState::Failed);
}

TEST_F(ViewerImagesTest, AnSvgIconIsDrawnAtItsSize) {
    // The drawing is 12 units wide and shown at 24 pixels, so the rectangle fills the picture only
    // if the view box is scaled by two.
    WriteFile(QStringLiteral("icon.svg"), "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 12 12\" "
                                          "width=\"24\" height=\"24\"><rect width=\"12\" height=\"12\" "
                                          "fill=\"#ff0000\"/></svg>");
    Viewer->LoadFromFile(WriteFile(QStringLiteral("doc.md"), ImageMarkdown({QStringLiteral("icon.svg")}).toUtf8()));
    EXPECT_EQ(State(Folder.filePath(QStringLiteral("icon.svg"))), TMarkdownImageSlotState::Loaded);
    ASSERT_EQ(ImageSize(QStringLiteral("icon.svg")), (TLayoutSizeF{24, 24}));
    const IMarkdownDisplayListPtr list = Viewer->DisplayList();
    TLayoutRectF bounds;
    for (int i = 0; i < list->ItemCount(); ++i)
        if (const auto image = std::dynamic_pointer_cast<IDisplayImage>(list->Item(i)))
            bounds = image->Bounds();
    const QImage shown = Viewer->grab().toImage();
    // Without the scaling the rectangle would end at 12, just before this pixel, so red here also
    // proves that the drawing was enlarged.
    const QColor centre = shown.pixelColor(int(bounds.Left + 12), int(bounds.Top + 12));
    EXPECT_EQ(centre, QColor(255, 0, 0)) << centre.name().toStdString();
}

TEST_F(ViewerImagesTest, TheApplicationIsAskedFirst) {
    const QString url = Server.Url(QStringLiteral("/never.png"));
    QStringList asked;
    // Setting handled takes the decision away from the viewer: with a picture the image is shown
    // at that picture's size, without one it fails. In neither case is the address requested.
    Viewer->OnResolveImage = [&](TMarkdownViewer*, const QString& address, QImage& picture, bool& handled) {
        asked << address;
        if (address.endsWith(QLatin1String("never.png"))) {
            picture = QImage(7, 5, QImage::Format_ARGB32_Premultiplied);
            picture.fill(Qt::red);
            handled = true;
        } else if (address.endsWith(QLatin1String("empty.png"))) {
            handled = true; // but no picture
        }
    };
    const QString empty = Server.Url(QStringLiteral("/empty.png"));
    Viewer->SetText(ImageMarkdown({url, empty}));
    // The handler was asked once for each address, in the order of the text, before SetText
    // returned.
    EXPECT_EQ(asked, (QStringList{url, empty}));
    EXPECT_EQ(ImageSize(url), (TLayoutSizeF{7, 5}));
    EXPECT_EQ(State(empty), TMarkdownImageSlotState::Failed);
    // A request sent by mistake gets a chance to reach the server before the list is checked.
    QCoreApplication::processEvents();
    EXPECT_TRUE(Server.Requests().isEmpty());
}

TEST_F(ViewerImagesTest, AnImageInACollapsedSectionLoadsWhenTheSectionIsOpened) {
    WriteFile(QStringLiteral("pic.png"), PngBytes(12, 9));
    const QString key = Folder.filePath(QStringLiteral("pic.png"));
    Viewer->LoadFromFile(WriteFile(QStringLiteral("doc.md"),
                                   "<details>\n<summary>More</summary>\n\n![picture](pic.png)\n\n</details>\n"));
    EXPECT_EQ(ImageSize(QStringLiteral("pic.png")), (TLayoutSizeF{-1, -1}));
    // Any state but loaded will do here, since the test does not fix whether a hidden image
    // already has a slot.
    EXPECT_NE(State(key), TMarkdownImageSlotState::Loaded);

    // A click on the summary opens the section.
    const QPoint summary = Testing::CentreOfRun(*Viewer, QStringLiteral("More"));
    // QTest takes a null point as the middle of the widget, so without this check a summary that
    // was not found would lead to a click somewhere else.
    ASSERT_FALSE(summary.isNull());
    QTest::mouseClick(Viewer->viewport(), Qt::LeftButton, Qt::NoModifier, summary);
    ASSERT_TRUE(ProcessEventsUntil([&] { return State(key) == TMarkdownImageSlotState::Loaded; }));
    EXPECT_EQ(ImageSize(QStringLiteral("pic.png")), (TLayoutSizeF{12, 9}));
}

TEST(ImageDownloaderRulesTest, RedirectTargetsResolveAgainstTheAddressAsked) {
    // How much of the base survives depends on the start of the location. A full address replaces
    // everything, "//" keeps the scheme, and "/" keeps scheme, host and port. Anything else
    // replaces what follows the last "/" of the path, so "z.png" turns /x/y.png?q=1 into /x/z.png
    // and the query is dropped. A base that is no full address gives an empty result.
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
    // A file target is resolved like any other. Refusing it is left to IsRedirectAllowed.
    for (const auto& c : cases)
        EXPECT_EQ(
            TMarkdownImageDownloader::ResolveRedirectUrl(QString::fromUtf8(c.Base), QString::fromUtf8(c.Location)),
            QString::fromUtf8(c.Target))
            << c.Base << " + " << c.Location;
}

TEST(ImageDownloaderRulesTest, RedirectsStayOnTheWebAndNeverLoseTransportSecurity) {
    // Plain http may move to http or https, but https only to https, and upper case in the scheme
    // makes no difference. Another host is no obstacle. The empty target is what
    // ResolveRedirectUrl gives for an unusable base, so that failure ends in a refusal too.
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

TEST(ImageDownloaderRulesTest, ARedirectHopIsFollowedOnlyWithinItsLimitAndFilter) {
    using O = TMarkdownImageDownloader::TRedirectOutcome;
    // A followed hop replaces the address and uses up one of the hops left. Every other outcome
    // leaves both as they were, which is why Target repeats Url in those cases.
    const struct {
        const char* Url;
        int HopsLeft;
        const char* Location;
        bool Filtered; // the address filter refuses everything on host "bad"
        O Outcome;
        const char* Target;
    } cases[] = {
        {"http://a/dir/x.png", 5, "y.png", false, O::Followed, "http://a/dir/y.png"},
        {"https://a/x", 1, "//b/z", false, O::Followed, "https://b/z"},
        {"http://a/x", 0, "/y", false, O::TooManyRedirects, "http://a/x"},
        {"http://a/x", -1, "/y", false, O::TooManyRedirects, "http://a/x"},
        {"https://a/x", 5, "http://a/y", false, O::Refused, "https://a/x"},
        {"http://a/x", 5, "file:///etc/passwd", false, O::Refused, "http://a/x"},
        {"http://a/x", 5, "http://bad/y", true, O::Refused, "http://a/x"},
        {"http://a/x", 5, "http://good/y", true, O::Followed, "http://good/y"},
        // The limit is checked first: an exhausted chain never asks the filter.
        {"http://a/x", 0, "http://bad/y", true, O::TooManyRedirects, "http://a/x"},
    };
    for (const auto& c : cases) {
        QString url = QString::fromUtf8(c.Url);
        int hopsLeft = c.HopsLeft;
        int asked = 0;
        // Left unset, the filter refuses nothing, as the followed cases without one show.
        TMarkdownImageAddressAllowed filter;
        if (c.Filtered)
            filter = [&](const QString& target) {
                ++asked;
                return !target.contains(QLatin1String("//bad/"));
            };
        SCOPED_TRACE(std::string(c.Url) + " -> " + c.Location);
        EXPECT_EQ(TMarkdownImageDownloader::FollowRedirectHop(url, hopsLeft, QString::fromUtf8(c.Location), filter),
                  c.Outcome);
        EXPECT_EQ(url, QString::fromUtf8(c.Target));
        EXPECT_EQ(hopsLeft, c.Outcome == O::Followed ? c.HopsLeft - 1 : c.HopsLeft);
        // This formula fits because the filtered cases all lead to web addresses. A filtered case
        // with a file target would be refused by its scheme first and ask the filter zero times.
        EXPECT_EQ(asked, c.Filtered && c.Outcome != O::TooManyRedirects ? 1 : 0);
    }
}

} // namespace
} // namespace Lumora

// The one GET's redirect loop against a local server: which hops a policy follows, what it is asked, and what
// the result tells of a chain it does not follow to its end.
#include "lumora/net/http_get.h"

#include "tests/support/http_test_server.h"
#include "tests/support/qt_printers.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

namespace Lumora {
namespace {

using Testing::THttpTestServer;
using TResponse = THttpTestServer::TResponse;

void EnsureCoreApplication() {
    if (QCoreApplication::instance())
        return;
    // A proxy configured on the machine must not stand between the test and its own server.
    qputenv("no_proxy", "127.0.0.1,localhost");
    qputenv("NO_PROXY", "127.0.0.1,localhost");
    static int argc = 1;
    static char name[] = "lumora_net_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* application = new QCoreApplication(argc, argv);
    (void)application;
}

TResponse Answer(int status, const QByteArray& body, const QByteArray& location = QByteArray()) {
    TResponse response;
    response.Status = status;
    response.Body = body;
    if (!location.isNull())
        response.Headers = {{"Location", location}};
    return response;
}

struct TFetched {
    THttpGetResult Result;
    QByteArray Body;
};

class HttpRedirectsTest : public ::testing::Test {
protected:
    // "/chain/N" redirects N times before its answer; the other paths answer through Routes.
    TResponse Route(const QByteArray& path) {
        if (path.startsWith("/chain/")) {
            const int left = path.mid(7).toInt();
            return left > 0 ? Answer(301, QByteArray(), "/chain/" + QByteArray::number(left - 1)) : Answer(200, "end");
        }
        return Routes.value(path, Answer(404, QByteArray()));
    }

    // The GET runs on a worker thread while this one serves it.
    TFetched Fetch(const QString& path, const THttpRedirectPolicy& policy, const THttpGetOptions& options = {}) {
        TFetched fetched;
        std::atomic<bool> done = false;
        std::thread worker([&] {
            fetched.Result = HttpGet(
                Server.Url(path), options,
                [&](int64_t, const char* data, size_t size) {
                    fetched.Body.append(data, qsizetype(size));
                    return true;
                },
                {}, policy);
            done = true;
        });
        QElapsedTimer clock;
        clock.start();
        while (!done && clock.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        worker.join();
        return fetched;
    }

    QString Path(const QString& url) const { return url.mid(Server.Url(QString()).size()); }

    const bool Application = (EnsureCoreApplication(), true);
    QHash<QByteArray, TResponse> Routes;
    THttpTestServer Server{[this](const QByteArray& path) { return Route(path); }};
};

TEST_F(HttpRedirectsTest, APolicyFollowsItsChainsAsFarAsItsLimitAndTargetsAllow) {
    ASSERT_TRUE(Server.IsListening());
    Routes.insert("/dir/start", Answer(302, QByteArray(), "next?x=1"));
    Routes.insert("/dir/next?x=1", Answer(307, "dropped", "//127.0.0.1:" + QByteArray::number(Server.Port()) + "/end"));
    Routes.insert("/end", Answer(200, "end"));
    Routes.insert("/to-other", Answer(303, QByteArray(), "/other"));
    Routes.insert("/other", Answer(200, "other"));
    Routes.insert("/nowhere", Answer(302, "moved"));
    struct TCase {
        const char* Name;
        const char* Path;
        int MaxRedirects;
        THttpFailure Failure;
        long Status;
        int Redirects;
        // The paths asked, and the hops the policy was asked about.
        QList<QByteArray> Requests;
        QStringList Asked;
        QByteArray Body;
        const char* RedirectTarget = "";
    };
    const TCase cases[] = {
        {"within the limit",
         "/chain/2",
         2,
         THttpFailure::None,
         200,
         2,
         {"/chain/2", "/chain/1", "/chain/0"},
         {"/chain/2 -> /chain/1", "/chain/1 -> /chain/0"},
         "end"},
        // The hop past the limit is not put to the policy.
        {"one past the limit",
         "/chain/3",
         2,
         THttpFailure::TooManyRedirects,
         301,
         2,
         {"/chain/3", "/chain/2", "/chain/1"},
         {"/chain/3 -> /chain/2", "/chain/2 -> /chain/1"},
         "",
         "/chain/0"},
        {"none allowed", "/chain/1", 0, THttpFailure::TooManyRedirects, 301, 0, {"/chain/1"}, {}, "", "/chain/0"},
        // Relative and scheme-relative targets are resolved against the address that answered; a redirect's
        // own body never reaches the receiver.
        {"relative targets",
         "/dir/start",
         5,
         THttpFailure::None,
         200,
         2,
         {"/dir/start", "/dir/next?x=1", "/end"},
         {"/dir/start -> /dir/next?x=1", "/dir/next?x=1 -> /end"},
         "end"},
        {"a target refused",
         "/to-other",
         5,
         THttpFailure::RedirectRefused,
         303,
         0,
         {"/to-other"},
         {"/to-other -> /other"},
         "",
         "/other"},
        // Without a Location a redirect is the answer.
        {"no Location", "/nowhere", 5, THttpFailure::None, 302, 0, {"/nowhere"}, {}, ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const qsizetype before = Server.Requests().size();
        QStringList asked;
        THttpRedirectPolicy policy;
        policy.MaxRedirects = c.MaxRedirects;
        policy.Allows = [&](const QString& from, const QString& to) {
            asked << Path(from) + QStringLiteral(" -> ") + Path(to);
            return !to.endsWith(QLatin1String("/other"));
        };
        const TFetched fetched = Fetch(QString::fromUtf8(c.Path), policy);
        EXPECT_EQ(fetched.Result.Failure, c.Failure) << fetched.Result.Error.toStdString();
        EXPECT_EQ(fetched.Result.Status, c.Status);
        EXPECT_EQ(fetched.Result.Redirects, c.Redirects);
        EXPECT_EQ(Server.Requests().mid(before), c.Requests);
        EXPECT_EQ(Path(fetched.Result.Url), QString::fromUtf8(c.Requests.last()));
        EXPECT_EQ(asked, c.Asked);
        EXPECT_EQ(fetched.Body, c.Body);
        EXPECT_EQ(Path(fetched.Result.RedirectTarget), QString::fromUtf8(c.RedirectTarget));
    }
}

// The whole exchange has one deadline: hops that each end well within it still run out of it together.
TEST_F(HttpRedirectsTest, TheTotalTimeOutCountsOverEveryHop) {
    ASSERT_TRUE(Server.IsListening());
    // Each answer takes about 300 ms: four pieces 100 ms apart.
    const auto slow = [](int status, const QByteArray& location) {
        TResponse response = Answer(status, QByteArray(20, 'x'), location);
        response.Pieces = 4;
        response.PieceIntervalMilliseconds = 100;
        return response;
    };
    Routes.insert("/slow/start", slow(301, "/slow/1"));
    Routes.insert("/slow/1", slow(302, "/slow/2"));
    Routes.insert("/slow/2", slow(307, "/slow/end"));
    Routes.insert("/slow/end", slow(200, QByteArray()));
    THttpRedirectPolicy policy;
    policy.MaxRedirects = 5;
    THttpGetOptions options;
    options.TotalTimeoutMilliseconds = 700;
    const TFetched late = Fetch(QStringLiteral("/slow/start"), policy, options);
    EXPECT_TRUE(late.Result.TimedOut);
    EXPECT_EQ(late.Result.Failure, THttpFailure::TimedOut);
    options.TotalTimeoutMilliseconds = 0;
    const TFetched arrived = Fetch(QStringLiteral("/slow/start"), policy, options);
    EXPECT_EQ(arrived.Result.Failure, THttpFailure::None) << arrived.Result.Error.toStdString();
    EXPECT_EQ(arrived.Result.Redirects, 3);
    EXPECT_EQ(arrived.Body, QByteArray(20, 'x'));
}

} // namespace
} // namespace Lumora

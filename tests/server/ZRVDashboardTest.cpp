// The operator's web API on a served database: sign-in and rights, the CSRF token, every
// workstation command reaching a real workstation connection, tickets, accounts, the till from
// opening to closing, HTTPS, and bad input that neither crashes the server nor changes data; an
// employee changed in the database loses his sessions at once, guessing and slow requests never
// take the page from the others, and a request must name the page as it is served.

#include "ZRVDashboard.h"
#include "ZRVLinkSecurity.h"
#include "ZRVServerHost.h"

#include "kernel/ZRVServerTestFixture.h"
#include "support/FakePlatform.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QProcess>
#include <QSslSocket>
#include <QTimer>

using namespace zrvtest;

namespace {

// One HTTP reply, reduced to what the tests check. Body is the reply parsed as a JSON object, so
// it is empty when the reply is not a JSON object. The three headers are kept raw and are empty
// when absent. Error() reads the body's "error" field and gives an empty string when there is
// none, which is what the successful cases compare against.
struct TAnswer {
    int Status = 0;
    QJsonObject Body;
    QByteArray Cookie;
    QByteArray RetryAfter;
    QByteArray Hsts;
    QString Error() const { return Body.value("error").toString(); }
};

// The fixture runs a server host on a database file in a temporary folder and creates its
// employees in SetUp. A test starts the page itself with StartDashboard, after changing any host
// settings it needs. Call, Send, Raw and RawAnswer all read fDashboard, and the first two also use
// fNet, so they can only run after StartDashboard.
class Dashboard : public ::testing::Test {
protected:
    TempRegistry fRegistry;
    QTemporaryDir fDir;
    // The host writes its console output into this string through fOut. The stream is declared
    // after the string because members are built in declaration order, and fOut needs the string
    // to exist when it is constructed.
    QString fOutput;
    QTextStream fOut{&fOutput};
    // fHost is declared before fDashboard, so the host outlives the page that is built on *fHost.
    // TearDown also resets the page explicitly, before the host.
    std::unique_ptr<TZRVServerHost> fHost;
    std::unique_ptr<TZRVDashboard> fDashboard;
    std::unique_ptr<QNetworkAccessManager> fNet;
    // Send builds every URL with this scheme. The HTTPS test switches it to "https" only after the
    // page has started with a certificate.
    QString fScheme = "http";
    // The CSRF token from the last SignIn, sent by Call and Send whenever they are given the
    // default "session". Each SignIn replaces it, and a refused sign-in leaves it empty because
    // that reply carries no "csrf" field.
    QByteArray fCsrf;

    void SetUp() override {
        TZRVServeOptions options;
        options.DataBase = fDir.filePath("cafe.db");
        options.LogFile = fDir.filePath("server.lgf");
        // Port 0 lets the system pick a free workstation port; Join reads the real one back
        // through ServerPort().
        options.Port = 0;
        options.DiscoveryPort = 0;
        options.LinkFolder = fDir.filePath("link");
        options.ClearLinks = {"127.0.0.1"};
        fHost = std::make_unique<TZRVServerHost>(options, fOut);
        fHost->Start();
        // Wrong sign-ins count in this throttle. A first delay of 1 ms keeps them nearly free in
        // most tests, and the tests that measure real waits set their own settings.
        fHost->Server()->GuessThrottle()->SetSettings({.FirstDelayMs = 1});
        TZRVOperatorService service = Service();
        // Gerance holds twelve rights. The group-change part of a later test checks for exactly
        // twelve after moving caisse2 into Gerance.
        service.CreateGroup(
            {"Gerance",
             "",
             false,
             {"urOpenServer", "urStopSession", "urCloseClientConnection", "urShutdownClientModule",
              "urRebootWorkstation", "urShutdownWorkStation", "urSeeClientApplications", "urGenerateTickets",
              "urCreateAccounts", "urDeleteAccounts", "urSellsView", "urBonus"}});
        // Caisse holds only urSellsView: enough to open and use a till, but not to see
        // workstations or make tickets.
        service.CreateGroup({"Caisse", "", false, {"urSellsView"}});
        service.CreateAccount({.Name = "gerant", .Password = "secret", .Group = "Gerance"});
        service.CreateAccount({.Name = "caisse1", .Password = "pw1", .Group = "Caisse"});
        service.CreateAccount({.Name = "caisse2", .Password = "pw2", .Group = "Caisse"});
        // alice has no group named and starts with 600 s of credit. The till tests build on that
        // figure: 600 + 1800 = 2400, and 600 + 3600 = 4200.
        service.CreateAccount({.Name = "alice", .Password = "pw", .Credit = 600});
        // parti is inactive but sits in a group with every right. A right password for parti
        // therefore tests the "disabled" answer on its own, separate from "no rights".
        service.CreateAccount({.Name = "parti", .Password = "pw", .Active = false, .Group = "Gerance"});
    }
    // The network manager goes first and then the page, both before the host that the page was
    // built on.
    void TearDown() override {
        fNet.reset();
        fDashboard.reset();
    }

    // A new operator service on the host's database, used the way the command line would use it,
    // to set up and check data beside the page.
    TZRVOperatorService Service() { return TZRVOperatorService(fHost->DataBase()); }

    void StartDashboard(TZRVDashboardOptions aOptions = {}) {
        // The port is forced to 0 whatever the options say, so every page binds a free port. Tests
        // read it back through Port().
        aOptions.Port = 0;
        fDashboard = std::make_unique<TZRVDashboard>(*fHost, aOptions);
        fDashboard->Start();
        fNet = std::make_unique<QNetworkAccessManager>();
        // Replies are deleted once finished, so Send never frees them itself.
        fNet->setAutoDeleteReplies(true);
    }

    // Serialises aBody to JSON. For a GET the body is built but never sent. aCsrf follows Send's
    // rules.
    TAnswer Call(const QByteArray& aMethod, const QString& aPath, const QJsonObject& aBody = {},
                 const QByteArray& aCsrf = "session") {
        return Send(aMethod, aPath, QJsonDocument(aBody).toJson(), aCsrf);
    }
    // Takes raw bytes so tests can send bodies that are not valid JSON. For aCsrf, "session" means
    // send fCsrf, an empty value means send no header, and anything else is sent as it stands.
    TAnswer Send(const QByteArray& aMethod, const QString& aPath, const QByteArray& aBody,
                 const QByteArray& aCsrf = "session") {
        QNetworkRequest request(
            QUrl(QStringLiteral("%1://127.0.0.1:%2%3").arg(fScheme).arg(fDashboard->Port()).arg(aPath)));
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        // The check is on aCsrf, not fCsrf. Before any sign-in the default therefore sends the
        // header with an empty value.
        if (!aCsrf.isEmpty())
            request.setRawHeader("X-CSRF-Token", aCsrf == "session" ? fCsrf : aCsrf);
        // Only GET goes through get(). POST and every other verb go through sendCustomRequest with
        // the body.
        QNetworkReply* reply =
            aMethod == "GET" ? fNet->get(request) : fNet->sendCustomRequest(request, aMethod, aBody);
        // The HTTPS test's certificate is self-signed, so the TLS errors it raises are ignored.
        if (fScheme == "https")
            reply->ignoreSslErrors();
        TAnswer answer;
        bool done = false;
        // The handler fills the answer object on this stack frame while WaitUntil waits for done.
        // Status stays 0 when the reply carries no HTTP status code.
        QObject::connect(reply, &QNetworkReply::finished, [&] {
            answer.Status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            answer.Body = QJsonDocument::fromJson(reply->readAll()).object();
            answer.Cookie = reply->rawHeader("Set-Cookie");
            answer.RetryAfter = reply->rawHeader("Retry-After");
            answer.Hsts = reply->rawHeader("Strict-Transport-Security");
            done = true;
        });
        // When the wait times out, this records the failure with the path and returns the answer
        // as it stands.
        EXPECT_TRUE(WaitUntil([&] { return done; })) << aPath.toStdString();
        return answer;
    }
    TAnswer SignIn(const QString& aName, const QString& aPassword) {
        const TAnswer answer = Call("POST", "/api/session", {{"name", aName}, {"password", aPassword}});
        // This runs for failed sign-ins too. A refused sign-in empties fCsrf, so the next change
        // request carries no valid token until the next successful SignIn.
        fCsrf = answer.Body.value("csrf").toString().toLatin1();
        return answer;
    }
    QJsonArray Workstations() {
        // Yields an empty array when the call is refused, because the body then has no
        // "workstations" field.
        return Call("GET", "/api/workstations").Body.value("workstations").toArray();
    }
    std::unique_ptr<Workstation> Join(const QString& aName) {
        // Workstations connect to the host's workstation port, not to the page's port.
        auto ws = std::make_unique<Workstation>(quint16(fHost->Server()->ServerPort()), aName);
        EXPECT_TRUE(ws->ConnectReady());
        return ws;
    }
    // Sends raw bytes to the page's port; what the server answers before it closes (or 2 s pass).
    // With aClosed, waits for the close as long as for any event, and tells whether it came.
    QByteArray Raw(const QByteArray& aBytes, bool* aClosed = nullptr) {
        // Sends bytes that a normal HTTP client would never send: huge lengths, chunked bodies,
        // garbage, or nothing at all.
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, fDashboard->Port());
        // Waits until connected before writing, so the bytes go out on an open connection.
        EXPECT_TRUE(WaitUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }));
        socket.write(aBytes);
        QByteArray received;
        QObject::connect(&socket, &QIODevice::readyRead, [&] { received += socket.readAll(); });
        // Two seconds by default. With aClosed the wait is stretched to the fixture's event
        // timeout, because the test then needs to know whether the server really closed the
        // connection.
        const bool closed = WaitUntil([&] { return socket.state() == QAbstractSocket::UnconnectedState; },
                                      aClosed ? c_EventTimeoutMs : 2000);
        if (aClosed)
            *aClosed = closed;
        // Adds any bytes still buffered when the wait ended, whether or not the server closed the
        // connection.
        return received + socket.readAll();
    }
    // Sends one raw request on a connection of its own; the whole answer, head and body.
    QByteArray RawAnswer(const QByteArray& aRequest) {
        // Writes without waiting for the connection. The socket holds the bytes until it connects,
        // and Whole decides when the whole answer has arrived.
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, fDashboard->Port());
        socket.write(aRequest);
        QByteArray received;
        QObject::connect(&socket, &QIODevice::readyRead, [&] { received += socket.readAll(); });
        EXPECT_TRUE(WaitUntil([&] { return Whole(received); })) << aRequest.toStdString();
        return received;
    }
    // An answer is whole once its head has ended and the body holds at least Content-Length bytes.
    // For example, in "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}" the blank line starts at 34
    // and the length is 2, so the answer is whole at 34 + 4 + 2 = 40 bytes, which is its size. An
    // answer without that exact header is never whole.
    static bool Whole(const QByteArray& aAnswer) {
        const qsizetype end = aAnswer.indexOf("\r\n\r\n");
        const qsizetype length = aAnswer.indexOf("Content-Length: ");
        return end >= 0 && length >= 0 &&
               aAnswer.size() >= end + 4 + aAnswer.mid(length + 16, 10).split('\r').value(0).toLongLong();
    }
    // Runs aWork with the browser (its cookies and CSRF token) of another employee, then comes back.
    void AsAnother(const std::function<void()>& aWork) {
        // A fresh manager brings an empty cookie jar, so aWork acts as a new browser until it
        // ends. An ASSERT inside aWork only returns from aWork, so the first browser and its token
        // are still restored, and nested calls give a third browser.
        auto own = std::exchange(fNet, std::make_unique<QNetworkAccessManager>());
        fNet->setAutoDeleteReplies(true);
        const QByteArray csrf = fCsrf;
        aWork();
        fNet = std::move(own);
        fCsrf = csrf;
    }
};

TEST(DashboardOptions, HttpTakesOffAPortOrAnAddressAndAPort) {
    struct TCase {
        QString Text;
        bool Enabled;
        QString Address;
        int Port;
    } cases[] = {{"off", false, "127.0.0.1", 8080},
                 {"9000", true, "127.0.0.1", 9000},
                 {"0.0.0.0:8081", true, "0.0.0.0", 8081},
                 {"[::1]:0", true, "::1", 0}};
    for (const TCase& c : cases) {
        TZRVDashboardOptions options;
        options.SetHttp(c.Text);
        EXPECT_EQ(options.Enabled, c.Enabled) << c.Text.toStdString();
        EXPECT_EQ(options.Address.toString(), c.Address) << c.Text.toStdString();
        EXPECT_EQ(options.Port, c.Port) << c.Text.toStdString();
    }
    for (const char* bad : {"", "on", "70000", "-1", "999.1.1.1:80", "host:80x"}) {
        TZRVDashboardOptions options;
        EXPECT_THROW(options.SetHttp(bad), EZRVError) << bad;
    }
}

TEST_F(Dashboard, EmployeesSignInWithTheirPasswordAndTheRightsOfTheirGroup) {
    Service().CreateAccount({.Name = "client", .Password = "pw"});
    StartDashboard();
    struct TCase {
        QString Name, Password;
        int Status;
        QString Error;
    } cases[] = {
        {"gerant", "secret", 200, ""},
        {"GERANT", "SECRET", 200, ""}, // as a workstation login compares them
        {"gerant", "wrong", 401, "Nom ou mot de passe incorrect"},
        {"personne", "secret", 401, "Nom ou mot de passe incorrect"},
        {"parti", "pw", 403, "Ce compte est désactivé"},
        {"client", "pw", 403, "Ce compte n'a aucun droit sur le tableau de bord"},
    };
    for (const TCase& c : cases) {
        const TAnswer answer = SignIn(c.Name, c.Password);
        EXPECT_EQ(answer.Status, c.Status) << c.Name.toStdString();
        EXPECT_EQ(answer.Error(), c.Error) << c.Name.toStdString();
        // A session cookie comes only with a 200. Every refused case, whatever its status, sets
        // none.
        EXPECT_EQ(answer.Cookie.isEmpty(), c.Status != 200) << c.Name.toStdString();
    }
    // The wrong guesses count in the server's throttle, as wrong workstation logins do.
    EXPECT_EQ(fHost->Server()->GuessThrottle()->Count("127.0.0.1"), 2);

    const TAnswer cashier = SignIn("caisse1", "pw1");
    ASSERT_EQ(cashier.Status, 200);
    EXPECT_TRUE(cashier.Cookie.contains("HttpOnly"));
    EXPECT_TRUE(cashier.Cookie.contains("SameSite=Strict"));
    // The cookie is not marked Secure over plain HTTP; the HTTPS test checks that it is marked
    // Secure there.
    EXPECT_FALSE(cashier.Cookie.contains("Secure"));
    EXPECT_TRUE(cashier.Hsts.isEmpty()); // over plain HTTP it would mean nothing
    EXPECT_EQ(cashier.Body.value("rights").toArray(), QJsonArray({"urSellsView"}));
    EXPECT_EQ(cashier.Body.value("name").toString(), "caisse1");
    // The token is 64 characters. GET /api/session hands back the same token rather than a new
    // one.
    EXPECT_EQ(fCsrf.size(), 64);
    EXPECT_EQ(Call("GET", "/api/session").Body.value("csrf").toString().toLatin1(), fCsrf);
    // A cashier sees no workstation and makes no ticket.
    EXPECT_EQ(Call("GET", "/api/workstations").Status, 403);
    EXPECT_EQ(Call("POST", "/api/tickets", {{"count", 1}, {"credit", 60}}).Status, 403);
    // urSellsView alone is enough to open a till.
    EXPECT_EQ(Call("POST", "/api/till/open").Status, 200);
}

TEST_F(Dashboard, WrongPasswordsSlowTheNextSignInsOfTheirAddress) {
    // With FreeFailures = 1 the first wrong password costs nothing. The second waits 150 ms, and
    // the third waits twice that, 300 ms, even though its password is right.
    fHost->Server()->GuessThrottle()->SetSettings({.FreeFailures = 1, .FirstDelayMs = 150});
    StartDashboard();
    EXPECT_EQ(SignIn("gerant", "wrong").Status, 401);
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(SignIn("gerant", "wrong").Status, 401); // free no more: it waits
    EXPECT_GE(clock.elapsed(), 150);
    clock.restart();
    EXPECT_EQ(SignIn("gerant", "secret").Status, 200); // waits twice as long, right or wrong
    EXPECT_GE(clock.elapsed(), 300);
}

TEST_F(Dashboard, UntilThePasswordIsRightEveryRefusedSignInAnswersAlike) {
    Service().CreateAccount({.Name = "client", .Password = "pw"});
    StartDashboard();
    // An unknown name, a wrong password, an inactive account, an account without rights.
    for (const auto& [name, password] : {std::pair{"personne", "pw"}, std::pair{"gerant", "faux"},
                                         std::pair{"parti", "faux"}, std::pair{"client", "faux"}}) {
        const TAnswer answer = SignIn(name, password);
        EXPECT_EQ(answer.Status, 401) << name;
        EXPECT_EQ(answer.Error(), "Nom ou mot de passe incorrect") << name;
        EXPECT_TRUE(answer.Cookie.isEmpty()) << name;
    }
    // Only the right password learns more.
    EXPECT_EQ(SignIn("parti", "pw").Error(), "Ce compte est désactivé");
    EXPECT_EQ(SignIn("client", "pw").Error(), "Ce compte n'a aucun droit sur le tableau de bord");
}

TEST_F(Dashboard, TheRightPasswordIsAnsweredAfterWrongOnesOnceTheirWaitHasPassed) {
    fHost->Server()->GuessThrottle()->SetSettings({.FreeFailures = 3, .FirstDelayMs = 100});
    TZRVDashboardOptions options;
    // An idle limit of 1000 ms caps how long a sign-in may be held. Waits longer than half of it
    // are refused at once with 429 instead of being held.
    options.Limits.IdleMSecs = 1000; // a sign-in is held half a second at most
    StartDashboard(options);
    // The fourth to sixth wait 100, 200, 400 ms; the wait after the sixth (800 ms) is refused
    // at once rather than held silent.
    int refused = 0;
    for (int i = 0; i < 10; ++i) {
        // The name alternates between two spellings. The throttle still counts both under
        // "gerant", so the account count folds case.
        const TAnswer answer = SignIn(i % 2 ? "gerant" : "GERANT", "faux");
        // Ten wrong tries: three free, three held for 100, 200 and 400 ms, and then four whose 800
        // ms wait passes the cap, so they are refused. The count of four below follows from this.
        ASSERT_TRUE(answer.Status == 401 || answer.Status == 429) << i << " " << answer.Status;
        if (answer.Status != 429)
            continue;
        ++refused;
        EXPECT_TRUE(answer.Error().startsWith("Trop de tentatives de connexion : réessayez dans ")) << i;
        // The 800 ms wait is given in whole seconds as "1".
        EXPECT_EQ(answer.RetryAfter, "1") << i;
    }
    EXPECT_EQ(refused, 4);
    // Counted for the account name as well as for the address; a refused one was never checked.
    EXPECT_EQ(fDashboard->SignInThrottle().Count("gerant"), 6);
    EXPECT_EQ(fHost->Server()->GuessThrottle()->Count("127.0.0.1"), 6);
    // The right password is refused as well while the wait lasts.
    EXPECT_EQ(SignIn("gerant", "secret").Status, 429);
    // The tests' clock stands still: it is moved to the end of the wait.
    const qint64 wait = fDashboard->SignInThrottle().Remaining("127.0.0.1", "gerant");
    EXPECT_GT(wait, 500);
    // The tests' clock moves only when told to. Advancing it by the remaining wait lets the next
    // sign-in through at once.
    TZRVClock::Advance(wait);
    EXPECT_EQ(SignIn("gerant", "secret").Status, 200);
}

TEST_F(Dashboard, AnEmployeeChangedInTheDataBaseLosesHisSessionsAtOnce) {
    StartDashboard();
    ASSERT_EQ(SignIn("caisse1", "pw1").Status, 200);
    ASSERT_EQ(Call("GET", "/api/till").Status, 200);
    // Deactivated by the command line, through a database connection of its own.
    Service().SetAccountActive("caisse1", false);
    const TAnswer ended = Call("GET", "/api/till");
    EXPECT_EQ(ended.Status, 401);
    EXPECT_EQ(ended.Error(), "Votre session a pris fin : veuillez vous reconnecter");
    Service().SetAccountActive("caisse1", true);
    // Reactivating the account does not bring the old session back; a new sign-in is needed.
    EXPECT_EQ(Call("GET", "/api/session").Status, 401); // ended, not suspended

    // Deactivated by the manager through the page.
    ASSERT_EQ(SignIn("caisse1", "pw1").Status, 200);
    AsAnother([&] {
        ASSERT_EQ(SignIn("gerant", "secret").Status, 200);
        EXPECT_EQ(Call("POST", "/api/accounts/caisse1/deactivate").Status, 200);
    });
    EXPECT_EQ(Call("POST", "/api/till/open").Status, 401);
    // The till open was refused with 401, so caisse1 has no till for TillResume to find.
    EXPECT_THROW(Service().TillResume("caisse1"), EZRVError); // no till was opened

    // Moved to a group of other rights.
    ASSERT_EQ(SignIn("caisse2", "pw2").Status, 200);
    TZRVDataBase& db = fHost->DataBase();
    // The group is changed straight through the host's database, with no page or service call in
    // between.
    auto account = db.ReadAccount(uint32_t(db.AccountExists("caisse2")));
    account->SetGroup(db.ReadGroup(uint32_t(db.GroupExists("Gerance"))));
    ASSERT_TRUE(db.UpdateAccount(account.get()));
    EXPECT_EQ(Call("GET", "/api/till").Status, 401);
    const TAnswer again = SignIn("caisse2", "pw2");
    // The sign-in reads the new rights, so the same employee now sees the workstations.
    EXPECT_EQ(again.Body.value("rights").toArray().size(), 12); // the new rights, read at sign-in
    EXPECT_EQ(Call("GET", "/api/workstations").Status, 200);
}

TEST_F(Dashboard, ManySignInsOfOneEmployeeEndOnlyHisOwnSessions) {
    StartDashboard();
    ASSERT_EQ(SignIn("gerant", "secret").Status, 200);
    AsAnother([&] {
        ASSERT_EQ(SignIn("caisse1", "pw1").Status, 200);
        // His own oldest session goes once he holds eight more.
        AsAnother([&] {
            // Three hundred sign-ins by one employee, many more than the limit on his own
            // sessions. Sessions are dropped again and again, yet the newest still answers and
            // other employees' sessions stay.
            for (int i = 0; i < 300; ++i)
                ASSERT_EQ(SignIn("caisse1", "pw1").Status, 200) << i;
            EXPECT_EQ(Call("GET", "/api/session").Status, 200);
        });
        // The second browser's caisse1 session was the oldest, so it has been dropped.
        EXPECT_EQ(Call("GET", "/api/session").Status, 401);
    });
    const TAnswer manager = Call("GET", "/api/session");
    EXPECT_EQ(manager.Status, 200);
    EXPECT_EQ(manager.Body.value("name").toString(), "gerant");
}

TEST_F(Dashboard, AFullSessionTableRefusesANewSignInRatherThanEndAnother) {
    TZRVDashboardOptions options;
    // With room for two sessions, a third sign-in is refused with 503. No existing session is
    // dropped to make room.
    options.MaxSessions = 2;
    StartDashboard(options);
    ASSERT_EQ(SignIn("gerant", "secret").Status, 200);
    AsAnother([&] {
        ASSERT_EQ(SignIn("caisse1", "pw1").Status, 200);
        AsAnother([&] {
            const TAnswer refused = SignIn("caisse2", "pw2");
            EXPECT_EQ(refused.Status, 503);
            EXPECT_EQ(refused.Error(),
                      "Trop de sessions ouvertes sur le tableau de bord : réessayez plus tard");
        });
        EXPECT_EQ(Call("GET", "/api/session").Status, 200);
        // Signing out frees a place in the table, so caisse2 can now sign in.
        EXPECT_EQ(Call("POST", "/api/signout").Status, 200);
        AsAnother([&] { EXPECT_EQ(SignIn("caisse2", "pw2").Status, 200); });
    });
    EXPECT_EQ(Call("GET", "/api/session").Status, 200);
}

TEST_F(Dashboard, SlowRequestsLoseTheirConnectionAtTheDeadlineAndThePageAnswers) {
    TZRVDashboardOptions options;
    // A 300 ms request deadline. Each slow connection keeps sending bytes, so only a deadline for
    // the whole request, not an idle limit, can close it.
    options.Limits.RequestMSecs = 300;
    StartDashboard(options);
    // Every slot taken by a connection that sends one byte of its head at a time.
    std::vector<std::unique_ptr<QTcpSocket>> slow;
    // Opens as many connections as the page accepts, so that no slot is left free.
    for (int i = 0; i < options.Limits.MaxConnections; ++i) {
        slow.push_back(std::make_unique<QTcpSocket>());
        slow.back()->connectToHost(QHostAddress::LocalHost, fDashboard->Port());
        ASSERT_TRUE(WaitUntil([&] { return slow.back()->state() == QAbstractSocket::ConnectedState; }));
    }
    QTimer trickle;
    QObject::connect(&trickle, &QTimer::timeout, [&] {
        for (const auto& socket : slow)
            if (socket->state() == QAbstractSocket::ConnectedState)
                socket->write("G");
    });
    // Every 20 ms each open connection sends one more byte of a head that never ends.
    trickle.start(20);
    EXPECT_TRUE(WaitUntil([&] {
        return std::all_of(slow.begin(), slow.end(), [](const auto& aSocket) {
            return aSocket->state() == QAbstractSocket::UnconnectedState;
        });
    }));
    // Once the slow connections are gone, a normal request gets an answer again.
    EXPECT_TRUE(WaitUntil([&] { return Send("GET", "/", {}).Status == 200; }));
}

TEST_F(Dashboard, ARequestMustNameThePageAsItIsServed) {
    TZRVDashboardOptions options;
    options.ServedNames = {"caisse.cafe"};
    StartDashboard(options);
    const QByteArray port = QByteArray::number(fDashboard->Port());
    // The name is compared without regard to case. A foreign name, a wrong or missing port, or a
    // malformed bracketed address gets 421. A request with no Host header at all gets 400.
    const std::pair<QByteArray, QByteArray> cases[] = {
        {"Host: 127.0.0.1:" + port, "HTTP/1.1 200"},
        {"Host: localhost:" + port, "HTTP/1.1 200"},
        {"Host: Caisse.Cafe:" + port, "HTTP/1.1 200"},
        {"Host: evil.example:" + port, "HTTP/1.1 421"},
        {"Host: 127.0.0.1:1", "HTTP/1.1 421"},
        {"Host: 127.0.0.1", "HTTP/1.1 421"},
        {"Host: [::1:" + port, "HTTP/1.1 421"},
        {"Host: [::1]x:" + port, "HTTP/1.1 421"},
        {"X-None: 1", "HTTP/1.1 400"},
    };
    for (const auto& [header, status] : cases) {
        const QByteArray answer = RawAnswer("GET / HTTP/1.1\r\n" + header + "\r\n\r\n");
        EXPECT_TRUE(answer.startsWith(status))
            << header.toStdString() << ": " << answer.left(40).toStdString();
    }
    // An API request under a foreign name also gets a JSON error naming the problem.
    const QByteArray refused =
        RawAnswer("GET /api/session HTTP/1.1\r\nHost: evil.example:" + port + "\r\n\r\n");
    const QJsonObject body = QJsonDocument::fromJson(refused.mid(refused.indexOf("\r\n\r\n") + 4)).object();
    EXPECT_EQ(
        body.value("error").toString(),
        "Ce tableau de bord ne répond pas sous ce nom : utilisez l'adresse affichée au démarrage du serveur");
}

TEST_F(Dashboard, AnAddressTakenIsAStartUpErrorAndAccountNamesAreDecoded) {
    StartDashboard();
    TZRVDashboardOptions taken;
    taken.Port = fDashboard->Port();
    // A second page on a port that is already taken throws as soon as it starts.
    EXPECT_THROW(TZRVDashboard(*fHost, taken).Start(), EZRVError);
    Service().CreateAccount({.Name = "Zoé Ngo", .Password = "pw"});
    ASSERT_EQ(SignIn("gerant", "secret").Status, 200);
    // The account name in the path is percent-encoded UTF-8 with a space, and the page decodes it
    // to the stored name.
    const TAnswer deactivated = Call("POST", "/api/accounts/Zo%C3%A9%20Ngo/deactivate");
    EXPECT_EQ(deactivated.Status, 200) << deactivated.Error().toStdString();
    EXPECT_FALSE(Service().FindAccount("Zoé Ngo").Active);
}

TEST_F(Dashboard, ChangesNeedTheSessionAndItsCsrfTokenAndSigningOutEndsTheSession) {
    StartDashboard();
    EXPECT_EQ(Call("GET", "/api/workstations").Status, 401);
    EXPECT_EQ(Call("POST", "/api/till/open").Status, 401);
    ASSERT_EQ(SignIn("caisse1", "pw1").Status, 200);
    // A missing token, a short forged one and a 64-character one of the right length are all
    // refused. Length alone does not pass the check.
    for (const QByteArray& token : {QByteArray(), QByteArray("forged"), QByteArray(64, 'a')}) {
        const TAnswer refused = Call("POST", "/api/till/open", {}, token.isEmpty() ? QByteArray() : token);
        EXPECT_EQ(refused.Status, 403) << token.toStdString();
        EXPECT_EQ(refused.Error(), "Jeton CSRF manquant ou invalide");
    }
    // The refused requests opened no till.
    EXPECT_EQ(Call("GET", "/api/till").Body.value("open").toBool(), false); // nothing was opened
    // Signing out is also a change, so it needs the token.
    EXPECT_EQ(Call("POST", "/api/signout", {}, "forged").Status, 403);
    EXPECT_EQ(Call("POST", "/api/signout").Status, 200);
    EXPECT_EQ(Call("GET", "/api/session").Status, 401);
    EXPECT_EQ(Call("POST", "/api/till/open").Status, 401);
}

TEST_F(Dashboard, EveryCommandReachesTheWorkstation) {
    // One fake visible window with handle 12. The close-application command names this handle, and
    // the applications list later reports its caption.
    auto& windows = FakePlatform().FakeWindows();
    TZRVWindowInfo browser;
    browser.Handle = 12;
    browser.Caption = "Navigateur";
    browser.ClassName = "ieframe";
    browser.Visible = true;
    windows.SetWindows({browser});
    const QString code =
        Service().GenerateTickets({.Owner = "gerant", .Credit = 3600, .Sold = true}).value(0);
    StartDashboard();
    ASSERT_EQ(SignIn("gerant", "secret").Status, 200);
    auto ws = Join("PC01");
    auto other = Join("PC02");
    QJsonArray tiles = Workstations();
    ASSERT_EQ(tiles.size(), 2);
    EXPECT_EQ(tiles[0].toObject().value("name").toString(), "PC01");
    // Slots start at 1 and follow the order in which workstations joined; the command routes below
    // address workstations by slot.
    EXPECT_EQ(tiles[0].toObject().value("slot").toInt(), 1);
    EXPECT_EQ(tiles[0].toObject().value("address").toString(), "127.0.0.1");
    // This test machine's workstations link in clear, as the café allowed: the tile warns.
    EXPECT_TRUE(tiles[0].toObject().value("clearLink").toBool());
    EXPECT_EQ(tiles[0].toObject().value("state").toString(), "ready");
    EXPECT_EQ(tiles[1].toObject().value("name").toString(), "PC02");

    // A customer logs in with a ticket and opens the session: the tile shows him and his credit.
    ws->User().OpenTicket(code);
    ASSERT_EQ(ws->Outcome("Open"), "Open");
    // Credit changes are switched off before the session opens, which keeps the tile's credit at
    // exactly 3600.
    ws->Session().SetAutoChangeCredit(false);
    ASSERT_TRUE(ws->Session().Open());
    ASSERT_TRUE(
        WaitUntil([&] { return Workstations()[0].toObject().value("state").toString() == "in-session"; }));
    const QJsonObject tile = Workstations()[0].toObject();
    EXPECT_EQ(tile.value("customer").toString(), code);
    EXPECT_EQ(tile.value("creditSeconds").toInt(), 3600);
    EXPECT_TRUE(tile.value("countingDown").toBool());

    struct TCase {
        QString Command;
        QJsonObject Body;
        QString Event;
    } cases[] = {
        {"message", {{"text", "Bonjour PC01"}}, "Info:Bonjour PC01"},
        {"sleep", {}, "QueryCloseClientModule"},
        {"wake", {}, "QueryLaunchClientModule"},
        {"reboot", {}, "QueryRebootWorkStation"},
        {"shutdown", {}, "QueryShutdownWorkStation"},
        {"close-application", {{"handle", 12}}, "Info:Une application a été fermée sur ordre du serveur !"},
        {"close-connection", {}, "Close"},
    };
    // A message that would reach the workstation as protocol of its own is refused, and nothing of
    // it goes before the next message.
    const QString injected = "Bonjour\r\n#ZRV2_SC_DATA#MessageID=CLIENT_CONNECTION\r\n"
                             "MessageReason=cmdREBOOT_WORKSTATION";
    // Text with line breaks that would carry a protocol header of its own is refused whole. The
    // next message arrives alone, and no reboot request was slipped in before it.
    EXPECT_EQ(Call("POST", "/api/workstations/1/message", {{"text", injected}}).Status, 400);
    ASSERT_EQ(Call("POST", "/api/workstations/1/message", {{"text", "Avant"}}).Status, 200);
    ASSERT_TRUE(ws->WaitFor("Info:Avant"));
    EXPECT_FALSE(ws->Saw("QueryRebootWorkStation"));
    // Each command must reach PC01 as its matching event. close-connection ends the list because
    // it drops the connection.
    for (const TCase& c : cases) {
        EXPECT_EQ(Call("POST", "/api/workstations/1/" + c.Command, c.Body).Status, 200)
            << c.Command.toStdString();
        EXPECT_TRUE(ws->WaitFor(c.Event)) << c.Command.toStdString();
    }
    EXPECT_TRUE(other->Events().filter("Info:").isEmpty()); // the other workstation heard nothing
    EXPECT_FALSE(other->Saw("QueryRebootWorkStation"));

    // Asking for the applications fills the tile later. The test polls until the list appears, and
    // the handle arrives as the text "12".
    EXPECT_EQ(Call("POST", "/api/workstations/1/applications").Status, 200);
    ASSERT_TRUE(
        WaitUntil([&] { return !Workstations()[0].toObject().value("applications").toArray().isEmpty(); }));
    EXPECT_EQ(Workstations()[0].toObject().value("applications").toArray()[0],
              QJsonObject({{"name", "Navigateur"}, {"handle", "12"}}));

    // The session closed by the server: the workstation's own session ends.
    other->User().OpenAccount("alice", "pw");
    ASSERT_EQ(other->Outcome("Open"), "Open");
    other->Session().SetAutoChangeCredit(false);
    ASSERT_TRUE(other->Session().Open());
    EXPECT_EQ(Call("POST", "/api/workstations/2/close-session").Status, 200);
    EXPECT_TRUE(WaitUntil([&] { return !other->Session().Openned(); }));

    // A slot with no workstation, slot 0, a slot that is not a number and a slot too high all get
    // 404.
    for (const QString slot : {"3", "0", "x", "999"})
        EXPECT_EQ(Call("POST", "/api/workstations/" + slot + "/reboot").Status, 404) << slot.toStdString();
}

TEST_F(Dashboard, TicketsAreGeneratedSoldAndLookedUp) {
    StartDashboard();
    ASSERT_EQ(SignIn("gerant", "secret").Status, 200);
    const TAnswer made =
        Call("POST", "/api/tickets",
             {{"count", 3}, {"credit", 3600}, {"cost", 500}, {"days", 10}, {"hourFormula", "Default"}});
    ASSERT_EQ(made.Status, 200) << made.Error().toStdString();
    const QJsonArray codes = made.Body.value("codes").toArray();
    ASSERT_EQ(codes.size(), 3);
    const QString code = codes[0].toString();
    TAnswer ticket = Call("GET", "/api/tickets/" + code);
    EXPECT_EQ(ticket.Body.value("credit").toInt(), 3600);
    EXPECT_EQ(ticket.Body.value("cost").toInt(), 500);
    EXPECT_FALSE(ticket.Body.value("sold").toBool());
    EXPECT_EQ(Call("POST", "/api/tickets/" + code + "/sell").Body.value("sold").toBool(), true);
    EXPECT_TRUE(Service().FindTicket(code).Sold);
    // An unknown code gets 422. A count of 0 or of 501 gets 400, and an hour formula that does not
    // exist gets 422.
    EXPECT_EQ(Call("GET", "/api/tickets/NOPE").Status, 422);
    EXPECT_EQ(Call("POST", "/api/tickets", {{"count", 0}, {"credit", 60}}).Status, 400);
    EXPECT_EQ(Call("POST", "/api/tickets", {{"count", 501}, {"credit", 60}}).Status, 400);
    EXPECT_EQ(Call("POST", "/api/tickets", {{"count", 1}, {"credit", 60}, {"hourFormula", "Nuit"}}).Status,
              422);
    // Only the first three tickets exist, so none of the refused requests created a ticket.
    EXPECT_EQ(Service().ListTickets().size(), 3u);
}

TEST_F(Dashboard, AccountsAreSearchedCreatedAndDeactivated) {
    StartDashboard();
    ASSERT_EQ(SignIn("gerant", "secret").Status, 200);
    const TAnswer created =
        Call("POST", "/api/accounts",
             {{"name", "bob"}, {"password", "pw"}, {"credit", 1200}, {"firstName", "Bob"}});
    ASSERT_EQ(created.Status, 200) << created.Error().toStdString();
    EXPECT_EQ(created.Body.value("credit").toInt(), 1200);
    // A second account named bob is refused with 422.
    EXPECT_EQ(Call("POST", "/api/accounts", {{"name", "bob"}, {"password", "pw"}}).Status, 422);
    // The search ignores case: "CAISSE" finds caisse1 and caisse2, with caisse1 first.
    const QJsonArray found = Call("GET", "/api/accounts?q=CAISSE").Body.value("accounts").toArray();
    ASSERT_EQ(found.size(), 2);
    EXPECT_EQ(found[0].toObject().value("name").toString(), "caisse1");
    EXPECT_EQ(Call("POST", "/api/accounts/bob/deactivate").Body.value("active").toBool(), false);
    EXPECT_FALSE(Service().FindAccount("bob").Active);
    EXPECT_EQ(Call("POST", "/api/accounts/nobody/deactivate").Status, 422);
}

TEST_F(Dashboard, TheTillFromOpeningToClosingWithItsBalance) {
    TZRVOperatorService service = Service();
    const QStringList codes =
        service.GenerateTickets({.Owner = "gerant", .Count = 2, .Credit = 3600, .Cost = 500});
    // The soda costs 300, as the basket total shows: 2 × 300 − 100 discount = 500.
    service.CreateProduct("Soda", 1, 300);
    // Another cashier's till, which the page never touches.
    service.TillOpen("caisse2");
    service.TillSellTicket("caisse2", codes[1]);
    StartDashboard();
    ASSERT_EQ(SignIn("caisse1", "pw1").Status, 200);
    EXPECT_FALSE(Call("GET", "/api/till").Body.value("open").toBool());
    // Selling needs an open till, so the sale is refused with 422 before the till is opened.
    EXPECT_EQ(Call("POST", "/api/till/sell-ticket", {{"code", codes[0]}}).Status, 422); // no till open yet
    const TAnswer opened = Call("POST", "/api/till/open");
    ASSERT_EQ(opened.Status, 200) << opened.Error().toStdString();
    EXPECT_EQ(opened.Body.value("cashier").toString(), "caisse1");

    // Naming the other cashier changes nothing: the till is always the signed-in one's.
    EXPECT_EQ(Call("POST", "/api/till/sell-ticket", {{"code", codes[0]}, {"cashier", "caisse2"}}).Status,
              200);
    EXPECT_TRUE(service.FindTicket(codes[0]).Sold);
    const TAnswer basket =
        Call("POST", "/api/till/sell-products",
             {{"basket", QJsonArray{QJsonObject{{"product", "Soda"}, {"quantity", 2}}}}, {"discount", 100}});
    EXPECT_EQ(basket.Body.value("total").toInt(), 500);
    const TAnswer credit =
        Call("POST", "/api/till/add-credit", {{"account", "alice"}, {"seconds", 1800}, {"cost", 1000}});
    // 600 + 1800 = 2400.
    EXPECT_EQ(credit.Body.value("credit").toInt(), 2400);
    const TAnswer bonus = Call("POST", "/api/till/bonus", {{"account", "alice"}, {"seconds", 60}});
    EXPECT_EQ(bonus.Status, 422); // the group holds no urBonus
    // Naming both a ticket and seconds is refused as bad input.
    EXPECT_EQ(
        Call("POST", "/api/till/add-credit", {{"account", "alice"}, {"ticket", "x"}, {"seconds", 1}}).Status,
        400);

    // 500 for the ticket + 500 for the basket + 1000 for the credit = 2000. The refused bonus and
    // the refused request added nothing.
    EXPECT_EQ(Call("GET", "/api/till").Body.value("balance").toInt(), 2000);
    EXPECT_EQ(Call("GET", "/api/till/operations").Body.value("operations").toArray().size(), 3);
    const TAnswer closed = Call("POST", "/api/till/close");
    ASSERT_EQ(closed.Status, 200);
    EXPECT_EQ(closed.Body.value("balance").toInt(), 2000);
    EXPECT_EQ(closed.Body.value("operations").toArray().size(), 3);
    EXPECT_FALSE(Call("GET", "/api/till").Body.value("open").toBool());
    EXPECT_EQ(Call("POST", "/api/till/close").Status, 422);
    // caisse2's till still holds only its own 500, so caisse1's sales never reached it.
    EXPECT_EQ(service.TillResume("caisse2").Balance, 500);
}

TEST_F(Dashboard, BadInputNeitherCrashesTheServerNorChangesData) {
    StartDashboard();
    ASSERT_EQ(SignIn("gerant", "secret").Status, 200);
    // Counted first, so the end of the test can show that no bad request created an account.
    const auto accounts = Service().ListAccounts().size();
    // Bodies that are not what the route takes.
    const std::pair<QString, QByteArray> bodies[] = {
        {"/api/accounts", "{not json"},
        {"/api/accounts", "[1, 2]"},
        {"/api/accounts", R"({"name": 12, "password": "x"})"},
        {"/api/accounts", R"({"name": "x", "password": "x", "credit": -5})"},
        {"/api/accounts", R"({"name": "x", "password": "x", "credit": 1.5})"},
        {"/api/tickets", R"({"count": "3", "credit": 60})"},
        {"/api/till/sell-products", R"({"basket": "Soda"})"},
        {"/api/till/sell-products", R"({"basket": [7]})"},
        {"/api/workstations/1/message", R"({"text": ")" + QByteArray(600, 'a') + "\"}"},
    };
    // Each malformed or unfitting body is refused with 400 or 404 and never reaches the database.
    for (const auto& [path, body] : bodies) {
        const int status = Send("POST", path, body).Status;
        EXPECT_TRUE(status == 400 || status == 404)
            << path.toStdString() << " " << body.toStdString() << " " << status;
    }
    EXPECT_EQ(Call("GET", "/api/nothing").Status, 404);
    // GET on a route that takes POST gives 405. A path climbing out of the served folder gives
    // 404.
    EXPECT_EQ(Call("GET", "/api/accounts/x/deactivate").Status, 405);
    EXPECT_EQ(Call("GET", "/../../etc/passwd").Status, 404);

    // What the HTTP layer would hold in memory is refused before it is read.
    const QByteArray head = "POST /api/session HTTP/1.1\r\nHost: x\r\n";
    EXPECT_TRUE(
        Raw(head + "Content-Length: 1000000000\r\n\r\n" + QByteArray(4096, 'x')).startsWith("HTTP/1.1 413"));
    // A chunked body has no length known in advance, so it is refused with 411.
    EXPECT_TRUE(Raw(head + "Transfer-Encoding: chunked\r\n\r\n10\r\n").startsWith("HTTP/1.1 411"));
    // Two different Content-Length headers are refused with 400.
    EXPECT_TRUE(Raw(head + "Content-Length: 5\r\nContent-Length: 9\r\n\r\n").startsWith("HTTP/1.1 400"));
    // A header line that keeps growing without the head ever ending is refused with 431.
    EXPECT_TRUE(Raw(head + "X-Pad: " + QByteArray(20000, 'p')).startsWith("HTTP/1.1 431"));
    // A second request of a kept-alive connection is weighed as well.
    const QByteArray small = head + "Content-Length: 2\r\n\r\n{}";
    // Both requests go out on one connection, and the second is refused for its size after the
    // first has been answered.
    EXPECT_TRUE(Raw(small + head + "Content-Length: 99999999\r\n\r\n").contains("HTTP/1.1 413"));
    // What the HTTP layer cannot parse ends the connection at once, not after the minute a silent
    // one is left open.
    for (const QByteArray& garbage : {QByteArray("NOT HTTP AT ALL\r\n\r\n"), QByteArray(1000, '\0')}) {
        bool closed = false;
        Raw(garbage, &closed);
        EXPECT_TRUE(closed) << garbage.left(10).toStdString();
    }

    EXPECT_EQ(SignIn("gerant", "secret").Status, 200); // still serving
    // After all the bad input the page still signs in, and the number of accounts is unchanged.
    EXPECT_EQ(Service().ListAccounts().size(), accounts);
}

TEST_F(Dashboard, ServesOverHttpsWithACertificateAndASecureCookie) {
    const QString cert = fDir.filePath("cert.pem");
    const QString key = fDir.filePath("key.pem");
    QProcess openssl;
    openssl.start("openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj",
                              "/CN=127.0.0.1", "-keyout", key, "-out", cert});
    if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0)
        GTEST_SKIP() << "openssl cannot make a self-signed certificate here";
    TZRVDashboardOptions options;
    options.CertFile = cert;
    options.KeyFile = key;
    // A two-second request deadline, so the silent connection at the end is dropped within the
    // wait.
    options.Limits.RequestMSecs = 2000;
    StartDashboard(options);
    EXPECT_TRUE(fDashboard->Url().startsWith("https://127.0.0.1:"));
    fScheme = "https";
    // HSTS comes with every answer over HTTPS, including a 404 and replies before sign-in.
    EXPECT_EQ(Call("GET", "/api/session").Hsts, "max-age=31536000");
    EXPECT_EQ(Call("GET", "/api/nothing").Hsts, "max-age=31536000");
    const TAnswer answer = SignIn("gerant", "secret");
    ASSERT_EQ(answer.Status, 200);
    EXPECT_TRUE(answer.Cookie.contains("Secure"));
    EXPECT_EQ(answer.Hsts, "max-age=31536000");
    EXPECT_EQ(Call("GET", "/api/workstations").Status, 200);

    // What the gate refuses itself says it too.
    QSslSocket tls;
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    tls.connectToHostEncrypted("127.0.0.1", fDashboard->Port());
    ASSERT_TRUE(WaitUntil([&] { return tls.isEncrypted(); }));
    // A length too large, sent over TLS straight to the page. The 413 that comes back must carry
    // the HSTS header too.
    tls.write("POST /api/session HTTP/1.1\r\nHost: x\r\nContent-Length: 999999999\r\n\r\n");
    QByteArray refused;
    QObject::connect(&tls, &QIODevice::readyRead, [&] { refused += tls.readAll(); });
    ASSERT_TRUE(WaitUntil([&] { return refused.contains("\r\n\r\n"); }));
    EXPECT_TRUE(refused.startsWith("HTTP/1.1 413"));
    EXPECT_TRUE(refused.contains("Strict-Transport-Security: max-age=31536000"));
    // A TLS handshake that never comes loses its connection at the deadline.
    bool closed = false;
    // A plain connection that sends nothing never starts TLS, so it is closed at the deadline.
    Raw({}, &closed);
    EXPECT_TRUE(closed);

    // A key file that does not exist throws when the page starts.
    options.KeyFile = fDir.filePath("missing.pem");
    EXPECT_THROW(TZRVDashboard(*fHost, options).Start(), EZRVError);
}

// The log of the served database, as the host wrote it.
QString ServerLog(const QTemporaryDir& aDir) {
    // Returns an empty string when the log cannot be opened.
    QFile log(aDir.filePath("server.lgf"));
    return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
}

// An employee who may create accounts gives none of the manager's group nor credit for nothing,
// so he cannot make himself an account with every right; what he may give is logged in his name.
TEST_F(Dashboard, AnEmployeeGivesNoGroupAboveHisOwnNorCredit) {
    // Accueil may create accounts and has no other right.
    Service().CreateGroup({"Accueil", "", false, {"urCreateAccounts"}});
    Service().CreateAccount({.Name = "accueil", .Password = "pw", .Group = "Accueil"});
    StartDashboard();
    ASSERT_EQ(SignIn("accueil", "pw").Status, 200);
    const QJsonObject escalation{
        {"name", "pirate"}, {"password", "pw"}, {"group", "Gerance"}, {"credit", 2000000000}};
    // Asking for the Gerance group is refused with 422, and the error names the employee and the
    // group.
    const TAnswer refused = Call("POST", "/api/accounts", escalation);
    EXPECT_EQ(refused.Status, 422);
    EXPECT_TRUE(
        refused.Error().startsWith("accueil ne peut pas donner le groupe « Gerance » sans les droits"))
        << refused.Error().toStdString();
    QJsonObject rich = escalation;
    rich.remove("group");
    // Without the group, the credit alone is refused, because giving credit needs the bonus right.
    const TAnswer credit = Call("POST", "/api/accounts", rich);
    EXPECT_EQ(credit.Status, 422);
    EXPECT_TRUE(credit.Error().contains("sans le droit « Donner des bonus »"))
        << credit.Error().toStdString();
    EXPECT_THROW(Service().FindAccount("pirate"), EZRVError);
    // The refused requests created nothing, so pirate cannot sign in.
    EXPECT_EQ(SignIn("pirate", "pw").Status, 401);

    // The pirate sign-in emptied fCsrf, so accueil signs in again to get a token for the next
    // change.
    ASSERT_EQ(SignIn("accueil", "pw").Status, 200);
    const TAnswer customer = Call("POST", "/api/accounts", {{"name", "client"}, {"password", "pw"}});
    ASSERT_EQ(customer.Status, 200) << customer.Error().toStdString();
    EXPECT_EQ(Call("POST", "/api/accounts/gerant/deactivate").Status, 403); // no urDeleteAccounts
    EXPECT_TRUE(Service().FindAccount("gerant").Active);
    // The log names the employee, the account, whether it is active, its group and its credit.
    EXPECT_TRUE(ServerLog(fDir).contains(
        "accueil created the account \"client\" (active) in the group \"Default\" with 0 s of credit"));
}

// Credit sold for nothing at the till is a bonus: refused to a cashier without urBonus, given by
// one who holds it, and logged in his name.
TEST_F(Dashboard, CreditForNothingAtTheTillNeedsTheBonusRight) {
    StartDashboard();
    // A cost of 0 makes this credit a bonus.
    const QJsonObject free{{"account", "alice"}, {"seconds", 3600}, {"cost", 0}};
    ASSERT_EQ(SignIn("caisse1", "pw1").Status, 200);
    ASSERT_EQ(Call("POST", "/api/till/open").Status, 200);
    const TAnswer refused = Call("POST", "/api/till/add-credit", free);
    EXPECT_EQ(refused.Status, 422);
    EXPECT_EQ(refused.Error(),
              "caisse1 ne peut pas donner du crédit gratuit sans le droit « Donner des bonus »");
    // alice keeps her 600 s.
    EXPECT_EQ(Service().FindAccount("alice").Credit, 600u);

    // The manager signs in in the same browser, which replaces the cashier's session, and opens a
    // till of his own.
    ASSERT_EQ(SignIn("gerant", "secret").Status, 200);
    ASSERT_EQ(Call("POST", "/api/till/open").Status, 200);
    const TAnswer given = Call("POST", "/api/till/add-credit", free);
    ASSERT_EQ(given.Status, 200) << given.Error().toStdString();
    // 600 + 3600 = 4200.
    EXPECT_EQ(given.Body.value("credit").toInt(), 4200);
    // The till's balance stays 0, because nothing was paid.
    EXPECT_EQ(Call("GET", "/api/till").Body.value("balance").toInt(), 0);
    EXPECT_TRUE(ServerLog(fDir).contains("gerant added 3600 s of credit to the account \"alice\" for nothing "
                                         "(a bonus); its credit is now 4200 s"));
}

// Marking a ticket sold without the till gives its credit for nothing: a bonus, which needs urBonus.
TEST_F(Dashboard, ATicketSoldWithoutTheTillNeedsTheBonusRight) {
    Service().CreateGroup({"Tickets", "", false, {"urGenerateTickets"}});
    Service().CreateAccount({.Name = "guichet", .Password = "pw", .Group = "Tickets"});
    StartDashboard();
    ASSERT_EQ(SignIn("guichet", "pw").Status, 200);
    // guichet holds only urGenerateTickets, so making tickets succeeds while selling one outside
    // the till does not.
    const TAnswer made = Call("POST", "/api/tickets", {{"count", 1}, {"credit", 36000}, {"cost", 0}});
    ASSERT_EQ(made.Status, 200) << made.Error().toStdString();
    const QString code = made.Body.value("codes").toArray()[0].toString();
    const TAnswer sold = Call("POST", "/api/tickets/" + code + "/sell");
    EXPECT_EQ(sold.Status, 422);
    EXPECT_EQ(
        sold.Error(),
        "guichet ne peut pas donner un ticket sans le vendre à la caisse sans le droit « Donner des bonus »");
    // The refused sale left the ticket unsold.
    EXPECT_FALSE(Service().FindTicket(code).Sold);
}

} // namespace

namespace zrvtest {
namespace {

TEST_F(Dashboard, TheManagerShowsACodeThatEnrolsOneWorkstationAndACashierCannot) {
    StartDashboard();
    ASSERT_EQ(SignIn("caisse1", "pw1").Status, 200);
    // Showing a code needs a right the cashier lacks, so the cashier gets 403.
    EXPECT_EQ(Call("POST", "/api/enrolment-codes").Status, 403);
    ASSERT_EQ(SignIn("gerant", "secret").Status, 200);
    const TAnswer answer = Call("POST", "/api/enrolment-codes");
    ASSERT_EQ(answer.Status, 200);
    const QString code = answer.Body.value("code").toString();
    // The key read from the code is twelve characters long, and the code lasts the default number
    // of minutes.
    EXPECT_EQ(ZRVEnrolmentCodeKey(code).size(), 12);
    EXPECT_EQ(answer.Body.value("minutes").toInt(), TZRVEnrolments::c_DefaultCodeMinutes);

    // The café allows no clear link now: the workstation encrypts and enrols with the code shown.
    fHost->Server()->Links().SetClearLinks({});
    QTemporaryDir keys;
    Workstation ws(quint16(fHost->Server()->ServerPort()), "PC07");
    // The workstation asks for an encrypted link, keeps its keys in a folder of its own and
    // presents the code the manager was shown.
    ws.Conn().SetClearLink(false);
    ws.Conn().SetLinkFolder(keys.path());
    ws.Conn().SetEnrolmentCode(code);
    // A refusal is reported with the workstation's own reason for it.
    ASSERT_TRUE(ws.ConnectReady()) << ws.Conn().LinkRefusal().toStdString();
    // The tile of the enrolled workstation no longer warns of a clear link.
    EXPECT_FALSE(Workstations()[0].toObject().value("clearLink").toBool());
    EXPECT_TRUE(ServerLog(fDir).contains("Enrolment code issued by gerant"));
}

} // namespace
} // namespace zrvtest

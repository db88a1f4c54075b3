/*
 * Serves the server's web dashboard over HTTP or HTTPS. Each request becomes a shared TZRVHttpCall
 * and is checked against its Host header. It is then served as one of the built-in page files or
 * matched to a route. Private routes need the session cookie, a CSRF header on anything but GET,
 * and a fresh read of the employee through the database worker, whose rights must still equal
 * those the session was opened with. Sign-in is throttled by address and name and delayed by the
 * throttle's hold, then checked against the stored password before a session and its cookie are
 * issued.
 */
#include "ZRVDashboard.h"

#include "ZRVDashboardRoutes.h"
#include "ZRVDashboardWorkstations.h"
#include "ZRVServerHost.h"
#include "ZRVUserAccount.h"

#include <QFile>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonDocument>
#include <QSslCertificate>
#include <QSslKey>
#include <QTimer>

#include <cmath>

namespace {

// The cookie that carries the dashboard session token: handleRequest reads it, SignIn sets it and
// SignOut clears it.
const QByteArray c_Cookie = QByteArrayLiteral("zrv_session");

// The page's files, built into the program: path, resource, type.
struct TFile {
    const char* Path;
    const char* Resource;
    const char* Type;
};
// Only an exact GET path matches one of these; any other request falls through to Route.
const TFile c_Files[] = {
    {"/", ":/dashboard/index.html", "text/html; charset=utf-8"},
    {"/dashboard.css", ":/dashboard/dashboard.css", "text/css; charset=utf-8"},
    {"/dashboard.js", ":/dashboard/dashboard.js", "text/javascript; charset=utf-8"},
};

// Compares in a time that does not depend on where the tokens differ.
bool SameToken(const QByteArray& aA, const QByteArray& aB) {
    // An empty token never matches, so a missing CSRF header fails even against an empty value.
    // Only the length check returns early: every byte is XORed and ORed into diff, so the loop
    // takes the same steps wherever the first difference is.
    if (aA.isEmpty() || aA.size() != aB.size())
        return false;
    char diff = 0;
    for (qsizetype i = 0; i < aA.size(); ++i)
        diff = char(diff | (aA[i] ^ aB[i]));
    return diff == 0;
}

// Only GET and POST keep their names; every other method becomes "OTHER".
QByteArray MethodName(QHttpServerRequest::Method aMethod) {
    switch (aMethod) {
    case QHttpServerRequest::Method::Get:
        return "GET";
    case QHttpServerRequest::Method::Post:
        return "POST";
    default:
        return "OTHER";
    }
}

// Splits the Cookie header on semicolons and returns the value of the first item named aName. For
// example, "a=1; zrv_session=abc" gives "abc". An empty array comes back when the name is absent.
QByteArray CookieValue(const QByteArray& aHeader, const QByteArray& aName) {
    for (const QByteArray& part : aHeader.split(';')) {
        const QByteArray item = part.trimmed();
        if (item.startsWith(aName + '='))
            return item.mid(aName.size() + 1);
    }
    return {};
}

QString PeerAddress(const QTcpSocket* aSocket) {
    bool ipv4 = false;
    const quint32 address = aSocket->peerAddress().toIPv4Address(&ipv4);
    return ipv4 ? QHostAddress(address).toString() : aSocket->peerAddress().toString();
}

// The route whose pattern matches aPath, with the open parts; whether the path matched any pattern.
const TZRVDashboardRoute* MatchRoute(const QByteArray& aMethod, const QString& aPath, QStringList& aParams,
                                     bool& aPathKnown) {
    const QStringList parts = aPath.split(u'/');
    aPathKnown = false;
    for (const TZRVDashboardRoute& route : ZRVDashboardRoutes()) {
        const QStringList pattern = route.Pattern.split(u'/');
        if (pattern.size() != parts.size())
            continue;
        QStringList params;
        bool match = true;
        for (qsizetype i = 0; match && i < parts.size(); ++i) {
            if (pattern[i] == u'*')
                params << parts[i];
            else
                match = pattern[i] == parts[i];
        }
        if (!match)
            continue;
        // Set before the method check, so a path that exists only under another method makes Route
        // answer 405 rather than 404.
        aPathKnown = true;
        if (route.Method == aMethod) {
            aParams = params;
            return &route;
        }
    }
    return nullptr;
}

// Reads a PEM chain and a key, trying the key as RSA and then as EC. An unreadable file, an empty
// chain or a key that fits neither throws EZRVError, which leaves Start without a listener.
QSslConfiguration LoadTls(const QString& aCertFile, const QString& aKeyFile) {
    QFile cert(aCertFile);
    QFile key(aKeyFile);
    if (!cert.open(QIODevice::ReadOnly) || !key.open(QIODevice::ReadOnly))
        throw EZRVError(
            QStringLiteral("Unable to read the certificate %1 or the key %2").arg(aCertFile, aKeyFile));
    const QList<QSslCertificate> chain = QSslCertificate::fromData(cert.readAll(), QSsl::Pem);
    const QByteArray keyPem = key.readAll();
    QSslKey privateKey(keyPem, QSsl::Rsa, QSsl::Pem);
    if (privateKey.isNull())
        privateKey = QSslKey(keyPem, QSsl::Ec, QSsl::Pem);
    if (chain.isEmpty() || privateKey.isNull())
        throw EZRVError(QStringLiteral("The certificate %1 or the key %2 is not a PEM certificate and key")
                            .arg(aCertFile, aKeyFile));
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificateChain(chain);
    tls.setPrivateKey(privateKey);
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    return tls;
}

// The name and port of a Host header ("name:port", "[v6]:port", or either without the port);
// nothing when it is not one.
std::optional<std::pair<QString, int>> SplitHost(const QByteArray& aHost, int aDefaultPort) {
    // For example, "[::1]:8080" gives close 4 and colon 5, which is close + 1, so the name is
    // "::1" and the port 8080. An unbracketed IPv6 text such as "::1" finds its colon at 0, gives
    // an empty name and is refused.
    const QString host = QString::fromLatin1(aHost.trimmed()).toLower();
    // For a bracketed name, close is the index of "]", or -1 when the bracket is never closed,
    // which is refused. Otherwise close is 0, and the colon search covers the whole text.
    const qsizetype close = host.startsWith(u'[') ? host.indexOf(u']') : 0;
    if (close < 0)
        return std::nullopt;
    const qsizetype colon = host.indexOf(u':', close);
    if (close > 0 && colon != close + 1 && !(colon < 0 && close == host.size() - 1))
        return std::nullopt; // something between the bracket and the port
    QString name = colon < 0 ? host : host.left(colon);
    if (close > 0)
        name = name.mid(1, close - 1);
    bool ok = true;
    // An empty or non-numeric port, as in "host:" or "host:x", fails toInt and the header is
    // refused.
    const int port = colon < 0 ? aDefaultPort : host.mid(colon + 1).toInt(&ok);
    if (name.isEmpty() || !ok)
        return std::nullopt;
    return std::pair{name, port};
}

} // namespace

// The employee as the database holds him.
struct TZRVDashboard::TEmployee {
    // The account is there and not deleted.
    bool Found = false;
    // Filled only when Found; Read returns before this for a missing or deleted account.
    bool Active = false;
    QString Name;
    QString Password;
    TZRVUserRights Rights;
    // Set when the read fails. Authorise answers 503 with it, and so does AnswerSignIn.
    QString Error;

    // On the database worker.
    void Read(TZRVDataBase& aDb, const QString& aName) {
        try {
            // Only a positive id is read; any other result leaves Found false.
            const int id = aDb.AccountExists(aName);
            const auto account = id > 0 ? aDb.ReadAccount(uint32_t(id)) : nullptr;
            Found = account && !account->DeletedFlag();
            if (!Found)
                return;
            Active = account->Active();
            Name = account->AccountName();
            Password = account->AccountPassword();
            // An account without a group keeps Rights default-constructed.
            if (account->Group())
                Rights = account->Group()->Authorisations();
        } catch (const EZRVError& e) {
            // The failure is stored rather than thrown, since Read runs on the worker and
            // LoadEmployee hands the result back.
            Error = ZRVOperatorFailure(e);
        }
    }
};

// ---------------------------------------------------------------------------------------------
// Options and request bodies

void TZRVDashboardOptions::SetHttp(const QString& aText) {
    // Accepts "off", "PORT" or "ADDRESS:PORT", with an IPv6 address in brackets. "[::1]:8080" sets
    // Address to ::1 and Port to 8080. With "8080" alone, colon is -1, so host is empty, mid(0)
    // takes the whole text, and Address keeps its earlier value.
    Enabled = aText != QLatin1String("off");
    if (!Enabled)
        return;
    const qsizetype colon = aText.lastIndexOf(u':');
    QString host = colon < 0 ? QString() : aText.left(colon);
    if (host.startsWith(u'[') && host.endsWith(u']'))
        host = host.mid(1, host.size() - 2); // [IPv6]:PORT
    bool ok = false;
    const int port = aText.mid(colon + 1).toInt(&ok);
    QHostAddress address(host);
    // A host name rather than a literal address leaves address null and is refused, as is a port
    // outside 0 to 65535.
    if (!ok || port < 0 || port > 65535 || (!host.isEmpty() && address.isNull()))
        throw EZRVError(QStringLiteral("--http takes off, PORT or ADDRESS:PORT, not \"%1\"").arg(aText));
    if (!host.isEmpty())
        Address = address;
    Port = port;
}

// Invalid JSON is answered with 400, and so is a valid document that is not an object, such as an
// array.
TZRVJsonBody::TZRVJsonBody(const QByteArray& aBody) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(aBody, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        throw EZRVHttpError{400, QStringLiteral("La requête n'est pas un objet JSON valide")};
    fObject = document.object();
}

// Wraps one element of a JSON list so it can be read with the same checks; an element that is not
// an object answers 400.
TZRVJsonBody TZRVJsonBody::Of(const QJsonValue& aItem) {
    if (!aItem.isObject())
        throw EZRVHttpError{400, QStringLiteral("Un élément de la liste n'est pas un objet")};
    TZRVJsonBody body;
    body.fObject = aItem.toObject();
    return body;
}

// A missing field reads as an empty string and is refused only when aRequired. A present value
// that is not a string, null included, answers 400. The length is checked after trimming, so
// surrounding spaces do not count.
QString TZRVJsonBody::Text(const QString& aName, int aMaxLength, bool aRequired) const {
    const QJsonValue value = fObject.value(aName);
    if (!value.isUndefined() && !value.isString())
        throw EZRVHttpError{400, QStringLiteral("Le champ « %1 » doit être un texte").arg(aName)};
    const QString text = value.toString().trimmed();
    if (text.size() > aMaxLength)
        throw EZRVHttpError{
            400, QStringLiteral("Le champ « %1 » dépasse %2 caractères").arg(aName).arg(aMaxLength)};
    if (aRequired && text.isEmpty())
        throw EZRVHttpError{400, QStringLiteral("Le champ « %1 » est obligatoire").arg(aName)};
    return text;
}

// A missing field returns aDefault when one is given; without one, isDouble fails and the answer
// is 400. JSON numbers are doubles, so floor tests for a whole number: with range 1 to 5, 2.5 and
// 6 are refused and 3 returns 3.
int TZRVJsonBody::Number(const QString& aName, int aMin, int aMax, std::optional<int> aDefault) const {
    const QJsonValue value = fObject.value(aName);
    if (value.isUndefined() && aDefault)
        return *aDefault;
    const double number = value.toDouble(std::nan(""));
    if (!value.isDouble() || std::floor(number) != number || number < aMin || number > aMax)
        throw EZRVHttpError{400, QStringLiteral("Le champ « %1 » doit être un nombre entier de %2 à %3")
                                     .arg(aName)
                                     .arg(aMin)
                                     .arg(aMax)};
    return int(number);
}

// A missing field reads as false.
bool TZRVJsonBody::Flag(const QString& aName) const {
    const QJsonValue value = fObject.value(aName);
    if (!value.isUndefined() && !value.isBool())
        throw EZRVHttpError{400, QStringLiteral("Le champ « %1 » doit valoir true ou false").arg(aName)};
    return value.toBool();
}

// The field is required: a missing one fails isArray and answers 400.
QJsonArray TZRVJsonBody::Array(const QString& aName, int aMaxCount) const {
    const QJsonValue value = fObject.value(aName);
    if (!value.isArray() || value.toArray().size() > aMaxCount)
        throw EZRVHttpError{400, QStringLiteral("Le champ « %1 » doit être une liste de %2 éléments au plus")
                                     .arg(aName)
                                     .arg(aMaxCount)};
    return value.toArray();
}

// ---------------------------------------------------------------------------------------------
// The server

const std::vector<std::pair<TZRVUserRight, QString>>& TZRVDashboard::KnownRights() {
    // SessionJson lists rights in this order. A right absent from this list is never sent to the
    // page, and AnswerSignIn does not count it when it checks for at least one right.
    static const std::vector<std::pair<TZRVUserRight, QString>> rights = {
        {urOpenServer, "urOpenServer"},
        {urStopSession, "urStopSession"},
        {urCloseClientConnection, "urCloseClientConnection"},
        {urShutdownClientModule, "urShutdownClientModule"},
        {urRebootWorkstation, "urRebootWorkstation"},
        {urShutdownWorkStation, "urShutdownWorkStation"},
        {urSeeClientApplications, "urSeeClientApplications"},
        {urGenerateTickets, "urGenerateTickets"},
        {urCreateAccounts, "urCreateAccounts"},
        {urDeleteAccounts, "urDeleteAccounts"},
        {urSellsView, "urSellsView"},
        {urBonus, "urBonus"},
    };
    return rights;
}

TZRVDashboard::TZRVDashboard(TZRVServerHost& aHost, TZRVDashboardOptions aOptions, QObject* aOwner)
    : QAbstractHttpServer(aOwner), fHost(aHost), fOptions(std::move(aOptions)),
      fView(std::make_unique<TZRVPlainListView>()), fSessions(fOptions.SessionIdleSecs, fOptions.MaxSessions),
      fSignInThrottle(*aHost.Server()->GuessThrottle()) {}

TZRVDashboard::~TZRVDashboard() = default;

// TLS is used when either file is named, and then both must load. fSecure chooses the default Host
// port (443 or 80), the URL scheme, the Strict-Transport-Security header and the cookie's Secure
// flag.
void TZRVDashboard::Start() {
    std::optional<QSslConfiguration> tls;
    if (!fOptions.CertFile.isEmpty() || !fOptions.KeyFile.isEmpty())
        tls = LoadTls(fOptions.CertFile, fOptions.KeyFile);
    fSecure = tls.has_value();
    fListener = ZRVListenHttp(fOptions.Address, quint16(fOptions.Port), fOptions.Limits,
                              tls ? &*tls : nullptr, nullptr);
    bind(fListener);
}

// 0 until Start has bound a listener.
quint16 TZRVDashboard::Port() const {
    return fListener ? fListener->serverPort() : 0;
}

QString TZRVDashboard::Url() const {
    QString host = fOptions.Address.toString();
    if (fOptions.Address.protocol() == QAbstractSocket::IPv6Protocol)
        host = u'[' + host + u']';
    return QStringLiteral("%1://%2:%3/").arg(fSecure ? "https" : "http", host).arg(Port());
}

TZRVServerConnection& TZRVDashboard::Server() {
    return *fHost.Server();
}

// Returns true in every case, so the base class does not fall back to missingHandler for a request
// that reached here.
bool TZRVDashboard::handleRequest(const QHttpServerRequest& aRequest, QTcpSocket* aSocket) {
    auto call = std::make_shared<TZRVHttpCall>();
    call->Method = MethodName(aRequest.method());
    call->Path = aRequest.url().path(QUrl::FullyDecoded);
    call->Query = QUrlQuery(aRequest.url());
    call->Body = aRequest.body();
    call->Address = PeerAddress(aSocket);
    call->SessionToken = CookieValue(aRequest.value("cookie"), c_Cookie);
    call->CsrfToken = aRequest.value("x-csrf-token");
    call->Socket = aSocket;
    call->Request = &aRequest;
    // Host is checked before anything else, so a request under an unlisted name gets 421 even for
    // the page files.
    const QByteArray host = aRequest.value("host");
    if (host.isEmpty())
        Fail(call, 400, QStringLiteral("La requête ne dit pas quelle adresse elle demande (en-tête Host)"));
    else if (!ServedHost(host, *aSocket))
        Fail(call, 421,
             QStringLiteral("Ce tableau de bord ne répond pas sous ce nom : utilisez l'adresse "
                            "affichée au démarrage du serveur"));
    else if (!ServeFile(call))
        Route(call);
    return true;
}

// The port must equal the bound port; an absent port counts as 443 or 80. A literal address must
// equal the socket's local address or the configured one. "localhost" passes only on a loopback
// connection, and any other name only when ServedNames lists it.
bool TZRVDashboard::ServedHost(const QByteArray& aHost, const QTcpSocket& aSocket) const {
    const auto host = SplitHost(aHost, fSecure ? 443 : 80);
    if (!host || host->second != Port())
        return false;
    const QString& name = host->first;
    const QHostAddress address(name);
    const QHostAddress local = aSocket.localAddress();
    if (!address.isNull())
        return address.isEqual(local, QHostAddress::TolerantConversion) ||
               address.isEqual(fOptions.Address, QHostAddress::TolerantConversion);
    if (name == QLatin1String("localhost") && local.isLoopback())
        return true;
    return fOptions.ServedNames.contains(name, Qt::CaseInsensitive);
}

// Answers a JSON 404 without reading anything else from the request.
void TZRVDashboard::missingHandler(const QHttpServerRequest& aRequest, QTcpSocket* aSocket) {
    auto call = std::make_shared<TZRVHttpCall>();
    call->Socket = aSocket;
    call->Request = &aRequest;
    Fail(call, 404, QStringLiteral("Page introuvable"));
}

bool TZRVDashboard::ServeFile(const TZRVHttpCallPtr& aCall) {
    if (aCall->Method != "GET")
        return false;
    for (const TFile& file : c_Files) {
        if (aCall->Path != QLatin1String(file.Path))
            continue;
        QFile resource(QString::fromLatin1(file.Resource));
        // A resource that fails to open returns false, and the request then goes on to Route.
        if (!resource.open(QIODevice::ReadOnly))
            return false;
        Write(aCall, 200, file.Type, resource.readAll(), {});
        return true;
    }
    return false;
}

// Checks run in this order: route match (404 or 405), public routes run at once, then the session
// (401), CSRF on anything but GET (403). The employee check comes last and finishes later, when
// the database worker answers.
void TZRVDashboard::Route(const TZRVHttpCallPtr& aCall) {
    bool pathKnown = false;
    const TZRVDashboardRoute* route = MatchRoute(aCall->Method, aCall->Path, aCall->Params, pathKnown);
    if (!route)
        return pathKnown ? Fail(aCall, 405, QStringLiteral("Méthode non permise"))
                         : Fail(aCall, 404, QStringLiteral("Page introuvable"));
    if (route->Public)
        return Run(aCall, *route);
    const TZRVDashboardSession* session = fSessions.Find(aCall->SessionToken);
    if (!session)
        return Fail(aCall, 401, QStringLiteral("Veuillez vous connecter"));
    if (aCall->Method != "GET" && !SameToken(aCall->CsrfToken, session->Csrf))
        return Fail(aCall, 403, QStringLiteral("Jeton CSRF manquant ou invalide"));
    LoadEmployee(session->Name,
                 [this, aCall, route](const TEmployee& aEmployee) { Authorise(aCall, *route, aEmployee); });
}

void TZRVDashboard::Authorise(const TZRVHttpCallPtr& aCall, const TZRVDashboardRoute& aRoute,
                              const TEmployee& aEmployee) {
    if (!aEmployee.Error.isEmpty())
        return Fail(aCall, 503, aEmployee.Error);
    // Looked up again because the session may have ended while the employee was read, for example
    // through SignOut or EndEmployee.
    const TZRVDashboardSession* session = fSessions.Find(aCall->SessionToken);
    if (!session)
        return Fail(aCall, 401, QStringLiteral("Veuillez vous connecter"));
    // Gone, deactivated or given other rights since he signed in: his sessions end.
    if (!aEmployee.Found || !aEmployee.Active || aEmployee.Rights != session->Rights) {
        fSessions.EndEmployee(session->Name);
        return Fail(aCall, 401, QStringLiteral("Votre session a pris fin : veuillez vous reconnecter"));
    }
    // A route whose right is urNone is open to any signed-in employee whose session passed the
    // checks above.
    if (aRoute.Right != urNone && !session->Rights.Contains(aRoute.Right))
        return Fail(aCall, 403, QStringLiteral("Votre groupe n'a pas le droit de faire cela"));
    aCall->Session = *session;
    Run(aCall, aRoute);
}

void TZRVDashboard::Run(const TZRVHttpCallPtr& aCall, const TZRVDashboardRoute& aRoute) {
    // Routes answer bad input by throwing EZRVHttpError, which becomes a JSON error with its
    // status; other exceptions are not caught here.
    try {
        aRoute.Run(*this, aCall);
    } catch (const EZRVHttpError& e) {
        Fail(aCall, e.Status, e.Message);
    }
}

void TZRVDashboard::LoadEmployee(const QString& aName, std::function<void(const TEmployee&)> aDone) {
    // Shared between the worker task and the completion, so the callback hands on the object Read
    // filled. A non-empty failure from the runner replaces any Error that Read set.
    auto employee = std::make_shared<TEmployee>();
    ZRVRunOperator(
        fHost, this, [employee, aName](TZRVDataBase& aDb) { employee->Read(aDb, aName); },
        [employee, aDone = std::move(aDone)](const QString& aFailure) {
            if (!aFailure.isEmpty())
                employee->Error = aFailure;
            aDone(*employee);
        });
}

void TZRVDashboard::Reply(const TZRVHttpCallPtr& aCall, int aStatus, const QJsonObject& aBody,
                          const QList<std::pair<QByteArray, QByteArray>>& aHeaders) {
    Write(aCall, aStatus, "application/json", QJsonDocument(aBody).toJson(QJsonDocument::Compact), aHeaders);
}

void TZRVDashboard::Fail(const TZRVHttpCallPtr& aCall, int aStatus, const QString& aMessage) {
    Reply(aCall, aStatus, QJsonObject{{"error", aMessage}});
}

void TZRVDashboard::Write(const TZRVHttpCallPtr& aCall, int aStatus, const QByteArray& aType,
                          const QByteArray& aBody, const QList<std::pair<QByteArray, QByteArray>>& aHeaders) {
    if (!aCall->Socket)
        return; // the browser has gone
    QHttpServerResponder responder = makeResponder(*aCall->Request, aCall->Socket);
    responder.writeStatusLine(QHttpServerResponder::StatusCode(aStatus));
    responder.writeHeader("Content-Type", aType);
    // Every answer written here has a fixed length, is marked not to be cached, sniffed or framed,
    // and sends no referrer. Strict-Transport-Security is added only over TLS.
    responder.writeHeader("Content-Length", QByteArray::number(aBody.size()));
    responder.writeHeader("Cache-Control", "no-store");
    responder.writeHeader("X-Content-Type-Options", "nosniff");
    responder.writeHeader("X-Frame-Options", "DENY");
    responder.writeHeader("Referrer-Policy", "no-referrer");
    responder.writeHeader(
        "Content-Security-Policy",
        "default-src 'self'; img-src 'self' data:; frame-ancestors 'none'; form-action 'self'");
    if (fSecure)
        responder.writeHeader("Strict-Transport-Security", "max-age=31536000");
    // Extra headers such as Set-Cookie or Retry-After go after the fixed ones.
    for (const auto& [name, value] : aHeaders)
        responder.writeHeader(name, value);
    responder.writeBody(aBody);
}

// ---------------------------------------------------------------------------------------------
// Sessions

QJsonObject TZRVDashboard::SessionJson(const TZRVDashboardSession& aSession) {
    // Lists by name only the rights found in KnownRights. The csrf token goes to the page, which
    // must send it back in the x-csrf-token header for any request but GET.
    QJsonArray rights;
    for (const auto& [right, name] : KnownRights())
        if (aSession.Rights.Contains(right))
            rights.append(name);
    return QJsonObject{
        {"name", aSession.Name}, {"rights", rights}, {"csrf", QString::fromLatin1(aSession.Csrf)}};
}

void TZRVDashboard::SignIn(const TZRVHttpCallPtr& aCall) {
    const TZRVJsonBody body(aCall->Body);
    // A name over 64 or a password over 128 characters answers 400 before the throttle counts the
    // attempt.
    const QString name = body.Text(QStringLiteral("name"), 64);
    const QString password = body.Text(QStringLiteral("password"), 128);
    // The hold stays well within the time a silent connection is left open: every sign-in is
    // answered.
    const TZRVSignInThrottle::TVerdict verdict =
        fSignInThrottle.Admit(aCall->Address, name, fOptions.Limits.IdleMSecs / 2);
    if (!verdict.Admitted) {
        // Rounds the wait up to whole seconds, at least 1: 1500 ms gives (1500 + 999) / 1000 = 2
        // s, and 0 ms gives 1 s.
        const qint64 seconds = std::max<qint64>(1, (verdict.RetryMs + 999) / 1000);
        return Reply(
            aCall, 429,
            {{"error", QStringLiteral("Trop de tentatives de connexion : réessayez dans %1 s").arg(seconds)}},
            {{"Retry-After", QByteArray::number(seconds)}});
    }
    // The database is asked only after HoldMs. The call and the credentials are captured by value
    // so they outlive this handler.
    QTimer::singleShot(int(verdict.HoldMs), Qt::PreciseTimer, this, [this, aCall, name, password] {
        LoadEmployee(name, [this, aCall, name, password](const TEmployee& aEmployee) {
            AnswerSignIn(aCall, name, password, aEmployee);
        });
    });
}

void TZRVDashboard::AnswerSignIn(const TZRVHttpCallPtr& aCall, const QString& aName, const QString& aPassword,
                                 const TEmployee& aEmployee) {
    const bool known = aEmployee.Error.isEmpty();
    const bool right = known && aEmployee.Found && SamePassword(aEmployee.Password, aPassword);
    // A database error is not counted as a failed attempt: the third argument is true only when
    // the read succeeded and the pair was wrong.
    fSignInThrottle.Done(aCall->Address, aName, known && !right);
    if (!known)
        return Fail(aCall, 503, aEmployee.Error);
    // Until the password is right, an unknown name, a wrong password and an inactive account
    // answer alike.
    if (!right)
        return Fail(aCall, 401, QStringLiteral("Nom ou mot de passe incorrect"));
    if (!aEmployee.Active)
        return Fail(aCall, 403, QStringLiteral("Ce compte est désactivé"));
    // A probe session checks that the employee holds at least one of the KnownRights; rights
    // outside that list do not open the dashboard.
    const TZRVDashboardSession probe{aEmployee.Name, aEmployee.Rights, {}, 0};
    if (SessionJson(probe).value("rights").toArray().isEmpty())
        return Fail(aCall, 403, QStringLiteral("Ce compte n'a aucun droit sur le tableau de bord"));
    const QByteArray token = fSessions.Open(aEmployee.Name, aEmployee.Rights);
    // An empty token from fSessions is answered as too many open sessions.
    if (token.isEmpty())
        return Fail(aCall, 503,
                    QStringLiteral("Trop de sessions ouvertes sur le tableau de bord : réessayez plus tard"));
    // HttpOnly keeps the cookie from the page's scripts and SameSite=Strict keeps it out of other
    // sites' requests; Secure is added only under TLS.
    QByteArray cookie = c_Cookie + '=' + token + "; Path=/; HttpOnly; SameSite=Strict";
    if (fSecure)
        cookie += "; Secure";
    // The answer is built from the stored session, so its csrf is the one the session keeps.
    Reply(aCall, 200, SessionJson(*fSessions.Find(token)), {{"Set-Cookie", cookie}});
}

void TZRVDashboard::SignOut(const TZRVHttpCallPtr& aCall) {
    // Ends the session of the cookie's token and tells the browser to drop the cookie with
    // Max-Age=0.
    fSessions.End(aCall->SessionToken);
    Reply(aCall, 200, QJsonObject{},
          {{"Set-Cookie", c_Cookie + "=; Path=/; HttpOnly; SameSite=Strict; Max-Age=0"}});
}

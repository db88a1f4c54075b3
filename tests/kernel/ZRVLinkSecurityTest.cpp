// The encrypted link as a café runs it: no clear link allowed, workstations enrolled with a one-time
// code, a spy on the wire and a rogue server with a certificate of its own.
#include "ZRVServerTestFixture.h"

#include "ZRVClientConfig.h"
#include "ZRVLinkSecurity.h"

#include <QTcpServer>

namespace zrvtest {
namespace {

// Sits between a workstation and the server and keeps every byte that crosses, both ways.
class WireSpy {
public:
    // Listens on any free local port and relays each accepted connection to the server's port.
    explicit WireSpy(quint16 aServerPort) : fServerPort(aServerPort) {
        fListener.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&fListener, &QTcpServer::newConnection, [this] {
            // Loops because several connections may be pending when the signal arrives.
            while (QTcpSocket* in = fListener.nextPendingConnection())
                Relay(in);
        });
    }
    quint16 Port() const { return fListener.serverPort(); }
    const QByteArray& Seen() const { return fSeen; }

private:
    void Relay(QTcpSocket* aIn) {
        // The outgoing socket is a child of the incoming one, so Qt deletes it together with that
        // socket.
        auto* out = new QTcpSocket(aIn);
        const auto pass = [this](QTcpSocket* aFrom, QTcpSocket* aTo) {
            // Bytes from both directions go into one buffer in the order they arrive.
            const QByteArray bytes = aFrom->readAll();
            fSeen += bytes;
            aTo->write(bytes);
        };
        QObject::connect(aIn, &QTcpSocket::readyRead, [=] { pass(aIn, out); });
        QObject::connect(out, &QTcpSocket::readyRead, [=] { pass(out, aIn); });
        QObject::connect(out, &QTcpSocket::disconnected, aIn, &QTcpSocket::disconnectFromHost);
        out->connectToHost(QHostAddress::LocalHost, fServerPort);
        out->waitForConnected(c_EventTimeoutMs); // the spy's own socket, before the first relayed byte
    }

    QTcpServer fListener;
    quint16 fServerPort;
    QByteArray fSeen;
};

class SecureLink : public ServerTest {
protected:
    QTemporaryDir fStations;

    // An empty list allows no address to link in clear, so every peer must use the encrypted link.
    QStringList ClearLinks() const override { return {}; }

    // A workstation with a key of its own in aKeyFolder, that links encrypted to aPort.
    std::unique_ptr<Workstation> Station(const QString& aKeyFolder, quint16 aPort = 0,
                                         const QString& aName = QStringLiteral("PC01")) {
        // A port of 0 means the fixture server's own port.
        auto ws = std::make_unique<Workstation>(aPort ? aPort : Port(), aName);
        ws->Conn().SetClearLink(false);
        // Each folder name holds one key, so a later station given the same folder reuses the
        // identity enrolled earlier.
        ws->Conn().SetLinkFolder(fStations.filePath(aKeyFolder));
        return ws;
    }
    // Waits until the link is either ready or refused.
    static bool Settled(Workstation& aWs) {
        // Either outcome ends the wait. A false result means neither arrived before WaitUntil gave
        // up.
        return WaitUntil([&] { return aWs.Conn().Ready() || !aWs.Conn().LinkRefusal().isEmpty(); });
    }
    bool LogSays(const QString& aText) {
        // Rereads the whole log on each poll, because the server may write the line some time
        // after the test's action.
        return WaitUntil([&] { return QString::fromUtf8(ReadLog()).contains(aText); });
    }
    QByteArray ReadLog() const {
        QFile file(fLogger.LogFile());
        // A log that cannot be opened reads as empty rather than failing the test.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

TEST_F(SecureLink, AWorkstationEnrolsOnceWithItsCodeAndThenLinksWithoutIt) {
    auto ws = Station("pc01");
    ws->Conn().SetEnrolmentCode(fServer->Links().NewCode());
    ASSERT_TRUE(ws->ConnectReady()) << ws->Conn().LinkRefusal().toStdString();
    // Enrolment stores the server certificate's fingerprint on the workstation, and the first slot
    // is not a clear link.
    const QByteArray pinned = ws->Conn().PinnedServer();
    EXPECT_EQ(pinned, ZRVFingerprint(fServer->Links().Identity().Certificate));
    ASSERT_EQ(fServer->Links().Stations().size(), 1u);
    EXPECT_EQ(fServer->Links().Stations().front().Name, "PC01");
    EXPECT_FALSE(Slot(1)->ClearLink());
    // Dropping the station ends its link before the second start reuses the same key folder.
    ws.reset();

    // The next start: the same key, the server pinned, no code.
    auto again = Station("pc01");
    // With the fingerprint pinned and no code given, the station links on its key alone.
    again->Conn().SetPinnedServer(pinned);
    EXPECT_TRUE(again->ConnectReady()) << again->Conn().LinkRefusal().toStdString();
}

TEST_F(SecureLink, NoCodeAWrongCodeOrACodeAlreadyUsedEnrolsNothing) {
    const QString code = fServer->Links().NewCode();
    // This first enrolment uses up the code, so the "reused" case meets a spent code, while a
    // freshly generated code counts as wrong.
    auto first = Station("first");
    first->Conn().SetEnrolmentCode(code);
    ASSERT_TRUE(first->ConnectReady());

    struct Case {
        const char* Folder;
        QString Code;
        const char* Refusal;
    };
    const Case cases[] = {
        {"none", QString(), "Poste non enrôlé"},
        {"wrong", ZRVNewEnrolmentCode(), "Code d'enrôlement refusé par le serveur"},
        {"reused", code, "Code d'enrôlement refusé par le serveur"},
    };
    for (const Case& c : cases) {
        auto ws = Station(QString::fromLatin1(c.Folder), 0, QStringLiteral("PC02"));
        ws->Conn().SetEnrolmentCode(c.Code);
        ws->Conn().OpenConnection();
        ASSERT_TRUE(Settled(*ws)) << c.Folder;
        EXPECT_FALSE(ws->Conn().Ready()) << c.Folder;
        EXPECT_TRUE(ws->Conn().LinkRefusal().startsWith(QString::fromUtf8(c.Refusal)))
            << c.Folder << ": " << ws->Conn().LinkRefusal().toStdString();
        EXPECT_TRUE(ws->Conn().PinnedServer().isEmpty()) << c.Folder;
    }
    // After the three refusals, only the first station is enrolled.
    EXPECT_EQ(fServer->Links().Stations().size(), 1u);
    EXPECT_TRUE(LogSays(QStringLiteral("no code waiting matches"))) << ReadLog().toStdString();
}

TEST_F(SecureLink, ACodeTypedWithSpacesAndSmallLettersIsTheSameCode) {
    const QString code = fServer->Links().NewCode();
    auto ws = Station("typed");
    // The code is turned to lower case, its dashes become spaces and it gets a space on each side,
    // and the server still matches it.
    ws->Conn().SetEnrolmentCode(u' ' + code.toLower().replace(u'-', u' ') + u' ');
    EXPECT_TRUE(ws->ConnectReady()) << ws->Conn().LinkRefusal().toStdString();
}

TEST_F(SecureLink, ARogueServerWithAnotherCertificateIsRefusedAndTheStoredServerStays) {
    auto ws = Station("pc01");
    ws->Conn().SetEnrolmentCode(fServer->Links().NewCode());
    ASSERT_TRUE(ws->ConnectReady());
    const QByteArray pinned = ws->Conn().PinnedServer();
    TZRVClientConfig config;
    config.SetServerAddress(QStringLiteral("serveur-du-cafe"));
    ws.reset();

    // Another server on the café's network, with its own keys, that would enrol anyone.
    TZRVServerConnection rogue;
    // Port 0 lets the rogue take any free port, which ServerPort then reports.
    rogue.SetServerPort(0);
    rogue.SetDiscoveryPort(0);
    // Its own key folder gives the rogue a certificate of its own, different from the fingerprint
    // the station pinned.
    rogue.Links().SetFolder(fDir.filePath(QStringLiteral("rogue")));
    rogue.Open();
    auto victim = Station("pc01", quint16(rogue.ServerPort()));
    victim->Conn().SetPinnedServer(pinned);
    victim->Conn().OpenConnection();
    ASSERT_TRUE(Settled(*victim));
    EXPECT_FALSE(victim->Conn().Ready());
    // The station refuses the rogue, keeps its pinned fingerprint and leaves the configured server
    // address as it was. The rogue enrols nobody.
    EXPECT_TRUE(victim->Conn().LinkRefusal().contains(QStringLiteral("n'est pas celui")));
    EXPECT_EQ(victim->Conn().PinnedServer(), pinned);
    EXPECT_EQ(config.ServerAddress(), "serveur-du-cafe");
    EXPECT_TRUE(rogue.Links().Stations().empty());
}

TEST_F(SecureLink, ALoginSeenOnTheWireShowsNoTicketCodeAndNoMessage) {
    // The ticket code gives the wire a known text to search for.
    AddTicket(QStringLiteral("SECRET42"), {});
    WireSpy spy(Port());
    auto ws = Station("pc01", spy.Port());
    ws->Conn().SetEnrolmentCode(fServer->Links().NewCode());
    ASSERT_TRUE(ws->ConnectReady()) << ws->Conn().LinkRefusal().toStdString();
    ws->User().OpenTicket(QStringLiteral("SECRET42"));
    ASSERT_EQ(ws->Outcome(QStringLiteral("Open")), "Open");

    ASSERT_FALSE(spy.Seen().isEmpty());
    EXPECT_FALSE(spy.Seen().contains("SECRET42"));
    // Nothing on the wire reads as a message of the protocol, whatever its envelope.
    TZRVMessageReader reader;
    QStringList bodies;
    reader.SetOnBody([&](const QString& aBody) { bodies << aBody; });
    // Feeding everything the spy saw to a protocol reader yields no message body, and the
    // client-connection identifier never appears, so no part of the traffic reads as the protocol.
    reader.Feed(spy.Seen());
    EXPECT_TRUE(bodies.isEmpty());
    EXPECT_FALSE(spy.Seen().contains(c_msgid_ClientConnection.toLatin1()));
}

TEST_F(SecureLink, APeerSpeakingInClearFromAnAddressNotAllowedIsDropped) {
    RawPeer peer(Port());
    ASSERT_TRUE(peer.Connected());
    peer.Send(RawPeer::Handshake(QStringLiteral("PC09")));
    // A handshake sent in clear is answered by closing the connection, and no server handshake
    // comes back.
    EXPECT_TRUE(peer.WaitClosed());
    EXPECT_FALSE(peer.WaitFor(c_SERVER_HANDSHAKE, nullptr, 1));
}

TEST_F(SecureLink, TheServersKeyIsKeptForItsOwnerAlone) {
    // Identity is called first so that the key file exists before its permissions are read.
    fServer->Links().Identity();
    const QFileInfo key(fDir.filePath(QStringLiteral("link/link.key")));
    ASSERT_TRUE(key.exists());
    // Neither the group nor others may read or write the key file.
    EXPECT_EQ(key.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup |
                                   QFileDevice::WriteOther),
              QFileDevice::Permissions());
    // The same folder gives the same identity back.
    TZRVEnrolments again(fDir.filePath(QStringLiteral("link")));
    EXPECT_EQ(ZRVFingerprint(again.Identity().Certificate),
              ZRVFingerprint(fServer->Links().Identity().Certificate));
}

} // namespace
} // namespace zrvtest

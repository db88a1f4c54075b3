// Finding the server through its discovery port and the first setup of a workstation. Every
// question goes to 127.0.0.1 only.

#include "ZRVSetupLib.h"

#include "ZRVClientConfig.h"
#include "ZRVServerConnection.h"

#include "support/EventLoop.h"
#include "support/TempDirs.h"

#include <QHostInfo>
#include <QNetworkDatagram>
#include <QUdpSocket>
#include <gtest/gtest.h>

#include <optional>

using namespace zrvtest;

namespace {

const QHostAddress c_Local(QHostAddress::LocalHost);

// A discovery port that answers the first question with its scripted datagrams, in order (or
// keeps silent), and records the questions.
class ScriptedResponder {
public:
    explicit ScriptedResponder(QList<QByteArray> aAnswers) : fAnswers(std::move(aAnswers)) {
        fSocket.bind(c_Local, 0);
        QObject::connect(&fSocket, &QUdpSocket::readyRead, [this] {
            while (fSocket.hasPendingDatagrams()) {
                const QNetworkDatagram question = fSocket.receiveDatagram();
                fQuestions << question.data();
                // std::exchange empties fAnswers as it hands them out, so only the first question
                // gets the scripted answers. Repeated questions are still recorded in fQuestions
                // but get no reply.
                for (const QByteArray& answer : std::exchange(fAnswers, {}))
                    fSocket.writeDatagram(answer, question.senderAddress(), quint16(question.senderPort()));
            }
        });
    }
    quint16 Port() const { return fSocket.localPort(); }
    const QList<QByteArray>& Questions() const { return fQuestions; }

private:
    QUdpSocket fSocket;
    QList<QByteArray> fAnswers;
    // The payload of every datagram received, in the order it arrived, repeats included.
    QList<QByteArray> fQuestions;
};

// Each Find stores the outcome of one FindServer call in fResult. WaitResult then runs the event
// loop until that callback has fired.
class FindServerTest : public ::testing::Test {
protected:
    // An answer that comes is never late, however slow the machine.
    void Find(quint16 aPort, int aTimeoutMs = c_EventTimeoutMs, QObject* aContext = nullptr,
              int aRepeatMs = c_FindServerRepeat) {
        // The search asks only c_Local on the given port. The callback keeps a copy of whatever
        // outcome it is handed, found or not.
        FindServer(aContext, [this](const TZRVFoundServer& aServer) { fResult = aServer; },
                   {{c_Local}, aPort, aTimeoutMs, aRepeatMs});
    }
    // A false return means WaitUntil stopped waiting before any outcome was delivered.
    bool WaitResult() {
        return WaitUntil([this] { return fResult.has_value(); });
    }

    // This stays empty until the callback runs. It stays empty for good if the context given to
    // Find is destroyed first.
    std::optional<TZRVFoundServer> fResult;
};

TEST_F(FindServerTest, FindsARealServerThroughItsDiscoveryPort) {
    TZRVServerConnection server;
    // Port 0 for both lets the system pick free ports. After Open, DiscoveryPort() and
    // ServerPort() report the ports actually chosen.
    server.SetServerPort(0);
    server.SetDiscoveryPort(0);
    server.Open();
    Find(server.DiscoveryPort());
    EXPECT_FALSE(fResult.has_value()); // the answer comes later, on the event loop
    ASSERT_TRUE(WaitResult());
    EXPECT_TRUE(fResult->Found);
    EXPECT_EQ(fResult->Address, "127.0.0.1");
    EXPECT_EQ(fResult->HostName, QHostInfo::localHostName());
    EXPECT_EQ(fResult->Port, server.ServerPort());
}

TEST_F(FindServerTest, AnswersThatAreNotServersAreIgnored) {
    // Every malformed answer comes before the valid "caisse-1:4242". That is: no colon, port 0,
    // port 70000, empty host, junk after the port, and a 600-character host. The search must skip
    // them all and report the last one.
    ScriptedResponder responder({"nonsense", "cafe:0", "cafe:70000", ":4242", "cafe:42x",
                                 QByteArray(600, 'a') + ":4242", "caisse-1:4242"});
    Find(responder.Port());
    ASSERT_TRUE(WaitResult());
    EXPECT_TRUE(fResult->Found);
    EXPECT_EQ(fResult->HostName, "caisse-1");
    EXPECT_EQ(fResult->Port, 4242);
    EXPECT_EQ(fResult->Address, "127.0.0.1");
}

TEST_F(FindServerTest, NoAnswerWithinTheTimeOutIsNotFound) {
    ScriptedResponder silent({});
    // A 200 ms time-out with a 20 ms repeat leaves room for several repeats before the search
    // reports not found.
    Find(silent.Port(), 200, nullptr, 20);
    ASSERT_TRUE(WaitResult());
    EXPECT_FALSE(fResult->Found);
    EXPECT_TRUE(fResult->Address.isEmpty());
    // The question was asked again while no answer came: the repeat is due before the time-out.
    ASSERT_TRUE(WaitUntil([&] { return silent.Questions().size() >= 2; }));
    EXPECT_EQ(silent.Questions().first(), c_FindServerQuestion);
    EXPECT_EQ(silent.Questions().last(), c_FindServerQuestion);
}

TEST_F(FindServerTest, NothingFollowsOnceTheContextIsGone) {
    ScriptedResponder silent({});
    // The context is created on the heap so it can be deleted while its search is still waiting.
    auto* context = new QObject;
    Find(silent.Port(), 50, context);
    delete context;
    // Asked after it with the same time-out, another search ends after it would have.
    std::optional<TZRVFoundServer> after;
    // This search passes no context, so its callback is tied to no object's lifetime.
    FindServer(nullptr, [&](const TZRVFoundServer& aServer) { after = aServer; },
               {{c_Local}, silent.Port(), 50, c_FindServerRepeat});
    ASSERT_TRUE(WaitUntil([&] { return after.has_value(); }));
    EXPECT_FALSE(fResult.has_value());
}

// ReadServerAnswer fills HostName and Port and returns whether the text is a valid host:port pair.
// A port must be 1 to 65535.
TEST(ServerAnswer, IsHostNameColonPort) {
    TZRVFoundServer server;
    EXPECT_TRUE(ReadServerAnswer("zrv-serveur:12345", server));
    EXPECT_EQ(server.HostName, "zrv-serveur");
    EXPECT_EQ(server.Port, 12345);
    EXPECT_TRUE(ReadServerAnswer("fe80::1:8000", server)); // the port follows the last colon
    EXPECT_EQ(server.HostName, "fe80::1");
    for (const char* wrong :
         {"", "serveur", "serveur:", ":12345", "serveur:0", "serveur:65536", "serveur:-1"})
        EXPECT_FALSE(ReadServerAnswer(wrong, server)) << wrong;
}

// This needs at least one non-loopback IPv4 interface on the machine, otherwise the first
// assertion fails.
TEST(LANBroadcast, AddressesAreIPv4AndNeverLoopback) {
    const QList<QHostAddress> addresses = LANBroadcastAddresses();
    ASSERT_FALSE(addresses.isEmpty());
    for (const QHostAddress& a : addresses) {
        EXPECT_EQ(a.protocol(), QAbstractSocket::IPv4Protocol);
        EXPECT_FALSE(a.isLoopback()) << a.toString().toStdString();
    }
}

// Members are built in declaration order, so the temporary registry exists before fConfig and
// outlives it.
class ClientSetup : public ::testing::Test {
protected:
    TempRegistry fRegistry;
    TZRVClientConfig fConfig;
    std::optional<TZRVFoundServer> fResult;
};

TEST_F(ClientSetup, WritesTheProgramAndTheServerFound) {
    TZRVServerConnection server;
    server.SetServerPort(0);
    server.SetDiscoveryPort(0);
    server.Open();
    DoClientSetup(&fConfig, "/usr/bin/Client", [this](const TZRVFoundServer& aServer) { fResult = aServer; },
                  {{c_Local}, server.DiscoveryPort(), c_EventTimeoutMs});
    // A fresh TZRVClientConfig reads from storage, so this proves the executable name was written
    // before DoClientSetup returned. The server settings come only once the search answers.
    EXPECT_EQ(TZRVClientConfig().ExeName(), "/usr/bin/Client");
    ASSERT_TRUE(WaitUntil([this] { return fResult.has_value(); }));
    EXPECT_TRUE(fResult->Found);
    TZRVClientConfig stored;
    EXPECT_EQ(stored.ServerAddress(), "127.0.0.1");
    EXPECT_EQ(stored.ServerPort(), server.ServerPort());
}

TEST_F(ClientSetup, KeepsTheServerSettingsWhenNoneAnswers) {
    // These preset settings must survive a search that gets no answer.
    fConfig.SetServerAddress("caisse");
    fConfig.SetServerPort(4000);
    ScriptedResponder silent({});
    DoClientSetup(&fConfig, "/usr/bin/Client", [this](const TZRVFoundServer& aServer) { fResult = aServer; },
                  {{c_Local}, silent.Port(), 100});
    ASSERT_TRUE(WaitUntil([this] { return fResult.has_value(); }));
    EXPECT_FALSE(fResult->Found);
    EXPECT_EQ(fConfig.ServerAddress(), "caisse");
    EXPECT_EQ(fConfig.ServerPort(), 4000);
    // The executable name is written even when no server answered.
    EXPECT_EQ(fConfig.ExeName(), "/usr/bin/Client");
}

} // namespace

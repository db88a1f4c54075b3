/*
 * Finds the café's server by UDP broadcast and fills a client configuration from its answer.
 * FindServer creates a TZRVServerFinder parented to the caller's context, so the finder and its
 * pending timers go with that context. The finder sends the question to every address at once,
 * again on each repeat tick, and reads datagrams as they arrive. It ends through Finish on the
 * first valid answer, on the time-out or on a failed bind. DoClientSetup wraps the caller's
 * callback so the configuration is written before that callback runs.
 */
#include "ZRVSetupLib.h"

#include "ZRVClientConfig.h"

#include <QCoreApplication>
#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QTimer>
#include <QUdpSocket>

namespace {

// Longer datagrams are not answers; a host name is at most this long.
constexpr qint64 c_MaxAnswer = 512;
constexpr qsizetype c_MaxHostName = 255;

// One search: asks until the first valid answer or the time-out, reports once and goes.
class TZRVServerFinder : public QObject {
public:
    TZRVServerFinder(QObject* aContext, TZRVFindServerEvent aDone, const TZRVFindServerOptions& aOptions)
        : QObject(aContext ? aContext : QCoreApplication::instance()), fDone(std::move(aDone)),
          fAddresses(aOptions.Addresses.isEmpty() ? LANBroadcastAddresses() : aOptions.Addresses),
          fPort(aOptions.Port) {
        connect(&fSocket, &QUdpSocket::readyRead, this, &TZRVServerFinder::ReadAnswers);
        connect(&fRepeat, &QTimer::timeout, this, &TZRVServerFinder::Ask);
        // Port 0 lets the system pick a free port; the answers come back to it.
        if (!fSocket.bind(QHostAddress::AnyIPv4, 0)) {
            // Reporting on the next turn keeps aDone from running inside the FindServer call
            // itself.
            QTimer::singleShot(0, this, [this] { Finish({}); });
            return;
        }
        fRepeat.start(aOptions.RepeatMs);
        QTimer::singleShot(aOptions.TimeoutMs, this, [this] { Finish({}); });
        // With the defaults of 2000 and 500 ms, the question goes out at 0, 500, 1000 and 1500 ms,
        // and possibly once more at 2000 before the time-out.
        Ask();
    }

private:
    void Ask() {
        for (const QHostAddress& address : std::as_const(fAddresses))
            fSocket.writeDatagram(c_FindServerQuestion, address, fPort);
    }

    void ReadAnswers() {
        while (fSocket.hasPendingDatagrams()) {
            // Reading one byte past the limit exposes an oversized datagram: 513 bytes read means
            // a longer one, and it is rejected.
            const QNetworkDatagram datagram = fSocket.receiveDatagram(c_MaxAnswer + 1);
            TZRVFoundServer server;
            if (datagram.data().size() > c_MaxAnswer || !ReadServerAnswer(datagram.data(), server))
                continue;
            // The workstation connects to the sender's address, not to the host name the answer
            // gives.
            server.Address = datagram.senderAddress().toString();
            return Finish(server);
        }
    }

    void Finish(const TZRVFoundServer& aServer) {
        // The time-out, or a second answer, can still arrive after the first finish while deletion
        // is pending.
        if (fFinished)
            return;
        fFinished = true;
        fRepeat.stop();
        fSocket.close();
        // deleteLater only queues the deletion, so the callback below still runs on a live finder.
        deleteLater();
        if (fDone)
            fDone(aServer);
    }

    TZRVFindServerEvent fDone;
    QList<QHostAddress> fAddresses;
    quint16 fPort;
    QUdpSocket fSocket;
    QTimer fRepeat;
    bool fFinished = false;
};

} // namespace

QList<QHostAddress> LANBroadcastAddresses() {
    QList<QHostAddress> addresses;
    const auto interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface& i : interfaces) {
        const auto flags = i.flags();
        if (!(flags & QNetworkInterface::IsUp) || !(flags & QNetworkInterface::CanBroadcast) ||
            (flags & QNetworkInterface::IsLoopBack))
            continue;
        // Two entries on the same subnet share one broadcast address, which is kept once.
        for (const QNetworkAddressEntry& entry : i.addressEntries())
            if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol && !entry.broadcast().isNull() &&
                !addresses.contains(entry.broadcast()))
                addresses << entry.broadcast();
    }
    if (addresses.isEmpty())
        addresses << QHostAddress(QHostAddress::Broadcast);
    return addresses;
}

bool ReadServerAnswer(const QByteArray& aAnswer, TZRVFoundServer& aServer) {
    const QString text = QString::fromUtf8(aAnswer);
    // Everything before the last colon is the host name: "CAFE-SRV:4000" gives colon 8, host
    // "CAFE-SRV" and port 4000. With ":4000", colon 0 leaves ok false.
    const qsizetype colon = text.lastIndexOf(u':');
    bool ok = false;
    const int port = colon > 0 ? QStringView(text).mid(colon + 1).toInt(&ok) : 0;
    // A colon past 255 means the host name is longer than 255 characters.
    if (!ok || port < 1 || port > 65535 || colon > c_MaxHostName)
        return false;
    aServer.Found = true;
    aServer.HostName = text.left(colon);
    aServer.Port = port;
    return true;
}

void FindServer(QObject* aContext, TZRVFindServerEvent aDone, const TZRVFindServerOptions& aOptions) {
    // Not leaked: the parent owns the finder, and Finish deletes it.
    new TZRVServerFinder(aContext, std::move(aDone), aOptions);
}

void DoClientSetup(TZRVClientConfig* aConfig, const QString& aExeName, TZRVFindServerEvent aDone,
                   const TZRVFindServerOptions& aOptions) {
    // Recorded before the search, so it is kept even when no server answers.
    aConfig->SetExeName(aExeName);
    // Passing aConfig as the context deletes the finder together with the configuration, so the
    // captured pointer is never used after it is gone.
    FindServer(
        aConfig,
        [aConfig, aDone = std::move(aDone)](const TZRVFoundServer& aServer) {
            if (aServer.Found) {
                aConfig->SetServerAddress(aServer.Address);
                aConfig->SetServerPort(aServer.Port);
            }
            if (aDone)
                aDone(aServer);
        },
        aOptions);
}

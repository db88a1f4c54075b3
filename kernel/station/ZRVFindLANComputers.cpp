/*
 * Reads the kernel neighbour table into answered IPv4 addresses grouped by device, then hands them
 * to a self-deleting lookup object that asks for a name for each address and reports once. The
 * lookup object is parented to the application, so it outlives the call, and FindLANComputers
 * returns at once. The report comes when every lookup has answered or when the timeout fires,
 * whichever is first, with unresolved entries left as addresses.
 */
#include "ZRVFindLANComputers.h"

#include <QCoreApplication>
#include <QFile>
#include <QHostAddress>
#include <QHostInfo>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

// Lines longer than this are not table entries; reading stops after c_MaxLines lines.
constexpr qint64 c_MaxLineLength = 512;
constexpr int c_MaxLines = 65536;
// The entry has been answered (ATF_COM).
constexpr uint c_FlagComplete = 0x2;

// One line: address, hardware type, flags, hardware address, mask, device.
bool ParseEntry(const QString& aLine, TZRVNeighbour& aEntry) {
    const QStringList fields = aLine.split(u' ', Qt::SkipEmptyParts);
    if (fields.size() != 6)
        return false;
    bool ok = false;
    // The flags are read as hex. An entry with the complete flag clear, or with an IPv6 or
    // unreadable address, is skipped.
    const uint flags = fields[2].toUInt(&ok, 16);
    if (!ok || !(flags & c_FlagComplete) ||
        QHostAddress(fields[0]).protocol() != QAbstractSocket::IPv4Protocol)
        return false;
    aEntry = {fields[0], fields[5]};
    return true;
}

// Resolves the names of a list of neighbours, then reports the list once and goes. Answers that
// come after the report are dropped with this object.
class TZRVLANLookup : public QObject {
public:
    TZRVLANLookup(const std::vector<TZRVNeighbour>& aNeighbours, TZRVLANComputersEvent aDone, int aTimeoutMs,
                  const TZRVNameLookup& aLookup)
        : QObject(QCoreApplication::instance()), fDone(std::move(aDone)) {
        // Each name starts as its address, so an entry that never resolves is reported by its
        // address.
        for (const TZRVNeighbour& n : aNeighbours)
            fNames << n.Address;
        fPending = int(fNames.size());
        for (int i = 0; i < fNames.size(); ++i)
            aLookup(fNames[i], this, [this, i](const QString& aName) { Resolved(i, aName); });
        // With no neighbours the timer fires at once, so the report still comes from the event
        // loop and never from inside the constructor.
        QTimer::singleShot(fPending == 0 ? 0 : aTimeoutMs, this, &TZRVLANLookup::Finish);
    }

private:
    void Resolved(int aIndex, const QString& aName) {
        if (!aName.isEmpty())
            fNames[aIndex] = aName;
        // When the last answer arrives before the timeout, Finish runs here and the later timer
        // call finds fFinished set.
        if (--fPending == 0)
            Finish();
    }

    void Finish() {
        if (fFinished)
            return;
        fFinished = true;
        auto list = std::make_unique<TStringList>();
        for (const QString& name : std::as_const(fNames))
            list->Add(u"\\\\"_s + name);
        // Deletion is deferred, so calling fDone after it is still valid. Answers that arrive with
        // this object as their context are dropped once it is gone.
        deleteLater();
        if (fDone)
            fDone(0, std::move(list));
    }

    TZRVLANComputersEvent fDone;
    QStringList fNames;
    int fPending = 0;
    bool fFinished = false;
};

} // namespace

bool ReadNeighbourTable(const QString& aFileName, std::vector<TZRVNeighbour>& aNeighbours) {
    QFile file(aFileName);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    QStringList networks;
    std::vector<std::vector<TZRVNeighbour>> groups;
    // The first line is the column header and is discarded.
    file.readLine(c_MaxLineLength); // the header
    // Skipped and malformed lines also count toward c_MaxLines.
    for (int n = 0; n < c_MaxLines && !file.atEnd(); ++n) {
        TZRVNeighbour entry;
        if (!ParseEntry(QString::fromLatin1(file.readLine(c_MaxLineLength)).trimmed(), entry))
            continue;
        qsizetype group = networks.indexOf(entry.Network);
        // Once c_MaxLANEntries networks are known, entries of any further network find no group
        // and are dropped.
        if (group < 0 && networks.size() < c_MaxLANEntries) {
            group = networks.size();
            networks << entry.Network;
            groups.emplace_back();
        }
        if (group >= 0 && groups[size_t(group)].size() < size_t(c_MaxLANEntries))
            groups[size_t(group)].push_back(entry);
    }
    aNeighbours.clear();
    // Groups are joined in first-seen order, so the entries of one network stay together.
    for (const auto& g : groups)
        aNeighbours.insert(aNeighbours.end(), g.begin(), g.end());
    return true;
}

void ReverseLookup(const QString& aAddress, QObject* aContext,
                   std::function<void(const QString& aName)> aResolved) {
    // The answer arrives as an event, never inside lookupHost itself, and not once aContext is gone.
    QHostInfo::lookupHost(
        aAddress, aContext, [aAddress, aResolved = std::move(aResolved)](const QHostInfo& aInfo) {
            // A resolver that hands the address back as the name counts as giving no name.
            const bool named = aInfo.error() == QHostInfo::NoError && aInfo.hostName() != aAddress;
            aResolved(named ? aInfo.hostName() : QString());
        });
}

int FindLANComputers(TZRVLANComputersEvent aDone, const QString& aNeighbourTable, int aLookupTimeoutMs,
                     const TZRVNameLookup& aLookup) {
    std::vector<TZRVNeighbour> neighbours;
    if (!ReadNeighbourTable(aNeighbourTable, neighbours))
        return c_ERROR_NO_NETWORK;
    // The object deletes itself after reporting, so nothing keeps a pointer to it.
    new TZRVLANLookup(neighbours, std::move(aDone), aLookupTimeoutMs, aLookup);
    return 0;
}

#pragma once
// The server's side of the encrypted link: its own key and certificate, the workstations enrolled
// (each by its certificate's fingerprint), the one-time codes waiting to enrol one, and the
// addresses of the old workstations allowed a clear link. All but the last live in one folder,
// readable by the server's user only, so that the operator's commands (another process) can issue a
// code that the running server honours.

#include "ZRVLinkSecurity.h"

#include <QDateTime>
#include <QStringList>

#include <optional>
#include <vector>

// One enrolled workstation.
struct TZRVEnrolledStation {
    QByteArray Fingerprint;
    QString Name;
    QDateTime Enrolled;
};

class TZRVEnrolments {
public:
    static constexpr int c_DefaultCodeMinutes = 15;

    explicit TZRVEnrolments(QString aFolder = {}) : fFolder(std::move(aFolder)) {}

    QString Folder() const { return fFolder; }
    void SetFolder(const QString& aFolder);

    // The server's identity, made in the folder on first use. Raises EZRVError.
    const TZRVLinkIdentity& Identity();

    bool Enrolled(const QByteArray& aFingerprint) const;
    std::vector<TZRVEnrolledStation> Stations() const;
    // Forgets a workstation: its next link must enrol again. False when it was not enrolled.
    bool Revoke(const QByteArray& aFingerprint);

    // A new one-time code, valid aMinutes. Raises EZRVError when it cannot be kept.
    QString NewCode(int aMinutes = c_DefaultCodeMinutes);
    // When aProof proves a code waiting (unexpired) for the link between this server and the
    // workstation aFingerprint: the code is used up, the workstation enrolled as aName, and the
    // answer is the server's own proof. Nothing otherwise.
    std::optional<QByteArray> Enrol(const QByteArray& aFingerprint, const QString& aName,
                                    const QByteArray& aProof);

    // Old workstations that cannot encrypt: the addresses allowed a clear link (none by default).
    QStringList ClearLinks() const { return fClearLinks; }
    void SetClearLinks(const QStringList& aAddresses) { fClearLinks = aAddresses; }
    // aPeerAddress: the peer's address as text, an IPv4 peer in its dotted form.
    bool ClearAllowed(const QString& aPeerAddress) const;

private:
    struct TCode {
        QString Code;
        qint64 Expires = 0;
    };
    std::vector<TCode> Codes() const;
    void KeepCodes(const std::vector<TCode>& aCodes) const;
    void KeepStations(const std::vector<TZRVEnrolledStation>& aStations) const;
    QString PathOf(const QString& aFile) const;

    QString fFolder;
    std::optional<TZRVLinkIdentity> fIdentity;
    QStringList fClearLinks;
};

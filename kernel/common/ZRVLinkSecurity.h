#pragma once
// The encrypted link between workstation and server. Each end has its own key pair and a
// self-signed certificate, made on first use and kept in a folder of its own; neither trusts a
// certificate authority. Trust comes from enrolment: the operator shows a one-time code, typed once
// at the workstation; each end proves to the other that it knows the code, bound to both
// certificates of the encrypted link, so that a program in between (which has other certificates)
// learns nothing it can use. After it, the workstation accepts only the server's certificate and
// the server only the certificates of enrolled workstations.

#include <QByteArray>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QString>

// One end's key and certificate.
struct TZRVLinkIdentity {
    QSslKey Key;
    QSslCertificate Certificate;
};

// The identity kept in aFolder (made there, readable by its owner only, when there is none);
// aName is the certificate's common name. Raises EZRVError when it can be neither read nor made.
TZRVLinkIdentity ZRVLinkIdentity(const QString& aFolder, const QString& aName);

// Replaces the file aPath by aData at once, readable and writable by its owner only. Raises
// EZRVError when it cannot.
void ZRVWriteOwnerOnly(const QString& aPath, const QByteArray& aData);

// The certificate's SHA-256 digest in hexadecimal: what each end pins.
QByteArray ZRVFingerprint(const QSslCertificate& aCertificate);

// The TLS settings of both ends: TLS 1.2 or later, the identity presented, the peer's certificate
// asked for but checked by its fingerprint rather than by an authority.
QSslConfiguration ZRVLinkConfiguration(const TZRVLinkIdentity& aIdentity);

// A new one-time enrolment code: 12 letters and digits that cannot be mistaken for one another,
// grouped by four ("K7QM-3XHP-WR9T"), about 60 bits.
QString ZRVNewEnrolmentCode();
// The code as typed, reduced to what counts: upper case, no spaces or dashes.
QString ZRVEnrolmentCodeKey(const QString& aTyped);

// What each end sends to prove it knows the code: a keyed digest of its role and both certificates'
// fingerprints, in hexadecimal.
enum class TZRVLinkRole { Workstation, Server };
QByteArray ZRVEnrolmentProof(const QString& aCode, TZRVLinkRole aRole, const QByteArray& aServerFingerprint,
                             const QByteArray& aWorkstationFingerprint);
// Compares two proofs in a time that does not depend on where they differ.
bool ZRVSameProof(const QByteArray& aLeft, const QByteArray& aRight);

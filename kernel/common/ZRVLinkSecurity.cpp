/*
 * Makes and loads each end's P-256 key and self-signed certificate, kept as PEM files in an
 * owner-only folder, and builds the Qt TLS settings that present them. ZRVLinkIdentity is the
 * entry point: it makes both files only when both are absent, then reads them back, so a new
 * identity is parsed the same way as a stored one. The enrolment helpers draw a grouped random
 * code, normalise what was typed, derive an HMAC-SHA-256 proof over the role and both
 * fingerprints, and compare two proofs.
 */
#include "ZRVLinkSecurity.h"

#include "ZRVError.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QSaveFile>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <memory>

namespace {
const QString c_KeyFile = QStringLiteral("link.key");
const QString c_CertificateFile = QStringLiteral("link.crt");
// 366 days a year keeps the validity at twenty years or more, whatever the leap years.
constexpr long c_CertificateDays = 20 * 366;

// The OpenSSL free function becomes the unique_ptr's deleter, so every early exit through Fail
// releases what was already allocated.
template <class T, void (*Free)(T*)> using TOwned = std::unique_ptr<T, decltype([](T* p) { Free(p); })>;
using TKey = TOwned<EVP_PKEY, EVP_PKEY_free>;
using TCertificate = TOwned<X509, X509_free>;
using TBio = TOwned<BIO, BIO_free_all>;

[[noreturn]] void Fail(const QString& aWhat) {
    throw EZRVError(QStringLiteral("The link's keys: %1").arg(aWhat));
}

// The pointer points into the BIO's own buffer; the QByteArray copies it before the BIO is freed.
QByteArray BioText(BIO* aBio) {
    char* data = nullptr;
    const long size = BIO_get_mem_data(aBio, &data);
    return QByteArray(data, qsizetype(size));
}

TCertificate SelfSigned(EVP_PKEY* aKey, const QString& aName) {
    TCertificate x509(X509_new());
    // Dropping the top bit keeps the serial within 63 bits.
    uint64_t serial = QRandomGenerator::system()->generate64() >> 1;
    TOwned<ASN1_INTEGER, ASN1_INTEGER_free> number(ASN1_INTEGER_new());
    // The common name is cut to 64 characters, the upper bound X.509 sets for it.
    const QByteArray commonName = aName.left(64).toUtf8();
    // The chain stops at the first failing call and every failure gives the same error. Version
    // value 2 means X.509 v3. Starting validity a day early allows for a clock that runs behind.
    // Setting the issuer to the subject makes the certificate self-signed.
    const bool made =
        x509 && number && X509_set_version(x509.get(), 2) && ASN1_INTEGER_set_uint64(number.get(), serial) &&
        X509_set_serialNumber(x509.get(), number.get()) &&
        X509_gmtime_adj(X509_getm_notBefore(x509.get()), -86400) &&
        X509_time_adj_ex(X509_getm_notAfter(x509.get()), c_CertificateDays, 0, nullptr) &&
        X509_set_pubkey(x509.get(), aKey) &&
        X509_NAME_add_entry_by_txt(X509_get_subject_name(x509.get()), "CN", MBSTRING_UTF8,
                                   reinterpret_cast<const unsigned char*>(commonName.constData()),
                                   int(commonName.size()), -1, 0) &&
        X509_set_issuer_name(x509.get(), X509_get_subject_name(x509.get())) &&
        X509_sign(x509.get(), aKey, EVP_sha256()) > 0;
    if (!made)
        Fail(QStringLiteral("the certificate could not be made"));
    return x509;
}

// A new P-256 key and its certificate, in PEM.
std::pair<QByteArray, QByteArray> NewIdentityPem(const QString& aName) {
    TKey key(EVP_EC_gen("P-256"));
    if (!key)
        Fail(QStringLiteral("no key could be made"));
    const TCertificate x509 = SelfSigned(key.get(), aName);
    TBio keyPem(BIO_new(BIO_s_mem()));
    TBio certificatePem(BIO_new(BIO_s_mem()));
    // The private key is written with no cipher, so the file's owner-only permissions are all that
    // guard it.
    if (!keyPem || !certificatePem ||
        !PEM_write_bio_PrivateKey(keyPem.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) ||
        !PEM_write_bio_X509(certificatePem.get(), x509.get()))
        Fail(QStringLiteral("the key could not be written"));
    return {BioText(keyPem.get()), BioText(certificatePem.get())};
}

QByteArray Read(const QString& aPath) {
    QFile file(aPath);
    if (!file.open(QIODevice::ReadOnly))
        Fail(QStringLiteral("%1 could not be read: %2").arg(aPath, file.errorString()));
    // Only the first 64 KiB of the file is read.
    return file.read(64 * 1024);
}

void MakeIdentity(const QDir& aFolder, const QString& aName) {
    // The folder is narrowed to its owner before any key is written into it.
    if (!aFolder.mkpath(QStringLiteral(".")) ||
        !QFile::setPermissions(aFolder.absolutePath(),
                               QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner))
        Fail(QStringLiteral("the folder %1 could not be made").arg(aFolder.absolutePath()));
    const auto [key, certificate] = NewIdentityPem(aName);
    // The key first: a certificate without its key is never left behind.
    ZRVWriteOwnerOnly(aFolder.filePath(c_KeyFile), key);
    ZRVWriteOwnerOnly(aFolder.filePath(c_CertificateFile), certificate);
}

QByteArray Alphabet() {
    // No 0/O, 1/I/L, 2/Z, 5/S, 8/B: what is read aloud or copied by hand comes back the same.
    return QByteArrayLiteral("ACDEFGHJKMNPQRTUVWXY345679");
}
} // namespace

TZRVLinkIdentity ZRVLinkIdentity(const QString& aFolder, const QString& aName) {
    const QDir folder(aFolder);
    // If exactly one of the two files exists, nothing is made: Read then fails on the missing one,
    // and the existing file is never overwritten.
    if (!folder.exists(c_KeyFile) && !folder.exists(c_CertificateFile))
        MakeIdentity(folder, aName);
    // The key is parsed as EC, matching the P-256 keys made here; a parse failure gives a null
    // value, which is checked next.
    TZRVLinkIdentity identity{QSslKey(Read(folder.filePath(c_KeyFile)), QSsl::Ec, QSsl::Pem),
                              QSslCertificate(Read(folder.filePath(c_CertificateFile)), QSsl::Pem)};
    if (identity.Key.isNull() || identity.Certificate.isNull())
        Fail(QStringLiteral("%1 holds no usable key and certificate").arg(aFolder));
    return identity;
}

void ZRVWriteOwnerOnly(const QString& aPath, const QByteArray& aData) {
    QSaveFile file(aPath);
    // QSaveFile replaces aPath only at commit. If opening, setting permissions or writing fails,
    // commit is never reached and the old file stays as it was.
    if (!file.open(QIODevice::WriteOnly) ||
        !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
        file.write(aData) != aData.size() || !file.commit())
        throw EZRVError(QStringLiteral("%1 could not be written: %2").arg(aPath, file.errorString()));
}

QByteArray ZRVFingerprint(const QSslCertificate& aCertificate) {
    // A null certificate gives an empty array instead of a digest.
    return aCertificate.isNull() ? QByteArray() : aCertificate.digest(QCryptographicHash::Sha256).toHex();
}

QSslConfiguration ZRVLinkConfiguration(const TZRVLinkIdentity& aIdentity) {
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setProtocol(QSsl::TlsV1_2OrLater);
    configuration.setLocalCertificate(aIdentity.Certificate);
    configuration.setPrivateKey(aIdentity.Key);
    // QueryPeer asks for the peer's certificate without failing the handshake over authority
    // checks, and the empty CA list trusts no authority; pinning the fingerprint is left to the
    // caller.
    configuration.setPeerVerifyMode(QSslSocket::QueryPeer);
    configuration.setCaCertificates({});
    return configuration;
}

QString ZRVNewEnrolmentCode() {
    const QByteArray alphabet = Alphabet();
    QString code;
    // A dash goes before places 4 and 8, which gives 14 characters such as "ACDE-FGHJ-KMNP"; each
    // place is drawn uniformly from the 26 symbols.
    for (int i = 0; i < 12; ++i) {
        if (i > 0 && i % 4 == 0)
            code += u'-';
        code += QChar(alphabet.at(qsizetype(QRandomGenerator::system()->bounded(quint32(alphabet.size())))));
    }
    return code;
}

QString ZRVEnrolmentCodeKey(const QString& aTyped) {
    QString key;
    // Letters are raised, so "k7qm 3xhp" gives "K7QM3XHP". Characters outside the alphabet are
    // kept, so a mistyped code simply gives a different key.
    for (const QChar c : aTyped)
        if (c != u'-' && !c.isSpace())
            key += c.toUpper();
    return key;
}

QByteArray ZRVEnrolmentProof(const QString& aCode, TZRVLinkRole aRole, const QByteArray& aServerFingerprint,
                             const QByteArray& aWorkstationFingerprint) {
    // The key is the normalised code, so different typings of the same code give the same proof.
    QMessageAuthenticationCode mac(QCryptographicHash::Sha256, ZRVEnrolmentCodeKey(aCode).toUtf8());
    // The role prefix makes the two ends' proofs differ, so neither can send the other's proof
    // back as its own. The fingerprints always go in server, workstation order, so both ends hash
    // the same input for a given role.
    mac.addData(aRole == TZRVLinkRole::Server ? QByteArrayLiteral("server\n")
                                              : QByteArrayLiteral("workstation\n"));
    mac.addData(aServerFingerprint + '\n' + aWorkstationFingerprint);
    return mac.result().toHex();
}

bool ZRVSameProof(const QByteArray& aLeft, const QByteArray& aRight) {
    // Unequal lengths return at once, and empty proofs never match. Otherwise the XOR of every
    // byte pair is accumulated with no early exit.
    if (aLeft.size() != aRight.size() || aLeft.isEmpty())
        return false;
    unsigned char difference = 0;
    for (qsizetype i = 0; i < aLeft.size(); ++i)
        difference |= static_cast<unsigned char>(aLeft[i] ^ aRight[i]);
    return difference == 0;
}

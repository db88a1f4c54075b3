/*
 * Keeps the workstation's link state as values under the client main key's Link subkey, all read
 * and written through the inherited Get and Set, whose setter results are dropped. The pinned
 * fingerprint is kept as text: Latin-1 maps each byte to one character and back, so the bytes
 * survive the round trip.
 */
#include "ZRVLinkConfig.h"

#include "ZRVClientConfig.h"
#include "ZRVFolders.h"

namespace {
const QString c_LinkKey = ZRVClientConfig::c_MAINKEY + QStringLiteral("\\Link");
const TZRVSetting<QString> c_PinnedServer{c_LinkKey, QStringLiteral("ServerCertificate"), {}};
const TZRVSetting<QString> c_EnrolmentCode{c_LinkKey, QStringLiteral("EnrolmentCode"), {}};
const TZRVSetting<bool> c_ClearLink{c_LinkKey, QStringLiteral("ClearLink"), false};
} // namespace

QByteArray TZRVLinkConfig::PinnedServer() const {
    // A missing value reads as empty text, so an unpinned server gives an empty byte array.
    return Get(c_PinnedServer).toLatin1();
}

void TZRVLinkConfig::SetPinnedServer(const QByteArray& aFingerprint) {
    Set(c_PinnedServer, QString::fromLatin1(aFingerprint));
}

QString TZRVLinkConfig::EnrolmentCode() const {
    return Get(c_EnrolmentCode);
}

void TZRVLinkConfig::SetEnrolmentCode(const QString& aCode) {
    Set(c_EnrolmentCode, aCode);
}

bool TZRVLinkConfig::ClearLink() const {
    return Get(c_ClearLink);
}

void TZRVLinkConfig::SetClearLink(bool aValue) {
    Set(c_ClearLink, aValue);
}

QString TZRVLinkConfig::Folder() {
    // A path under the data folder, not a store value; it needs no object.
    return ZRVDataFolder() + QStringLiteral("/link");
}

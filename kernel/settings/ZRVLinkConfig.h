#pragma once
// The workstation's side of the encrypted link, as kept on the machine: the server it enrolled
// with (its certificate's fingerprint), a code waiting to enrol, whether the café allows this
// workstation a clear link, and the folder of its own key.

#include "ZRVCustomConfig.h"

class TZRVLinkConfig : public TZRVCustomConfig {
public:
    using TZRVCustomConfig::TZRVCustomConfig;

    QByteArray PinnedServer() const;
    void SetPinnedServer(const QByteArray& aFingerprint);
    // The one-time code typed at the workstation, kept until a link enrols with it.
    QString EnrolmentCode() const;
    void SetEnrolmentCode(const QString& aCode);
    bool ClearLink() const;
    void SetClearLink(bool aValue);
    // The workstation's key and certificate.
    static QString Folder();
};

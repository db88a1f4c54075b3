// The workstation program on an encrypted link: enrolled from its connection dialog, and deaf to
// another server once enrolled.
#include "ClientTestFixture.h"

#include "SetupClientConnectionForm.h"
#include "ZRVLinkConfig.h"
#include "ZRVLinkSecurity.h"

#include <QApplication>

namespace zrvtest {
namespace {

class Enrolment : public ClientTest {
protected:
    void SetUp() override {
        ClientTest::SetUp();
        fClearLink = false;
        StartServer();
    }
    QByteArray ServerFingerprint() { return ZRVFingerprint(fHost->Server()->Links().Identity().Certificate); }
    // Waits for the lock screen to say something that starts with aText.
    bool WaitInfoStarting(const QString& aText) const {
        return WaitUntil([&] { return Info().startsWith(aText); });
    }
};

TEST_F(Enrolment, ACodeTypedInTheConnectionDialogEnrolsTheWorkstation) {
    StartClient();
    ASSERT_TRUE(WaitInfoStarting(QStringLiteral("Poste non enrôlé"))) << Info().toStdString();
    EXPECT_FALSE(Main().ZRVClientConnection->Ready());

    auto* dialog = TfrmSetupClientConnection::SetupClientConnection(&Main(), Main().ZRVErrorLogger);
    Type(dialog->LabeledEditServerAddress, QStringLiteral("127.0.0.1"));
    Type(dialog->LabeledEditServerPort, QString::number(fPort));
    Type(dialog->LabeledEditEnrolmentCode, fHost->Server()->Links().NewCode());
    Click(dialog->ButtonOk);

    ASSERT_TRUE(WaitReady());
    const TZRVLinkConfig link;
    EXPECT_EQ(link.PinnedServer(), ServerFingerprint());
    EXPECT_TRUE(link.EnrolmentCode().isEmpty()); // used up
    EXPECT_EQ(fHost->Server()->Links().Stations().size(), 1u);
    EXPECT_FALSE(Slot()->ClearLink());
}

TEST_F(Enrolment, AnEnrolledWorkstationRefusesAnotherServerAndKeepsItsAddress) {
    TZRVLinkConfig().SetEnrolmentCode(fHost->Server()->Links().NewCode());
    StartClient();
    ASSERT_TRUE(WaitReady());
    const QByteArray pinned = TZRVLinkConfig().PinnedServer();
    ASSERT_EQ(pinned, ServerFingerprint());

    // The café's server goes; another program answers where the workstation looks for it.
    TZRVServerConnection rogue;
    rogue.SetServerPort(0);
    rogue.SetDiscoveryPort(0);
    rogue.Links().SetFolder(fDir.filePath(QStringLiteral("rogue")));
    rogue.Open();
    fHost.reset();
    TZRVClientConfig().SetServerPort(rogue.ServerPort());
    ASSERT_TRUE(WaitInfoStarting(QStringLiteral("Le serveur joint n'est pas celui")));
    EXPECT_FALSE(Main().ZRVClientConnection->Ready());
    EXPECT_EQ(TZRVLinkConfig().PinnedServer(), pinned);
    EXPECT_EQ(TZRVClientConfig().ServerAddress(), QStringLiteral("127.0.0.1"));
    EXPECT_TRUE(rogue.Links().Stations().empty());
}

} // namespace
} // namespace zrvtest

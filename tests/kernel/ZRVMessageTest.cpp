/*
 * Tests the message layer of the link: text to and from the Windows-1252 code page, the wire form
 * of a message (the marker "#ZRV2_SC_DATA#" and then the body), splitting a text at markers, the
 * receive buffer that cuts a byte stream into bodies, dispatch on MessageID, and the framing scan
 * that judges whether what has arrived ends a message. TZRVReceiveBuffer::Feed returns the bodies
 * whose end is known, through the next marker or the framing judgment, and Flush hands on the kept
 * rest. TZRVMessageReader wraps a buffer with a quiet time and a stall time and hands each body to
 * its OnBody callback, so its tests run the event loop to let those timers fire.
 */
#include "ZRVMessage.h"
#include "ZRVCrypt.h"
#include "ZRVMachine.h"
#include "ZRVServerConfig.h"
#include "ZRVUserAccount.h"
#include "ZRVUserTicket.h"

#include "support/EventLoop.h"

#include <QStringDecoder>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Each line ends in CRLF, as the encoded-message test shows.
QString Body(std::initializer_list<const char*> aLines) {
    TStringList L;
    for (const char* line : aLines)
        L.Add(QString::fromUtf8(line));
    return L.Text();
}

// With a default TZRVCrypt the encoded body stays readable: just the marker and the body in the
// code page.
QByteArray Wire(const QString& aBody) {
    const TZRVCrypt crypt;
    return EncodeMessage(aBody, crypt);
}

// Feeds every part in turn and collects what the buffer delivers, with the last message taken
// once no more data follows (as the connections do after a quiet moment).
TZRVArrayOfString FeedAll(TZRVReceiveBuffer& aBuffer, const QList<QByteArray>& aParts) {
    // Flushing at the end takes the place of the quiet-time handoff.
    TZRVArrayOfString out;
    for (const QByteArray& part : aParts)
        out.append(aBuffer.Feed(part));
    out.append(aBuffer.Flush());
    return out;
}

const QString c_Ping = Body({"MessageID=CLIENT_CONNECTION", "MessageReason=SERVER_PING"});
// É and € check that the body goes through the code page.
const QString c_Info =
    Body({"MessageID=CLIENT_CONNECTION", "MessageReason=INFOMESSAGE", "INFOMESSAGE=Échec € de la connexion"});
// Fields come before MessageID, an order no sender writes, so the framing cannot call this body
// complete and it waits for a flush.
const QString c_Ticket = Body({"UTt_TicketID=12", "UTt_Code=AB12CD34", "Found=-1",
                               "Message=", "MessageID=USER_CONNECTION", "MessageReason=GET_TICKET"});

// ----- code page

TEST(MessageCodePage, FrenchTextAndEuroAreSingleBytes) {
    // In Windows-1252 É is byte 0xC9 and € is 0x80; written as "\xC9\x63" because "\xC9c" would
    // read as a single longer hex escape.
    const QByteArray bytes("\xC9\x63hec \x80");
    EXPECT_EQ(ToWindows1252(QString::fromUtf8("Échec €")), bytes);
    EXPECT_EQ(FromWindows1252(bytes), QString::fromUtf8("Échec €"));
}

TEST(MessageCodePage, CharactersOutsideTheCodePageBecomeOneQuestionMarkEach) {
    struct Case {
        const char* Utf8;
        QByteArray Expected;
    } cases[] = {
        {"a\u4e2db", "a?b"},              // CJK
        {"a\U0001F600b", "a?b"},          // outside the basic plane: one character, one "?"
        {"\u0141\u00c9\u0080", "?\xC9?"}, // Polish L, E acute, a C1 control the code page maps elsewhere
        {"\u001a", "\x1A"},               // a real SUB stays itself
    };
    // A character outside the basic plane comes as a surrogate pair yet gives a single "?"; U+0080
    // does not become byte 0x80, which the code page gives to the euro sign.
    for (const auto& c : cases)
        EXPECT_EQ(ToWindows1252(QString::fromUtf8(c.Utf8)), c.Expected) << c.Utf8;
    const QChar loneSurrogates[] = {QChar(0xD800), u'x', QChar(0xDC00)};
    // A surrogate with no partner becomes "?" too.
    EXPECT_EQ(ToWindows1252(QStringView(loneSurrogates, 3)), QByteArray("?x?"));
}

TEST(MessageCodePage, EveryByteReadsAsQtsWindows1252AndWritesBackUnchanged) {
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(char(b));
    // All 256 bytes, including those Windows-1252 leaves undefined such as 0x81, must come back
    // unchanged.
    const QString text = FromWindows1252(all);
    EXPECT_EQ(ToWindows1252(text), all);
    // Every byte read alike wherever it falls in the text, and at its very end.
    for (const qsizetype from : {1, 7, 0x75, 0x80, 0x8F, 0x9F})
        EXPECT_EQ(FromWindows1252(QByteArrayView(all).sliced(from, 0xA0 - from)),
                  text.sliced(from, 0xA0 - from))
            << from;
    // A null view gives a null string, while an empty non-null view gives an empty one.
    EXPECT_TRUE(FromWindows1252(QByteArrayView()).isNull());
    EXPECT_TRUE(FromWindows1252(QByteArrayView("", 0)).isEmpty());
    QStringDecoder qt("Windows-1252");
    // Without Qt's converter only the comparison is skipped; the checks before it have already
    // run.
    if (!qt.isValid())
        GTEST_SKIP() << "this Qt has no Windows-1252 converter to compare with";
    EXPECT_EQ(text, QString(qt(all)));
}

TEST(MessageCodePage, EncodedMessageIsMarkerAndBodyInTheCodePage) {
    EXPECT_EQ(Wire(c_Info), "#ZRV2_SC_DATA#MessageID=CLIENT_CONNECTION\r\nMessageReason=INFOMESSAGE\r\n"
                            "INFOMESSAGE=\xC9\x63hec \x80 de la connexion\r\n");
}

// ----- splitting one text

TEST(MessageDataSplit, PiecesAreTheBodiesBetweenMarkers) {
    const QString m = c_MessageMarquer_string;
    struct Case {
        QString Text;
        QStringList Expected;
    } cases[] = {
        {m + c_Ping + m + c_Info + m + c_Ticket, {c_Ping, c_Info, c_Ticket}},
        {"xyz" + m + c_Ping, {c_Ping}},
        {m, {QString()}},
        {m + m + "A=1", {QString(), "A=1"}},
        {c_Ping, {}},
        {QString(), {}},
        {"#ZRV2_SC_DATA" + c_Ping, {}},
    };
    // DataSplit replaces what "pieces" held and returns the count: text before the first marker is
    // ignored, a bare marker gives one empty piece, and text without a whole marker gives none.
    for (const auto& c : cases) {
        TZRVArrayOfString pieces{QStringLiteral("left over")};
        EXPECT_EQ(DataSplit(c.Text, pieces), c.Expected.size()) << c.Text.toStdString();
        EXPECT_EQ(pieces, c.Expected) << c.Text.toStdString();
    }
}

// ----- receive buffer

TEST(MessageReceiveBuffer, ThreeMessagesInOneReadComeOutInOrder) {
    TZRVReceiveBuffer buffer;
    // Ping and Info end at the next marker; Ticket has nothing after it and its form cannot be
    // judged complete, so only Flush gives it.
    EXPECT_EQ(buffer.Feed(Wire(c_Ping) + Wire(c_Info) + Wire(c_Ticket)), TZRVArrayOfString({c_Ping, c_Info}));
    EXPECT_EQ(buffer.Flush(), TZRVArrayOfString({c_Ticket}));
    EXPECT_EQ(buffer.Pending(), 0);
}

TEST(MessageReceiveBuffer, MessageSplitOverReadsIsDeliveredWholeAndOnce) {
    const QByteArray wire = Wire(c_Info) + Wire(c_Ping);
    // inLine falls inside "MessageReason"; inMarker falls 6 bytes into the second marker, searched
    // from 1 to skip the first.
    const qsizetype inLine = wire.indexOf("Reason") + 3, inMarker = wire.indexOf("#ZRV2", 1) + 6;
    TZRVReceiveBuffer buffer;
    EXPECT_TRUE(buffer.Feed(wire.left(inLine)).isEmpty());
    // Info's body is whole now, but the part of a marker after it may still be starting, so it
    // waits.
    EXPECT_TRUE(buffer.Feed(wire.mid(inLine, inMarker - inLine)).isEmpty());
    // The ping that follows holds all its sender writes: it is not kept.
    EXPECT_EQ(buffer.Feed(wire.mid(inMarker)), TZRVArrayOfString({c_Info, c_Ping}));
    EXPECT_TRUE(buffer.Flush().isEmpty());
    // An empty Feed or a second Flush gives nothing.
    EXPECT_TRUE(buffer.Feed(QByteArray()).isEmpty());
    EXPECT_TRUE(buffer.Flush().isEmpty());
}

// Every split of the data in two reads gives the bodies of the unsplit data, also a split right
// after a line end inside a body: the kept body waits for the rest.
TEST(MessageReceiveBuffer, SplitAtEveryBytePositionMatchesTheUnsplitData) {
    const QStringList bodies = {c_Ticket, c_Info, c_Ping};
    // "garbage#ZRV2" is the start of a marker that never finishes, and must not join the real
    // marker after it.
    QByteArray wire = "garbage#ZRV2";
    for (const QString& body : bodies)
        wire += Wire(body);
    // p runs from 0 to the full size, so an empty first or second read is covered too.
    for (qsizetype p = 0; p <= wire.size(); ++p) {
        TZRVReceiveBuffer buffer;
        EXPECT_EQ(FeedAll(buffer, {wire.left(p), wire.mid(p)}), bodies) << "split at " << p;
        EXPECT_EQ(buffer.Pending(), 0) << "split at " << p;
    }
}

TEST(MessageReceiveBuffer, KeptMessageWaitsForItsRestUntilFlushed) {
    TZRVReceiveBuffer buffer;
    // "B=" is a line without its end; even once it is whole, lines like these hold no count, so
    // only Flush gives the body.
    EXPECT_TRUE(buffer.Feed("#ZRV2_SC_DATA#A=1\r\nB=").isEmpty());
    EXPECT_TRUE(buffer.Feed("2\r\n").isEmpty());
    EXPECT_EQ(buffer.Flush(), TZRVArrayOfString({"A=1\r\nB=2\r\n"}));
    EXPECT_TRUE(buffer.Flush().isEmpty());
    // Flush gives a body without a final line end as it is.
    EXPECT_TRUE(buffer.Feed("#ZRV2_SC_DATA#C=3").isEmpty()); // a body without a final line end
    EXPECT_EQ(buffer.Flush(), TZRVArrayOfString({"C=3"}));
}

TEST(MessageReader, HandsOnEachBodyOnceTheSenderIsQuiet) {
    TZRVMessageReader reader;
    reader.SetQuietTime(5);
    QStringList bodies;
    reader.SetOnBody([&](const QString& aBody) { bodies << aBody; });
    const QByteArray wire = Wire(c_Info) + Wire(c_Ticket);
    // Searching back from three bytes before the end passes over the final CRLF, so the cut falls
    // right after the previous line end, inside Ticket's body.
    const qsizetype cut =
        wire.lastIndexOf("\r\n", wire.size() - 3) + 2; // inside the last body, after a line end
    reader.Feed(wire.left(cut));
    // Info is followed by a marker, so the callback runs during Feed itself.
    EXPECT_EQ(bodies, QStringList({c_Info})); // followed by a marker: at once
    reader.Feed(wire.mid(cut));
    EXPECT_EQ(bodies.size(), 1);
    // Ticket's form gives no end, so it comes only after the 5 ms quiet time, through the event
    // loop.
    ASSERT_TRUE(zrvtest::WaitUntil([&] { return bodies.size() == 2; }));
    EXPECT_EQ(bodies[1], c_Ticket);
    EXPECT_FALSE(reader.Waiting());
    reader.Feed("#ZRV2_SC_DATA#A=");
    EXPECT_TRUE(reader.Waiting());
    // The kept "A=" is discarded without reaching OnBody.
    reader.Clear(); // a new connection forgets the old one's rest
    EXPECT_FALSE(reader.Waiting());
    EXPECT_EQ(reader.Buffer().Pending(), 0);
    EXPECT_EQ(bodies.size(), 2);
}

TEST(MessageReceiveBuffer, GarbageWithoutMarkerKeepsAtMostThirteenBytes) {
    TZRVReceiveBuffer buffer;
    // Each 14-byte near miss lacks the marker's last two characters, and a whole marker is 14
    // bytes.
    const QByteArray garbage = QByteArray("#ZRV2_SC_DAT\r\n").repeated(300); // near misses of the marker
    for (int i = 0; i < 100; ++i) {
        EXPECT_TRUE(buffer.Feed(garbage).isEmpty());
        // At most 13 bytes are kept: the longest start of a marker that could still be completed.
        ASSERT_LE(buffer.Pending(), 13);
    }
    EXPECT_TRUE(buffer.Feed("junk#ZRV2_S").isEmpty());
    // A marker split over two reads is still found.
    EXPECT_EQ(FeedAll(buffer, {"C_DATA#" + ToWindows1252(c_Ping)}), TZRVArrayOfString({c_Ping}));
}

TEST(MessageReceiveBuffer, MessageWithoutEndIsDroppedPastTheBoundAndReported) {
    TZRVReceiveBuffer buffer;
    QList<qsizetype> drops;
    buffer.SetOnTailDropped([&](qsizetype aBytes) { drops.append(aBytes); });
    // 64 KiB chunks, 5 MiB in all, of one body line that never ends.
    const QByteArray chunk(64 * 1024, 'x');
    EXPECT_TRUE(buffer.Feed("#ZRV2_SC_DATA#Big=").isEmpty());
    for (qsizetype sent = 0; sent < 5 * 1024 * 1024; sent += chunk.size()) {
        EXPECT_TRUE(buffer.Feed(chunk).isEmpty());
        ASSERT_LE(buffer.Pending(), TZRVReceiveBuffer::c_DefaultMaxTail);
    }
    // A single report, for more than the bound: after the drop the rest of that body is discarded
    // without another report.
    ASSERT_EQ(drops.size(), 1);
    EXPECT_GT(drops[0], TZRVReceiveBuffer::c_DefaultMaxTail);
    EXPECT_LE(buffer.Pending(), 13);
    // The next marker starts a message as usual.
    EXPECT_EQ(FeedAll(buffer, {Wire(c_Ping)}), TZRVArrayOfString({c_Ping})); // the link goes on
}

TEST(MessageReceiveBuffer, BoundAppliesToKeptTailsOnly) {
    // One line of 200 "a"s plus its key, marker and CRLF, against a bound of 100 bytes.
    const QByteArray wire = Wire(QStringLiteral("A=") + QString(200, u'a') + QStringLiteral("\r\n"));
    struct Case {
        QList<QByteArray> Reads;
        qsizetype Delivered;
        int Drops;
    } cases[] = {
        {{wire}, 0, 1},                          // too large even when it comes in one read
        {{wire.left(150), wire.mid(150)}, 0, 1}, // kept past 100 bytes: dropped, rest discarded
        {{wire.left(90), wire.mid(90, 20), wire.mid(110)}, 0, 1},
        {{wire.left(90), wire.mid(90) + Wire(c_Ping)}, 2, 0},
    };
    for (const auto& c : cases) {
        TZRVReceiveBuffer buffer;
        buffer.SetMaxTail(100);
        int drops = 0;
        buffer.SetOnTailDropped([&](qsizetype) { ++drops; });
        EXPECT_EQ(FeedAll(buffer, c.Reads).size(), c.Delivered);
        EXPECT_EQ(drops, c.Drops);
    }
}

TEST(MessageReceiveBuffer, ClearForgetsTheKeptTail) {
    TZRVReceiveBuffer buffer;
    EXPECT_TRUE(buffer.Feed("#ZRV2_SC_DATA#A=1").isEmpty());
    buffer.Clear();
    EXPECT_EQ(buffer.Pending(), 0);
    // After Clear, a line end alone makes no message.
    EXPECT_TRUE(buffer.Feed("\r\n").isEmpty());
}

TEST(MessageReceiveBuffer, EncodedMessageComesBackAsSent) {
    TZRVReceiveBuffer buffer;
    // Accented letters, ";" and guillemets are all in the code page and come back as sent.
    const QString body = Body({"MessageID=CLIENT_CONNECTION", "INFOMESSAGE=Crédit épuisé à 12h00 ; «ok»"});
    EXPECT_EQ(FeedAll(buffer, {Wire(body)}), TZRVArrayOfString({body}));
}

// ----- dispatch

TEST(MessageDispatch, IdentifierPicksTheLayerWithoutRegardToCase) {
    struct Case {
        QString Piece;
        TZRVMessageKind Expected;
    } cases[] = {
        {Body({"messageid=client_connection", "MessageReason=SERVER_PING"}), mkClientConnection},
        {Body({"UTt_Code=X", "MessageID=USER_CONNECTION", "MessageReason=GET_TICKET"}), mkUserConnection},
        {Body({"MessageID=Custom_Message", "Free=text"}), mkCustomMessage},
        {Body({"MessageID=GENERAL_REQUEST", "MessageReason=CREATE_ACCOUNT"}), mkUnknown},
        {Body({"MessageID= CLIENT_CONNECTION"}), mkUnknown},
        {Body({"MessageReason=SERVER_PING"}), mkUnknown},
        {QString(), mkUnknown},
    };
    // LoadMessage always replaces the list with the piece's lines ("stale=1" goes); the kind comes
    // from the MessageID value compared without case, and a value with a leading space or an
    // unlisted identifier is mkUnknown.
    for (const auto& c : cases) {
        TStringList message = TStringList(QStringList{"stale=1"});
        EXPECT_EQ(LoadMessage(c.Piece, message), c.Expected) << c.Piece.toStdString();
        EXPECT_EQ(message.Text(), c.Piece);
    }
}

// ----- framing: where the last message of what has arrived ends

QString Lines(const QStringList& aHead, const TStringList& aRecord = TStringList(),
              const QStringList& aTail = {}) {
    // The head lines, then the record's lines, then the tail lines.
    TStringList L{aHead};
    L.AddStrings(aRecord);
    for (const QString& line : aTail)
        L.Add(line);
    return L.Text();
}

// Adds aCount default-constructed items to the list.
template <class TList, class TItem> void AddItems(TList* aList, int aCount) {
    for (int i = 0; i < aCount; ++i)
        aList->Add(std::make_unique<TItem>());
}

// Two games and aApplications applications; each list is written ending in its count line.
TStringList MachineLines(int aApplications) {
    TZRVMachine machine;
    machine.SetMachineName("PC07");
    AddItems<TZRVGames, TZRVGame>(machine.Games(), 2);
    AddItems<TZRVApplications, TZRVApplication>(machine.Applications(), aApplications);
    return machine.SaveToStringList();
}

TStringList TicketLines() {
    TZRVUserTicket ticket;
    ticket.SetCode("AB12CD34");
    // Lists nested inside the ticket's group and last-used PC.
    AddItems<TZRVApplications, TZRVApplication>(ticket.Group()->AllowedApplications(), 12);
    AddItems<TZRVGames, TZRVGame>(ticket.LastUsePC()->Games(), 1);
    return ticket.SaveToStringList();
}

TStringList AccountLines() {
    TZRVUserAccount account;
    account.SetAccountName("marie");
    return account.SaveToStringList(); // its group allows no application: the count line ends it
}

// Every message as this system's senders write it (both directions, every form).
QStringList CompleteBodies() {
    // Bare link reasons, handshakes with and without applications, records before or after the
    // identifier lines, a blank line inside a session update, and a request in lower case.
    const QString link = c_msgid_ClientConnection, user = c_msgid_UserConnection;
    const TStringList config = TZRVServerClientConfig().SaveToStringList();
    QStringList bodies;
    for (const QString& reason :
         {c_msgreason_ServerPing, c_msgreason_ClientPing, c_msgreason_CommandCloseClientConnection,
          c_msgreason_CommandCloseClientModule, c_msgreason_CommandLaunchClientModule,
          c_msgreason_CommandCloseUserConnection, c_msgreason_CommandCloseUserSession,
          c_msgreason_CommandRebootWorkStation, c_msgreason_CommandShutdownWorkStation,
          c_msgreason_CloseUserConnection, c_msgreason_CloseUserSession})
        bodies << Lines({link, reason});
    bodies << Lines({user, c_msgreason_SessionStarted})
           << Lines({link, c_msgreason_ClientHandshake}, MachineLines(2))
           << Lines({link, c_msgreason_ClientHandshake}, MachineLines(0))
           << Lines({link, c_msgreason_ServerReady, "ReadyValue=-1"})
           << Lines({link, c_msgreason_ServerReady, "ReadyValue=0", "ReadyComment=Complet"})
           << Lines({link, c_msgreason_ClientReady, "ReadyValue=-1", "ShutdownState=0"}, config)
           << Lines({link, c_msgreason_ClientShutdownState, "NewState=-1"})
           << Lines({link, c_msgreason_GetConfigList}, config)
           << Lines({}, config, {link, c_msgreason_SetConfigList})
           << Lines({link, c_msgreason_InfoMessage, "INFOMESSAGE=Fermeture à 22h"})
           << Lines({link, c_msgreason_TerminateApplication, "Handle=12", "Notify=-1"})
           << Lines({link, c_msgreason_TerminateApplication, "Success=0"})
           << Lines({user, c_msgreason_GetAccount, "AccountName=marie", "AccountPassword=pw"})
           << Lines({user, c_msgreason_GetAccount, "Found=-1", "Message=Compte trouvé"}, AccountLines())
           << Lines({user, c_msgreason_GetAccount, "Found=0", "Message=Mot de passe incorrect"})
           << Lines({user, c_msgreason_GetTicket, "TicketCode=AB12CD34"})
           << Lines({user, c_msgreason_GetTicket, "Found=-1", "Message=Ticket trouvé"}, TicketLines())
           << Lines({user, c_msgreason_GetTicket, "Found=0", "Message=Ticket introuvable"})
           << Lines({user, c_msgreason_AddCredit, "ReloadCode=XY"})
           << Lines({user, c_msgreason_AddCredit, "Found=-1", "Message=Ajout", "Seconds=0", "Minutes=30",
                     "Hours=1"})
           << Lines(
                  {user, c_msgreason_FixCredit, "Found=-1", "Seconds=0", "Minutes=5", "Hours=0", "Message=x"})
           << Lines({user, c_msgreason_CreateAccount, "Success=-1", "Message=Compte créé"})
           << Lines({}, AccountLines(),
                    {link, c_msgreason_CreateAccount, "Success=-1", "Message=Compte créé"})
           << Lines({user, c_msgreason_UpdateAccount, "Success=0", "Message=Refusé"})
           << Lines({user, c_msgreason_RetrievePassword, "AccountName=marie", "SecretQuestion=Ville ?",
                     "SecretAnswer=Douala"})
           << Lines({user, c_msgreason_RetrievePassword, "Found=-1", "Message=", "AccountPassword=pw"})
           << Lines({user, c_msgreason_RetrievePassword, "Found=0", "Message=Réponse fausse"})
           << Lines({user, c_msgreason_SessionUpdate, "CreditValue=2999", "SessionType=2", "SessionTypeID=7",
                     "", "SessionOpenned=-1"})
           << Lines({user, c_msgreason_SessionStopped, "CreditValue=2999"})
           << Lines({user, c_msgreason_UserConnectionClosed, "SessionType=2"}, TicketLines())
           << Lines({user, c_msgreason_UserConnectionClosed, "SessionType=1"}, AccountLines())
           << Lines({"messageid=user_connection", "messagereason=get_ticket", "ticketcode=AB"});
    return bodies;
}

// A message is complete at its last line, at no earlier point (cut anywhere, even after a line
// end, what arrived so far must wait), and read in pieces it is judged as read at once.
TEST(MessageFraming, WhatTheSendersWriteIsCompleteAtItsLastLineOnly) {
    for (const QString& body : CompleteBodies()) {
        const QByteArray wire = Wire(body);
        // Whole, the message is complete and its frame spans all of the data.
        const TZRVFrame whole = ScanFrame(wire, TZRVReceiveBuffer::c_DefaultMaxTail);
        EXPECT_EQ(whole.State, fsComplete) << body.toStdString();
        EXPECT_EQ(whole.Length, wire.size());
        for (qsizetype cut = 1; cut < wire.size(); ++cut) {
            TZRVFrameScanner scanner;
            // No prefix is complete, even one ending just after a line end.
            const TZRVFrame part = scanner.Scan(wire.left(cut), TZRVReceiveBuffer::c_DefaultMaxTail);
            ASSERT_NE(part.State, fsComplete) << "cut at " << cut << " of " << body.toStdString();
            // Given the whole data after a prefix, the same scanner still finds it complete, so
            // what it kept from the earlier scan does not change the result.
            const TZRVFrame rest = scanner.Scan(wire, TZRVReceiveBuffer::c_DefaultMaxTail);
            ASSERT_EQ(rest.State, fsComplete) << "cut at " << cut << " of " << body.toStdString();
        }
    }
}

TEST(MessageFraming, TheStateOfWhatHasArrived) {
    const QByteArray ping = Wire(c_Ping);
    struct Case {
        QByteArray Data;
        TZRVFrameState Expected;
    } cases[] = {
        // No end can be known: lines without a count, forms that others go on from, others' messages.
        {Wire(Lines({c_msgid_ClientConnection, c_msgreason_ServerHandshake, "SvrVersion=2.3",
                     "SvrProtocolVersion=0.4", "SvrDateTime=20/07/2011", "Nfos_Café"})),
         fsUnsure},
        {Wire(Lines({c_msgid_UserConnection, c_msgreason_SessionUpdate, "CreditValue=2999"})), fsUnsure},
        {Wire(Lines({c_msgid_ClientConnection, c_msgreason_GetSecretQuestionsList, "Ville natale ?"})),
         fsUnsure},
        {Wire(Lines({c_msgid_ClientConnection, c_msgreason_GetConfigList})), fsUnsure},
        {Wire(Lines(
             {c_msgid_ClientConnection, c_msgreason_GetRunningApplicationsList, "Name1=a", "Handle1=1"})),
         fsUnsure},
        {Wire(Lines({}, AccountLines(), {c_msgid_UserConnection, c_msgreason_CreateAccount})), fsUnsure},
        {Wire(Lines({c_msgid_CustomMessage, c_msgreason_CustomMessage})), fsUnsure},
        {Wire(Lines({c_msgid_ClientConnection, "MessageReason=NEW_REASON"})), fsUnsure},
        {Wire(Lines({"A=1"})), fsUnsure},
        {Wire(Lines({c_msgid_UserConnection, c_msgreason_GetTicket, "Found=yes", "Message="})), fsUnsure},
        {Wire(Lines({c_msgid_UserConnection, c_msgreason_GetTicket, "Found=-1", "Message="}, AccountLines())),
         fsUnsure},
        // A line without its end, or a marker that may be starting.
        {ping.chopped(1), fsIncomplete},
        {ping.chopped(2), fsIncomplete},
        {"#ZRV2_SC_DATA#", fsIncomplete},
        {ping + "#ZRV2", fsIncomplete},
        // The next marker ends a message, whatever it holds.
        {"#ZRV2_SC_DATA#A=" + ping, fsComplete},
    };
    // Unsure: lines without a count, forms that other messages go on from, a non-numeric "Found",
    // and a ticket answer carrying an account's record; incomplete: the final "\n" or CRLF
    // missing, a bare marker, or a marker that may be starting.
    for (const auto& c : cases)
        EXPECT_EQ(ScanFrame(c.Data, TZRVReceiveBuffer::c_DefaultMaxTail).State, c.Expected)
            << c.Data.toStdString();
    // The first message is the 14-byte marker and "A=": 16 bytes.
    EXPECT_EQ(ScanFrame("#ZRV2_SC_DATA#A=" + ping, 100).Length, 16);
    // A complete ping longer than the bound is fsBad.
    EXPECT_EQ(ScanFrame(ping, ping.size() - 1).State, fsBad);
}

TEST(MessageReader, ACompleteMessageIsHandedOnAsItArrives) {
    TZRVMessageReader reader;
    QStringList bodies;
    reader.SetOnBody([&](const QString& aBody) { bodies << aBody; });
    // Feed hands on a complete message at once.
    reader.Feed(Wire(c_Ping));
    EXPECT_EQ(bodies, QStringList({c_Ping})); // no event loop turned
}

// "CreditValue=2999" cut after "=29": the rest comes long after the quiet time, which would end
// before the test's own wait does (timers end in the order of their deadlines).
TEST(MessageReader, ALineCutInTwoWaitsForItsRest) {
    TZRVMessageReader reader;
    reader.SetQuietTime(5);
    reader.SetStallTime(zrvtest::c_EventTimeoutMs);
    QStringList events;
    reader.SetOnBody([&](const QString& aBody) { events << aBody; });
    const QString report = Lines({c_msgid_UserConnection, c_msgreason_SessionStopped, "CreditValue=2999"});
    const QByteArray wire = Wire(report);
    const qsizetype cut = wire.indexOf("=29") + 3;
    reader.Feed(wire.left(cut));
    // The rest comes after ten quiet times, 50 ms; the stall time is the test's own event timeout,
    // so it cannot end first.
    QTimer::singleShot(reader.QuietTime() * 10, &reader, [&] {
        events << "rest";
        reader.Feed(wire.mid(cut));
    });
    ASSERT_TRUE(zrvtest::WaitUntil([&] { return events.size() == 2; }));
    // The body arrives only after its rest, and whole.
    EXPECT_EQ(events, QStringList({"rest", report}));
}

// Half the stall time is measured from the same moment: it ends first, however late both end.
TEST(MessageReader, AMessageThatStallsInsideALineIsHandedOnAsItIs) {
    TZRVMessageReader reader;
    reader.SetQuietTime(5);
    // The body stops inside "B=", so at the end of the 200 ms stall time it is handed on as it is.
    reader.SetStallTime(200);
    QStringList events;
    reader.SetOnBody([&](const QString& aBody) { events << aBody; });
    reader.Feed("#ZRV2_SC_DATA#A=1\r\nB=");
    QTimer::singleShot(reader.StallTime() / 2, &reader, [&] { events << "half the stall time"; });
    ASSERT_TRUE(zrvtest::WaitUntil([&] { return events.size() == 2; }));
    EXPECT_EQ(events, QStringList({"half the stall time", "A=1\r\nB="}));
}

} // namespace
